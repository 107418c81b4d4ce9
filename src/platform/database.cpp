#include "database.h"
#include "private_file.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <algorithm>
#include <mutex>
#include <utility>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>

#include "dates.h"
#include "db_errors.h"
#include "errors.h"
#include "message_box.h"
#include "money.h"
#include "server_link.h"
#include "sqlite_text.h"
#include "write_level.h"

namespace ravelmon {

namespace {
// SQLite's primary codes of a file it cannot read as a database.
constexpr int kSqliteCorrupt = 11, kSqliteNotADatabase = 26;
QAtomicInt connectionCounter;
Q_LOGGING_CATEGORY(sqlLog, "ravelmon.sql")

// A failure that comes back this soon found the connection closed (the server restarted or was
// killed), rather than waited for a server that did not answer: well within the connection's
// answer limit, and never more than two seconds.
qint64 foundClosedMs(const QString &options)
{
    static const QRegularExpression limit(QStringLiteral(R"(MYSQL_OPT_READ_TIMEOUT\s*=\s*(\d+))"));
    qint64 ms = 2000;
    for (auto it = limit.globalMatch(options); it.hasNext();)
        ms = std::min<qint64>(2000, it.next().captured(1).toLongLong() * 1000 / 2);
    return ms;
}

// A server's named locks are seen by every database it holds: a name is kept to the database
// it guards, so workstations on another database of the same server never wait for it. The
// server takes names of up to 64 characters; a longer one is told by its digest. A workstation
// of an earlier version would never wait for a name changed here: a change raises the program's
// write level (write_level.h).
QString serverLockName(const QString &database, const QString &name)
{
    const QString full = name + QLatin1Char('@') + database;
    if (full.size() <= 64)
        return full;
    return QStringLiteral("ravelmon:")
         + QString::fromLatin1(QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// What the messages about a lost server connection say.
QString lostConnection() { return QStringLiteral("Se ha perdido la conexión con el servidor de base de datos."); }
QString nothingStored() { return QStringLiteral("La operación en curso no se ha guardado: no se ha escrito nada de ella."); }
QString reconnectsNext() { return QStringLiteral("El programa volverá a conectar con el servidor en la próxima acción."); }

// A sentence begins with a capital, also when a caller's phrase ("leyendo Clientes") begins it.
QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString driverText(const SqlDialect &d, const QSqlError &e)
{
    return describeDbError(e, d.isSqlite());
}

// Qt's MySQL driver frees a statement of a connection that has closed (lost) with a warning
// each: an outage would write one line per statement kept. Those lines say nothing the loss's
// own message has not; every other message goes on as before.
QtMessageHandler passedOn = nullptr;
void withoutStaleStatementWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QMYSQLResult::cleanup: unable to free statement handle")))
        return;
    passedOn(type, context, text);
}
void quietStaleStatementWarnings()
{
    static std::once_flag once;
    std::call_once(once, [] { passedOn = qInstallMessageHandler(withoutStaleStatementWarnings); });
}

// A new database file holds the program's data and, through the control record, the
// passwords of the telemetry and FTP servers: only its owner may read it.
void createPrivateFile(const QString &path)
{
    if (!path.isEmpty() && !QFileInfo::exists(path))
        makeOwnerOnly(path);
}
} // namespace

SaveOutcomeUnknown unansweredSave(const QString &why, Unanswered what, const QString &detail)
{
    // What is known comes first: the save went out, its answer never came back.
    const QString known = what == Unanswered::Deletion
                              ? QStringLiteral("No se sabe si se ha borrado el registro: la orden se envió al servidor de base de datos, "
                                               "pero su respuesta no ha llegado.")
                              : QStringLiteral("No se sabe si se han guardado los cambios: se enviaron al servidor de base de datos, "
                                               "pero su respuesta no ha llegado.");
    return SaveOutcomeUnknown(known + QStringLiteral("\n\n") + (detail.isEmpty() ? why : detail)
                                  + QStringLiteral("\n\nCompruébelo antes de repetir la operación. ") + reconnectsNext(),
                              why);
}

QString serverLimitOptions(int connectSeconds, int answerSeconds, const QString &extra)
{
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
                          .arg(connectSeconds)
                          .arg(answerSeconds);
    if (!extra.trimmed().isEmpty())
        options += QLatin1Char(';') + extra.trimmed();
    return options;
}

bool isServerDriver(const QString &driver)
{
    return driver.startsWith(QLatin1String("QMYSQL")) || driver.startsWith(QLatin1String("QMARIADB"));
}

Database::Database(QString alias, DbConfig config, const Schema *schema)
    : alias_(std::move(alias)), config_(std::move(config)), schema_(schema),
      dialect_(&SqlDialect::forDriver(config_.driver))
{
    connectionName_ = QStringLiteral("%1#%2").arg(alias_).arg(connectionCounter.fetchAndAddRelaxed(1));
    if (isServerDriver(config_.driver))
        quietStaleStatementWarnings();
}

Database::~Database()
{
    close();
    handle_ = QSqlDatabase();
    try {
        onConnection([this] { QSqlDatabase::removeDatabase(connectionName_); });
    } catch (...) {
        // As in closeQuietly: the registry keeps the closed connection's name, nothing more.
    }
}

void Database::answerOnOwnThread()
{
    if (link_ || !isServerDriver(config_.driver))
        return;
    close();
    link_ = std::make_unique<ServerLink>();
    link_->onWaiting.push_back([this](bool on) {
        for (const auto &f : std::vector(onWaiting))
            f(on);
    });
}

void Database::onConnection(const std::function<void()> &work) const
{
    if (link_)
        link_->run(work);
    else
        work();
}

bool Database::waitingForServer() const
{
    return link_ && link_->waiting();
}

void Database::refuseWhileWaiting() const
{
    if (waitingForServer())
        throw ServerBusy();
}

QString Database::serverName() const
{
    QString where = config_.host.isEmpty() ? QStringLiteral("localhost") : config_.host;
    if (config_.port > 0)
        where += ':' + QString::number(config_.port);
    return QStringLiteral("servidor %1, base de datos %2").arg(where, config_.database);
}

bool Database::connect(QSqlError &failure) const
{
    bool opened = false;
    onConnection([&] {
        QSqlDatabase db = QSqlDatabase::contains(connectionName_) ? QSqlDatabase::database(connectionName_, false)
                                                                    : QSqlDatabase::addDatabase(config_.driver, connectionName_);
        db.setDatabaseName(config_.database);
        db.setHostName(config_.host);
        if (config_.port > 0)
            db.setPort(config_.port);
        db.setUserName(config_.user);
        db.setPassword(config_.password);
        db.setConnectOptions(config_.options);
        opened = db.open();
        // The program's own databases on a server read what other workstations have committed,
        // at every statement: a transaction's first read does not fix what the rest of it sees
        // (the server's default), so a ledger walked under its lock sees every row stored before.
        const QString setup = dialect_->sessionSetup();
        if (opened && schema_ && !setup.isEmpty()) {
            QSqlQuery q(db);
            if (!q.exec(setup)) {
                failure = q.lastError();
                db.close();
                opened = false;
            }
        }
        if (!opened && failure.type() == QSqlError::NoError)
            failure = db.lastError();
        handle_ = db;
    });
    if (opened) {
        lost_ = false;
        ++connection_;
        // Another workstation may have made or dropped tables meanwhile.
        forgetCatalogue();
    }
    return opened;
}

void Database::holdUntilNextAction() const
{
    // Ends once the program is back where the action began, past the message that tells the loss.
    const bool inAction = MessageBox::afterAction([held = std::weak_ptr<Hold>(held_)] {
        const auto h = held.lock();
        if (!h)
            return;
        h->on = false;
        const auto then = std::exchange(h->then, {});
        for (const auto &[context, f] : then)
            if (context)
                f();
    });
    if (inAction)
        held_->on = true;
}

void Database::afterLostAction(QObject *context, std::function<void()> f) const
{
    if (!held_->on) {
        f();
        return;
    }
    held_->then.emplace_back(context, std::move(f));
}

void Database::dropLostConnection() const
{
    lost_ = true;
    heldLocks_.clear();
    forgetStatements();
    // Closed at once: a server that only stalled finds the connection ended when it answers
    // again, and undoes what it had received of an open transaction instead of waiting on.
    closeQuietly();
    // Held from here: the close may turn the event loop while it waits.
    holdUntilNextAction();
}

void Database::closeQuietly() const
{
    // Called while a failure unwinds and from the destructor: it never throws. Only an event
    // handled while this very connection waits could make it fail (ServerBusy).
    try {
        onConnection([this] {
            QSqlDatabase db = qt();
            if (db.isOpen())
                db.close();
        });
    } catch (...) {
    }
    // The statements of the closed connection lose their rows with it.
    ++connection_;
}

bool Database::madeAgainAfterLoss(bool nothingRan, const QElapsedTimer &took) const
{
    dropLostConnection();
    // A connection found closed at once (the server restarted meanwhile) costs what had not
    // run yet nothing: it runs on a new one. A statement that waited for the connection's limit
    // would only wait again.
    if (!nothingRan || took.elapsed() >= foundClosedMs(config_.options))
        return false;
    reconnect();
    return true;
}

void Database::reconnectIfLost() const
{
    if (!lost_)
        return;
    if (depth_ > 0)
        throw lostTransaction();
    if (held_->on)
        throw ServerUnreachable(lostMessage(lostConnection()), lostConnection());
    reconnect();
}

void Database::reconnect() const
{
    QSqlError failure;
    if (connect(failure))
        return;
    holdUntilNextAction();
    const QString why = driverText(*dialect_, failure);
    // The driver's reason is left out where it only says again what the message says.
    const QString head = QStringLiteral("No se puede conectar con el servidor de base de datos");
    const QString message = head + QStringLiteral(" (%1)").arg(serverName())
                            + (why.startsWith(head) ? QStringLiteral(".") : QStringLiteral(": ") + why)
                            + QStringLiteral("\n\nEl programa lo intentará de nuevo en la próxima acción.");
    if (isServerLost(failure, false))
        throw ServerUnreachable(message, why);
    throw DbError(message);
}

ServerUnreachable Database::lostTransaction()
{
    return ServerUnreachable(lostConnection() + QStringLiteral("\n\n") + nothingStored() + ' ' + reconnectsNext(), lostConnection());
}

QString Database::lostMessage(const QString &failure) const
{
    if (depth_ > 0)
        return failure + QStringLiteral("\n\n") + nothingStored() + ' ' + reconnectsNext();
    return failure + QStringLiteral("\n\n") + reconnectsNext();
}

const Schema &Database::schema() const
{
    if (!schema_)
        throw UserError(QStringLiteral("La base de datos %1 no tiene tablas declaradas").arg(alias_));
    return *schema_;
}

void Database::open() { open(false); }

void Database::openEvenIfUnreadable() { open(true); }

void Database::open(bool evenIfUnreadable)
{
    if (isOpen())
        return;
    if (!QSqlDatabase::isDriverAvailable(config_.driver))
        throw DbError(QStringLiteral("No está disponible el controlador de base de datos %1").arg(config_.driver));
    if (dialect_->isSqlite() && config_.database != QLatin1String(":memory:")) {
        const QFileInfo fi(config_.database);
        // Opening must not create a database in a folder that is not there (a wrong setting).
        if (!fi.absoluteDir().exists())
            throw DbError(QStringLiteral("No existe la carpeta de la base de datos: %1").arg(fi.absolutePath()));
        // SQLite opens a file it may not write without a word and refuses the first save:
        // said now, before anybody has typed anything.
        if (fi.exists() && !fi.isWritable())
            throw DbError(QStringLiteral("La base de datos %1 es de solo lectura: este usuario no puede escribir en %2. "
                                         "Pida que se le dé permiso de escritura antes de usar el programa.")
                              .arg(alias_, fi.absoluteFilePath()));
    }
    if (dialect_->isSqlite() && config_.database != QLatin1String(":memory:"))
        createPrivateFile(config_.database);
    QSqlError failure;
    if (!connect(failure)) {
        const QString why = driverText(*dialect_, failure);
        const QString message = QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(alias_, why);
        if (isServerLost(failure, dialect_->isSqlite()))
            throw ServerUnreachable(message, why);
        throw DbError(message);
    }
    if (dialect_->isSqlite()) {
        QSqlDatabase db = qt();
        QSqlQuery q(db);
        // A file that is not a database shows up here, not at open.
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = OFF")) || !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QString why = driverText(*dialect_, q.lastError());
            // A file cut short or whose header is damaged: SQLite cannot read even its list of
            // tables. Only a restore goes on with it, to put a copy in its place.
            const int primary = q.lastError().nativeErrorCode().toInt() & 0xff;
            const bool damaged = primary == kSqliteCorrupt || primary == kSqliteNotADatabase;
            if (damaged && evenIfUnreadable)
                return;
            db.close();
            if (damaged)
                throw UnreadableDatabase(QStringLiteral("No se pudo leer la base de datos %1: %2").arg(alias_, why), why);
            throw DbError(QStringLiteral("No se pudo leer la base de datos %1: %2").arg(alias_, why));
        }
        // Another workstation's write is waited for, not reported as "locked".
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(busyTimeoutMs_));
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        // Pages read through a map of the file are the kernel's, shared by every process, instead of
        // read back into each connection's small cache at every statement.
        q.exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
        prepareSqliteText(db);
    }
}

