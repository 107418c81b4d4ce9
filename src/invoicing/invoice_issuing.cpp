/*
 * Turns the collections not yet invoiced into draft invoices kept in the workstation's preliminary
 * database, then saves those drafts as final invoices. `begin` opens the company table and empties
 * the drafts. `prepare` reads the matching collections, sums them per client and machine, and
 * checks every number it will need. It then writes `FactuAux`, `LineAux` and `RecFraAux` in one
 * transaction and keeps the numbering starts and collection keys in `plan_`. `save` rereads the
 * drafts and checks those counters again under a numbering lock. It stamps each collection with
 * its invoice and copies the drafts into `Facturas` and `Lineas`, emptying the drafts only once
 * the commit succeeds. `cancel` and `initialize` drop the drafts and `plan_` together.
 */
#include "invoice_issuing.h"

#include <QSqlRecord>
#include <QUuid>
#include <algorithm>

#include "invoicing/invoice_editor.h"
#include "invoicing/invoice_numbers.h"
#include "invoicing/invoicing_tables.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {

// Thrown by save when the company counter or a client counter no longer holds the value prepare
// recorded in plan_.
const QString CountersMoved = QStringLiteral("Se han grabado otras facturas desde que se prepararon estas y su numeración "
                                             "ya no es válida. Cancele y genere de nuevo las facturas previas.");

// The maps handed to insertRow carry amounts as Money values, not as plain doubles.
QVariant money(Money m) { return QVariant::fromValue(m); }

} // namespace

// Builds the filter for collections still to invoice: dated from desde to hasta (both ends
// included), with Factura null or empty. A single local wins over the client list, and with
// neither given every client qualifies. soloEmpresa adds the company to the filter.
SqlCondition qualifyingCollections(const IssuingChoice &c)
{
    SqlCondition w;
    w.add(QStringLiteral("Fecha >= ?"), {c.desde});
    w.add(QStringLiteral("Fecha <= ?"), {c.hasta});
    // These two client codes are excluded whatever the choice.
    w.add(QStringLiteral("CodLocal <> ? AND CodLocal <> ?"), {QStringLiteral("99999"), QStringLiteral("99998")});
    // Null and empty both mean not invoiced; save's stamping statement tests Factura the same way.
    w.add(QStringLiteral("COALESCE(Factura, '') = ''"));
    if (c.soloEmpresa)
        w.add(QStringLiteral("Empresa = ?"), {c.empresa});
    if (!c.local.isEmpty())
        w.add(QStringLiteral("CodLocal = ?"), {c.local});
    else if (!c.clientes.isEmpty())
        w.add(anyOf(QStringLiteral("CodLocal"), c.clientes));
    if (!c.tipo.isEmpty())
        w.add(QStringLiteral("Tipo = ?"), {c.tipo});
    if (!c.modelo.isEmpty())
        w.add(QStringLiteral("Modelo = ?"), {c.modelo});
    return w;
}

// Sums the lines of each group B, A and J under keys suffixed with that group's first type. Each
// group gets its keys even with no lines, so CantiMaq is then 0. Example: two group-A lines with
// local 10 and 20 give CantiMaq 2 and Total 30 for A, and Servicio and Iva are 30 split at ivaS. A
// line whose type has no group is counted in none.
QVariantMap groupAmounts(const std::vector<MachineLine> &lines, const InvoiceRates &rates)
{
    QVariantMap out;
    for (MachineGroup g : {MachineGroup::B, MachineGroup::A, MachineGroup::J}) {
        const QString x = groupTypes(g).front();
        Money bruto, local;
        int count = 0;
        for (const MachineLine &l : lines)
            if (groupOf(l.tipo) == g) {
                bruto += l.bruto;
                local += l.local;
                ++count;
            }
        out.insert(QStringLiteral("CantiMaq") + x, count);
        const BaseAndTax services = baseAndTax(local, rates.ivaS);
        out.insert(QStringLiteral("Servicio") + x, money(services.base));
        out.insert(QStringLiteral("Iva") + x, money(services.tax));
        out.insert(QStringLiteral("Total") + x, money(local));
        // Group B keeps only its gross takings; A and J have their gross split into base and tax
        // at ivaR, with the gross itself kept as Ingresos.
        if (g == MachineGroup::B) {
            out.insert(QStringLiteral("RecaudaB"), money(bruto));
        } else {
            const BaseAndTax income = baseAndTax(bruto, rates.ivaR);
            out.insert(QStringLiteral("Recauda") + x, money(income.base));
            out.insert(QStringLiteral("IvaReper") + x, money(income.tax));
            out.insert(QStringLiteral("Ingresos") + x, money(bruto));
        }
    }
    return out;
}

