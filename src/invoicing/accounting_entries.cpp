/*
 * Builds one balanced journal entry per invoice of a company and period, in memory, and lays a
 * finished run out as a preview listing. prepareEntries checks the choice, calls buildEntries and
 * turns each failure into a message for the user. buildEntries reads the company's sub-accounts
 * once through EntryAccounts, reads the period's invoices and the VAT rate their lines kept, then
 * posts each invoice's sides through taxSplit, creditIncome and debitServices. Missing
 * sub-accounts and amounts that do not add up are gathered across every invoice, and any one of
 * them empties the entries, so a run never returns part of a period. EntriesListing only reads a
 * run that is already built.
 */
#include "accounting_entries.h"

#include <QHash>
#include <QSet>
#include <optional>

#include "invoicing/invoice_amounts.h"
#include "invoicing/invoice_numbers.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

// Sums the debit side of every line; buildEntries compares it with haber() to decide whether the
// entry balances.
Money JournalEntry::debe() const
{
    Money m;
    for (const EntryLine &l : lines)
        m += l.debe;
    return m;
}

Money JournalEntry::haber() const
{
    Money m;
    for (const EntryLine &l : lines)
        m += l.haber;
    return m;
}

// The checks run in order, so only the first problem is reported: company, then both dates, then
// their order. Equal dates pass as a one-day period.
QString periodProblem(const QString &empresa, const QDate &desde, const QDate &hasta)
{
    if (empresa.trimmed().isEmpty())
        return QStringLiteral("Seleccione la empresa");
    if (!desde.isValid() || !hasta.isValid())
        return QStringLiteral("Fecha incorrecta");
    if (desde > hasta)
        return QStringLiteral("La fecha inicial es posterior a la final");
    return {};
}

// The period checks come first; a first entry number of zero or below is refused because numbering
// starts there and rises by one for each entry kept.
QString entryChoiceProblem(const EntryChoice &c)
{
    if (QString problem = periodProblem(c.empresa, c.desde, c.hasta); !problem.isEmpty())
        return problem;
    if (c.primerAsiento < 1)
        return QStringLiteral("El primer número de asiento debe ser mayor que cero");
    return {};
}

// Each problem is one line, joined with newlines under a fixed heading.
QString missingMessage(const QStringList &missing)
{
    return QStringLiteral("No se ha generado el fichero. Revise lo siguiente:\n") + missing.join(QLatin1Char('\n'));
}

// Every refusal is shown to the user before the function returns empty, except a cancel, which
// returns empty silently. The choice is checked before any query runs.
std::optional<EntryRun> prepareEntries(Session &s, const EntryChoice &c, const RunProgress &progress)
{
    if (const QString problem = entryChoiceProblem(c); !problem.isEmpty()) {
        s.msg().warning(problem);
        return std::nullopt;
    }
    EntryRun run = buildEntries(s, c, progress);
    if (run.cancelled)
        return std::nullopt;
    if (!run.missing.isEmpty()) {
        s.msg().error(missingMessage(run.missing));
        return std::nullopt;
    }
    // A run with no problems but no entries (no invoices, or none with anything to post) shows the
    // no-data message instead.
    if (run.entries.empty()) {
        report::showNoDataForListing(s);
        return std::nullopt;
    }
    return run;
}

namespace {

// The tolerance for taxSplit's check: the derived tax may differ from the stored one by at most
// this much.
const Money OneCent = Money::fromCents(1);

// Rounds half to even at two decimals, so 10.125 becomes 10.12 and 10.135 becomes 10.14.
Money toCents(const QVariant &v) { return Money::fromDb(v).roundedHalfEven(2); }

// One taxed amount to the cent: base and total rounded, the tax what makes them add up.
struct TaxSplit {
    Money base, tax, total;
    // True while the derived tax lies within a cent of the stored one, in either direction.
    bool adds = true;
};
// Example: base 100.004 and total 121.006 round to 100.00 and 121.01, so the tax is 21.01. A
// stored 21.00 is one cent off and still adds; a stored 20.98 is three cents off, so adds is
// false.
TaxSplit taxSplit(const QVariant &base, const QVariant &tax, const QVariant &total)
{
    TaxSplit s;
    s.total = toCents(total);
    s.base = toCents(base);
    s.tax = s.total - s.base;
    const Money stored = toCents(tax);
    s.adds = s.tax - stored <= OneCent && stored - s.tax <= OneCent;
    return s;
}

// Where a run reads its sub-accounts, and what it says when one is missing.
class EntryAccounts {
public:
    // Reads the company row once. Field names are lowercased so later lookups ignore case. When no
    // row exists, company_ stays empty and companyFound() is false.
    EntryAccounts(Session &s, const QString &empresa) : s_(s), empresa_(empresa)
    {
        SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM Empresa WHERE Control = :c"));
        q.bind(QStringLiteral(":c"), empresa).exec(QStringLiteral("leyendo las subcuentas de la empresa"));
        if (q.next()) {
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                company_.insert(r.fieldName(i).toLower(), q.value(i));
        }
    }

