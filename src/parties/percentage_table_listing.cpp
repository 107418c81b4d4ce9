#include "percentage_table_listing.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/money.h"
#include "platform/session.h"

namespace ravelmon::parties {

using namespace report;

TFLisTabla::TFLisTabla(Session &s) : s_(s), lay_(QStringLiteral("Tabla de porcentajes"))
{
    SqlQuery q(s.db(), QStringLiteral("SELECT Hasta, Reparto FROM Reparto ORDER BY Hasta"));
    q.exec(QStringLiteral("Tabla de porcentajes"));
    while (q.next()) {
        const QVariant reparto = q.value(1);
        source_.add({{QStringLiteral("Hasta"), QVariant::fromValue(Money::fromDb(q.value(0)))},
                     {QStringLiteral("Reparto"), reparto},
                     {QStringLiteral("Local"), reparto.isNull() ? QVariant() : QVariant(100 - reparto.toLongLong())}});
    }
    lay_.setSource(&source_);
    lay_.beforePrint = [this](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(currentCompanyName(s_), QStringLiteral("Tabla de porcentajes"));
    };
    lay_.setColumns({
        {QStringLiteral("Hasta importe"), QStringLiteral("Hasta"), 40, Align::Center, Format::Money, false, {}, 20},
        {QStringLiteral("% Empresa "), QStringLiteral("Reparto"), 30, Align::Center, Format::Integer, false, {}, 75},
        {QStringLiteral("% Local "), QStringLiteral("Local"), 30, Align::Center, Format::Integer, false, {}, 120},
    });
    lay_.addStandardFooter();
}

std::shared_ptr<Document> TFLisTabla::render()
{
    RenderOptions opt;
    opt.printedAt = s_.clock().now();
    return renderIfAny(lay_, hasRows(), opt);
}

} // namespace ravelmon::parties
