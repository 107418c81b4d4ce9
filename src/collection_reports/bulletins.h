#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "platform/money.h"

namespace ravelmon {
class Database;
class Session;
class SqlQuery;
namespace report {
class Layout;
class RowSource;
}
}

namespace ravelmon::collection_reports {

// Days since a machine's last collection at a client, as a bulletin estimates its tax: from
// the last collection with a gross (at most two steps back over empty ones) when it was made
// at this client and not today, otherwise from the machine's installation (1 when it has no
// date); never below 1.
int bulletinDays(Database &db, const QString &maquina, const QString &cliente, const QDate &fechaInsta, const QDate &today);

// The tax due over `days`, estimated only for a positive amount: "Diaria" per day, "Semanal"
// per week (days / 7 rounded), "Fija" once; none for any other type.
std::optional<Money> estimatedTax(const QString &tipoTasa, Money importeTasa, int days);

// What the bulletins window chooses.
struct BulletinFilter {
    QString empresa;
    bool empresaDeMaquina = false;   // " Control de ": "Máquina" instead of "Cliente"
    QString zona, recaudador, cliente;
};

// The bulletins' rows: one per machine installed at a chosen client, clients and machines in
// code order, never the warehouse, the scrapyard or an inactive client. Client and machine
// columns of the same name are told apart by the machine's suffix "_1" (`Codigo_1`, `Margen_1`,
// `TipoTasa_1`).
QString bulletinsSql(const BulletinFilter &f, QVariantMap &binds);

// The four bulletin layouts, in the order of " Papel y Tipo ".
enum class BulletinLayout { A5Tipo1, A5Tipo2, A4Tipo1, A4Tipo2 };

// The company that heads a bulletin: the default company on the A5 type 1, the company chosen
// under "Control  " on the A4 layouts (the first company when none is chosen); none on the A5
// type 2.
QString bulletinCompanyName(Session &s, BulletinLayout kind, const QString &empresa);

// Builds one bulletin layout over `rows` (the query above). `companyName` heads the page;
// `copies` is how many of each bulletin are printed. The layout reads the client's ledgers and
// the machines' collections and loads as it prints.
void buildBulletinLayout(report::Layout &lay, BulletinLayout kind, Session &s, report::RowSource &rows,
                         const QString &companyName, int copies);

} // namespace ravelmon::collection_reports
