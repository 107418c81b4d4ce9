#include "database.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlRecord>

#include "dates.h"
#include "errors.h"
#include "money.h"

namespace ravelmon {

namespace {
QAtomicInt connectionCounter;

QString driverText(const QSqlError &e)
{
    QString t = e.driverText();
    if (!e.databaseText().isEmpty() && e.databaseText() != t)
        t += QStringLiteral(" (") + e.databaseText() + ')';
    return t.trimmed();
}
} // namespace

Database::Database(QString alias, DbConfig config, const Schema *schema)
    : alias_(std::move(alias)), config_(std::move(config)), schema_(schema),
      dialect_(&SqlDialect::forDriver(config_.driver))
{
    connectionName_ = QStringLiteral("%1#%2").arg(alias_).arg(connectionCounter.fetchAndAddRelaxed(1));
}

Database::~Database()
{
    close();
    QSqlDatabase::removeDatabase(connectionName_);
}

const Schema &Database::schema() const
{
    if (!schema_)
        throw UserError(QStringLiteral("La base de datos %1 no tiene tablas declaradas").arg(alias_));
    return *schema_;
}

void Database::open()
{
    if (isOpen())
        return;
    if (!QSqlDatabase::isDriverAvailable(config_.driver))
        throw DbError(QStringLiteral("No está disponible el controlador de base de datos %1").arg(config_.driver));
    QSqlDatabase db = QSqlDatabase::contains(connectionName_) ? QSqlDatabase::database(connectionName_, false)
                                                                : QSqlDatabase::addDatabase(config_.driver, connectionName_);
    if (dialect_->isSqlite() && config_.database != QLatin1String(":memory:")) {
        const QFileInfo fi(config_.database);
        // Opening must not create a database in a folder that is not there (a wrong setting).
        if (!fi.absoluteDir().exists())
            throw DbError(QStringLiteral("No existe la carpeta de la base de datos: %1").arg(fi.absolutePath()));
    }
    db.setDatabaseName(config_.database);
    db.setHostName(config_.host);
    if (config_.port > 0)
        db.setPort(config_.port);
    db.setUserName(config_.user);
    db.setPassword(config_.password);
    db.setConnectOptions(config_.options);
    if (!db.open())
        throw DbError(QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(alias_, driverText(db.lastError())));
    if (dialect_->isSqlite()) {
        QSqlQuery q(db);
        // A file that is not a database shows up here, not at open.
        if (!q.exec(QStringLiteral("PRAGMA foreign_keys = OFF")) || !q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            const QString why = driverText(q.lastError());
            db.close();
            throw DbError(QStringLiteral("No se pudo leer la base de datos %1: %2").arg(alias_, why));
        }
        q.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        q.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    }
}

void Database::close()
{
    if (QSqlDatabase::contains(connectionName_)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        if (db.isOpen())
            db.close();
    }
    depth_ = 0;
    rollbackOnly_ = false;
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && qt().isOpen();
}

bool Database::tableExists(const QString &table) const
{
    return dialect_->tableExists(qt(), table);
}

void Database::ensureTable(const TableDef &t)
{
    QSqlDatabase db = qt();
    if (!dialect_->tableExists(db, t.name())) {
        execute(*this, dialect_->createTable(t));
    } else {
        const QStringList have = dialect_->existingColumns(db, t.name());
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
            QSqlQuery q(db);
            q.exec(dialect_->createIndex(t, i)); // already there: the server says so and we go on
        }
    }
}

void Database::ensureSchema()
{
    const Schema &s = schema();
    for (const auto &t : s.tables())
        ensureTable(*t);
    for (const auto &seed : s.seeds())
        seed(*this);
}

void Database::recreateTable(const TableDef &t)
{
    QSqlQuery q(qt());
    q.exec(QStringLiteral("DROP TABLE %1").arg(dialect_->quoteName(t.name())));
    ensureTable(t);
}

void Database::beginTransaction()
{
    if (depth_++ == 0) {
        rollbackOnly_ = false;
        if (!qt().transaction())
            throw DbError(QStringLiteral("No se pudo iniciar la transacción: %1").arg(driverText(qt().lastError())));
    }
}

void Database::commit()
{
    if (depth_ <= 0)
        return;
    if (--depth_ == 0) {
        if (rollbackOnly_) {
            qt().rollback();
            throw DbError(QStringLiteral("Los cambios se han deshecho porque una parte falló"));
        }
        if (!qt().commit()) {
            const QString why = driverText(qt().lastError());
            qt().rollback();
            throw DbError(QStringLiteral("No se pudieron guardar los cambios: %1").arg(why));
        }
    }
}

void Database::rollback()
{
    if (depth_ <= 0)
        return;
    if (--depth_ == 0)
        qt().rollback();
    else
        rollbackOnly_ = true;
}

SqlQuery::SqlQuery(const Database &db, const QString &sql) : db_(db), sql_(sql), q_(db.qt())
{
    q_.setForwardOnly(true);
    if (!q_.prepare(sql))
        throw DbError(QStringLiteral("Error en la consulta: %1\n%2").arg(driverText(q_.lastError()), sql));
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
    if (!q_.exec()) {
        const QString ctx = what.isEmpty() ? QString() : what + QStringLiteral(": ");
        throw DbError(QStringLiteral("Error de base de datos. %1%2").arg(ctx, driverText(q_.lastError())));
    }
    return *this;
}

QVariant SqlQuery::value(const QString &field) const
{
    const QSqlRecord r = q_.record();
    const int i = r.indexOf(field);
    if (i < 0)
        throw DbError(QStringLiteral("Campo %1 no encontrado en la consulta").arg(field));
    return q_.value(i);
}

QVariant scalar(const Database &db, const QString &sql, const QVariantMap &binds)
{
    SqlQuery q(db, sql);
    q.bindAll(binds).exec();
    return q.next() ? q.value(0) : QVariant();
}

int execute(const Database &db, const QString &sql, const QVariantMap &binds)
{
    SqlQuery q(db, sql);
    q.bindAll(binds).exec();
    return q.numRowsAffected();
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