    bool companyFound() const { return !company_.isEmpty(); }
    // A field the row lacks gives 0.
    double rate(const char *field) const { return company_.value(QString::fromLatin1(field).toLower()).toDouble(); }

    // `field` of the company, or of the client's link row when the company says so.
    QString pick(const QString &client, const char *companyField, const char *linkField, const char *perClientFlag,
                 const QString &caption, QStringList &missing)
    {
        // The link row is used only when the company's flag is set and a client is given. An empty
        // result is noted and still returned, so the caller keeps building and every gap of the
        // period is reported in one go.
        QString v;
        QString who;
        // A sundry income invoice is addressed to a holder, not to an establishment: the
        // company's sub-account is the only one it has.
        if (company(perClientFlag).toBool() && !client.trimmed().isEmpty()) {
            v = link(client).value(QString::fromLatin1(linkField).toLower()).toString().trimmed();
            who = clientName(client);
        } else {
            v = company(companyField).toString().trimmed();
            who = QStringLiteral("Empresa %1").arg(empresa_);
        }
        if (v.isEmpty())
            note(missing, QStringLiteral("%1: falta la subcuenta %2").arg(who, caption.trimmed()));
        return v;
    }

    // The tax sub-accounts come only from the company and never from a client's link row.
    QString companyOnly(const char *field, const QString &caption, QStringList &missing)
    {
        const QString v = company(field).toString().trimmed();
        if (v.isEmpty())
            note(missing, QStringLiteral("Empresa %1: falta la subcuenta %2").arg(empresa_, caption.trimmed()));
        return v;
    }

    // The creditor sub-account of the holder `nif`, or of the client when the holder has none.
    QString creditor(const QString &client, const QString &nif, QStringList &missing)
    {
        // A blank NIF, or a holder without a sub-account, falls back to the client's. Only a gap
        // in the client's sub-account is noted, never the holder's.
        if (!nif.trimmed().isEmpty()) {
            const QString v = holderAccount(nif);
            if (!v.isEmpty())
                return v;
        }
        const QString v = s_.ConsultaCampo(QStringLiteral("SELECT SubctaCliente FROM Clientes WHERE Codigo = :c"),
                                           QStringLiteral("SubctaCliente"), {{QStringLiteral(":c"), client}})
                              .trimmed();
        if (v.isEmpty())
            note(missing, QStringLiteral("%1: falta la Subcuenta Acreedor").arg(clientName(client)));
        return v;
    }

    // No fallback here: sundry income invoices are debited to the holder alone.
    QString holder(const QString &nif, const QString &name, QStringList &missing)
    {
        const QString v = holderAccount(nif);
        if (v.isEmpty())
            note(missing, QStringLiteral("Titular %1 (%2): falta la Subcuenta Acreedor").arg(nif, name));
        return v;
    }

private:
    QVariant company(const char *field) const { return company_.value(QString::fromLatin1(field).toLower()); }

    // The result is trimmed, so a value made only of blanks counts as missing in the callers.
    QString holderAccount(const QString &nif)
    {
        return s_.ConsultaCampo(QStringLiteral("SELECT SubctaCliente FROM Titulares WHERE Dni = :d"),
                                QStringLiteral("SubctaCliente"), {{QStringLiteral(":d"), nif}})
            .trimmed();
    }