void Database::setBusyTimeoutMs(int ms)
{
    busyTimeoutMs_ = ms;
    if (dialect_->isSqlite() && isOpen())
        QSqlQuery(qt()).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

void Database::close()
{
    forgetStatements();
    if (QSqlDatabase::contains(connectionName_))
        closeQuietly();
    depth_ = 0;
    rollbackOnly_ = false;
    lost_ = false;
    heldLocks_.clear();
    forgetCatalogue();
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && qt().isOpen();
}

bool Database::tableExists(const QString &table) const
{
    if (dialect_->isSqlite()) {
        bool exists = false;
        onConnection([&] { exists = dialect_->tableExists(qt(), table); });
        return exists;
    }
    if (!tables_) {
        // The server's catalogue is a statement of its own on every ask: a save that looks
        // in a dozen tables would ask a dozen times. Read as any statement is, so a connection
        // the server closed is made again, or its loss told: the driver's own list says
        // nothing of a failure, and from a dead connection comes back empty.
        SqlQuery q(*this, QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = DATABASE() "
                                         "AND table_type = 'BASE TABLE'"));
        q.exec(QStringLiteral("leyendo la lista de tablas del servidor"));
        QSet<QString> lower;
        while (q.next())
            lower.insert(q.value(0).toString().toLower());
        tables_ = std::move(lower);
    }
    return tables_->contains(table.toLower());
}

