/*
 * Backs the machines window. It owns the MAQUINAS dataset, a Recauda detail that follows the
 * current machine's code, the MachineRecord that edits it, and the telemetry connection with the
 * board updater attached to the record. begin() prepares a showing from a mode and the control
 * record. readRights() turns the rights table into page and navigator switches that later calls
 * consult through browseOnly. finish() drops a pending edit and closes everything. The other
 * methods read or write the current machine's fields and run local look-ups for the window's
 * lists, sums and balances.
 */
#include "machines_hub.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/pending_edit.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "telemetry/telemetry_connection.h"

namespace ravelmon::machines {

namespace {

const QString F_Codigo = QStringLiteral("Codigo");

// Process guarding each page (0: none).
constexpr int PageProcess[MachinesPageCount] = {0, 205, 210, 215, 220, 225};

// The navigator below level 2 when process 201 is not in the rights table.
constexpr int LowLevelNavigator = nav::First | nav::Prior | nav::Next | nav::Last | nav::Insert | nav::Post | nav::Cancel;

} // namespace

QString machinesPageCaption(int page)
{
    static const char *captions[MachinesPageCount] = {"       General       ",          "     Controles     ",
                                                      "   Histórico de Recaudaciones    ", "       Gráficos    ",
                                                      "       Financiero   ",             "    Gestión de Hopper    "};
    // Captions are padded with spaces as the tabs show them; a page out of range gets an empty
    // string.
    return page >= 0 && page < MachinesPageCount ? QString::fromUtf8(captions[page]) : QString();
}

int machinesFirstPage(int mode)
{
    static constexpr int first[8] = {PageGeneral,    PageGeneral,    PageGraficos,      PageHistorico,
                                     PageFinanciero, PageControles,  PageGestionHopper, PageGestionHopper};
    // The mode is clamped to 0..7, so e.g. mode 9 opens like mode 7 and -1 like mode 0.
    return first[std::clamp(mode, 0, 7)];
}

MachinesHub::MachinesHub(Session &s, QObject *parent) : QObject(parent), s_(s)
{
    maquinas_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("MAQUINAS"));
    recauda_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("Recauda"));
    // The detail is browsed through iMaquina and follows the master by matching Codigo to Maquina.
    recauda_->setIndexName(QStringLiteral("iMaquina"));
    recauda_->setMaster(maquinas_.get(), {F_Codigo}, {QStringLiteral("Maquina")});
    record_ = std::make_unique<MachineRecord>(s_, *maquinas_);
    conexion_ = std::make_unique<telemetry::TelemetryConnection>(s_, QStringLiteral("ConexionTelemetria"));
    // The updater keeps a reference to the connection, so the connection is created first; attach
    // then hooks it onto the record.
    placa_ = std::make_unique<ActualizaPlacaGprs>(s_, *conexion_);
    placa_->attach(*record_);
    // Until readRights runs, every page is allowed.
    rights_.pages.fill(true);
}

MachinesHub::~MachinesHub() = default;

void MachinesHub::begin(int mode)
{
    mode_ = std::clamp(mode, 0, 7);
    // Mode 2 opens on the charts page; the first chartPageYear() of that showing then returns
    // nullopt instead of the current year.
    keepYearOnce_ = mode_ == 2;
    record_->forgetPrevious();
    // Only configured here; the operations that need the server connect.
    conexion_->ConectarTelemetria();
    Dataset &control = s_.perundal();
    if (!control.isActive())
        control.open();
    // The documents folder is read once per showing; ownDocuments builds paths from it.
    carpetaDocumentos_ = control.field(QStringLiteral("RutaDocumentos")).asString();
    // Opened afresh at every showing, so it starts on the first machine by code.
    if (maquinas_->isActive())
        maquinas_->close();
}

void MachinesHub::resetBoardCounters()
{
    // Without a machine an empty IMEI is passed, which ResetContadoresGprs reports after its
    // question.
    ResetContadoresGprs(s_, *conexion_, hasMachine() ? maquinas_->field(QStringLiteral("IMEI")).asString() : QString());
}

