#include "support/invariants.h"

#include <QDate>
#include <QHash>
#include <functional>
#include <map>

#include "collections/collection_utilities.h"
#include "invoicing/invoice_amounts.h"
#include "invoicing/invoice_issuing.h"
#include "invoicing/invoice_numbers.h"
#include "machines/hopper_ledger.h"
#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/money.h"

namespace ravelmon::test {

namespace {

QString S(const char *s) { return QString::fromUtf8(s); }

// Two decimals, four where the amount has them (a stored balance a fraction of a cent away).
QString shown(Money m) { return m.toString(false, m.roundedHalfEven(2) == m ? 2 : 4); }

QString dayOf(const QVariant &v) { return isoDate(v.toDate()); }

// One row of a running ledger as the walk reads it.
struct LedgerLine {
    QString id;
    QVariant saldo;   // null when empty
    Money balance;    // worked out by the program's rule
};

// Walks every owner's rows of a ledger (`sql` reads owner, id, saldo and the walk's fields, in
// owner and ledger order) and lists each stored balance apart from the walk, an empty one
// included. Returns each owner's final balance.
std::map<QString, Money> walkLedger(Database &db, const QString &table, const QString &owner, const QString &sql,
                                    const std::function<Money(Money, const SqlQuery &)> &after, QStringList &out)
{
    std::map<QString, Money> finals;
    std::map<QString, std::vector<LedgerLine>> lines;
    SqlQuery q(db, sql);
    q.exec();
    while (q.next()) {
        const QString who = q.value(0).toString();
        Money &running = finals[who];
        running = after(running, q);
        lines[who].push_back({q.value(1).toString(), q.value(2), running});
    }
    for (const auto &[who, rows] : lines) {
        for (const LedgerLine &l : rows) {
            if (!l.saldo.isNull() && Money::fromDb(l.saldo) == l.balance)
                continue;
            out << S("%1 %2 %3, fila %4: Saldo %5, su saldo es %6")
                       .arg(table, owner, who, l.id, l.saldo.isNull() ? S("vacío") : shown(Money::fromDb(l.saldo)), shown(l.balance));
        }
    }
    return finals;
}

void clientLedgers(Database &db, QStringList &out)
{
    for (parties::LedgerKind kind : parties::allLedgers()) {
        const QString table = parties::ledgerInfo(kind).table;
        QStringList order;
        for (const QString &c : parties::ledgerOrder(kind))
            order << db.dialect().quoteName(c);
        walkLedger(db, table, S("cliente"),
                   S("SELECT Cliente, Id, Saldo, Debe, Haber FROM %1 ORDER BY Cliente, %2").arg(db.dialect().quoteName(table), order.join(S(", "))),
                   [](Money before, const SqlQuery &q) { return parties::balanceAfter(before, Money::fromDb(q.value(3)), Money::fromDb(q.value(4))); },
                   out);
    }
}

// The machines' ledgers; returns each machine's hopper balance.
std::map<QString, Money> machineLedgers(Database &db, QStringList &out)
{
    for (const QString &table : {S("GastosMaq"), S("CargasMaq")})
        walkLedger(db, table, S("máquina"),
                   S("SELECT Maquina, Id, Saldo, Debe, Haber FROM %1 ORDER BY Maquina, %2").arg(table, machines::ledgerOrder(table)),
                   [](Money before, const SqlQuery &q) { return parties::balanceAfter(before, Money::fromDb(q.value(3)), Money::fromDb(q.value(4))); },
                   out);
    return walkLedger(db, S("Hopper"), S("máquina"),
                      S("SELECT Maquina, Id, Saldo, Concepto, Importe FROM Hopper ORDER BY Maquina, ") + machines::hopper::ledgerOrder(),
                      [](Money before, const SqlQuery &q) {
                          return machines::hopper::balanceAfter(before, q.value(3).toString(), Money::fromDb(q.value(4)));
                      },
                      out);
}

// A machine with a hopper ledger holds the ledger's balance as its Hopper. Returns each
// machine's type.
QHash<QString, QString> machineHoppers(Database &db, const std::map<QString, Money> &balances, QStringList &out)
{
    QHash<QString, QString> types;
    SqlQuery q(db, S("SELECT Codigo, Tipo, Hopper FROM MAQUINAS ORDER BY Codigo"));
    q.exec();
    while (q.next()) {
        const QString codigo = q.value(0).toString(), tipo = q.value(1).toString();
        types.insert(codigo, tipo);
        if (!machines::hopper::tipoConHopper(tipo))
            continue;
        const auto found = balances.find(codigo);
        const Money ledger = found == balances.end() ? Money() : found->second;
        if (Money::fromDb(q.value(2)) != ledger)
            out << S("MAQUINAS %1: Hopper %2, el saldo de su control de hopper es %3").arg(codigo, shown(Money::fromDb(q.value(2))), shown(ledger));
    }
    return types;
}

// Every invoice that collections are stamped with holds their sums, as the issuing makes them.
void invoices(Database &db, const QHash<QString, QString> &types, QStringList &out)
{
    // The collections by the invoice they are stamped with, summed per machine as the issuing
    // does: in date order, the last collection naming the type, else the machine's.
    struct Stamped {
        std::map<QString, invoicing::MachineLine> machines;
        QString where;   // the first collection, to name it
    };
    std::map<QString, Stamped> stamped;
    {
        SqlQuery q(db, S("SELECT Factura, Fecha, CodLocal, Maquina, Tipo, EurBruto, EurLocal, EurEmpresa, EurTasas FROM Recauda "
                         "WHERE COALESCE(Factura, '') <> '' ORDER BY Factura, Maquina, Fecha"));
        q.exec();
        while (q.next()) {
            Stamped &s = stamped[q.value(0).toString()];
            if (s.where.isEmpty())
                s.where = S("Recauda %1 %2 %3").arg(dayOf(q.value(1)), q.value(2).toString(), q.value(3).toString());
            invoicing::MachineLine &l = s.machines[q.value(3).toString()];
            l.maquina = q.value(3).toString();
            if (!q.value(4).toString().isEmpty())
                l.tipo = q.value(4).toString();
            l.bruto += Money::fromDb(q.value(5));
            l.local += Money::fromDb(q.value(6));
            l.neto += Money::fromDb(q.value(7)) + Money::fromDb(q.value(8));
        }
    }
    for (auto &[link, s] : stamped)
        for (auto &[maquina, l] : s.machines)
            if (l.tipo.isEmpty())
                l.tipo = types.value(maquina);

    // Each machine line stored, by invoice number and date.
    std::map<std::pair<QString, QString>, std::map<QString, invoicing::MachineLine>> stored;
    {
        SqlQuery q(db, S("SELECT Factura, Fecha, Maquina, Bruto, Local, Neto FROM Lineas"));
        q.exec();
        while (q.next()) {
            invoicing::MachineLine &l = stored[{q.value(0).toString(), dayOf(q.value(1))}][q.value(2).toString()];
            l.bruto += Money::fromDb(q.value(3));
            l.local += Money::fromDb(q.value(4));
            l.neto += Money::fromDb(q.value(5));
        }
    }

    QStringList fields;
    for (const invoicing::GroupFields &g : invoicing::invoiceGroupFields())
        fields << S(g.incomeTotal) << S(g.serviceTotal) << S(g.machines);
    SqlQuery q(db, S("SELECT NumFra, FacturaEmp, CodLocal, Fecha, %1 FROM Facturas ORDER BY NumFra").arg(fields.join(S(", "))));
    q.exec();
    while (q.next()) {
        const QString numFra = q.value(0).toString(), fecha = dayOf(q.value(3));
        const auto found = stamped.find(invoicing::collectionLink(numFra, q.value(1).toString()));
        // An invoice no collection is stamped with (a sundry one, one brought from elsewhere)
        // has nothing to agree with.
        if (found == stamped.end())
            continue;
        const QString invoice = S("Facturas %1 %2 %3").arg(numFra, q.value(2).toString(), fecha);
        std::vector<invoicing::MachineLine> lines;
        for (const auto &[maquina, l] : found->second.machines)
            lines.push_back(l);
        const QVariantMap sums = invoicing::groupAmounts(lines, {});
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant want = sums.value(fields[i]), have = q.value(4 + i);
            const bool count = want.typeId() == QMetaType::Int;
            if (count ? have.toInt() != want.toInt() : Money::fromDb(have) != Money::fromDb(want))
                out << S("%1: %2 %3, sus recaudaciones dan %4")
                           .arg(invoice, fields[i], count ? have.toString() : shown(Money::fromDb(have)),
                                count ? want.toString() : shown(Money::fromDb(want)));
        }
        const std::map<QString, invoicing::MachineLine> none;
        const auto kept = stored.find({numFra, fecha});
        const std::map<QString, invoicing::MachineLine> &have = kept == stored.end() ? none : kept->second;
        for (const auto &[maquina, want] : found->second.machines) {
            const auto line = have.find(maquina);
            if (line == have.end()) {
                out << S("Lineas %1 %2: falta la línea de la máquina %3").arg(numFra, fecha, maquina);
                continue;
            }
            const std::pair<const char *, std::pair<Money, Money>> figures[] = {{"Bruto", {line->second.bruto, want.bruto}},
                                                                                 {"Local", {line->second.local, want.local}},
                                                                                 {"Neto", {line->second.neto, want.neto}}};
            for (const auto &[name, f] : figures)
                if (f.first != f.second)
                    out << S("Lineas %1 %2 %3: %4 %5, sus recaudaciones dan %6").arg(numFra, fecha, maquina, S(name), shown(f.first), shown(f.second));
        }
        for (const auto &[maquina, line] : have)
            if (!found->second.machines.count(maquina))
                out << S("Lineas %1 %2 %3: ninguna recaudación de la máquina lleva la factura").arg(numFra, fecha, maquina);
        stamped.erase(found);
    }
    for (const auto &[link, s] : stamped)
        out << S("%1: Factura %2, no hay tal factura").arg(s.where, link);
}

// One number per company and series: no two invoices of a company carry one company number, and
// no two of an establishment (or a company's sundry income invoices) one `NumFra`.
void invoiceNumbers(Database &db, QStringList &out)
{
    {
        SqlQuery q(db, S("SELECT Control, FacturaEmp, COUNT(*) FROM Facturas WHERE COALESCE(FacturaEmp, '') <> '' "
                         "GROUP BY Control, FacturaEmp HAVING COUNT(*) > 1 ORDER BY Control, FacturaEmp"));
        q.exec();
        while (q.next())
            out << S("Facturas: la empresa %1 tiene %2 facturas con el número %3")
                       .arg(q.value(0).toString(), q.value(2).toString(), q.value(1).toString());
    }
    SqlQuery q(db, S("SELECT CodLocal, NumFra, COUNT(*) FROM Facturas GROUP BY CodLocal, NumFra HAVING COUNT(*) > 1 "
                     "ORDER BY CodLocal, NumFra"));
    q.exec();
    while (q.next())
        out << S("Facturas: el cliente %1 tiene %2 facturas con el número %3")
                   .arg(q.value(0).toString(), q.value(2).toString(), q.value(1).toString());
}

// Every row names a client and a machine that exist.
void namedRows(Database &db, QStringList &out)
{
    struct Reference {
        QString table, key, column, target;   // target: "Clientes" or "MAQUINAS"
        bool optional = false;                // an empty value names nothing
    };
    std::vector<Reference> refs{{S("Recauda"), S("T.Fecha, T.CodLocal, T.Maquina"), S("CodLocal"), S("Clientes")},
                                {S("Recauda"), S("T.Fecha, T.CodLocal, T.Maquina"), S("Maquina"), S("MAQUINAS")}};
    for (parties::LedgerKind kind : parties::allLedgers())
        refs.push_back({parties::ledgerInfo(kind).table, S("T.Id"), S("Cliente"), S("Clientes")});
    for (const QString &table : {S("GastosMaq"), S("CargasMaq"), S("Hopper")})
        refs.push_back({table, S("T.Id"), S("Maquina"), S("MAQUINAS")});
    for (const QString &table : {S("CargasMaq"), S("Hopper")})
        refs.push_back({table, S("T.Id"), S("Local"), S("Clientes"), true});
    for (const Reference &r : refs) {
        const int keys = int(r.key.count(QLatin1Char(','))) + 1;
        SqlQuery q(db, S("SELECT %1, T.%2 FROM %3 T LEFT JOIN %4 R ON R.Codigo = T.%2 WHERE R.Codigo IS NULL%5")
                           .arg(r.key, r.column, db.dialect().quoteName(r.table), r.target,
                                r.optional ? S(" AND COALESCE(T.%1, '') <> ''").arg(r.column) : QString()));
        q.exec();
        while (q.next()) {
            QStringList key;
            for (int i = 0; i < keys; ++i)
                key << (q.value(i).typeId() == QMetaType::QDate ? dayOf(q.value(i)) : q.value(i).toString());
            out << S("%1 %2: %3 %4 no existe")
                       .arg(r.table, (keys == 1 ? S("fila ") : QString()) + key.join(QLatin1Char(' ')), r.target == S("Clientes") ? S("el cliente") : S("la máquina"),
                            q.value(keys).isNull() ? S("(vacío)") : q.value(keys).toString());
        }
    }
}

} // namespace

QStringList brokenInvariants(Database &db)
{
    QStringList out;
    clientLedgers(db, out);
    const QHash<QString, QString> types = machineHoppers(db, machineLedgers(db, out), out);
    invoices(db, types, out);
    invoiceNumbers(db, out);
    namedRows(db, out);
    for (const QStringList &row : collections::collectionsAgainstMachines(db).rows)
        out << S("Comprobar recaudaciones con máquinas: ") + row.join(S(" | "));
    return out;
}

} // namespace ravelmon::test
