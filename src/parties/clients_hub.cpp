/*
 * Builds and coordinates the clients window's tables. The client table is the master of the
 * machines, collection history, breakdowns and invoices; the machines are the master of the loads,
 * and the history rows are the master of their machine. The ledgers and the agenda also follow the
 * current client. Lookup tables are opened with the window, while `showPage` closes the previous
 * page's tables and opens only those the new page shows. `pageUnread_` marks a page whose opening
 * threw before it finished, and the `scrolled` handler retries it when another client is reached.
 * `rights` turns process access into page and navigator settings.
 */
#include "clients_hub.h"

#include "parties/client_record.h"
#include "parties/holders.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::parties {

QString clientsPageCaption(int page)
{
    // Indexed by `ClientsPage`; a page outside 0..`PageCount`-1 gets an empty caption.
    static const char *captions[PageCount] = {"   General   ", "   Máquinas  ", "   Recaudaciones  ",
                                              "   Histórico de Recaudaciones  ", "  Gráficos   ", "  Préstamos ",
                                              "  Vales  ", "  Averías  ", " Facturas ", " Agenda "};
    return page >= 0 && page < PageCount ? QString::fromUtf8(captions[page]) : QString();
}

// Modes 1 to 6 open their page after a search first; mode 7 opens the charts without a search, and
// every other mode opens the general page.
ClientsOpening clientsOpening(int mode)
{
    switch (mode) {
    case 1: return {PageRecaudaciones, true};
    case 2: return {PageGraficos, true};
    case 3: return {PagePrestamos, true};
    case 4: return {PageAverias, true};
    case 5: return {PageHistorico, true};
    case 6: return {PageVales, true};
    case 7: return {PageGraficos, false};
    default: return {PageGeneral, false};
    }
}

namespace {
// Returns null when the schema has no such table, and sets the index only when the table defines
// it. Below, only the invoice tables are tested for null.
std::unique_ptr<Dataset> make(Session &s, const QString &table, const QString &index = {})
{
    if (!s.schema().find(table))
        return nullptr;
    auto ds = std::make_unique<Dataset>(s.db(), table);
    if (!index.isEmpty() && ds->def().findIndex(index))
        ds->setIndexName(index);
    return ds;
}
} // namespace

ClientsHub::ClientsHub(Session &s, QObject *parent) : QObject(parent), s_(s)
{
    clientes_ = make(s, QStringLiteral("Clientes"));
    record_ = std::make_unique<ClientRecord>(s, *clientes_);
    holderChanges_ = std::make_unique<HolderChangeRecorder>(s, *clientes_);

    maquinas_ = make(s, QStringLiteral("MAQUINAS"), QStringLiteral("iLocal"));
    // Machines follow the current client: `Clientes.Codigo` against `MAQUINAS.Local`.
    maquinas_->setMaster(clientes_.get(), {QStringLiteral("Codigo")}, {QStringLiteral("Local")});
    historico_ = make(s, QStringLiteral("Recauda"), QStringLiteral("iCodLocal"));
    historico_->setMaster(clientes_.get(), {QStringLiteral("Codigo")}, {QStringLiteral("CodLocal")});
    histoMaq_ = make(s, QStringLiteral("MAQUINAS"));
    // Two levels: this machine follows the `Maquina` of the current history row, which itself
    // follows the client.
    histoMaq_->setMaster(historico_.get(), {QStringLiteral("Maquina")}, {QStringLiteral("Codigo")});
    averias_ = make(s, QStringLiteral("Averias"));
    averias_->setMaster(clientes_.get(), {QStringLiteral("Codigo")}, {QStringLiteral("Cliente")});
    zonas_ = make(s, QStringLiteral("Zonas"));
    empleados_ = make(s, QStringLiteral("Empleados"));
    // Inactive employees are left out, with a null `INACTIVO` counted as active.
    empleados_->setFilter(QStringLiteral("COALESCE(INACTIVO, 0) = 0"));
    empre_ = make(s, QStringLiteral("Empresa"));
    tipoLocales_ = make(s, QStringLiteral("TipoLocales"));
    tipoLocales_->setDuplicateKeyMessage(QStringLiteral("YA EXISTE ESE TIPO DE CLIENTE"));
    // The types are the clients' data, whichever window types them ("Tipos Cliente", opened
    // from the clients window): their writes need what the clients window's writes need.
    guardWrites(s, *tipoLocales_, {ClientsProcess});
    // A type that is blank after trimming is refused: the warning is shown and `Abort` stops the
    // post.
    tipoLocales_->beforePost.push_back([this](Dataset &d) {
        if (d.field(QStringLiteral("TipoCliente")).asString().trimmed().isEmpty()) {
            s_.msg().warning(QStringLiteral("TIPO DE CLIENTE OBLIGATORIO"));
            throw Abort();
        }
    });
    cargas_ = make(s, QStringLiteral("CargasMaq"), QStringLiteral("iMaquina"));
    // Loads follow the current machine, not the client directly.
    cargas_->setMaster(maquinas_.get(), {QStringLiteral("Codigo")}, {QStringLiteral("Maquina")});
    instala_ = make(s, QStringLiteral("Instala"));
    eventos_ = make(s, QStringLiteral("Even"));
    hopper_ = make(s, QStringLiteral("Hopper"), QStringLiteral("iMaquina"));
    reparto_ = make(s, QStringLiteral("Reparto"));
    facturas_ = make(s, QStringLiteral("Facturas"), QStringLiteral("iFacLocal"));
    facturasVarias_ = make(s, QStringLiteral("Facturas"), QStringLiteral("iFacLocal"));
    // Both invoice tables hang on the client. The filters below split them: a null or 0
    // `FacturaVaria` goes to `facturas_`, 1 goes to `facturasVarias_`.
    for (auto *f : {facturas_.get(), facturasVarias_.get()})
        if (f)
            f->setMaster(clientes_.get(), {QStringLiteral("Codigo")}, {QStringLiteral("CodLocal")});
    if (facturas_) {
        facturas_->setFilter(QStringLiteral("COALESCE(FacturaVaria, 0) = 0"));
        facturasVarias_->setFilter(QStringLiteral("FacturaVaria = 1"));
    }
    // One ledger per kind, each following the current client, stored at the kind's index.
    for (LedgerKind k : allLedgers())
        ledgers_[size_t(k)] = std::make_unique<LedgerBook>(s.db(), s.msg(), k, *clientes_);
    agenda_ = std::make_unique<ClientAgenda>(s, *clientes_);

    // A page left unread by a lost server shows the rows of the client reached once it answers,
    // without being chosen again.
    connect(clientes_.get(), &Dataset::scrolled, this, [this] {
        // Connected before the `clientChanged` forwarding, so the page's tables are reopened
        // before listeners hear of the new client.
        if (pageUnread_ && clientes_->isActive())
            showPage(page_);
    });
    connect(clientes_.get(), &Dataset::scrolled, this, &ClientsHub::clientChanged);
    connect(clientes_.get(), &Dataset::rowsChanged, this, &ClientsHub::clientChanged);
}