    // Cached per client, so each establishment's row is read once per run however many invoices it
    // has. Only the lowest Id is kept. A client with no row caches an empty map, so each
    // per-client sub-account is then reported missing.
    const QVariantMap &link(const QString &client)
    {
        auto it = links_.find(client);
        if (it == links_.end()) {
            QVariantMap row;
            SqlQuery q(s_.db(), QStringLiteral("SELECT * FROM EnlaceContable WHERE CodLocal = :c ORDER BY Id"));
            q.bind(QStringLiteral(":c"), client).exec(QStringLiteral("leyendo las subcuentas del cliente"));
            if (q.next()) {
                const QSqlRecord r = q.record();
                for (int i = 0; i < r.count(); ++i)
                    row.insert(r.fieldName(i).toLower(), q.value(i));
            }
            it = links_.insert(client, row);
        }
        return it.value();
    }

    // Not cached: the name is queried again each time a message needs it.
    QString clientName(const QString &client)
    {
        const QString name = s_.ConsultaCampo(QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                              QStringLiteral("Local"), {{QStringLiteral(":c"), client}});
        return QStringLiteral("Cliente %1 (%2)").arg(client, name.trimmed());
    }

    // Removes duplicates, so a sub-account missing on many invoices is listed once per account.
    static void note(QStringList &missing, const QString &line)
    {
        if (!missing.contains(line))
            missing << line;
    }

    Session &s_;
    QString empresa_;
    QVariantMap company_;
    QHash<QString, QVariantMap> links_;
};

// For example, "123" and "Bar Sol" give "Fra. 123 Bar Sol". Trimming drops the trailing space an
// empty name would leave.
QString conceptText(const QString &number, const QString &name)
{
    return (QStringLiteral("Fra. ") + number + QLatin1Char(' ') + name).trimmed();
}

// A line with both sides zero is dropped, which is how zero amounts post nothing.
void postLine(JournalEntry &e, EntryLine l)
{
    if (!l.debe.isZero() || !l.haber.isZero())
        e.lines.push_back(std::move(l));
}

// The services side of a group: base and tax debited (the caller credits the total).
void debitServices(JournalEntry &e, const TaxSplit &a, const QString &serviceAccount, const QString &taxAccount,
              const QString &creditor, const EntryLine &like, double rate)
{
    // Only the tax line carries the base, the rate and the creditor as counterpart; the base line
    // takes just its account and amount over the copied third-party fields.
    EntryLine base = like;
    base.account = serviceAccount;
    base.debe = a.base;
    postLine(e, base);
    EntryLine tax = like;
    tax.account = taxAccount;
    tax.counterpart = creditor;
    tax.debe = a.tax;
    tax.tax = true;
    tax.base = a.base;
    tax.rate = rate;
    postLine(e, tax);
}

// The income side of a group: base and tax credited (the caller debits the total).
void creditIncome(JournalEntry &e, const TaxSplit &a, const QString &incomeAccount, const QString &taxAccount,
            const QString &debtor, const EntryLine &like, double rate)
{
    // Mirrors debitServices on the credit side: only the tax line carries base, rate and the
    // debtor as counterpart.
    EntryLine base = like;
    base.account = incomeAccount;
    base.haber = a.base;
    postLine(e, base);
    EntryLine tax = like;
    tax.account = taxAccount;
    tax.counterpart = debtor;
    tax.haber = a.tax;
    tax.tax = true;
    tax.base = a.base;
    tax.rate = rate;
    postLine(e, tax);
}

// An invoice the company received (a sundry expense one) has no place in its series: its
// number is its client's. Every other has its company number, or, a sundry income invoice stored
// without one, its `NumFra` (the company's too).
bool receivedInvoice(const QSqlRecord &r)
{
    // True when there is no company number and the invoice is either not sundry or sundry of type
    // "G". A regular invoice stored without FacturaEmp therefore also counts as received here.
    return r.value(QStringLiteral("FacturaEmp")).toString().trimmed().isEmpty()
           && !(r.value(QStringLiteral("FacturaVaria")).toBool()
                && r.value(QStringLiteral("TipoFactuVaria")).toString() != QLatin1String("G"));
}

// The sequence of a numbered invoice in its company's series; none when its number has none.
std::optional<qlonglong> companySequence(const QSqlRecord &r)
{
    // FacturaEmp when present, otherwise NumFra.
    const QString own = r.value(QStringLiteral("FacturaEmp")).toString().trimmed();
    return invoiceSequence(own.isEmpty() ? r.value(QStringLiteral("NumFra")).toString() : own);
}

// The invoices of a run "from invoice `first` on", the ones after an earlier run that ended
// before it: those of the company's series from `first`, and the received ones dated after the
// last of the series before `first` (which closed the earlier run; a received invoice of that
// day went with it). Their order stays.
std::vector<QSqlRecord> fromInvoiceNumber(std::vector<QSqlRecord> invoices, qlonglong first)
{
    // The first pass finds the latest date among series invoices numbered below `first`. Example:
    // number 10 on 3 March, 11 on 5 March, first = 12 gives 5 March. A received invoice of 5 March
    // is then dropped and one of 6 March kept. With nothing below `first`, earlierEnd stays
    // invalid and every received invoice is kept.
    QDate earlierEnd;
    for (const QSqlRecord &r : invoices)
        if (const auto seq = companySequence(r); !receivedInvoice(r) && seq && *seq < first) {
            const QDate d = r.value(QStringLiteral("Fecha")).toDate();
            if (!earlierEnd.isValid() || d > earlierEnd)
                earlierEnd = d;
        }
    std::vector<QSqlRecord> out;
    // Series invoices whose number yields no sequence are left out. Moving from r is allowed
    // because `invoices` is a by-value copy.
    for (QSqlRecord &r : invoices) {
        bool after = false;
        if (receivedInvoice(r))
            after = !earlierEnd.isValid() || r.value(QStringLiteral("Fecha")).toDate() > earlierEnd;
        else if (const auto seq = companySequence(r))
            after = *seq >= first;
        if (after)
            out.push_back(std::move(r));
    }
    return out;
}

// For example, ("Ingresos", "A") gives "Ingresos Máquinas tipo A".
QString groupCaption(const char *what, const QString &g) { return QStringLiteral("%1 Máquinas tipo %2").arg(QLatin1String(what), g); }

} // namespace