// The invoice and line drafts live in the preliminary database, while the company table and
// settle_ use the session database.
InvoiceIssuing::InvoiceIssuing(Session &s)
    : s_(s), factuAux_(std::make_unique<Dataset>(preliminaryDatabase(s), QStringLiteral("FactuAux"))),
      lineAux_(std::make_unique<Dataset>(preliminaryDatabase(s), QStringLiteral("LineAux"))),
      empresa_(std::make_unique<Dataset>(s.db(), QStringLiteral("Empresa"))), settle_(s.db())
{
    lineAux_->setIndexName(QStringLiteral("iFraFecha"));
}

InvoiceIssuing::~InvoiceIssuing() = default;

QList<CodeName> InvoiceIssuing::empresas() { return companyChoices(s_.db()); }

QStringList InvoiceIssuing::modelos() { return columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Modelos ORDER BY Codigo")); }

// Must run before prepare or chooseCompany, which both need empresa_ open. It also discards any
// drafts left in the preliminary tables.
void InvoiceIssuing::begin()
{
    empresa_->open();
    empresa_->refresh();
    initialize();
}

// Only closes the datasets; the draft rows stay in their tables, which is what mayClose counts.
void InvoiceIssuing::finish()
{
    factuAux_->close();
    lineAux_->close();
    empresa_->close();
}

// Empties all three draft tables together, so invoices, lines and collection keys never get out of
// step.
void InvoiceIssuing::emptyPreliminary()
{
    Database &work = preliminaryDatabase(s_);
    Transaction tx(work);
    for (const char *t : {"FactuAux", "LineAux", "RecFraAux"})
        execute(work, QStringLiteral("DELETE FROM ") + QLatin1String(t));
    tx.commit();
}

// Closes the draft datasets before their rows are deleted, and resets plan_ so a later save cannot
// use stale counters.
void InvoiceIssuing::initialize()
{
    settle_.forget();
    factuAux_->close();
    lineAux_->close();
    emptyPreliminary();
    plan_ = {};
}

bool InvoiceIssuing::preliminaryOpen() const { return factuAux_->isActive(); }

// An unknown code, or a company table not yet open, leaves the print settings as they were,
// without a message.
void InvoiceIssuing::chooseCompany(const QString &code)
{
    if (!empresa_->isActive() || !empresa_->locate(QStringLiteral("Control"), code))
        return;
    loadCompanyPrintSettings(*empresa_, settings_, false);
}

// Returns false after telling the user why. Every refusal happens before the drafts are touched,
// so the previous drafts and plan_ stay as they were.
bool InvoiceIssuing::prepare(const IssuingChoice &c)
{
    MessageBox &msg = s_.msg();
    if (!c.desde.isValid() || !c.hasta.isValid()) {
        msg.warning(QStringLiteral("Debe indicar el periodo de las recaudaciones a facturar"));
        return false;
    }
    if (c.empresa.isEmpty() || !empresa_->isActive() || !empresa_->locate(QStringLiteral("Control"), c.empresa)) {
        msg.warning(QStringLiteral("DEBE INTRODUCIR EMPRESA DE FACTURACION"));
        return false;
    }
    if (!c.fechaFra.isValid()) {
        msg.warning(QStringLiteral("Debe indicar la fecha de las facturas"));
        return false;
    }
    Database &db = s_.db();
    // The rates come from the company row that the check above has just located.
    const InvoiceRates rates{empresa_->field(QStringLiteral("IvaS")).asFloat(), empresa_->field(QStringLiteral("IvaR")).asFloat()};

    // The collections, each machine's summed in date order, so its last collection names its
    // type and model.
    struct ClientWork {
        // Keyed by machine code, so each invoice lists its machines in code order.
        std::map<QString, MachineLine> machines;
        // Every collection is kept with its own amounts, so save can stamp each one only if it is
        // unchanged.
        std::vector<CollectionKey> collections;
    };
    std::map<QString, ClientWork> clients;
    const SqlCondition cond = qualifyingCollections(c);
    SqlQuery q(db, QStringLiteral("SELECT Fecha, CodLocal, Maquina, Tipo, Modelo, EurBruto, EurLocal, EurEmpresa, EurTasas "
                                  "FROM Recauda") + cond.where() + QStringLiteral(" ORDER BY CodLocal, Maquina, Fecha"));
    q.bindAll(cond.binds()).exec(QStringLiteral("leyendo las recaudaciones a facturar"));
    while (q.next()) {
        const QString local = q.value(1).toString(), maquina = q.value(2).toString();
        ClientWork &w = clients[local];
        w.collections.push_back({dateFromIso(q.value(0).toString()), local, maquina, Money::fromDb(q.value(5)),
                                 Money::fromDb(q.value(6)), Money::fromDb(q.value(7)), Money::fromDb(q.value(8))});
        const auto &k = w.collections.back();
        // A machine's line accumulates all of its collections in the period.
        MachineLine &l = w.machines[maquina];
        l.maquina = maquina;
        // An empty type or model in a later collection does not erase one found earlier.
        if (!q.value(3).toString().isEmpty())
            l.tipo = q.value(3).toString();
        if (!q.value(4).toString().isEmpty())
            l.modelo = q.value(4).toString();
        l.bruto += k.bruto;
        l.local += k.local;
        // Example: a collection with EurEmpresa 12.50 and EurTasas 3.00 adds 15.50 to the line's
        // net.
        l.neto += k.empresa + k.tasas;
    }
    if (clients.empty()) {
        msg.information(QStringLiteral("No existen recaudaciones pendientes de facturar en este periodo"));
        return false;
    }

    // Numbers first: one that does not fit stops everything before a row is written.
    const int year = c.fechaFra.year();
    Plan plan;
    // Identifies this preparation, so save can tell whether these very drafts were stored already.
    plan.drafts = QUuid::createUuid().toString(QUuid::WithoutBraces);
    plan.heading = {c.empresa, c.desde, c.hasta, c.fechaFra};
    plan.company = c.empresa;
    plan.companyStart = companyCounter(db, c.empresa);
    // Advances once per client; clients come out of the map in code order, so company numbers
    // follow client codes.
    qlonglong companyN = plan.companyStart;
    struct Prepared {
        QVariantMap invoice;
        std::vector<MachineLine> lines;
    };
    std::vector<Prepared> prepared;
    QStringList unplaced;   // lines whose money no group total would hold
    for (auto &[code, w] : clients) {
        // Each client has its own counter, read fresh here; only its start is kept for save's
        // comparison.
        const qlonglong clientN = clientCounter(db, code);
        // A counter at the numbering's end (or set by hand beyond it) stops here, named.
        const auto clientNext = nextInvoiceSequence(clientN);
        const auto companyNext = nextInvoiceSequence(companyN);
        if (!clientNext || !companyNext) {
            msg.warning((clientNext ? counterAtLastMessage(companyCounterName(c.empresa), companyN)
                                    : counterAtLastMessage(clientCounterName(code), clientN))
                        + QStringLiteral(" No se ha preparado ninguna factura."));
            return false;
        }
        // The company counter moves on only after both sequences exist, so the message above names
        // the right counter.
        companyN = *companyNext;
        const QString numFra = clientInvoiceNumber(code, year, *clientNext);
        const QString facturaEmp = companyInvoiceNumber(year, companyN);
        // Both numbers go into the link written to Recauda.Factura; a link that does not fit is
        // refused now rather than at save.
        if (!fitsCollectionLink(numFra, facturaEmp)) {
            msg.warning(linkTooLongMessage(numFra, facturaEmp));
            return false;
        }
        if (const QString clash = storedNumberClash(db, numFra, code, c.empresa, facturaEmp); !clash.isEmpty()) {
            msg.warning(clash + QStringLiteral(" No se ha preparado ninguna factura."));
            return false;
        }
        // The starting counters and collections per client are what save checks and stamps.
        plan.clientStart[code] = clientN;
        plan.collections[code] = w.collections;

        // The holder comes from the client: the holder's record when there is one.
        SqlQuery cq(db, QStringLiteral("SELECT C.Local, C.Nif, T.Titular, C.Titular FROM Clientes C "
                                       "LEFT JOIN Titulares T ON T.Dni = C.Nif WHERE C.Codigo = :c"));
        cq.bind(QStringLiteral(":c"), code).exec(QStringLiteral("leyendo el cliente a facturar"));
        const bool known = cq.next();
        Prepared p;
        p.invoice = {{QStringLiteral("NumFra"), numFra},
                     {QStringLiteral("FacturaEmp"), facturaEmp},
                     {QStringLiteral("Fecha"), c.fechaFra},
                     {QStringLiteral("CodLocal"), code},
                     {QStringLiteral("NomCliente"), known ? cq.value(0).toString() : QString()},
                     {QStringLiteral("Nif"), known ? cq.value(1) : QVariant()},
                     {QStringLiteral("Titular"), known ? (cq.value(2).isNull() ? cq.value(3) : cq.value(2)) : QVariant()},
                     {QStringLiteral("Control"), c.empresa},
                     {QStringLiteral("FacturaVaria"), false}};
        for (auto &[maquina, l] : w.machines) {
            // The machine record fills type and model only where the collections left them empty.
            // Permiso, Guia and Serie always come from it when it is found.
            SqlQuery mq(db, QStringLiteral("SELECT Tipo, Modelo, Permiso, Guia, Serie FROM MAQUINAS WHERE Codigo = :m"));
            mq.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("leyendo la máquina a facturar"));
            if (mq.next()) {
                if (l.tipo.isEmpty())
                    l.tipo = mq.value(0).toString();
                if (l.modelo.isEmpty())
                    l.modelo = mq.value(1).toString();
                l.permiso = mq.value(2).toString();
                l.guia = mq.value(3).toString();
                l.serie = mq.value(4).toString();
            }
            // Collected across all clients, so one warning names every line that fits no group.
            if (!groupOf(l.tipo))
                unplaced << QStringLiteral("Máquina %1 del cliente %2: tipo %3")
                                .arg(maquina, code, l.tipo.isEmpty() ? QStringLiteral("vacío") : QLatin1Char('"') + l.tipo + QLatin1Char('"'));
            p.lines.push_back(l);
        }
        // The lines of one type together: the layouts close a type group where the type changes.
        std::stable_sort(p.lines.begin(), p.lines.end(), [](const MachineLine &a, const MachineLine &b) { return a.tipo < b.tipo; });
        const QVariantMap amounts = groupAmounts(p.lines, rates);
        for (auto it = amounts.begin(); it != amounts.end(); ++it)
            p.invoice.insert(it.key(), it.value());
        prepared.push_back(std::move(p));
    }

    // A collection is stamped only with an invoice whose totals hold its money.
    if (!unplaced.isEmpty()) {
        msg.warning(UnplacedTypes + QLatin1Char('\n') + unplaced.join(QLatin1Char('\n')));
        return false;
    }

    // The datasets are closed while their tables are rewritten, and reopened after the commit.
    factuAux_->close();
    lineAux_->close();
    {
        Database &work = preliminaryDatabase(s_);
        Transaction tx(work);
        // Emptied inside the same transaction, so the old drafts are replaced by the new ones as a
        // whole.
        emptyPreliminary();
        for (const Prepared &p : prepared) {
            insertRow(work, QStringLiteral("FactuAux"), p.invoice);
            const QString local = p.invoice.value(QStringLiteral("CodLocal")).toString();
            for (const CollectionKey &k : plan.collections[local])
                insertRow(work, QStringLiteral("RecFraAux"),
                          {{QStringLiteral("CodLocal"), k.codLocal}, {QStringLiteral("Maquina"), k.maquina}, {QStringLiteral("Fecha"), k.fecha}});
            for (const MachineLine &l : p.lines)
                insertRow(work, QStringLiteral("LineAux"),
                          {{QStringLiteral("Factura"), p.invoice.value(QStringLiteral("NumFra"))},
                           {QStringLiteral("Fecha"), c.fechaFra},
                           {QStringLiteral("Cli"), p.invoice.value(QStringLiteral("CodLocal"))},
                           {QStringLiteral("Maquina"), l.maquina},
                           {QStringLiteral("Modelo"), l.modelo},
                           {QStringLiteral("Permiso"), l.permiso},
                           {QStringLiteral("Guia"), l.guia},
                           {QStringLiteral("SERIE"), l.serie},
                           {QStringLiteral("Tipo"), l.tipo},
                           {QStringLiteral("Bruto"), money(l.bruto)},
                           {QStringLiteral("Local"), money(l.local)},
                           {QStringLiteral("Neto"), money(l.neto)},
                           {QStringLiteral("TipoIva"), rates.ivaS}});
        }
        tx.commit();
    }
    // plan_ is replaced only after the new drafts are committed, so it matches the drafts on disk.
    plan_ = std::move(plan);
    // Sets the print choices for the listed period, as the invoice window uses them.
    listPrintChoices(*empresa_, settings_, c.desde, c.hasta);
    factuAux_->open();
    lineAux_->open();
    // An invoice keeps the holder it is issued with: one without it goes out without a NIF,
    // and its accounting export is refused later. Said now, while it can still be given one.
    QStringList withoutNif;
    // Only a warning: the drafts are already written, and a holder can still be given before
    // saving.
    for (const Prepared &p : prepared)
        if (p.invoice.value(QStringLiteral("Nif")).toString().trimmed().isEmpty())
            withoutNif << QStringLiteral("%1 (cliente %2 %3)")
                              .arg(p.invoice.value(QStringLiteral("NumFra")).toString(), p.invoice.value(QStringLiteral("CodLocal")).toString(),
                                   p.invoice.value(QStringLiteral("NomCliente")).toString());
    if (!withoutNif.isEmpty())
        msg.warning(WithoutNif + QLatin1Char('\n') + withoutNif.join(QLatin1Char('\n')));
    return true;
}

