/*
 * Rules and helpers for the company table, shared by every window that edits companies.
 * installCompanyRules hangs new-record defaults, a delete confirmation and the one-default pass on
 * the session's shared company table, plus a level check on the shared rights table; each is
 * marked by a property on its dataset so it is hung once. keepOneDefaultCompany runs after each
 * save and deletion under a Transaction. CompanyPageRights::read turns process access levels into
 * the window's switches. The percentage helpers read the collection split in ascending Hasta.
 */
#include "company_record.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::parties {

namespace {

// Names of dynamic properties set on the shared datasets; their presence marks the handlers as
// already hung.
const char *const RulesInstalled = "ravelmonCompanyRules";
const char *const WatchInstalled = "ravelmonRightsWatch";

const QString DeleteQuestion = QStringLiteral("¿ ESTA SEGURO QUE DESEA BORRAR LA EMPRESA ACTUAL ?");
const QString RightsWarning =
    QStringLiteral("En nivel requerido para Modificaciones no puede ser menor que el requerido para el Acceso");

// A record being typed is not refreshed, so its values are not lost under the default pass.
void refreshKeepingCurrent(Dataset &empresa)
{
    // Other rows changed under the cursor; read them again.
    if (empresa.isActive() && !empresa.isEditing())
        empresa.refresh();
}

void installRightsWatch(Session &s)
{
    Dataset &p = s.procesos();
    if (p.property(WatchInstalled).toBool())
        return;
    p.setProperty(WatchInstalled, true);
    // The session is captured by pointer, so every later scroll of the rights table checks the row
    // it lands on.
    Session *session = &s;
    p.afterScroll.push_back([session](Dataset &) { checkRightsRow(*session); });
}

} // namespace

void applyNewCompanyDefaults(Dataset &e)
{
    // A new company is never the default on its own; after its save the existing mark stays, or
    // the lowest code is marked when none is.
    e.setValue(QStringLiteral("EmpresaPredeterminada"), 0);
    e.setValue(QStringLiteral("Factura"), 0);
    e.setValue(QStringLiteral("Clock1"), 15);
    e.setValue(QStringLiteral("Clock2"), 15);
    e.setValue(QStringLiteral("NomImpto"), QStringLiteral("I.V.A."));
    e.setValue(QStringLiteral("IvaS"), 21);
    e.setValue(QStringLiteral("IvaR"), 21);
    e.setValue(QStringLiteral("ConcepFra"),
               QStringLiteral("Liquidación por servicios prestados, correspondiente a las Máquinas según detalle."));
    e.setValue(QStringLiteral("FactuFormato"), 0);
    e.setValue(QStringLiteral("FactuColor"), 0);
    e.setValue(QStringLiteral("FactuDetalleMaq"), false);
    e.setValue(QStringLiteral("FactuLogo"), false);
    e.setValue(QStringLiteral("FactuCopiasIng"), 1);
    e.setValue(QStringLiteral("FactuCopiasGas"), 2);
    e.setValue(QStringLiteral("Titulo_Formato2"), QStringLiteral("Factura"));
}

// Worked case: A saved as the default while B is marked clears B, leaving one mark. With no
// company saved as the default but B and C both marked, MIN keeps B and clears C.
void keepOneDefaultCompany(Database &db, const QString &savedControl, bool savedIsDefault)
{
    Transaction tx(db);
    // NULL values are written as 0 as well, so after this no other row is left undecided.
    if (savedIsDefault)
        execute(db, QStringLiteral("UPDATE Empresa SET EmpresaPredeterminada = 0 WHERE Control <> :c AND "
                                   "(EmpresaPredeterminada IS NULL OR EmpresaPredeterminada <> 0)"),
                {{QStringLiteral(":c"), savedControl}});
    const int defaults = scalar(db, QStringLiteral("SELECT COUNT(*) FROM Empresa WHERE EmpresaPredeterminada = 1")).toInt();
    if (defaults > 1) {
        // Rows written elsewhere may carry several marks: keep the first in code order.
        const QVariant keep = scalar(db, QStringLiteral("SELECT MIN(Control) FROM Empresa WHERE EmpresaPredeterminada = 1"));
        execute(db, QStringLiteral("UPDATE Empresa SET EmpresaPredeterminada = 0 WHERE EmpresaPredeterminada = 1 AND Control <> :c"),
                {{QStringLiteral(":c"), keep}});
    } else if (defaults == 0) {
        // With no mark the first company acts as the default anyway; say so in the table.
        const QVariant first = scalar(db, QStringLiteral("SELECT MIN(Control) FROM Empresa"));
        // An empty table, as after deleting the last company, gives NULL, and nothing is marked.
        if (!first.isNull())
            execute(db, QStringLiteral("UPDATE Empresa SET EmpresaPredeterminada = 1 WHERE Control = :c"),
                    {{QStringLiteral(":c"), first}});
    }
    tx.commit();
}