bool Database::columnExists(const QString &table, const QString &column) const
{
    const QString key = table.toLower() + QLatin1Char('.') + column.toLower();
    if (dialect_->isSqlite())
        return scalar(*this, QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(:t) WHERE lower(name) = lower(:c)"),
                      {{QStringLiteral(":t"), table}, {QStringLiteral(":c"), column}})
                   .toInt()
               > 0;
    if (!columns_) {
        // Asked once, as the tables are (tableExists).
        SqlQuery q(*this, QStringLiteral("SELECT table_name, column_name FROM information_schema.columns WHERE table_schema = DATABASE()"));
        q.exec(QStringLiteral("leyendo las columnas del servidor"));
        QSet<QString> lower;
        while (q.next())
            lower.insert(q.value(0).toString().toLower() + QLatin1Char('.') + q.value(1).toString().toLower());
        columns_ = std::move(lower);
    }
    return columns_->contains(key);
}

void Database::forgetCatalogue() const
{
    tables_.reset();
    columns_.reset();
}

namespace {

// The CREATE text SQLite keeps for a table (it keeps columns added later in it too).
QString storedCreate(const Database &db, const QString &table)
{
    return scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(:t)"),
                  {{QStringLiteral(":t"), table}}).toString();
}

// Each column's definition in a stored CREATE TABLE text, by the column's name in lower case.
QHash<QString, QString> storedColumns(const QString &create)
{
    QHash<QString, QString> out;
    const qsizetype open = create.indexOf(u'('), close = create.lastIndexOf(u')');
    if (open < 0 || close <= open)
        return out;
    QStringList parts;
    int depth = 0;
    QChar quote;
    qsizetype start = open + 1;
    for (qsizetype i = open + 1; i < close; ++i) {
        const QChar c = create[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            quote = c;
        } else if (c == u'[') {
            quote = u']';
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            parts << create.mid(start, i - start).trimmed();
            start = i + 1;
        }
    }
    parts << create.mid(start, close - start).trimmed();
    static const QRegularExpression constraint(QStringLiteral(R"(^(PRIMARY|UNIQUE|CHECK|FOREIGN|CONSTRAINT)\b)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression name(QStringLiteral(R"re(^(?:"([^"]*)"|`([^`]*)`|\[([^\]]*)\]|(\S+)))re"));
    for (const QString &p : std::as_const(parts)) {
        if (constraint.match(p).hasMatch())
            continue;
        const auto m = name.match(p);
        for (int g = 1; g <= 4; ++g)
            if (m.hasCaptured(g)) {
                out.insert(m.captured(g).toLower(), p);
                break;
            }
    }
    return out;
}

const QRegularExpression &collateClause()
{
    static const QRegularExpression re(QStringLiteral(R"re(\s+COLLATE\s+["`\[]?(\w+)["`\]]?)re"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

// The collation a stored column definition names, in capitals; empty when it names none.
QString storedCollation(const QString &definition)
{
    return collateClause().match(definition).captured(1).toUpper();
}

bool isBuiltInCollation(const QString &name)
{
    return name.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0 || name.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("RTRIM"), Qt::CaseInsensitive) == 0;
}

// The statement without the collations only this program knows (an index made by an earlier
// version); empty when it names none.
QString withoutOwnCollations(const QString &sql)
{
    QString out = sql;
    bool changed = false;
    QList<QRegularExpressionMatch> found;
    for (auto it = collateClause().globalMatch(sql); it.hasNext();)
        found.prepend(it.next());
    for (const auto &m : std::as_const(found))
        if (!isBuiltInCollation(m.captured(1))) {
            out.remove(m.capturedStart(), m.capturedLength());
            changed = true;
        }
    return changed ? out : QString();
}

} // namespace

bool Database::textColumnsOutOfDate(const TableDef &t) const
{
    if (dialect_->isSqlite()) {
        // The stored declaration tells codes (COLLATE BINARY) from names (SQLite's default,
        // BINARY too); a column added afterwards is not there yet.
        const auto stored = storedColumns(storedCreate(*this, t.name()));
        for (const auto &c : t.columns()) {
            const auto it = stored.constFind(c.name.toLower());
            if (!c.isText() || it == stored.constEnd())
                continue;
            if (storedCollation(*it) != (c.kind == TextKind::Code ? dialect_->collation(TextKind::Code) : QString()))
                return true;
        }
        return false;
    }
    return !serverColumnsToModify(t).isEmpty();
}