// Totals the gross takings of the drafts: RecaudaB for group B and Ingresos for groups A and J, as
// groupAmounts stores them.
InvoiceIssuing::Sums InvoiceIssuing::sums()
{
    SqlQuery q(preliminaryDatabase(s_), QStringLiteral("SELECT SUM(RecaudaB), SUM(IngresosA), SUM(IngresosJ) FROM FactuAux"));
    q.exec(QStringLiteral("sumando las facturas previas"));
    if (!q.next())
        return {};
    return {Money::fromDb(q.value(0)), Money::fromDb(q.value(1)), Money::fromDb(q.value(2))};
}

// Moves one draft to the lower number in both draft tables at once. Nothing happens when
// lowerInvoiceNumber gives no number.
void InvoiceIssuing::RetrodecerNumFra(const QString &numFra)
{
    const auto lowered = lowerInvoiceNumber(numFra);
    if (!lowered)
        return;
    const QVariantMap binds{{QStringLiteral(":new"), *lowered}, {QStringLiteral(":old"), numFra}};
    {
        Database &work = preliminaryDatabase(s_);
        Transaction tx(work);
        execute(work, QStringLiteral("UPDATE FactuAux SET NumFra = :new WHERE NumFra = :old"), binds);
        execute(work, QStringLiteral("UPDATE LineAux SET Factura = :new WHERE Factura = :old"), binds);
        tx.commit();
    }
    // Only open datasets are refreshed; closed ones read the new numbers when they reopen.
    for (Dataset *d : {factuAux_.get(), lineAux_.get()})
        if (d->isActive())
            d->refresh();
}