int MachinesHub::massUpdate(MassUpdate what)
{
    const bool ofCollections = what == MassUpdate::CompanyOfCollections || what == MassUpdate::ModelOfCollections;
    // The collection updates need a current machine and pass its Empresa or Modelo; the
    // machine-wide ones pass an empty value. A negative result from runMassUpdate is returned as
    // it is.
    if (ofCollections && !hasMachine())
        return -1;
    const QString field = what == MassUpdate::CompanyOfCollections ? QStringLiteral("Empresa") : QStringLiteral("Modelo");
    const int n = runMassUpdate(s_, what, codigo(), ofCollections ? maquinas_->field(field).asString() : QString());
    if (n < 0)
        return n;
    if (recauda_->isActive())
        recauda_->refresh();
    // The machine-wide changes also touched the record shown.
    if (!ofCollections && maquinas_->isActive() && !maquinas_->isEditing())
        maquinas_->refresh();
    return n;
}

int MachinesHub::clearDifferences()
{
    // Returns -1 for browse-only rights or no machine, without touching the database.
    if (rights_.browseOnly || !hasMachine())
        return -1;
    const int n = clearCollectionDifferences(s_, codigo());
    if (n >= 0 && recauda_->isActive())
        recauda_->refresh();
    return n;
}

void MachinesHub::applyStorageFilter(bool almacen, bool desguace)
{
    QVariantMap binds;
    const QString filter = storageFilter(almacen, desguace, binds);
    maquinas_->setFilter(filter, binds);
    // The first call opens the dataset; later calls only change its filter.
    if (!maquinas_->isActive())
        maquinas_->open();
}

bool MachinesHub::showMachine(const QString &codigo)
{
    // Returns false when the list is closed or the code is empty, otherwise findKey's result.
    if (!maquinas_->isActive() || codigo.isEmpty())
        return false;
    maquinas_->checkBrowseMode();
    return maquinas_->findKey({codigo});
}

int MachinesHub::finish()
{
    // Returns the mode the window was in and resets it to 0.
    const int was = mode_;
    mode_ = 0;
    keepYearOnce_ = false;
    // Any pending edit is settled before the datasets are closed.
    dropPendingEdit(s_.msg(), *maquinas_);
    if (recauda_->isActive())
        recauda_->close();
    if (maquinas_->isActive())
        maquinas_->close();
    conexion_->close();
    return was;
}

const MachinesRights &MachinesHub::readRights()
{
    Rights &r = s_.rights();
    MachinesRights out;
    // Below level 2 the navigator is reduced and link fields are off. A process 201 entry
    // overrides the navigator either way: browse only when its ex2 exceeds the level, e.g. ex2 3
    // at level 2.
    const bool low = s_.nivel() < 2;
    out.navigatorMask = low ? LowLevelNavigator : nav::FullSet;
    out.linkFields = !low;
    if (const auto p201 = r.find(201)) {
        out.browseOnly = p201->ex2 && *p201->ex2 > s_.nivel();
        out.navigatorMask = out.browseOnly ? nav::BrowseSet : nav::FullSet;
    }
    out.pages[PageGeneral] = true;
    for (int p = PageControles; p < MachinesPageCount; ++p)
        out.pages[size_t(p)] = r.access(PageProcess[p]) != Access::Hidden;
    // Expenses and hopper control need Full access, not just a visible page.
    out.expensesEditable = r.access(220) == Access::Full;
    out.hopperControl = r.access(225) == Access::Full;
    // Kept so later calls can consult browseOnly without reading the rights again.
    rights_ = out;
    return rights_;
}

bool MachinesHub::mayToggleLinkFields() const
{
    return s_.nivel() >= 2;
}

void MachinesHub::showPage(int page)
{
    // Recauda stays open only while the history page is shown.
    if (page != PageHistorico && recauda_->isActive())
        recauda_->close();
    if (page == PageHistorico && !recauda_->isActive())
        recauda_->open();
}

std::optional<int> MachinesHub::chartPageYear()
{
    if (keepYearOnce_) {
        keepYearOnce_ = false;
        return std::nullopt;
    }
    return s_.today().year();
}

QList<int> MachinesHub::chartYears() const
{
    QList<int> out;
    // The list reaches the current year, so this year's chart can always be drawn.
    for (int y = 2000; y <= std::max(2025, s_.today().year()); ++y)
        out << y;
    return out;
}