ClientsHub::~ClientsHub() = default;

QString ClientsHub::codigo() const
{
    // While the first client is being inserted into an empty table, the code being typed is still
    // returned.
    if (!clientes_->isActive() || (clientes_->isEmpty() && clientes_->state() != DsState::Insert))
        return {};
    return clientes_->field(QStringLiteral("Codigo")).asString();
}

void ClientsHub::openMainTables()
{
    // Opened first; refreshing then rereads any that were already open from an earlier showing.
    for (Dataset *d : {empre_.get(), clientes_.get(), maquinas_.get(), zonas_.get(), empleados_.get(), tipoLocales_.get()})
        d->open();
    // Another window may have changed the lookups or the clients since the last showing.
    for (Dataset *d : {empre_.get(), zonas_.get(), empleados_.get(), tipoLocales_.get()})
        d->refresh();
}

void ClientsHub::closePageTables()
{
    // What was typed on the agenda page is stored as the page goes.
    agenda_->close();
    // The invoice tables may be null.
    for (Dataset *d : {historico_.get(), histoMaq_.get(), averias_.get(), facturas_.get(), facturasVarias_.get()})
        if (d)
            d->close();
    for (auto &l : ledgers_)
        l->close();
}

void ClientsHub::storePageRecords()
{
    agenda_->store();
    // The agenda, each open table and each open ledger are stored in turn. A refusal thrown part
    // way leaves the later ones untouched.
    for (Dataset *d : {historico_.get(), histoMaq_.get(), averias_.get(), facturas_.get(), facturasVarias_.get()})
        if (d && d->isActive())
            d->checkBrowseMode();
    for (auto &l : ledgers_)
        if (l && l->isOpen())
            l->rowLeft();
}

void ClientsHub::closeAll()
{
    // An unposted client edit is dropped, not stored.
    if (clientes_->isEditing())
        clientes_->cancel();
    closePageTables();
    // Cleared so that no later scroll reopens a page's tables after the window has closed.
    pageUnread_ = false;
    // The client table closes last, after every table tied to it.
    for (Dataset *d : {maquinas_.get(), cargas_.get(), instala_.get(), eventos_.get(), hopper_.get(), reparto_.get(),
                       zonas_.get(), empleados_.get(), tipoLocales_.get(), empre_.get(), clientes_.get()})
        d->close();
}

