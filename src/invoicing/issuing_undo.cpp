#include "issuing_undo.h"

#include <algorithm>

#include "invoicing/invoice_numbers.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {
QString ut(const char *s) { return QString::fromUtf8(s); }
} // namespace

std::vector<IssuingUndo::Issuing> IssuingUndo::issuings()
{
    std::vector<Issuing> out;
    SqlQuery q(s_.db(), ut("SELECT Fecha, Control, COUNT(*) FROM Facturas WHERE FacturaVaria = :v "
                           "GROUP BY Fecha, Control ORDER BY Fecha DESC, Control"));
    q.bind(ut(":v"), false).exec(ut("leyendo las emisiones de facturas"));
    while (q.next())
        out.push_back({q.value(0).toDate(), q.value(1).toString(), q.value(2).toInt()});
    return out;
}

QString IssuingUndo::question(const QDate &fecha, const QString &empresa, int facturas)
{
    const QString which = facturas == 1 ? ut("Se va a borrar la factura emitida")
                                        : ut("Se van a borrar las %1 facturas emitidas").arg(facturas);
    return which + ut(" el %1 por la empresa %2 con sus líneas; sus recaudaciones "
                      "quedarán pendientes de facturar y la numeración volverá a la de antes de la emisión. "
                      "¿Desea deshacer la emisión?")
                       .arg(formatDate(fecha), empresa);
}

std::vector<IssuingUndo::Invoice> IssuingUndo::undoable(const QDate &fecha, const QString &empresa, qlonglong *companyFirst,
                                                        std::map<QString, qlonglong> *clientFirst)
{
    Database &db = s_.db();
    std::vector<Invoice> invoices;
    {
        SqlQuery q(db, ut("SELECT NumFra, FacturaEmp, CodLocal, FechaEnvio FROM Facturas "
                          "WHERE Fecha = :f AND Control = :c AND FacturaVaria = :v ORDER BY NumFra"));
        q.bind(ut(":f"), fecha).bind(ut(":c"), empresa).bind(ut(":v"), false).exec(ut("leyendo las facturas de la emisión"));
        while (q.next())
            invoices.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDate()});
    }
    if (invoices.empty())
        throw UserError(ut("No hay facturas emitidas el %1 por la empresa %2.").arg(formatDate(fecha), empresa));
    // A day may hold several issuings of the company (each client's numbers one after the
    // other): they are undone together, so each client's numbers of the day are checked as one
    // run, as the company's are.
    std::map<QString, std::map<qlonglong, QString>> clientNumbers;
    std::vector<qlonglong> companyNumbers;
    for (const Invoice &i : invoices) {
        if (i.enviada.isValid())
            throw UserError(ut("La factura %1 ya se envió el %2: la emisión no se puede deshacer.").arg(i.numFra, formatDate(i.enviada)));
        const auto n = invoiceSequence(i.numFra);
        if (!n)
            throw UserError(ut("El cliente %1 tiene facturas con números posteriores a la %2: la emisión no se puede deshacer.")
                                .arg(i.local, i.numFra));
        clientNumbers[i.local].emplace(*n, i.numFra);
        if (const auto e = invoiceSequence(i.facturaEmp))
            companyNumbers.push_back(*e);
    }
    clientFirst->clear();
    for (const auto &[local, numbers] : clientNumbers) {
        // The first of the client's numbers that another invoice follows: one outside the issuing
        // in between (sequences are never negative, so the difference cannot overflow), or the
        // client's last when the counter went on after it.
        auto it = numbers.begin();
        for (auto next = std::next(it); next != numbers.end() && next->first - it->first == 1; ++next)
            it = next;
        if (std::next(it) != numbers.end() || clientCounter(db, local) != it->first)
            throw UserError(ut("El cliente %1 tiene facturas con números posteriores a la %2: la emisión no se puede deshacer.")
                                .arg(local, it->second));
        (*clientFirst)[local] = numbers.begin()->first;
    }
    *companyFirst = -1;
    if (!companyNumbers.empty()) {
        std::sort(companyNumbers.begin(), companyNumbers.end());
        // The issuing's company numbers must be the last ones, one after the other (sequences are
        // never negative, so the difference cannot overflow whatever was stored).
        const bool contiguous = std::adjacent_find(companyNumbers.begin(), companyNumbers.end(),
                                                   [](qlonglong a, qlonglong b) { return b - a != 1; })
                                == companyNumbers.end();
        if (!contiguous || companyCounter(db, empresa) != companyNumbers.back())
            throw UserError(ut("La empresa %1 tiene facturas con números posteriores o intercalados con los de esta emisión: "
                               "la emisión no se puede deshacer.").arg(empresa));
        *companyFirst = companyNumbers.front();
    }
    return invoices;
}