namespace {

struct StoredIndex {
    QString name, sql;
    bool declared;   // one of the table's declared indexes, which ensureTable makes
};

// The indexes a SQLite table has beside its key, with the CREATE text SQLite keeps for each.
QList<StoredIndex> storedIndexes(const Database &db, const TableDef &t)
{
    QList<StoredIndex> out;
    SqlQuery q(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND lower(tbl_name) = lower(:t) AND sql IS NOT NULL"));
    q.bind(QStringLiteral(":t"), t.name()).exec(QStringLiteral("leyendo los índices de %1").arg(t.name()));
    while (q.next()) {
        const QString name = q.value(0).toString();
        bool declared = false;
        for (const auto &i : t.indexes())
            declared = declared || name.compare(t.name() + '_' + i.name, Qt::CaseInsensitive) == 0;
        out.push_back({name, q.value(1).toString(), declared});
    }
    return out;
}

} // namespace

void Database::renewIndexesOfOwnCollations(const TableDef &t)
{
    // An index that names one of the program's collations would stop any other SQLite tool
    // from checking or changing the table: made again without it (a declared index as the
    // schema declares it now, in ensureTable; any other as it was, less those collations).
    for (const StoredIndex &i : storedIndexes(*this, t)) {
        const QString plain = withoutOwnCollations(i.sql);
        if (plain.isEmpty())
            continue;
        execute(*this, QStringLiteral("DROP INDEX %1").arg(dialect_->quoteName(i.name)));
        if (!i.declared)
            execute(*this, plain);
    }
}

void Database::dropIndexesDeclaredAnew(const TableDef &t)
{
    // A declared index whose columns a later version changed (a ledger read by date and hour
    // besides its date) is dropped here and made as declared now by ensureTable, so an upgraded
    // database holds the indexes a new one does. Only on an upgrade: other openings and the work
    // tables made for each listing skip the look.
    for (const auto &i : t.indexes()) {
        const QString name = dialect_->isSqlite() ? t.name() + '_' + i.name : i.name;
        QStringList stored;
        if (dialect_->isSqlite()) {
            SqlQuery q(*this, QStringLiteral("SELECT name FROM pragma_index_info(:i) ORDER BY seqno"));
            q.bind(QStringLiteral(":i"), name).exec(QStringLiteral("leyendo el índice %1").arg(name));
            while (q.next())
                stored << q.value(0).toString();
        } else {
            SqlQuery q(*this, QStringLiteral("SELECT COLUMN_NAME FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() "
                                             "AND LOWER(TABLE_NAME) = LOWER(:t) AND INDEX_NAME = :i ORDER BY SEQ_IN_INDEX"));
            q.bind(QStringLiteral(":t"), t.name()).bind(QStringLiteral(":i"), name).exec(QStringLiteral("leyendo el índice %1").arg(name));
            while (q.next())
                stored << q.value(0).toString();
        }
        if (stored.isEmpty() || stored.join(QLatin1Char(',')).compare(i.columns.join(QLatin1Char(',')), Qt::CaseInsensitive) == 0)
            continue;
        execute(*this, dialect_->isSqlite() ? QStringLiteral("DROP INDEX %1").arg(dialect_->quoteName(name))
                                            : QStringLiteral("DROP INDEX %1 ON %2").arg(dialect_->quoteName(name), dialect_->quoteName(t.name())));
    }
}

QStringList Database::serverColumnsToModify(const TableDef &t) const
{
    QStringList out;
    SqlQuery q(*this, QStringLiteral("SELECT COLUMN_NAME, COLLATION_NAME, CHARACTER_MAXIMUM_LENGTH, DATA_TYPE FROM information_schema.COLUMNS "
                                     "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) = LOWER(:t)"));
    q.bind(QStringLiteral(":t"), t.name()).exec(QStringLiteral("leyendo los campos de %1").arg(t.name()));
    while (q.next()) {
        const Column *c = t.column(q.value(0).toString());
        if (!c || !c->isText())
            continue;
        const bool collationDiffers = q.value(1).toString().compare(dialect_->collation(c->kind), Qt::CaseInsensitive) != 0;
        const bool tooShort = c->type == ColType::Text && q.value(3).toString().compare(QLatin1String("varchar"), Qt::CaseInsensitive) == 0
                              && q.value(2).toLongLong() < c->maxChars();
        if (collationDiffers || tooShort)
            out << c->name;
    }
    return out;
}

void Database::updateTextColumns(const TableDef &t)
{
    if (!textColumnsOutOfDate(t))
        return;
    if (!dialect_->isSqlite()) {
        QHash<QString, qlonglong> widths;
        SqlQuery q(*this, QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                         "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) = LOWER(:t)"));
        q.bind(QStringLiteral(":t"), t.name()).exec(QStringLiteral("leyendo los campos de %1").arg(t.name()));
        while (q.next())
            widths.insert(q.value(0).toString().toLower(), q.value(1).toLongLong());
        QStringList changes;
        for (const QString &name : serverColumnsToModify(t)) {
            // A column made wider than declared keeps its width: the change must lose nothing.
            Column c = *t.column(name);
            if (c.type == ColType::Text)
                c.size = int(std::max<qlonglong>(c.maxChars(), widths.value(name.toLower())));
            changes << QStringLiteral("MODIFY ") + dialect_->columnDefinition(c, false);
        }
        execute(*this, QStringLiteral("ALTER TABLE %1 %2").arg(dialect_->quoteName(t.name()), changes.join(QStringLiteral(", "))));
        return;
    }
    // SQLite cannot change a column's collation: the table is built again with the rows it
    // holds, its columns beyond the declared ones kept as they were, its numbering kept.
    const QString table = dialect_->quoteName(t.name());
    const QString fresh = t.name() + QStringLiteral("__nueva");
    QStringList common, extra;
    {
        SqlQuery q(*this, QStringLiteral("PRAGMA table_info(%1)").arg(table));
        q.exec(QStringLiteral("leyendo los campos de %1").arg(t.name()));
        while (q.next()) {
            const QString name = q.value(QStringLiteral("name")).toString();
            common << dialect_->quoteName(name);
            if (!t.column(name))
                extra << dialect_->quoteName(name) + ' ' + q.value(QStringLiteral("type")).toString();
        }
    }
    const QVariant sequence = t.hasAutoInc() ? scalar(*this, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(:t)"),
                                                      {{QStringLiteral(":t"), t.name()}})
                                             : QVariant();
    const QList<StoredIndex> indexes = storedIndexes(*this, t);
    Transaction tx(*this);
    QString create = dialect_->createTable(t);
    create.replace(0, create.indexOf('('), QStringLiteral("CREATE TABLE %1 ").arg(dialect_->quoteName(fresh)));
    if (!extra.isEmpty()) {
        // Among the columns, before the key clause when there is one.
        const qsizetype keyClause = create.lastIndexOf(QStringLiteral(", PRIMARY KEY ("));
        create.insert(keyClause >= 0 ? keyClause : create.size() - 1, QStringLiteral(", ") + extra.join(QStringLiteral(", ")));
    }
    execute(*this, QStringLiteral("DROP TABLE IF EXISTS %1").arg(dialect_->quoteName(fresh)));
    execute(*this, create);
    const QString cols = common.join(QStringLiteral(", "));
    execute(*this, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(dialect_->quoteName(fresh), cols, table));
    execute(*this, QStringLiteral("DROP TABLE %1").arg(table));
    execute(*this, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(dialect_->quoteName(fresh), table));
    // Indexes the schema does not declare (a technician's) are kept too; ensureTable makes the
    // declared ones.
    for (const StoredIndex &i : std::as_const(indexes))
        if (!i.declared) {
            const QString plain = withoutOwnCollations(i.sql);
            execute(*this, plain.isEmpty() ? i.sql : plain);
        }
    if (!sequence.isNull()) {
        const QVariantMap binds{{QStringLiteral(":s"), sequence}, {QStringLiteral(":t"), t.name()}};
        const QVariant now = scalar(*this, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE lower(name) = lower(:t)"),
                                    {{QStringLiteral(":t"), t.name()}});
        if (now.isNull())
            execute(*this, QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (:t, :s)"), binds);
        else if (now.toLongLong() < sequence.toLongLong())
            execute(*this, QStringLiteral("UPDATE sqlite_sequence SET seq = :s WHERE lower(name) = lower(:t)"), binds);
    }
    tx.commit();
}

void Database::letKeyPartsBeEmpty(const TableDef &t)
{
    // A table made while its key was a primary key: the key becomes a unique index and its
    // columns take an empty value, each keeping its width, in one change.
    QHash<QString, qlonglong> widths;
    QStringList refusing;
    SqlQuery q(*this, QStringLiteral("SELECT COLUMN_NAME, IS_NULLABLE, CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS "
                                     "WHERE TABLE_SCHEMA = DATABASE() AND LOWER(TABLE_NAME) = LOWER(:t)"));
    q.bind(QStringLiteral(":t"), t.name()).exec(QStringLiteral("leyendo los campos de %1").arg(t.name()));
    while (q.next()) {
        widths.insert(q.value(0).toString().toLower(), q.value(2).toLongLong());
        if (q.value(1).toString().compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
            refusing << q.value(0).toString().toLower();
    }
    QStringList changes;
    for (const QString &k : t.primaryKey()) {
        if (!refusing.contains(k.toLower()))
            continue;
        Column c = *t.column(k);
        if (c.type == ColType::Text)
            c.size = int(std::max<qlonglong>(c.maxChars(), widths.value(k.toLower())));
        changes << QStringLiteral("MODIFY ") + dialect_->columnDefinition(c, false);
    }
    if (changes.isEmpty())
        return;
    const bool hasPrimary = scalar(*this, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLE_CONSTRAINTS WHERE TABLE_SCHEMA = "
                                                         "DATABASE() AND LOWER(TABLE_NAME) = LOWER(:t) AND CONSTRAINT_TYPE = 'PRIMARY KEY'"),
                                   {{QStringLiteral(":t"), t.name()}})
                                .toInt() > 0;
    if (hasPrimary) {
        changes.prepend(QStringLiteral("DROP PRIMARY KEY"));
        changes << QStringLiteral("ADD ") + dialect_->keyClause(t);
    }
    execute(*this, QStringLiteral("ALTER TABLE %1 %2").arg(dialect_->quoteName(t.name()), changes.join(QStringLiteral(", "))));
}

namespace {

// A key part that may be empty is stored empty as null (asKeyPart). An empty text there (an
// earlier version's import stored one) is made that: a row of it beside one stored null would be
// two records the program shows alike, one of them never found by its key. A row another
// workstation holds (a breakdown being saved) keeps the opening waiting no longer than a save
// waits; the program starts all the same, and the next opening that finds the rows free makes them so.
void storeEmptyKeyPartsAsNull(const Database &db, const TableDef &t)
{
    const SqlDialect &d = db.dialect();
    for (const Column &c : t.columns())
        if (c.emptyKeyPart && c.isText()) {
            SqlQuery q(db, d.waitingAtMost(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 = ''").arg(d.quoteName(t.name()), d.quoteName(c.name)),
                                           db.busyTimeoutMs()));
            try {
                q.exec();
            } catch (const DbError &) {
                if (!isBusyError(q.qt().lastError(), d.isSqlite()))
                    throw;
                qCWarning(sqlLog) << "empty key parts of" << t.name() << "left for another opening: a row is held";
            }
        }
}

} // namespace

void Database::ensureTable(const TableDef &t, bool upgrading)
{
    // A statement prepared on the table's old columns would read them after the change.
    forgetStatements();
    forgetCatalogue();
    if (!tableExists(t.name())) {
        execute(*this, dialect_->createTable(t));
    } else {
        updateTextColumns(t);
        if (dialect_->isSqlite())
            renewIndexesOfOwnCollations(t);
        else if (t.allowsEmptyKeyParts())
            letKeyPartsBeEmpty(t);
        if (upgrading)
            dropIndexesDeclaredAnew(t);
        storeEmptyKeyPartsAsNull(*this, t);
        QStringList have;
        onConnection([&] { have = dialect_->existingColumns(qt(), t.name()); });
        for (const auto &c : t.columns()) {
            bool found = false;
            for (const auto &h : have)
                found = found || h.compare(c.name, Qt::CaseInsensitive) == 0;
            if (!found && c.type != ColType::AutoInc)
                execute(*this, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                   .arg(dialect_->quoteName(t.name()), dialect_->columnDefinition(c, false)));
        }
    }
    for (const auto &i : t.indexes()) {
        if (dialect_->isSqlite()) {
            execute(*this, dialect_->createIndex(t, i));
        } else {
            // Already there: the server says so and we go on.
            onConnection([&] { QSqlQuery(qt()).exec(dialect_->createIndex(t, i)); });
        }
    }
}

void Database::ensureSchema()
{
    const Schema &s = schema();
    // Two workstations starting at once on a new database: one creates the tables and seeds
    // while the other waits, then finds everything there.
    checksWriteLevel_ = false;
    if (dialect_->isSqlite()) {
        Transaction tx(*this);
        refuseNewerDatabase(*this);
        const int stored = storedWriteLevel(*this);
        for (const auto &t : s.tables())
            ensureTable(*t, stored < s.writeLevel());
        for (const auto &seed : s.seeds())
            seed(*this);
        upgradeWriteLevel(*this, stored);
        tx.commit();
        checksWriteLevel_ = s.find(QString::fromLatin1(kWriteLevelTable)) != nullptr;
        return;
    }
    // A server commits each CREATE by itself; a named lock keeps the starts apart instead.
    const QString lock = QStringLiteral("ravelmon_schema_") + config_.database;
    if (scalar(*this, QStringLiteral("SELECT GET_LOCK(:l, :t)"), {{QStringLiteral(":l"), lock}, {QStringLiteral(":t"), kBusyTimeoutMs / 1000 * 6}}).toInt() != 1)
        throw DbError(QStringLiteral("La base de datos está ocupada por otro puesto. Inténtelo de nuevo en unos momentos."));
    try {
        // Names sort with the server's UCA 14 Spanish collation; an older server has none.
        const QString names = dialect_->collation(TextKind::Name);
        bool known = false;
        onConnection([&] { known = QSqlQuery(qt()).exec(QStringLiteral("SELECT _utf8mb4'a' COLLATE %1").arg(names)); });
        if (!known)
            throw DbError(QStringLiteral("El servidor de base de datos no tiene la ordenación %1 que usa el programa: "
                                         "hace falta MariaDB 10.10 o posterior.").arg(names));
        refuseNewerDatabase(*this);
        const int stored = storedWriteLevel(*this);
        for (const auto &t : s.tables())
            ensureTable(*t, stored < s.writeLevel());
        for (const auto &seed : s.seeds())
            seed(*this);
        // The upgrade's steps and the raise commit together: a kill leaves the level below, and
        // the next opening does them again.
        Transaction tx(*this);
        upgradeWriteLevel(*this, stored);
        tx.commit();
    } catch (...) {
        execute(*this, QStringLiteral("SELECT RELEASE_LOCK(:l)"), {{QStringLiteral(":l"), lock}});
        throw;
    }
    execute(*this, QStringLiteral("SELECT RELEASE_LOCK(:l)"), {{QStringLiteral(":l"), lock}});
    checksWriteLevel_ = s.find(QString::fromLatin1(kWriteLevelTable)) != nullptr;
}

QString Database::integrityProblem()
{
    if (!dialect_->isSqlite())
        return QString();
    QSqlQuery q(qt());
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        return describeDbError(q.lastError(), true);
    QStringList problems;
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (problems.isEmpty())
        return QString();
    qCWarning(sqlLog) << "quick_check" << alias_ << problems;
    return QStringLiteral("%1 problema(s) en las páginas del archivo").arg(problems.size());
}

void Database::recreateTable(const TableDef &t)
{
    forgetStatements();
    forgetCatalogue();
    onConnection([&] { QSqlQuery(qt()).exec(QStringLiteral("DROP TABLE %1").arg(dialect_->quoteName(t.name()))); });
    ensureTable(t);
}

void Database::beginTransaction()
{
    // A transaction begun by an event handled while this connection waits would share the
    // waiting one's.
    refuseWhileWaiting();
    // Counted only once the database has begun: a failed begin must leave no open level behind.
    if (depth_ == 0) {
        reconnectIfLost();
        rollbackOnly_ = false;
        if (dialect_->isSqlite()) {
            // Every transaction of ours writes: it begins as a writer, so it waits for another
            // workstation's write at the start instead of failing halfway when it upgrades.
            QSqlQuery q(qt());
            if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                // Another workstation writing past the wait: said as a lock held past it is.
                if (isBusyError(q.lastError(), true))
                    throw DbError(driverText(*dialect_, q.lastError()));
                throw DbError(QStringLiteral("No se pudo iniciar la transacción: %1").arg(driverText(*dialect_, q.lastError())));
            }
        } else {
            for (bool again = true;; again = false) {
                bool begun = false;
                QSqlError failure;
                QElapsedTimer took;
                took.start();
                onConnection([&] {
                    begun = qt().transaction();
                    if (!begun)
                        failure = qt().lastError();
                });
                if (begun)
                    break;
                const QString why = driverText(*dialect_, failure);
                const QString message = QStringLiteral("No se pudo iniciar la transacción: %1").arg(why);
                if (!recovers() || !isServerLost(failure, false))
                    throw DbError(message);
                if (!madeAgainAfterLoss(again, took))
                    throw ServerUnreachable(lostMessage(message), why);
            }
        }
    }
    ++depth_;
    // A save of a workstation left open through another's upgrade to a newer version writes
    // nothing: the rows it would write follow the rules of the version that opened it.
    if (depth_ == 1 && checksWriteLevel_) {
        try {
            refuseWriteAfterUpgrade(*this);
        } catch (...) {
            rollback();
            throw;
        }
    }
}