// Returns how many invoices are saved, 0 when there are no drafts, or the draft count when these
// drafts were stored already. Every refusal throws UserError before settle_.commit runs.
int InvoiceIssuing::save()
{
    foundStored_ = false;
    if (!factuAux_->isActive()) {
        s_.msg().information(NothingToSave);
        return 0;
    }
    factuAux_->checkBrowseMode();
    Database &db = s_.db();
    Database &work = preliminaryDatabase(s_);
    // The drafts, as this workstation keeps them.
    auto rowsOf = [&work](const QString &table, const QString &order) {
        std::vector<QVariantMap> out;
        SqlQuery q(work, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
        q.exec(QStringLiteral("leyendo las facturas previas"));
        while (q.next()) {
            QVariantMap row;
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i)
                row.insert(r.fieldName(i), q.value(i));
            out.push_back(std::move(row));
        }
        return out;
    };
    // Ordered by number: company numbers are handed out in this order, and the first invoice
    // stands for the whole save.
    std::vector<QVariantMap> invoices = rowsOf(QStringLiteral("FactuAux"), QStringLiteral("NumFra"));
    const std::vector<QVariantMap> lines = rowsOf(QStringLiteral("LineAux"), QStringLiteral("ID"));
    if (invoices.empty()) {
        s_.msg().information(NothingToSave);
        return 0;
    }
    // What names the first invoice, set against an invoice found under its number.
    const auto shown = [](const QVariantMap &f) {
        return QVariantMap{{QStringLiteral("Empresa"), f.value(QStringLiteral("Control")).toString()},
                           {QStringLiteral("Factura de la empresa"), f.value(QStringLiteral("FacturaEmp")).toString()},
                           {QStringLiteral("Total"), Money::fromDb(f.value(QStringLiteral("TotalB"))).toString()}};
    };
    // The save is that of these drafts: found stored, they were saved as they are; under the
    // number they took another workstation's invoice (of another company), they were not, and
    // the drafts stay. Drafts prepared again are another save.
    if (const auto found = settle_.storedBefore({{QStringLiteral("Facturas previas"), plan_.drafts}}, shown(invoices.front()))) {
        if (!found->own)
            throw UserError(StoredByAnother.arg(invoices.front().value(QStringLiteral("NumFra")).toString())
                            + SaveSettle::otherwiseLines(found->otherwise) + QStringLiteral("\n\n") + StoredByAnotherEnd);
        foundStored_ = true;
        // What another workstation changed in them since stands, and is named.
        const QString lines = SaveSettle::otherwiseLines(found->otherwise);
        s_.msg().information(lines.isEmpty() ? StoredAlready : StoredAlready + QStringLiteral(" Otro puesto las ha cambiado después:\n\n") + lines);
        return int(invoices.size());
    }
    int saved = 0;
    {
        Transaction tx(db);
        // The counters are read and written under this lock for the rest of the transaction.
        db.lockUntilEnd(NumberingLock);
        if (companyCounter(db, plan_.company) != plan_.companyStart)
            throw UserError(CountersMoved);
        // Each invoice takes its company number from the series of the company it is made out to
        // now: a draft moved to another company in its dialog continues that company's series,
        // and the drafts left to the preparing company close up behind it.
        std::map<QString, qlonglong> companyLast{{plan_.company, plan_.companyStart}};
        for (QVariantMap &inv : invoices) {
            const QString numFra = inv.value(QStringLiteral("NumFra")).toString();
            const QString local = inv.value(QStringLiteral("CodLocal")).toString();
            // A counter moved since the preparation is told as such before any number is looked
            // for: the number it took is another invoice's, not one left behind by hand.
            const auto start = plan_.clientStart.find(local);
            // A draft whose client has no start in plan_ is refused the same way, because its
            // numbering was never checked.
            if (start == plan_.clientStart.end() || clientCounter(db, local) != start->second)
                throw UserError(CountersMoved);
            QString company = inv.value(QStringLiteral("Control")).toString();
            // A draft with no company keeps the preparing company.
            if (company.isEmpty())
                company = plan_.company;
            auto last = companyLast.find(company);
            if (last == companyLast.end())
                last = companyLast.emplace(company, companyCounter(db, company)).first;
            const auto next = nextInvoiceSequence(last->second);
            if (!next)
                throw UserError(counterAtLastMessage(companyCounterName(company), last->second)
                                + QStringLiteral(" No se ha grabado ninguna factura."));
            last->second = *next;
            const QDate fecha = inv.value(QStringLiteral("Fecha")).toDate();
            // The year comes from the draft's own date, or from the chosen invoice date when the
            // draft's date is not valid.
            const QString facturaEmp = companyInvoiceNumber(fecha.isValid() ? fecha.year() : plan_.heading.fechaFra.year(), *next);
            inv.insert(QStringLiteral("Control"), company);
            inv.insert(QStringLiteral("FacturaEmp"), facturaEmp);
            if (!fitsCollectionLink(numFra, facturaEmp))
                throw UserError(linkTooLongMessage(numFra, facturaEmp));
            // Checked again under the lock: the counters may be right and the numbers taken.
            if (const QString clash = storedNumberClash(db, numFra, local, company, facturaEmp); !clash.isEmpty())
                throw UserError(clash + QStringLiteral(" No se ha grabado ninguna factura."));
            for (const CollectionKey &k : plan_.collections[local]) {
                // Stamped only as the invoice counted it: a correction stored meanwhile (on
                // another workstation) would leave the invoice short of its collection. The
                // amounts are tested by the statement that stamps, so a correction being stored
                // at this moment is either seen or waits for this save.
                const QVariantMap key{{QStringLiteral(":d"), k.fecha}, {QStringLiteral(":c"), k.codLocal}, {QStringLiteral(":m"), k.maquina}};
                QVariantMap binds = key;
                binds.insert(QStringLiteral(":f"), collectionLink(numFra, facturaEmp));
                binds.insert(QStringLiteral(":b"), k.bruto.toDouble());
                binds.insert(QStringLiteral(":l"), k.local.toDouble());
                binds.insert(QStringLiteral(":e"), k.empresa.toDouble());
                binds.insert(QStringLiteral(":t"), k.tasas.toDouble());
                // Null amounts count as 0, and a difference under 0.00005 counts as equal. Exactly
                // one row must be stamped for the invoice to go on.
                const int n = execute(db,
                                      QStringLiteral("UPDATE Recauda SET Factura = :f WHERE Fecha = :d AND CodLocal = :c "
                                                     "AND Maquina = :m AND COALESCE(Factura, '') = '' "
                                                     "AND ABS(COALESCE(EurBruto, 0) - :b) < 0.00005 "
                                                     "AND ABS(COALESCE(EurLocal, 0) - :l) < 0.00005 "
                                                     "AND ABS(COALESCE(EurEmpresa, 0) - :e) < 0.00005 "
                                                     "AND ABS(COALESCE(EurTasas, 0) - :t) < 0.00005"),
                                      binds);
                if (n == 1)
                    continue;
                const QString where = QStringLiteral("La recaudación del %1 de la máquina %2 en el cliente %3 ")
                                          .arg(formatDate(k.fecha), k.maquina, k.codLocal);
                const QString again = QStringLiteral(" No se ha grabado ninguna factura: cancele y genere de nuevo las facturas previas.");
                // Example: a collection prepared with EurBruto 100.00 and since corrected to 95.00
                // stamps no row but is still pending, so the message says it was corrected.
                const bool pending = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Fecha = :d AND CodLocal = :c "
                                                               "AND Maquina = :m AND COALESCE(Factura, '') = ''"),
                                            key)
                                         .toInt()
                                     > 0;
                throw UserError(where
                                + (pending ? QStringLiteral("se ha corregido desde que se prepararon las facturas.")
                                           : QStringLiteral("ya no está pendiente de facturar."))
                                + again);
            }
            // The client counter is set from the draft's own number, so a number lowered with
            // RetrodecerNumFra lowers the stored counter too. A number with no sequence leaves the
            // counter alone.
            if (const auto n = invoiceSequence(numFra))
                setClientCounter(db, local, *n);
            ++saved;
        }
        // Each company counter is written once, with the last number this save used for it.
        for (const auto &[company, n] : companyLast)
            setCompanyCounter(db, company, n);

        // The drafts have the final tables' columns; the lines' own counter is left to the
        // final table.
        auto store = [&db](const QString &table, const TableDef &def, const std::vector<QVariantMap> &rows) {
            for (const QVariantMap &row : rows) {
                QVariantMap values;
                for (const Column &c : def.columns())
                    if (c.type != ColType::AutoInc)
                        values.insert(c.name, row.value(c.name));
                insertRow(db, table, values);
            }
        };
        store(QStringLiteral("Facturas"), factuAux_->def(), invoices);
        store(QStringLiteral("Lineas"), lineAux_->def(), lines);
        // One invoice stands for the whole save, all or nothing: found under the number it took,
        // the save was stored, whatever another workstation changed in the invoice since.
        settle_.mark(QStringLiteral("Facturas"), invoices.front(), shown);
        // Saved: the drafts go. Should this stop short, the drafts left cannot be saved again, for
        // their collections are invoiced already.
        settle_.commit(tx, [this] {
            factuAux_->close();
            lineAux_->close();
            emptyPreliminary();
            plan_ = {};
        });
    }
    return saved;
}

// Discards the drafts and plan_, just as begin does.
void InvoiceIssuing::cancel() { initialize(); }

// Counts the rows of the draft table itself, so drafts are seen even when their dataset is closed.
bool InvoiceIssuing::mayClose()
{
    if (scalar(preliminaryDatabase(s_), QStringLiteral("SELECT COUNT(*) FROM FactuAux")).toInt() == 0)
        return true;
    s_.msg().information(QStringLiteral("Hay facturas sin grabar, para salir debe guardar o cancelar las facturas."));
    return false;
}

} // namespace ravelmon::invoicing
