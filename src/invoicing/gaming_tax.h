#pragma once

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
class SqlQuery;
namespace invoicing {

// The accrual periods offered, in order.
const QStringList &accrualPeriods();
// The day the tax of a period falls due: 1 January for "1T", "2T" and "1S", 1 July for "3T",
// "4T" and "2S"; nothing for another period or a year below 1.
std::optional<QDate> accrualDate(const QString &periodo, int ejercicio);

// What the gaming-tax listing is asked for.
struct GamingTaxRequest {
    QString empresa;       // company code named in the rows and the heading; filters nothing
    QString periodo;       // "1T" ... "2S"
    int ejercicio = 0;     // the year; 0 when not given
    Money trimestreNormal = Money::fromInt(925), semestreNormal = Money::fromInt(1850);
    Money trimestreBaja = Money::fromInt(100), semestreBaja = Money::fromInt(200);
    QString cliente;       // only machines whose installation at the accrual date is here
    QString maquina;       // only this machine
};

// PreparaTasas: fills `TasasComunidad` (in the listings database) with the machines that owe the
// tax: for each machine its last installation on or before the accrual date, at an existing
// client that is not the scrapyard; the temporary-withdrawal client gets the reduced amounts.
// The table is emptied first, so a run never adds to the previous run's rows; a failure to
// empty or fill it stops the run with its reason. A missing year or period is said and stops
// (Abort). Returns the rows written.
int prepareGamingTax(Session &s, const GamingTaxRequest &request);

// TFLisTasasComunidad: the filled table by province, with the province's and the whole run's
// totals.
class TFLisTasasComunidad {
public:
    TFLisTasasComunidad(Session &s, const GamingTaxRequest &request);
    ~TFLisTasasComunidad();
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    std::unique_ptr<SqlQuery> query_;
    std::unique_ptr<report::QuerySource> rows_;
    report::Layout lay_;
};

} // namespace invoicing
} // namespace ravelmon