void Database::lockUntilEnd(const QString &guarded)
{
    if (dialect_->isSqlite() || depth_ == 0)
        return;
    const QString name = serverLockName(config_.database, guarded);
    if (heldLocks_.contains(name))
        return;
    const QVariant got = scalar(*this, QStringLiteral("SELECT GET_LOCK(:n, :t)"),
                                {{QStringLiteral(":n"), name}, {QStringLiteral(":t"), busyTimeoutMs_ / 1000.0}});
    if (got.toInt() != 1)
        throw DbError(QStringLiteral("La base de datos está ocupada por otro puesto. Inténtelo de nuevo en unos momentos."));
    heldLocks_ << name;
}

void Database::lockAllUntilEnd(QStringList names)
{
    names.removeAll(QString());
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    for (const QString &name : std::as_const(names))
        lockUntilEnd(name);
}

void Database::releaseLocks()
{
    if (heldLocks_.isEmpty())
        return;
    onConnection([this] {
        for (const QString &name : std::as_const(heldLocks_)) {
            QSqlQuery q(qt());
            q.prepare(QStringLiteral("SELECT RELEASE_LOCK(:n)"));
            q.bindValue(QStringLiteral(":n"), name);
            q.exec();
        }
    });
    heldLocks_.clear();
}

void Database::endTransaction(bool keep)
{
    bool ended = false;
    QSqlError failure;
    onConnection([&] {
        ended = keep ? qt().commit() : qt().rollback();
        if (!ended)
            failure = qt().lastError();
    });
    if (ended || !recovers() || !isServerLost(failure, dialect_->isSqlite())) {
        if (!ended && keep) {
            const QString why = driverText(*dialect_, failure);
            onConnection([this] { qt().rollback(); });
            releaseLocks();
            throw DbError(QStringLiteral("No se pudieron guardar los cambios: %1").arg(why));
        }
        releaseLocks();
        return;
    }
    dropLostConnection();
    if (keep) {
        // The commit went out and no answer came back: it may have been stored or not.
        const QString why = driverText(*dialect_, failure);
        throw unansweredSave(why);
    }
}