// Keeps going past an invoice with problems so that all the gaps of the period are collected at
// once; any of them leaves the run with no entries.
EntryRun buildEntries(Session &s, const EntryChoice &c, const RunProgress &progress)
{
    EntryRun run;
    EntryAccounts acc(s, c.empresa);
    // An unknown company stops at once with a single line and no invoices read.
    if (!acc.companyFound()) {
        run.missing << QStringLiteral("No existe la empresa %1").arg(c.empresa);
        return run;
    }
    // Date, then NumFra, then CodLocal fixes the order in which entry numbers are given.
    SqlQuery q(s.db(), QStringLiteral("SELECT * FROM Facturas WHERE Control = :e AND Fecha >= :d AND Fecha <= :h "
                                      "ORDER BY Fecha, NumFra, CodLocal"));
    q.bind(QStringLiteral(":e"), c.empresa).bind(QStringLiteral(":d"), c.desde).bind(QStringLiteral(":h"), c.hasta);
    q.exec(QStringLiteral("leyendo las facturas"));
    std::vector<QSqlRecord> invoices;
    while (q.next())
        invoices.push_back(q.record());
    // The invoice-number filter works on the rows already read, not in SQL.
    if (c.desdeFactura > 0)
        invoices = fromInvoiceNumber(std::move(invoices), c.desdeFactura);
    // Counted after filtering; this is the total that progress reports against.
    run.invoices = int(invoices.size());

    const double ivaS = acc.rate("IvaS"), ivaR = acc.rate("IvaR");
    // The issuing keeps the services rate it used on each of an invoice's lines: that is the
    // invoice's own rate, whatever the company's is today. Invoices without lines, or whose
    // lines keep none or disagree, take the company's.
    QHash<QPair<QString, QDate>, double> lineRates;
    {
        // Keyed by invoice number and date. A rate is kept only when all of an invoice's lines
        // share one positive value.
        SqlQuery l(s.db(), QStringLiteral("SELECT Factura, Fecha, MIN(TipoIva), MAX(TipoIva) FROM Lineas "
                                          "WHERE Fecha >= :d AND Fecha <= :h GROUP BY Factura, Fecha"));
        l.bind(QStringLiteral(":d"), c.desde).bind(QStringLiteral(":h"), c.hasta);
        l.exec(QStringLiteral("leyendo el IVA de las líneas de las facturas"));
        while (l.next()) {
            const double lo = l.value(2).toDouble(), hi = l.value(3).toDouble();
            // Lines at 21 and 21 keep 21. Lines at 10 and 21, or any null rate, keep nothing, and
            // the invoice falls back to IvaS.
            if (!l.value(2).isNull() && lo > 0 && lo == hi)
                lineRates.insert({l.value(0).toString(), l.value(1).toDate()}, lo);
        }
    }
    // Rises only when an entry is kept, so skipped invoices leave no gaps in the numbering.
    int number = c.primerAsiento;
    int done = 0;
    for (const QSqlRecord &r : invoices) {
        // Called before each invoice with the count done so far. A false reply clears any entries
        // and returns the run marked cancelled.
        if (progress && !progress(done++, run.invoices)) {
            run.cancelled = true;
            run.entries.clear();
            return run;
        }
        auto v = [&r](const char *f) { return r.value(QString::fromLatin1(f)); };
        const QString numFra = v("NumFra").toString(), client = v("CodLocal").toString();
        const QString nif = v("Nif").toString(), titular = v("Titular").toString();
        // The holder's name when there is one, otherwise the client's.
        const QString name = titular.trimmed().isEmpty() ? v("NomCliente").toString() : titular;
        JournalEntry e;
        e.number = number;
        e.date = v("Fecha").toDate();
        e.invoice = numFra;
        e.companyNumber = v("FacturaEmp").toString().trimmed();
        e.client = client;
        // These lists hold one invoice's problems; they are merged into the run afterwards.
        QStringList missing;
        QStringList unbalanced;
        // A group's amounts add up, and a tax posted is its base at the invoice's rate.
        auto checkAdds = [&](const TaxSplit &a, const QString &what, double rate) {
            if (!a.adds)
                unbalanced << QStringLiteral("Factura %1 (%2): base %3 + IVA no da el total %4 (%5)")
                                  .arg(numFra, formatDate(e.date), a.base.toString(), a.total.toString(), what);
            else if (!a.tax.isZero() && !taxAgreesWithRate(a.base, a.tax, rate))
                unbalanced << QStringLiteral("Factura %1 (%2): base %3 al %4 % da un IVA de %5, no %6 (%7)")
                                  .arg(numFra, formatDate(e.date), a.base.toString(), plainNumber(rate, 2),
                                       taxAtRate(a.base, rate).toString(), a.tax.toString(), what);
        };
        EntryLine like;
        like.nif = nif;
        like.name = name;

        if (v("FacturaVaria").toBool()) {
            const TaxSplit a = taxSplit(v("ServicioB"), v("IvaB"), v("TotalB"));
            checkAdds(a, QStringLiteral("factura varia"), ivaS);
            like.document = numFra;
            like.concepto = conceptText(numFra, name);
            // Any type other than "I" takes the expense branch.
            if (v("TipoFactuVaria").toString() == QLatin1String("I")) {
                like.issued = true;
                // Sub-accounts are looked up only for non-zero amounts, so a gap the invoice does
                // not need is never reported.
                const QString debtor = a.total.isZero() ? QString() : acc.holder(nif, titular, missing);
                const QString inc = a.base.isZero() ? QString()
                                                    : acc.pick(client, "IngresosA", "CtaIngresosA", "IngresosCli",
                                                               groupCaption("Ingresos", QStringLiteral("A")), missing);
                const QString tax = a.tax.isZero() ? QString() : acc.companyOnly("IvaReperA", QStringLiteral("Iva repercutido Máq. Tipo A"), missing);
                EntryLine d = like;
                d.account = debtor;
                d.debe = a.total;
                postLine(e, d);
                creditIncome(e, a, inc, tax, debtor, like, ivaS);
            } else {
                const QString creditor = a.total.isZero() ? QString() : acc.creditor(client, nif, missing);
                const QString svc = a.base.isZero() ? QString()
                                                    : acc.pick(client, "GastosB", "CtaGastosB", "GastosCli",
                                                               groupCaption("Servicio", QStringLiteral("B")), missing);
                const QString tax = a.tax.isZero() ? QString() : acc.companyOnly("IvaSopB", QStringLiteral("Iva soportado Máq. tipo B"), missing);
                debitServices(e, a, svc, tax, creditor, like, ivaS);
                EntryLine cr = like;
                cr.account = creditor;
                cr.haber = a.total;
                postLine(e, cr);
            }
        } else {
            // Income: the company's own invoice.
            const QString own = v("FacturaEmp").toString().trimmed().isEmpty() ? numFra : v("FacturaEmp").toString();
            EntryLine in = like;
            in.issued = true;
            in.document = own;
            in.concepto = conceptText(own, v("NomCliente").toString());
            Money incomeTotal;
            // Every group is split first: the debit line needs the total of all groups, and it is
            // posted before the credits.
            std::vector<std::pair<const GroupFields *, TaxSplit>> incomes;
            for (const GroupFields &g : invoiceGroupFields()) {
                // Groups without a stored tax field skip checkAdds; their tax is whatever the
                // total minus the base leaves.
                const TaxSplit a = g.incomeTax ? taxSplit(v(g.incomeBase), v(g.incomeTax), v(g.incomeTotal))
                                            : taxSplit(v(g.incomeBase), QVariant(), v(g.incomeTotal));
                if (g.incomeTax)
                    checkAdds(a, QStringLiteral("ingresos tipo ") + g.suffix, ivaR);
                incomeTotal += a.total;
                incomes.emplace_back(&g, a);
            }
            const QString debtor = incomeTotal.isZero() ? QString()
                                                        : acc.pick(client, "ClientesVarios", "CtaClientesVarios", "ClientesVariosCli",
                                                                   QStringLiteral("Clientes varios"), missing);
            EntryLine d = in;
            d.account = debtor;
            d.debe = incomeTotal;
            postLine(e, d);
            for (const auto &[g, a] : incomes) {
                // Field names are built from the group suffix; suffix "J" gives IngresosJ and
                // CtaIngresosJ.
                const QByteArray incF = "Ingresos" + g->suffix.toLatin1(), linkF = "CtaIngresos" + g->suffix.toLatin1();
                const QString inc = a.base.isZero() ? QString()
                                                    : acc.pick(client, incF.constData(), linkF.constData(), "IngresosCli",
                                                               groupCaption("Ingresos", g->suffix), missing);
                QString tax;
                if (!a.tax.isZero()) {
                    const QByteArray taxF = "IvaReper" + g->suffix.toLatin1();
                    tax = acc.companyOnly(taxF.constData(), QStringLiteral("Iva repercutido Máq. Tipo ") + g->suffix, missing);
                }
                creditIncome(e, a, inc, tax, debtor, in, ivaR);
            }

            // Services: the establishment's invoice to the company, at the rate its lines keep.
            const double serviceRate = lineRates.value({numFra, e.date}, ivaS);
            EntryLine sv = like;
            sv.document = numFra;
            sv.concepto = conceptText(numFra, name);
            Money serviceTotal;
            std::vector<std::pair<const GroupFields *, TaxSplit>> servs;
            for (const GroupFields &g : invoiceGroupFields()) {
                const TaxSplit a = taxSplit(v(g.serviceBase), v(g.serviceTax), v(g.serviceTotal));
                checkAdds(a, QStringLiteral("servicios tipo ") + g.suffix, serviceRate);
                serviceTotal += a.total;
                servs.emplace_back(&g, a);
            }
            // A creditor is sought only when some service amount is non-zero.
            const QString creditor = serviceTotal.isZero() ? QString() : acc.creditor(client, nif, missing);
            for (const auto &[g, a] : servs) {
                const QByteArray svcF = "Gastos" + g->suffix.toLatin1(), linkF = "CtaGastos" + g->suffix.toLatin1();
                const QString svc = a.base.isZero() ? QString()
                                                    : acc.pick(client, svcF.constData(), linkF.constData(), "GastosCli",
                                                               groupCaption("Servicio", g->suffix), missing);
                QString tax;
                if (!a.tax.isZero()) {
                    const QByteArray taxF = "IvaSop" + g->suffix.toLatin1();
                    tax = acc.companyOnly(taxF.constData(), QStringLiteral("Iva soportado Máq. tipo ") + g->suffix, missing);
                }
                debitServices(e, a, svc, tax, creditor, sv, serviceRate);
            }
            // The credit for the whole services total is posted after the group debits.
            EntryLine cr = sv;
            cr.account = creditor;
            cr.haber = serviceTotal;
            postLine(e, cr);
        }

        // Merged with duplicates removed across the whole run.
        for (const QString &m : missing + unbalanced)
            if (!run.missing.contains(m))
                run.missing << m;
        // An invoice with problems or nothing to post makes no entry and uses no number, but the
        // loop goes on to collect later problems.
        if (e.lines.empty() || !missing.isEmpty() || !unbalanced.isEmpty())
            continue;
        // Each group's base plus tax equals its total by construction, so this is a last check
        // before the entry is kept.
        if (e.debe() != e.haber()) {
            run.missing << QStringLiteral("Factura %1 (%2): el asiento no cuadra (debe %3, haber %4)")
                               .arg(numFra, formatDate(e.date), e.debe().toString(), e.haber().toString());
            continue;
        }
        run.entries.push_back(std::move(e));
        ++number;
    }
    // Any problem anywhere empties the entries, so a run never exports part of a period.
    if (!run.missing.isEmpty())
        run.entries.clear();
    return run;
}

