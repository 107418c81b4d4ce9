#include "collectors_notes.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::shell {

// ------------------------------------------------------------------ notes

CollectorsNotes::CollectorsNotes(Session &s) : s_(s), avisos_(std::make_unique<Dataset>(s.db(), QStringLiteral("Avisos"))) {}

CollectorsNotes::~CollectorsNotes() = default;

void CollectorsNotes::open()
{
    if (!avisos_->isActive())
        avisos_->open();
}

bool CollectorsNotes::hasNotes() const { return avisos_->isActive() && !avisos_->isEmpty(); }

void CollectorsNotes::deleteCurrent()
{
    if (avisos_->isActive() && !avisos_->isEmpty())
        avisos_->remove();
}

bool CollectorsNotes::deleteAll()
{
    if (!s_.msg().confirm(QStringLiteral("¿Desea borrar todas las Notas pendientes?")))
        return false;
    avisos_->close();
    // Reopen even when the delete fails, so the window keeps showing what is left.
    try {
        execute(s_.db(), QStringLiteral("DELETE FROM Avisos"));
    } catch (...) {
        avisos_->open();
        throw;
    }
    avisos_->open();
    return true;
}

// ------------------------------------------------------------------ listing

TFLisNotas::TFLisNotas(Session &s, Dataset &avisos) : s_(s), rows_(avisos), lay_(QStringLiteral("Listado de Notas"))
{
    using namespace report;
    lay_.setSource(&rows_);
    const double w = lay_.printableWidth();
    Band &h = lay_.pageHeader;
    h.text(0, 0, 120, 6, QStringLiteral("NOMBRE DE EMPRESA"), bold(11));
    h.text(0, 7, w, 7, QStringLiteral("Listado de Notas de Operarios "), bold(13), Align::Center);
    h.text(0, 16, 18, 5, QStringLiteral("Fecha"), bold(), Align::Center);
    h.text(20, 16, 55, 5, QStringLiteral(" Cliente"), bold());
    h.text(77, 16, 32, 5, QStringLiteral(" Máquina"), bold());
    h.text(111, 16, w - 111, 5, QStringLiteral(" Nota"), bold());
    h.hline(21.5);
    h.height = 23;

    Band &d = lay_.detail;
    d.field(0, 0, 18, 4.5, QStringLiteral("Fecha"), Format::Date, Align::Center);
    d.field(20, 0, 10, 4.5, QStringLiteral("CodigoCli"));
    d.field(31, 0, 44, 4.5, QStringLiteral("Local"));
    d.field(77, 0, 9, 4.5, QStringLiteral("Maquina"));
    d.field(87, 0, 22, 4.5, QStringLiteral("Modelo"));
    d.memo(111, 0, w - 111, 4.5, QStringLiteral("Nota"));

    lay_.addStandardFooter(QStringLiteral("Ravelmon Máquinas"));

    // The company name is the current company's, read when the listing runs.
    lay_.beforePrint = [this](Layout &lay) {
        Dataset &emp = s_.empresa();
        if (!emp.isActive())
            emp.open();
        lay.pageHeader.items.front().text = emp.isEmpty() ? QString() : emp.value(QStringLiteral("Empresa")).toString();
    };
}

std::shared_ptr<report::Document> TFLisNotas::render()
{
    report::RenderOptions opt;
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::shell