void Database::commit()
{
    if (depth_ <= 0)
        return;
    if (--depth_ == 0) {
        if (lost_) {
            // Lost on the way (a part that failed was caught and the work went on): the server
            // has undone it.
            heldLocks_.clear();
            throw lostTransaction();
        }
        if (rollbackOnly_) {
            endTransaction(false);
            throw DbError(QStringLiteral("Los cambios se han deshecho porque una parte falló"));
        }
        endTransaction(true);
    }
}

void Database::rollback()
{
    if (depth_ <= 0)
        return;
    if (--depth_ > 0) {
        rollbackOnly_ = true;
        return;
    }
    if (lost_) {
        heldLocks_.clear();
        return;
    }
    // Called while a failure unwinds (a Transaction going out of scope): it never throws.
    try {
        endTransaction(false);
    } catch (...) {
        heldLocks_.clear();
    }
}

namespace {

QString bareName(QString name)
{
    name = name.trimmed();
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '`' || name.front() == '['))
        name = name.mid(1, name.size() - 2);
    const qsizetype dot = name.lastIndexOf('.');
    return dot >= 0 ? name.mid(dot + 1) : name;
}

} // namespace

void SqlQuery::findTextTargets()
{
    if (!db_.hasSchema())
        return;
    static const QRegularExpression insert(
        QStringLiteral(R"(^\s*(?:INSERT|REPLACE)\s+(?:OR\s+\w+\s+)?INTO\s+([`"]?\w+[`"]?)\s*\(([^)]*)\)\s*VALUES\s*\(([^)]*)\)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression update(QStringLiteral(R"(^\s*UPDATE\s+([`"]?\w+[`"]?)\s+SET\s+(.*?)(?:\s+WHERE\s.*)?$)"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression assignment(QStringLiteral(R"(([`"]?\w+[`"]?)\s*=\s*(:\w+))"));
    if (!sql_.contains(QLatin1String("INSERT"), Qt::CaseInsensitive) && !sql_.contains(QLatin1String("UPDATE"), Qt::CaseInsensitive)
        && !sql_.contains(QLatin1String("REPLACE"), Qt::CaseInsensitive))
        return;
    auto target = [&](const TableDef *t, const QString &column, const QString &placeholder, int position) {
        const Column *c = t ? t->column(bareName(column)) : nullptr;
        if (c && c->maxChars() > 0)
            textTargets_.push_back({c, placeholder, position});
    };
    if (const auto m = insert.match(sql_); m.hasMatch()) {
        const TableDef *t = db_.schema().find(bareName(m.captured(1)));
        const QStringList cols = m.captured(2).split(',');
        const QStringList values = m.captured(3).split(',');
        if (!t || cols.size() != values.size())
            return;
        int position = 0;
        for (qsizetype i = 0; i < cols.size(); ++i) {
            const QString v = values[i].trimmed();
            if (v == QLatin1String("?"))
                target(t, cols[i], QString(), position++);
            else if (v.startsWith(':'))
                target(t, cols[i], v, -1);
        }
    } else if (const auto u = update.match(sql_); u.hasMatch()) {
        const TableDef *t = db_.schema().find(bareName(u.captured(1)));
        if (!t)
            return;
        for (auto it = assignment.globalMatch(u.captured(2)); it.hasNext();) {
            const auto a = it.next();
            target(t, a.captured(1), a.captured(2), -1);
        }
    }
}