MachineYear MachinesHub::loadChart(int year, ChartAmount amount) const
{
    return MachineYear::load(s_.db(), codigo(), year, amount);
}

QString MachinesHub::codigo() const
{
    // Empty while the list is closed.
    return maquinas_->isActive() ? maquinas_->field(F_Codigo).asString() : QString();
}

bool MachinesHub::hasMachine() const
{
    return maquinas_->isActive() && !maquinas_->isEmpty();
}

MachineEnabling MachinesHub::enabling() const
{
    return record_->enabling();
}

bool MachinesHub::codeEditable() const
{
    return maquinas_->state() == DsState::Insert;
}

Money MachinesHub::hopperDifference() const
{
    // HopperAut minus Hopper, e.g. 120 - 100 = 20.
    return maquinas_->field(QStringLiteral("HopperAut")).asMoney() - maquinas_->field(QStringLiteral("Hopper")).asMoney();
}

bool MachinesHub::repartoChecked() const
{
    // Only "S" counts as ticked.
    return maquinas_->field(QStringLiteral("Reparto")).asString() == QLatin1String("S");
}

int MachinesHub::counterReadingIndex() const
{
    const QVariant v = maquinas_->value(QStringLiteral("LibN1"));
    // LibN1 is one-based and the index zero-based: LibN1 3 gives index 2, and null gives -1.
    // chooseCounterReading stores index + 1.
    return v.isNull() ? -1 : int(v.toLongLong()) - 1;
}

std::vector<ModelEntry> MachinesHub::models() const
{
    std::vector<ModelEntry> out;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Codigo, Modelo, Homologacion FROM Modelos ORDER BY Codigo"));
    q.exec(QStringLiteral("leyendo los modelos"));
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString() + QStringLiteral("   ") + q.value(2).toString()});
    return out;
}

QList<CodeName> MachinesHub::empresas() const
{
    return codeNames(s_.db(), QStringLiteral("SELECT Control, Empresa FROM Empresa ORDER BY Control"));
}

std::optional<ModelInfo> MachinesHub::modelInfo(const QString &modelo) const
{
    if (modelo.isEmpty())
        return std::nullopt;
    // A model names its manufacturer by code; the window shows the manufacturer's name, or what
    // the model holds when no manufacturer has that code.
    SqlQuery q(s_.db(), QStringLiteral("SELECT COALESCE(NULLIF(f.Fabricante, ''), m.Fabricante), m.Homologacion "
                                       "FROM Modelos m LEFT JOIN Fabricantes f ON f.Codigo = m.Fabricante "
                                       "WHERE m.Codigo = :c"));
    q.bind(QStringLiteral(":c"), modelo).exec(QStringLiteral("leyendo el modelo"));
    if (!q.next())
        return std::nullopt;
    return ModelInfo{q.value(0).toString(), q.value(1).toString()};
}

QString MachinesHub::clientName(const QString &codigo) const
{
    if (codigo.isEmpty())
        return {};
    return scalar(s_.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), codigo}})
        .toString();
}

std::optional<MachineSums> MachinesHub::sums() const
{
    const QString maquina = codigo();
    if (maquina.isEmpty())
        return std::nullopt;
    SqlQuery q(s_.db(), QStringLiteral("SELECT SUM(EurBruto), SUM(EurEmpresa) FROM Recauda WHERE Maquina = :m"));
    q.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("sumando las recaudaciones de la máquina"));
    if (!q.next())
        return std::nullopt;
    return MachineSums{Money::fromDb(q.value(0)), Money::fromDb(q.value(1))};
}

namespace {
Money lastBalance(Database &db, const QString &maquina, const QString &sql)
{
    // An empty machine code gives Money() without a query.
    if (maquina.isEmpty())
        return Money();
    return Money::fromDb(scalar(db, sql, {{QStringLiteral(":m"), maquina}}));
}
} // namespace

Money MachinesHub::expensesBalance() const
{
    // The latest entry by date, ties broken by Id.
    return lastBalance(s_.db(), codigo(),
                       QStringLiteral("SELECT Saldo FROM GastosMaq WHERE Maquina = :m ORDER BY Fecha DESC, Id DESC LIMIT 1"));
}

