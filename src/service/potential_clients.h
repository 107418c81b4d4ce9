#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

#include "platform/report/report.h"

namespace ravelmon {
class Dataset;
class Session;
class SqlQuery;
namespace service {

// The prospective clients of the sales team (`ClientesPotenciales`) and their visits
// (`VisitasPotenciales`), as the prospects window keeps them.
//
// Who calls it: the prospects window. What it writes: prospects and visits through its two
// datasets; deleting a prospect deletes its visits in the same transaction.
class Prospects {
public:
    explicit Prospects(Session &s);
    ~Prospects();

    Dataset &TClientes() { return *prospects_; }
    Dataset &TVisitas() { return *visits_; }
    void open();
    void close();
    // Employee codes of the active staff, for the representative lists.
    QStringList comerciales() const;

private:
    void checkProspect(Dataset &d);
    void beforeDelete(Dataset &d);
    void afterDelete(Dataset &d);
    void onNewVisit(Dataset &d);

    Session &s_;
    std::unique_ptr<Dataset> prospects_, visits_;
    QVariant deleting_;
};

// A from-to range of dates; either end may be left empty.
struct DateRange {
    QDate from, to;
    bool isEmpty() const { return !from.isValid() && !to.isValid(); }
    // Both ends given and the start after the end.
    bool isReversed() const { return from.isValid() && to.isValid() && from > to; }
};

// The groupings of the listing, in the order the selection offers them.
enum class ProspectGrouping { Local, Poblacion, VtoContrato, UltimaVisita, ProximaVisita, Comercial };
const QStringList &prospectGroupingCaptions();
// The field of the listing's rows the grouping breaks on.
QString prospectGroupingField(ProspectGrouping g);

// What the selection of the prospects listing asks for; an empty filter is left out.
struct ProspectSelection {
    DateRange visita, vtoContrato, vtoAutorizacion, proximaVisita;
    QString comercial;
    QString local;       // part of the establishment's name
    QString poblacion;   // part of the town
    QString provincia;   // part of the province
    ProspectGrouping grouping = ProspectGrouping::Local;
};

// The four heading lines of the listing built from the selection.
QStringList prospectHeadingLines(const ProspectSelection &sel);
// The listing's query: one row per prospect with the fields the layout prints, ordered by the
// grouping's field, then the establishment. A visit range keeps the prospects with a visit
// inside it.
QString prospectListingSql(const ProspectSelection &sel, QVariantMap &binds);
// The message of a range whose start is after its end, empty when every range is right.
QString prospectSelectionProblem(const ProspectSelection &sel);

// The prospects listing "Listado Locales": landscape, the headings on every page, a group band
// whenever the grouping's field changes.
class TFGC_LisLocales {
public:
    TFGC_LisLocales(Session &s, const ProspectSelection &sel);
    ~TFGC_LisLocales();
    report::Layout &layout() { return lay_; }
    // Whether the selection found any prospect.
    bool hasRows();
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    std::unique_ptr<SqlQuery> query_;
    std::unique_ptr<report::QuerySource> rows_;
    report::Layout lay_;
};

} // namespace service
} // namespace ravelmon