SqlQuery::SqlQuery(const Database &db, const QString &sql) : db_(db), sql_(sql)
{
    db.refuseWhileWaiting();
    db.reconnectIfLost();
    generation_ = db.generation_;
    connection_ = db.connection_;
    if (db.reuseStatement(sql_, q_, textTargets_)) {
        keep_ = true;
        return;
    }
    prepare();
    findTextTargets();
    keep_ = true;
}

void SqlQuery::prepare()
{
    const QString text = db_.hasSchema() ? db_.dialect().withNameOrder(sql_, db_.schema()) : sql_;
    for (bool again = db_.depth_ == 0;; again = false) {
        q_ = QSqlQuery(db_.qt());
        q_.setForwardOnly(true);
        bool prepared = false;
        QElapsedTimer took;
        took.start();
        db_.onConnection([&] { prepared = q_.prepare(text); });
        if (prepared) {
            generation_ = db_.generation_;
            connection_ = db_.connection_;
            return;
        }
        const QSqlError failure = q_.lastError();
        qCWarning(sqlLog).noquote() << "prepare failed:" << text;
        const QString why = driverText(db_.dialect(), failure);
        // A server prepares the statement itself: a server that does not answer fails here.
        if (!isServerLost(failure, db_.dialect().isSqlite()))
            throw DbError(QStringLiteral("Error en la consulta: %1").arg(why));
        if (!db_.recovers())
            throw ServerUnreachable(QStringLiteral("Error de base de datos: %1").arg(why), why);
        // Nothing has run: outside a transaction, once more on a new connection.
        if (!db_.madeAgainAfterLoss(again, took))
            throw ServerUnreachable(db_.lostMessage(QStringLiteral("Error de base de datos: %1").arg(why)), why);
    }
}

void SqlQuery::prepareAgain()
{
    const QVariantList values = q_.boundValues();
    prepare();
    for (int i = 0; i < values.size(); ++i)
        q_.bindValue(i, values[i]);
}

bool SqlQuery::run()
{
    bool done = false;
    db_.onConnection([&] { done = q_.exec(); });
    return done;
}