Money MachinesHub::vouchersBalance() const
{
    return lastBalance(s_.db(), codigo(),
                       QStringLiteral("SELECT Saldo FROM CargasMaq WHERE Maquina = :m "
                                      "ORDER BY Fecha DESC, Hora DESC, Id DESC LIMIT 1"));
}

void MachinesHub::chooseModel(const QString &modelo)
{
    // Ignored with browse-only rights or a closed list; an edit is started when none is under way.
    if (rights_.browseOnly || !maquinas_->isActive())
        return;
    if (!maquinas_->isEditing())
        maquinas_->edit();
    maquinas_->setValue(QStringLiteral("Modelo"), modelo.isEmpty() ? QVariant() : QVariant(modelo));
    // Modelo is set before the record copies the model's values.
    record_->copyFromModel(modelo);
}

void MachinesHub::chooseProtocol(const QString &entry)
{
    if (rights_.browseOnly || !maquinas_->isActive())
        return;
    if (!maquinas_->isEditing())
        maquinas_->edit();
    // The list entries start with the protocol's number: "82  CIRSA".
    maquinas_->setValue(QStringLiteral("ID"), entry.isEmpty() ? QVariant() : QVariant(entry.left(2).toInt()));
}

void MachinesHub::chooseCounterReading(int index)
{
    if (!maquinas_->isEditing())
        maquinas_->edit();
    // Stores the one-based reading, the reverse of counterReadingIndex.
    maquinas_->setValue(QStringLiteral("LibN1"), index + 1);
}

void MachinesHub::setReparto(bool on)
{
    if (!maquinas_->isEditing())
        maquinas_->edit();
    maquinas_->setValue(QStringLiteral("Reparto"), on ? QStringLiteral("S") : QStringLiteral("N"));
}

void MachinesHub::tidyImei(const QString &typed)
{
    const QString t = typed.trimmed();
    // Writes only when the text had surrounding spaces and an edit is under way; all-blank text
    // becomes NULL.
    if (typed != t && maquinas_->isEditing())
        maquinas_->setValue(QStringLiteral("IMEI"), t.isEmpty() ? QVariant() : QVariant(t));
}

Reminder MachinesHub::addGuideReminder()
{
    return machines::addGuideReminder(s_, maquinas_->field(QStringLiteral("FGuia")).asDate(), codigo(),
                                      maquinas_->field(QStringLiteral("Modelo")).asString());
}

bool MachinesHub::mayAssignAuthorisation()
{
    return canAssignAuthorisation(s_, maquinas_->field(QStringLiteral("Local")).asString());
}

bool MachinesHub::mayShowHopperBreakdown()
{
    // A machine without a board gets the information message and false.
    if (maquinas_->field(QStringLiteral("IMEI")).asString().trimmed().isEmpty()) {
        s_.msg().information(QStringLiteral(" Esta máquina no está configurada para su uso con Telemetría."));
        return false;
    }
    return true;
}

bool MachinesHub::prepareHopperControl()
{
    return machines::prepareHopperControl(s_, codigo(), maquinas_->field(QStringLiteral("Tipo")).asString());
}

void MachinesHub::checkHopperDate(const QString &typedDate)
{
    // Only while editing; a date that does not parse or is invalid is ignored.
    if (!maquinas_->isEditing())
        return;
    const auto d = parseDate(typedDate);
    if (!d || !d->isValid())
        return;
    try {
        if (loadVoucherOnDate(s_.db(), codigo(), *d))
            s_.msg().information(QStringLiteral("Hay vales de carga con la misma fecha del chequeo, recuerde que su "
                                                "importe debe estar incluido en el chequeo."));
    } catch (const UserError &) {
        // A failed look-up only loses the reminder.
    }
}

QStringList MachinesHub::documents(OwnerDocuments::Kind k) const
{
    // Empty without a current machine.
    if (!hasMachine())
        return {};
    return ownDocuments().list(k);
}

QString MachinesHub::documentPath(const QString &entry) const
{
    return ownDocuments().pathOf(entry);
}

OwnerDocuments MachinesHub::ownDocuments() const
{
    return machineDocuments(carpetaDocumentos_, codigo());
}

} // namespace ravelmon::machines