QString IssuingUndo::refusal(const QDate &fecha, const QString &empresa)
{
    try {
        qlonglong first = 0;
        std::map<QString, qlonglong> clients;
        undoable(fecha, empresa, &first, &clients);
        return {};
    } catch (const UserError &e) {
        return e.message();
    }
}

namespace {

// What changed in an issuing between the question and the undo, by the invoices' numbers: those
// stored since and those gone since.
QString changeSinceAsked(const QStringList &asked, const QStringList &now)
{
    QStringList added, gone;
    for (const QString &n : now)
        if (!asked.contains(n))
            added << n;
    for (const QString &n : asked)
        if (!now.contains(n))
            gone << n;
    QStringList parts;
    if (!added.isEmpty())
        parts << (added.size() == 1 ? ut("se ha grabado la factura %1") : ut("se han grabado las facturas %1")).arg(added.join(ut(", ")));
    if (!gone.isEmpty())
        parts << (gone.size() == 1 ? ut("ya no está la factura %1") : ut("ya no están las facturas %1")).arg(gone.join(ut(", ")));
    return ut("Mientras se preguntaba, otro puesto ha cambiado la emisión: %1. No se ha borrado nada.").arg(parts.join(ut("; ")));
}

QStringList numbersOf(const std::vector<IssuingUndo::Invoice> &invoices)
{
    QStringList out;
    for (const IssuingUndo::Invoice &i : invoices)
        out << i.numFra;
    return out;
}

} // namespace

UtilityResult IssuingUndo::undo(const QDate &fecha, const QString &empresa)
{
    requireProcess(s_, Process, true);
    qlonglong companyFirst = 0;
    std::map<QString, qlonglong> clientFirst;
    // The undo deletes exactly the invoices its question named: another workstation may store
    // or undo an issuing of that day while the question waits (no lock is held while it does),
    // and then the question is asked again, naming what changed.
    QStringList asked = numbersOf(undoable(fecha, empresa, &companyFirst, &clientFirst));
    QString changed;
    for (;;) {
        const QString q = question(fecha, empresa, int(asked.size()));
        if (!s_.msg().confirm(changed.isEmpty() ? q : changed + ut("\n\n") + q))
            throw Abort();
        Database &db = s_.db();
        Transaction t(db);
        db.lockUntilEnd(NumberingLock);
        // Checked again under the lock: another workstation may have numbered meanwhile.
        const std::vector<Invoice> invoices = undoable(fecha, empresa, &companyFirst, &clientFirst);
        const QStringList now = numbersOf(invoices);
        if (now != asked) {
            changed = changeSinceAsked(asked, now);
            asked = now;
            continue;   // rolled back: nothing deleted
        }
        return undoInvoices(t, fecha, empresa, invoices, companyFirst, clientFirst);
    }
}

UtilityResult IssuingUndo::undoInvoices(Transaction &t, const QDate &fecha, const QString &empresa,
                                        const std::vector<Invoice> &invoices, qlonglong companyFirst,
                                        const std::map<QString, qlonglong> &clientFirst)
{
    Database &db = s_.db();
    UtilityResult r;
    r.title = ut("EMISIÓN DESHECHA");
    r.columns = {ut("Factura"), ut("Factura empresa"), ut("Cliente"), ut("Líneas borradas"), ut("Recaudaciones pendientes")};
    int lines = 0, collections = 0;
    for (const Invoice &i : invoices) {
        const int c = execute(db, ut("UPDATE Recauda SET Factura = NULL WHERE Factura = :l AND CodLocal = :c"),
                              {{ut(":l"), collectionLink(i.numFra, i.facturaEmp)}, {ut(":c"), i.local}});
        const int l = execute(db, ut("DELETE FROM Lineas WHERE Factura = :n AND Fecha = :f"), {{ut(":n"), i.numFra}, {ut(":f"), fecha}});
        execute(db, ut("DELETE FROM Facturas WHERE NumFra = :n AND Fecha = :f AND Control = :c AND CodLocal = :l"),
                {{ut(":n"), i.numFra}, {ut(":f"), fecha}, {ut(":c"), empresa}, {ut(":l"), i.local}});
        lines += l;
        collections += c;
        r.rows << QStringList{i.numFra, i.facturaEmp, i.local, QString::number(l), QString::number(c)};
    }
    // Each client's counter back to before its first number of the day.
    for (const auto &[local, first] : clientFirst)
        setClientCounter(db, local, first - 1);
    if (companyFirst >= 0)
        setCompanyCounter(db, empresa, companyFirst - 1);
    t.commit();
    r.summary = ut("Emisión del %1 de la empresa %2 deshecha. Borradas: %3 y %4. Pendientes de facturar de nuevo: %5.")
                    .arg(formatDate(fecha), empresa, countOf(qint64(invoices.size()), ut("factura"), ut("facturas")),
                         countOf(lines, ut("línea"), ut("líneas")), countOf(collections, ut("recaudación"), ut("recaudaciones")));
    return r;
}

} // namespace ravelmon::invoicing