bool SqlQuery::storesNothing() const
{
    // A server's table check writes no data: run again as a read is.
    static const QRegularExpression nothing(QStringLiteral(R"(^\s*(SELECT|WITH|SHOW|CHECK\s+TABLE|(CREATE|DROP)\s+TEMPORARY\s+TABLE)\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return nothing.match(sql_).hasMatch();
}

SqlQuery::SqlQuery(SqlQuery &&other) noexcept
    : db_(other.db_), sql_(std::move(other.sql_)), q_(std::move(other.q_)), generation_(other.generation_),
      connection_(other.connection_), ranOn_(other.ranOn_), keep_(std::exchange(other.keep_, false)), columns_(std::move(other.columns_)),
      textTargets_(std::move(other.textTargets_))
{
}

SqlQuery::~SqlQuery()
{
    if (keep_)
        db_.keepStatement(sql_, std::move(q_), std::move(textTargets_), generation_);
}

namespace {
// Statements kept per connection, and copies of one text (a walk that nests the same lookup).
constexpr qsizetype kKeptStatements = 160;
constexpr qsizetype kKeptCopiesOfOne = 4;
} // namespace

bool Database::reuseStatement(const QString &sql, QSqlQuery &query, std::vector<detail::TextTarget> &targets) const
{
    const auto it = idle_.find(sql);
    if (it == idle_.end())
        return false;
    query = std::move(it->second.query);
    targets = std::move(it->second.textTargets);
    idle_.erase(it);
    return true;
}

void Database::keepStatement(const QString &sql, QSqlQuery &&query, std::vector<detail::TextTarget> &&targets,
                             quint64 generation) const
{
    if (generation != generation_ || qsizetype(idle_.count(sql)) >= kKeptCopiesOfOne)
        return;
    // Reset, so no read is left open. Its values stay bound: every user binds all of them.
    query.finish();
    if (qsizetype(idle_.size()) >= kKeptStatements) {
        auto oldest = idle_.begin();
        for (auto it = idle_.begin(); it != idle_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        idle_.erase(oldest);
    }
    idle_.emplace(sql, detail::IdleStatement{std::move(query), std::move(targets), ++statementUses_});
}

void Database::forgetStatements() const
{
    idle_.clear();
    ++generation_;
}

QVariant SqlQuery::toDb(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::QDate: return isoDate(v.toDate());
    case QMetaType::QTime: return isoTime(v.toTime());
    case QMetaType::QDateTime: return isoDateTime(v.toDateTime());
    case QMetaType::Bool: return v.toBool() ? 1 : 0;
    default: break;
    }
    if (v.canConvert<Money>() && v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toDouble();
    return v;
}

SqlQuery &SqlQuery::bind(const QString &name, const QVariant &value)
{
    q_.bindValue(name.startsWith(':') ? name : ':' + name, toDb(value));
    return *this;
}

SqlQuery &SqlQuery::bindAll(const QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        bind(it.key(), it.value());
    return *this;
}

SqlQuery &SqlQuery::exec(const QString &what)
{
    columns_.clear();
    // Refused before it is written, the same on every engine (a server would refuse it in
    // its own words, a SQLite file would keep it whole); a work table's column cuts it.
    for (const auto &t : textTargets_) {
        const QVariant v = t.placeholder.isEmpty() ? q_.boundValue(t.position) : q_.boundValue(t.placeholder);
        const QVariant fitted = fitToColumn(*t.column, v);
        if (t.column->cut && fitted != v) {
            if (t.placeholder.isEmpty())
                q_.bindValue(t.position, fitted);
            else
                q_.bindValue(t.placeholder, fitted);
        }
    }
    db_.refuseWhileWaiting();
    // The write-level gate of a write outside a transaction (a transaction's writes passed it as
    // it began): one read of the level's row before the write, so a workstation left open
    // through a newer version's upgrade writes nothing, whichever of its statements it is.
    if (db_.depth_ == 0 && db_.checksWriteLevel_ && writesRows())
        refuseWriteAfterUpgrade(db_);
    // Prepared on a connection that was lost since: prepared again on the new one.
    db_.reconnectIfLost();
    if (connection_ != db_.connection_)
        prepareAgain();
    const bool sqlite = db_.dialect().isSqlite();
    QElapsedTimer took;
    took.start();
    bool done = run();
    bool lost = !done && isServerLost(q_.lastError(), sqlite);
    // A read outside a transaction runs again; a write may have reached the server.
    if (lost && db_.recovers() && db_.madeAgainAfterLoss(db_.depth_ == 0 && storesNothing(), took)) {
        prepareAgain();
        done = run();
        lost = !done && isServerLost(q_.lastError(), sqlite);
        if (lost)
            db_.dropLostConnection();
    }
    if (!done) {
        // A statement that failed is not kept: the next one is prepared afresh.
        keep_ = false;
        qCWarning(sqlLog).noquote() << "exec failed:" << sql_;
        const QString ctx = what.isEmpty() ? QString() : what + QStringLiteral(": ");
        const QString why = driverText(db_.dialect(), q_.lastError());
        const QString message = QStringLiteral("Error de base de datos. %1").arg(capitalized(ctx + why));
        if (lost && db_.recovers() && db_.depth_ == 0 && !storesNothing()) {
            // A write on its own is its own commit: it went out and may have been stored.
            throw unansweredSave(why, Unanswered::Changes, message);
        }
        if (lost)
            throw ServerUnreachable(db_.recovers() ? db_.lostMessage(message) : message, why);
        throw DbError(message);
    }
    ranOn_ = db_.connection_;
    if ((db_.tables_ || db_.columns_) && changesTables())
        db_.forgetCatalogue();
    return *this;
}

bool SqlQuery::writesRows() const
{
    static const QRegularExpression rows(QStringLiteral(R"(^\s*(INSERT|UPDATE|DELETE|REPLACE)\b)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return rows.match(sql_).hasMatch();
}

bool SqlQuery::changesTables() const
{
    static const QRegularExpression ddl(QStringLiteral(R"(^\s*(CREATE|DROP|ALTER|RENAME)\s+(TEMPORARY\s+)?TABLE\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql_).hasMatch();
}

void SqlQuery::checkConnection() const
{
    if (ranOn_ == 0 || ranOn_ == db_.connection_)
        return;
    // The client kept the rows with the connection, and freed them when it closed.
    const QString lost = QStringLiteral("Se ha perdido la conexión con el servidor de base de datos mientras se leían los datos.");
    if (!isServerDriver(db_.config().driver))
        throw DbError(QStringLiteral("La base de datos se ha cerrado mientras se leían los datos."));
    if (db_.lost_ && db_.recovers())
        throw ServerUnreachable(db_.lostMessage(lost), lost);
    throw ServerUnreachable(lost + QStringLiteral("\n\nRepita la operación."), lost);
}

QVariantMap SqlQuery::row() const
{
    const QSqlRecord r = record();
    QVariantMap out;
    for (int i = 0; i < r.count(); ++i)
        out.insert(r.fieldName(i), q_.value(i));
    return out;
}

QVariant SqlQuery::value(const QString &field) const
{
    checkConnection();
    auto it = columns_.constFind(field);
    if (it == columns_.constEnd()) {
        const int i = q_.record().indexOf(field);
        if (i < 0)
            throw DbError(QStringLiteral("Campo %1 no encontrado en la consulta").arg(field));
        it = columns_.insert(field, i);
    }
    return q_.value(*it);
}

QVariant scalar(const Database &db, const QString &sql, const QVariantMap &binds)
{
    SqlQuery q(db, sql);
    q.bindAll(binds).exec();
    return q.next() ? q.value(0) : QVariant();
}

QStringList columnTexts(const Database &db, const QString &sql, const QVariantMap &binds)
{
    QStringList out;
    SqlQuery q(db, sql);
    q.bindAll(binds).exec(QStringLiteral("leyendo la lista"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QList<CodeName> codeNames(const Database &db, const QString &sql, const QVariantMap &binds)
{
    QList<CodeName> out;
    SqlQuery q(db, sql);
    q.bindAll(binds).exec(QStringLiteral("leyendo la lista"));
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString()});
    return out;
}

int execute(const Database &db, const QString &sql, const QVariantMap &binds)
{
    SqlQuery q(db, sql);
    q.bindAll(binds).exec();
    return q.numRowsAffected();
}

void insertRow(const Database &db, const QString &table, const QVariantMap &values)
{
    const auto &d = db.dialect();
    QStringList cols, params;
    QVariantMap binds;
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it, ++i) {
        cols << d.quoteName(it.key());
        params << QStringLiteral(":v%1").arg(i);
        binds.insert(params.back(), it.value());
    }
    execute(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(d.quoteName(table), cols.join(QLatin1Char(',')), params.join(QLatin1Char(','))),
            binds);
}

Transaction::Transaction(Database &db) : db_(db)
{
    db_.beginTransaction();
}

Transaction::~Transaction()
{
    if (!done_)
        db_.rollback();
}

void Transaction::commit()
{
    done_ = true;
    db_.commit();
}

void Transaction::rollbackNow()
{
    if (done_)
        return;
    done_ = true;
    db_.rollback();
}

} // namespace ravelmon