// ------------------------------------------------------------------ preview listing

EntriesListing::EntriesListing(Session &s, const EntryRun &run, const QString &target, const EntryChoice &c)
    : s_(s), lay_(QStringLiteral("Asientos ") + target)
{
    using namespace report;
    // One row per line, in entry order, which the grouping by Asiento below relies on.
    for (const JournalEntry &e : run.entries)
        for (const EntryLine &l : e.lines)
            rows_.add({{QStringLiteral("Asiento"), e.number},
                       {QStringLiteral("Fecha"), e.date},
                       {QStringLiteral("Subcuenta"), l.account},
                       {QStringLiteral("Concepto"), l.concepto},
                       {QStringLiteral("Documento"), l.document},
                       {QStringLiteral("Debe"), QVariant::fromValue(l.debe)},
                       {QStringLiteral("Haber"), QVariant::fromValue(l.haber)}});
    lay_.setSource(&rows_);
    const QStringList filters{QStringLiteral("EMPRESA : ") + c.empresa,
                              QStringLiteral("PERIODO : DEL ") + formatDate(c.desde) + QStringLiteral(" AL ") + formatDate(c.hasta)};
    const QString heading = QStringLiteral("ASIENTOS PARA ") + target;
    // The page header is rebuilt before each print from the captured filters. The lambda captures
    // this, so it is valid only while the listing lives.
    lay_.beforePrint = [this, filters, heading](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(currentCompanyName(s_), heading, filters);
    };
    lay_.setColumns({
        {QStringLiteral("Asiento"), QStringLiteral("Asiento"), 14, Align::Right},
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 18},
        {QStringLiteral("Subcuenta"), QStringLiteral("Subcuenta"), 24},
        {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 56},
        {QStringLiteral("Documento"), QStringLiteral("Documento"), 26},
        {QStringLiteral("Debe"), QStringLiteral("Debe"), 22, Align::Right, Format::Money, true},
        {QStringLiteral("Haber"), QStringLiteral("Haber"), 22, Align::Right, Format::Money, true},
    });
    // Grouping by Asiento gives each entry its own totals line; the summary adds the grand totals.
    lay_.addGroup(QStringLiteral("Asiento")).footer.addTotals(lay_.columns(), QStringLiteral("Total asiento"));
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTALES "));
    lay_.addStandardFooter();
}

EntriesListing::~EntriesListing() = default;

std::shared_ptr<report::Document> EntriesListing::render()
{
    report::RenderOptions opt;
    // The print time comes from the session's clock.
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::invoicing