void installCompanyRules(Session &s)
{
    installRightsWatch(s);
    Dataset &e = s.empresa();
    if (e.property(RulesInstalled).toBool())
        return;
    e.setProperty(RulesInstalled, true);
    // Each post runs in a transaction, so the row and the writes of the after-save rule below are
    // committed or dropped together.
    e.setPostInTransaction(true);
    e.setDuplicateKeyMessage(QStringLiteral("Ya existe una empresa con ese código de Control"));
    Session *session = &s;

    e.onNewRecord.push_back([](Dataset &ds) { applyNewCompanyDefaults(ds); });
    e.beforeDelete.push_back([session](Dataset &) {
        // Declining throws Abort, which stops the deletion; deleteCompany catches it and returns
        // false.
        if (!session->msg().confirm(DeleteQuestion))
            throw Abort();
    });
    e.addAfterSaveRule([](Dataset &ds) {
        // Only a stored value of 1 counts as saved as the default.
        keepOneDefaultCompany(ds.database(), ds.field(QStringLiteral("Control")).asString(),
                              ds.field(QStringLiteral("EmpresaPredeterminada")).asInt() == 1);
        refreshKeepingCurrent(ds);
    });
    e.afterDelete.push_back([](Dataset &ds) {
        // No control is favoured after a deletion: deleting the default company leaves the lowest
        // remaining code marked.
        keepOneDefaultCompany(ds.database(), QString(), false);
        refreshKeepingCurrent(ds);
    });
}

void saveCompany(Session &s)
{
    Dataset &e = s.empresa();
    if (e.isEditing())
        e.post();   // in a transaction with the default rule (installCompanyRules)
}

void newCompany(Session &s)
{
    Dataset &e = s.empresa();
    if (!e.isActive())
        e.open();
    // Appending fires onNewRecord, which fills in the defaults above.
    e.append();
}

bool deleteCompany(Session &s)
{
    Dataset &e = s.empresa();
    // Nothing is deleted when the table is closed, empty, or on a row still being inserted and not
    // yet stored.
    if (!e.isActive() || e.isEmpty() || e.state() == DsState::Insert)
        return false;
    // The row count is taken before removal so that a deletion which removes no row returns false.
    const int before = e.recordCount();
    // The deletion and anything its handlers write are committed together at the commit below.
    Transaction tx(e.database());
    try {
        e.remove();
    } catch (const Abort &) {
        return false;   // not confirmed
    }
    tx.commit();
    return e.recordCount() < before;
}

bool checkRightsRow(Session &s)
{
    Dataset &p = s.procesos();
    if (!p.isActive() || p.isEmpty())
        return false;
    // A null level on either side gives no warning.
    if (p.isNull(QStringLiteral("Ex1")) || p.isNull(QStringLiteral("Ex2")))
        return false;
    // Ex1 is the opening level and Ex2 the modifying one: Ex1 3 with Ex2 2 warns, while Ex2 3 or
    // higher passes.
    if (p.field(QStringLiteral("Ex2")).asInt() >= p.field(QStringLiteral("Ex1")).asInt())
        return false;
    s.msg().warning(RightsWarning);
    if (p.isEditing())
        p.cancel();
    return true;
}

CompanyPageRights CompanyPageRights::read(Session &s)
{
    CompanyPageRights r;
    Rights &rights = s.rights();
    const Access company = rights.access(15);
    // Only BrowseOnly on process 15 makes companies read-only, and the navigator then offers
    // browsing alone.
    r.companyEditable = company != Access::BrowseOnly;
    r.companyNavigator = r.companyEditable ? FullNavigator : nav::BrowseSet;
    r.chartsVisible = rights.access(20) != Access::Hidden;
    const Access accounting = rights.access(25);
    r.accountingVisible = accounting != Access::Hidden;
    // A visible accounting page stays read-only unless its access is Full; configuration follows
    // the same rule.
    r.accountingEnabled = accounting == Access::Full;
    r.percentageAllowed = rights.access(30) != Access::Hidden;
    const Access configuration = rights.access(ConfigurationProcess);
    r.configurationVisible = configuration != Access::Hidden;
    r.configurationEditable = configuration == Access::Full;
    r.utilitiesVisible = rights.access(40) != Access::Hidden;
    Dataset &p = s.procesos();
    if (p.isActive())
        p.first();
    return r;
}

std::vector<PercentageStep> readPercentageTable(Database &db)
{
    std::vector<PercentageStep> steps;
    SqlQuery q(db, QStringLiteral("SELECT Hasta, Reparto FROM Reparto ORDER BY Hasta ASC"));
    q.exec(QStringLiteral("leyendo la tabla de porcentajes"));
    while (q.next())
        steps.push_back({Money::fromDb(q.value(0)), q.value(1).isNull() ? 0 : q.value(1).toInt()});
    return steps;
}

std::optional<PercentageStep> percentageStepFor(Database &db, Money gross)
{
    for (const PercentageStep &step : readPercentageTable(db))
        if (!(step.hasta < gross))
            return step;
    return std::nullopt;
}

OwnerDocuments companyDocuments(const QString &folder, const QString &control)
{
    return OwnerDocuments::of(OwnerDocuments::Owner::Company, folder, control);
}

} // namespace ravelmon::parties
