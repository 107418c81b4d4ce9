#pragma once

#include <QDate>
#include <QString>
#include <memory>

#include "platform/report/report.h"

namespace ravelmon {
class Session;
class SqlQuery;
namespace invoicing {

// What the list of invoices to issue says in its heading: the company, the collections' period
// and the invoices' date.
struct IssuingHeading {
    QString control;
    QDate desde, hasta, fechaFra;
};

// "Listado": the preliminary invoices to issue, one row each by client, with their holder and
// the collected amounts of the three machine groups, totalled.
class TFLisFacturasPrevias {
public:
    TFLisFacturasPrevias(Session &s, const IssuingHeading &heading);
    ~TFLisFacturasPrevias();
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
