#include "session.h"

#include <QFile>
#include <QFileInfo>

#include "errors.h"
#include "private_file.h"
#include "rights.h"

namespace ravelmon {

Session::Session(AppPaths paths, const Schema &schema, MessageBox &msg, const Clock &clock)
    : paths_(std::move(paths)), schema_(schema), msg_(msg), clock_(clock)
{
    main_ = makeDatabase(QStringLiteral("Ravelmon"), paths_.aliasConfig(QStringLiteral("Ravelmon")));
    mainMark_ = markOf(*main_);
    // The side databases are opened on first use; their files are the program's before that.
    for (auto [alias, mark] : {std::pair{QStringLiteral("AuxPDAs"), &auxMark_}, std::pair{QStringLiteral("Temp_Listados"), &tempMark_}}) {
        const DbConfig config = paths_.aliasConfig(alias);
        if (SqlDialect::forDriver(config.driver).isSqlite())
            *mark = DatabaseFileMark(alias, config.database);
    }
}

DatabaseFileMark Session::markOf(const Database &db)
{
    return db.dialect().isSqlite() ? DatabaseFileMark(db.alias(), db.config().database) : DatabaseFileMark();
}

std::unique_ptr<Database> Session::makeDatabase(const QString &alias, DbConfig config)
{
    auto db = std::make_unique<Database>(alias, std::move(config), &schema_);
    db->answerOnOwnThread();
    db->onWaiting.push_back([this](bool waiting) {
        if (serverWaitView_)
            serverWaitView_(waiting);
    });
    db->onStoredAlready = [this](const QString &text) { msg_.information(text); };
    return db;
}

Session::~Session()
{
    releaseDatasets();
}

void Session::releaseDatasets()
{
    // Datasets go before the connections they read through.
    rights_.reset();
    procesos_.reset();
    perundal_.reset();
    empresa_.reset();
    ayudas_.reset();
}

void Session::useMainDatabase(DbConfig config)
{
    releaseDatasets();
    main_ = makeDatabase(QStringLiteral("Ravelmon"), std::move(config));
    mainMark_ = markOf(*main_);
}

namespace {
// What the start says of a damaged main database: nothing written, and the way back.
DbError damagedDatabase(const QString &problem)
{
    return DbError(QStringLiteral("La base de datos está dañada (%1). No se ha modificado nada: restaure la última "
                                  "copia de seguridad o avise al servicio técnico. Para restaurarla sin abrir el programa: "
                                  "ravelmon --restore FICHERO (pide un usuario del nivel más alto de la copia y su contraseña).")
                       .arg(problem));
}
} // namespace

void Session::openMainToRestore()
{
    if (main_->dialect().isSqlite()) {
        AppPaths::ensureDir(paths_.dataDir());
        if (main_->config().database != QLatin1String(":memory:"))
            WholeFile::removeStale(QFileInfo(main_->config().database).absolutePath());
    }
    // A file SQLite cannot read at all is what a restore is for.
    main_->openEvenIfUnreadable();
}

void Session::openMain()
{
    if (main_->dialect().isSqlite()) {
        AppPaths::ensureDir(paths_.dataDir());
        // What a restore (or another write) killed here left beside the database: its temporary,
        // the size of the database, and the journal files of it. One still locked belongs to a
        // run going on, on this workstation or another, and stays.
        if (main_->config().database != QLatin1String(":memory:"))
            WholeFile::removeStale(QFileInfo(main_->config().database).absolutePath());
    }
    try {
        main_->open();
    } catch (const UnreadableDatabase &) {
        // Cut short, or its header damaged: SQLite cannot even list its tables.
        throw damagedDatabase(QStringLiteral("no se puede leer ni la lista de sus tablas: el fichero está cortado o su "
                                             "cabecera dañada"));
    }
    // A damaged file is reported before anything is written to it. Damage comes with a run that
    // did not end well: after a clean end of this workstation on this same file, the check (a
    // read of every page, longer as the file grows) is not made again.
    const QString mark = paths_.cleanEndFile();
    QString endedWellOn;
    if (QFile f(mark); f.open(QIODevice::ReadOnly))
        endedWellOn = QString::fromUtf8(f.readAll());
    QFile::remove(mark);
    const bool endedWell = main_->dialect().isSqlite() && !endedWellOn.isEmpty() && endedWellOn == main_->config().database;
    const QString problem = endedWell ? QString() : main_->integrityProblem();
    if (!problem.isEmpty()) {
        main_->close();
        throw damagedDatabase(problem);
    }
    main_->ensureSchema();
}

void Session::markCleanEnd()
{
    if (AppPaths::ensureDir(paths_.programDir()))
        writeWholeFile(paths_.cleanEndFile(), main_->config().database.toUtf8());
}

Database &Session::side(std::unique_ptr<Database> &slot, const QString &alias, const QString &folder)
{
    if (!slot) {
        slot = makeDatabase(alias, paths_.aliasConfig(alias));
        (&slot == &aux_ ? auxMark_ : tempMark_) = markOf(*slot);
        AppPaths::ensureDir(folder);
    }
    slot->open();
    return *slot;
}

ServerOutage &Session::outage(const QString &server)
{
    std::unique_ptr<ServerOutage> &slot = outages_[server];
    if (!slot)
        slot = std::make_unique<ServerOutage>();
    return *slot;
}

Database &Session::auxDb() { return side(aux_, QStringLiteral("AuxPDAs"), paths_.dataDir()); }
Database &Session::tempDb() { return side(temp_, QStringLiteral("Temp_Listados"), paths_.programDir()); }

Dataset &Session::lazy(std::unique_ptr<Dataset> &slot, const QString &table)
{
    if (!slot)
        slot = std::make_unique<Dataset>(*main_, table);
    return *slot;
}

Dataset &Session::procesos() { return lazy(procesos_, QStringLiteral("Descri")); }
Dataset &Session::perundal() { return lazy(perundal_, QStringLiteral("Perundal")); }
Dataset &Session::empresa() { return lazy(empresa_, QStringLiteral("Empresa")); }
Dataset &Session::ayudas() { return lazy(ayudas_, QStringLiteral("Ayudas")); }

Rights &Session::rights()
{
    if (!rights_)
        rights_ = std::make_unique<Rights>(*this);
    return *rights_;
}

std::optional<CurrentUser> readUser(const Database &db, const QString &name)
{
    SqlQuery q(db, QStringLiteral("SELECT Usuario, Nivel, Aspecto, FondoPrincipal FROM Usuarios WHERE Usuario = :u"));
    q.bind(QStringLiteral(":u"), name).exec(QStringLiteral("leyendo el usuario"));
    if (name.isEmpty() || !q.next())
        return std::nullopt;
    auto orEmpty = [&](int i) { return q.value(i).isNull() ? -1 : q.value(i).toInt(); };
    return CurrentUser{q.value(0).toString(), boundedLevel(q.value(1).toInt()), orEmpty(2), orEmpty(3)};
}

void Session::logIn(CurrentUser u)
{
    user_ = std::move(u);
    loggedIn_ = true;
    // Rights are read at each login: what another workstation changed since counts from now.
    if (procesos_ && procesos_->isActive())
        procesos_->refresh();
}

void Session::logOut()
{
    user_ = CurrentUser();
    loggedIn_ = false;
}

QString Session::ConsultaCampo(const QString &sql, const QString &field, const QVariantMap &binds, const QString &current)
{
    SqlQuery q(*main_, sql);
    q.bindAll(binds).exec();
    if (!q.next())
        return current;
    const QVariant v = q.value(field);
    if (v.isNull())
        return QString();
    return v.toString();
}

void Session::BuscaEmpresaPredeterminada()
{
    Dataset &e = empresa();
    if (!e.isActive() || e.isEmpty())
        return;
    // The whole table is searched, not only forward from the cursor: a default company that
    // lies before the current row is found too.
    if (!e.locate(QStringLiteral("EmpresaPredeterminada"), 1))
        e.first();
}

QString currentCompanyName(Session &s)
{
    Dataset &e = s.empresa();
    if (!e.isActive())
        e.open();
    return e.isEmpty() ? QString() : e.field(QStringLiteral("Empresa")).asString();
}

} // namespace ravelmon