void ClientsHub::showPage(int page)
{
    closePageTables();
    page_ = page;
    // Set before any table opens. If an `open` throws, the flag stays set, and the `scrolled`
    // handler calls `showPage` again. It is reset only once every open of the chosen case has
    // returned.
    pageUnread_ = true;
    switch (page) {
    case PageMaquinas: maquinas_->open(); break;
    case PageRecaudaciones:
    case PageHistorico:
        historico_->open();
        histoMaq_->open();
        break;
    case PagePrestamos:
        for (auto k : {LedgerKind::Prestamos, LedgerKind::PrestamosRec, LedgerKind::PrestamosPer})
            ledger(k).open();
        break;
    case PageVales:
        for (auto k : {LedgerKind::Vales, LedgerKind::ValesCarga})
            ledger(k).open();
        break;
    case PageAverias: averias_->open(); break;
    case PageAgenda: agenda_->open(); break;
    case PageFacturas:
        if (facturas_) {
            facturas_->open();
            facturasVarias_->open();
        }
        break;
    // The general and charts pages open nothing here.
    default: break;
    }
    pageUnread_ = false;
}

bool ClientsHub::locateClient(const QString &codigo)
{
    if (!clientes_->isActive())
        clientes_->open();
    return clientes_->findKey({codigo});
}

void ClientsHub::showClientOrFirst(const QString &codigo)
{
    if (!codigo.isEmpty() && locateClient(codigo))
        return;
    Dataset &c = *clientes_;
    const auto reserved = [&c] {
        const QString k = c.field(QStringLiteral("Codigo")).asString();
        return k == CodigoAlmacen || k == CodigoDesguace;
    };
    // Skips the warehouse and scrapyard rows at the start. If the first two rows are those two,
    // the third is shown. When only reserved rows exist, the loop ends at eof and the check below
    // returns to the first row.
    c.first();
    while (!c.isEmpty() && reserved() && !c.eof()) {
        c.next();
        if (c.eof())
            break;
    }
    // Only the reserved ones: the first of them.
    if (c.isEmpty() || reserved())
        c.first();
}

ClientsRights ClientsHub::rights()
{
    Rights &r = s_.rights();
    ClientsRights out;
    out.pages.fill(Access::Full);
    const auto r101 = r.find(ClientsProcess);
    // An Ex2 above the session's level reduces the navigator to browsing and hides the record
    // buttons. Pages start at `Full`, and some processes below can only hide them.
    if (r101 && r101->ex2 && *r101->ex2 > s_.nivel()) {
        out.navigatorMask = nav::BrowseSet;
        out.recordButtons = false;
    }
    out.bulletins = r.access(407) != Access::Hidden;
    // Processes 105, 125, 130 and 145 are copied as they are, `BrowseOnly` included. The others
    // either hide their page or leave it `Full`.
    out.pages[PageMaquinas] = r.access(105);
    if (r.access(110) == Access::Hidden)
        out.pages[PageRecaudaciones] = Access::Hidden;
    const Access a115 = r.access(115);
    if (a115 == Access::Hidden)
        out.pages[PageHistorico] = Access::Hidden;
    // The navigator needs full access; `BrowseOnly` keeps the page but not the navigator.
    out.historyNavigator = a115 == Access::Full;
    if (r.access(120) == Access::Hidden)
        out.pages[PageGraficos] = Access::Hidden;
    out.pages[PagePrestamos] = r.access(125);
    out.pages[PageVales] = r.access(130);
    const Access a135 = r.access(135);
    if (a135 == Access::Hidden)
        out.pages[PageAverias] = Access::Hidden;
    out.breakdownsNavigator = a135 == Access::Full;
    if (r.access(140) == Access::Hidden)
        out.pages[PageFacturas] = Access::Hidden;
    out.invoiceConsult = r.access(505) != Access::Hidden;
    out.pages[PageAgenda] = r.access(145);
    out.agendaLabels = r.access(335) != Access::Hidden;
    return out;
}

bool ClientsHub::installAllowed() const
{
    const QString c = codigo();
    return !c.isEmpty() && !isReservedClient(c);
}

bool ClientsHub::mayConsultInvoice()
{
    if (s_.nivel() < 2) {
        s_.msg().information(QString::fromUtf8(Rights::NotAuthorised));
        return false;
    }
    return true;
}

void ClientsHub::machineFieldsStored(const QString &codigo, const QStringList &fields)
{
    // The machines page lists every machine of the client: another row than the current one
    // shows the change as well.
    if (maquinas_->state() == DsState::Browse)
        maquinas_->refresh();
    else
        followStoredRow(maquinas_.get(), QStringLiteral("Codigo"), codigo, fields);
    // Emitted in both cases.
    emit machineStored(codigo, fields);
}

// These lists are queried directly from the database, not read from the hub's datasets. The
// employee query repeats the dataset's inactive filter.
QStringList ClientsHub::zonas() { return columnTexts(s_.db(), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona")); }
QStringList ClientsHub::empleados()
{
    return columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Empleados WHERE COALESCE(INACTIVO, 0) = 0 ORDER BY Codigo"));
}
QList<CodeName> ClientsHub::empresas()
{
    return codeNames(s_.db(), QStringLiteral("SELECT Control, Empresa FROM Empresa ORDER BY Control"));
}
QStringList ClientsHub::tiposCliente()
{
    return columnTexts(s_.db(), QStringLiteral("SELECT TipoCliente FROM TipoLocales ORDER BY TipoCliente"));
}

} // namespace ravelmon::parties
