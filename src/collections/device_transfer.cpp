#include "device_transfer.h"

#include "collection_arithmetic.h"
#include "collection_save.h"
#include "device_files.h"
#include "device_review.h"
#include "device_staging.h"

#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/session.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace ravelmon::collections {

namespace {

QString tx(const char *s) { return QString::fromUtf8(s); }

const QStringList &companions()
{
    static const QStringList c{tx("AuxPlacaAux"), tx("ContadoresAux"), tx("RecaudaVariosAux")};
    return c;
}

QString nameOf(const QString &prefixOrTable)
{
    for (const char *p : kStagingPrefixes)
        if (prefixOrTable.compare(QLatin1String(p), Qt::CaseInsensitive) == 0)
            return QLatin1String(p);
    if (prefixOrTable.compare(QLatin1String(kNotesPrefix), Qt::CaseInsensitive) == 0)
        return QLatin1String(kNotesPrefix);
    return {};
}

// A key part as a refusal shows it: «value», or the column "vacío".
QString keyPartText(const QString &column, const QVariant &v)
{
    if (v.isNull())
        return column + tx(" vacío");
    return tx("%1 «%2»").arg(column, v.typeId() == QMetaType::QDate   ? v.toDate().toString(Qt::ISODate)
                                     : v.typeId() == QMetaType::QTime ? v.toTime().toString(Qt::ISODate)
                                                                      : v.toString());
}

// A key with an empty part (a breakdown noted without its hour or machine) is one the table's own
// key lets come twice, since an empty part never equals another there: a row whose key is stored
// already, empty parts alike, is refused as the table refuses a filled key that is.
// `names` and `binds`: the row's columns and the values bound to them (":p0", ":p1"...).
void refuseStoredKey(Database &db, const TableDef &t, const QStringList &names, const QVariantMap &binds)
{
    if (!t.allowsEmptyKeyParts())
        return;
    // Looked for under the key's lock, as a record's save looks (Dataset): the row another
    // workstation is storing under the same key is found once it is stored.
    for (const QString &lock : t.saveLocks([&](const QString &column) {
             const qsizetype at = names.indexOf(column);
             return at < 0 ? QVariant() : binds.value(tx(":p") + QString::number(at));
         }))
        db.lockUntilEnd(lock);
    QStringList where, shown;
    QVariantMap key;
    bool empty = false;
    for (const QString &k : t.primaryKey()) {
        const qsizetype at = names.indexOf(k);   // both as the schema spells them
        const QVariant v = at < 0 ? QVariant() : binds.value(tx(":p") + QString::number(at));
        const QString mark = tx(":k") + QString::number(where.size());
        where << db.dialect().nullSafeEqual(db.dialect().quoteName(k), mark);
        key.insert(mark, v);
        empty = empty || v.isNull();
        shown << keyPartText(k, v);
    }
    if (!empty)
        return;   // the table's key refuses it
    if (scalar(db, tx("SELECT COUNT(*) FROM %1 WHERE %2").arg(db.dialect().quoteName(t.name()), where.join(tx(" AND "))), key).toInt() > 0)
        throw DbError(tx("Error de base de datos. Grabando en %1: ya hay una fila de la misma clave (%2).").arg(t.name(), shown.join(tx(", "))));
}

// INSERT of one row by column name; columns the table does not have, and its counter, are left out.
qlonglong insertRow(Database &db, const TableDef &t, const QStringList &columns, const QVariantList &values,
                    const QVariantMap &overrides = {})
{
    QStringList names, marks;
    QVariantMap binds;
    const auto put = [&](const QString &column, const QVariant &v) {
        const Column *c = t.column(column);
        if (!c || c->type == ColType::AutoInc)
            return;
        for (const QString &n : names)
            if (n.compare(c->name, Qt::CaseInsensitive) == 0)
                return;
        const QString mark = tx(":p") + QString::number(names.size());
        names << c->name;
        marks << mark;
        binds.insert(mark, asKeyPart(*c, v));
    };
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        put(it.key(), it.value());
    for (qsizetype i = 0; i < columns.size(); ++i)
        put(columns.at(i), values.value(i));
    refuseStoredKey(db, t, names, binds);
    QStringList quoted;
    for (const QString &n : names)
        quoted << db.dialect().quoteName(n);
    SqlQuery q(db, tx("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name(), quoted.join(tx(", ")), marks.join(tx(", "))));
    q.bindAll(binds).exec(tx("grabando en ") + t.name());
    return q.lastInsertId().toLongLong();
}

// Every row of a table (or of a condition) with its column names, as stored.
struct Rows {
    QStringList columns;
    QList<QVariantList> rows;
};

Rows readRows(Database &db, const QString &table, const QString &where = {}, const QVariantMap &binds = {})
{
    SqlQuery q(db, tx("SELECT * FROM ") + table + (where.isEmpty() ? QString() : tx(" WHERE ") + where));
    q.bindAll(binds).exec(tx("leyendo ") + table);
    Rows r;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        r.columns << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < rec.count(); ++i)
            row << q.value(i);
        r.rows << row;
    }
    return r;
}

QVariant valueOf(const Rows &r, const QVariantList &row, const char *column)
{
    for (qsizetype i = 0; i < r.columns.size(); ++i)
        if (r.columns.at(i).compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return row.value(i);
    return {};
}

// What each staged table holds, as a message names a row of it, and the client and machine a
// row names (a collection, a loan, a load voucher cannot be without theirs).
struct StagedKind {
    const char *prefix;
    const char *label;
    const char *client;
    bool clientRequired;
    const char *machine;
    bool machineRequired;
};

const std::vector<StagedKind> &stagedKinds()
{
    static const std::vector<StagedKind> k{
        {"RecPDA", "Recaudación", "CodLocal", true, "Maquina", true},
        {"AvePDA", "Avería", "Cliente", false, "Maquina", false},
        {"PrePDA", "Préstamo de recaudación", "Cliente", true, nullptr, false},
        {"ValPDA", "Vale de cambio", "Cliente", true, nullptr, false},
        {"CarPDA", "Otro vale", "Cliente", true, nullptr, false},
        {"CarMaqPDA", "Vale de carga", "Local", false, "Maquina", true},
        {"ArqPDA", "Arqueo", "CodLocal", false, "CodMaquina", true},
        {"EvenPDA", "Evento", nullptr, false, nullptr, false},
        {"CambiosPDA", "Cambio de monedas", nullptr, false, "CODMAQ", false},
        {kNotesPrefix, "Aviso", "CodigoCli", false, "Maquina", false},
        // A collection's companions name it: a machine at a client.
        {"AuxPlacaAux", "Memoria de placa", "CodLocal", true, "Maquina", true},
        {"ContadoresAux", "Contadores", "CodLocal", true, "Maquina", true},
        {"RecaudaVariosAux", "Lugar de recaudación", "CodLocal", true, "Maquina", true},
    };
    return k;
}

const StagedKind *kindOf(const QString &prefix)
{
    for (const StagedKind &k : stagedKinds())
        if (prefix.compare(QLatin1String(k.prefix), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

QVariant field(const QVariantMap &row, const char *column)
{
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(QLatin1String(column), Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

QString dayText(const QVariant &v)
{
    const QDate d = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
    return d.isValid() ? formatDate(d) : tx("sin fecha");
}

// A row of a file's section by the names its table gives its columns.
QVariantMap rowOf(const TableDef &t, const QStringList &columns, const QVariantList &values)
{
    QVariantMap m;
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (const Column *c = t.column(columns.at(i)))
            m.insert(c->name, values.value(i));
    return m;
}

// A value as a refusal shows it.
QString valueText(const Column &c, const QVariant &v)
{
    if (c.type == ColType::Date || c.type == ColType::DateTime)
        return dayText(v);
    if (c.type == ColType::Money)
        return Money::fromDb(v).toString(true);
    return v.toString();
}

bool isStagedPrefix(const QString &table)
{
    for (const char *p : kStagingPrefixes)
        if (table == QLatin1String(p))
            return true;
    return table == QLatin1String(kNotesPrefix);
}

// The values the posting works out again from the rows before them (a ledger's balance, a load
// voucher's): never part of what a row says, so a device that wrote another one sent the same row.
bool workedOutAgain(const QString &table, const QString &column)
{
    if (column.compare(tx("Saldo"), Qt::CaseInsensitive) != 0)
        return false;
    for (const char *p : {"PrePDA", "ValPDA", "CarPDA", "CarMaqPDA"})
        if (table == QLatin1String(p))
            return true;
    return false;
}

// What a device row says, whatever the file around it: its table and every value it gives, by
// column, in one spelling (a header's "Generado", the columns' order or an empty value left out
// change nothing). `all`: with the values the posting works out again too, as the earlier
// versions recorded rows.
QString rowContent(const QString &table, const TableDef &t, const QVariantMap &row, bool all = false)
{
    QStringList parts{table};
    for (auto it = row.begin(); it != row.end(); ++it) {
        const QVariant &v = it.value();
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            continue;
        if (!all && workedOutAgain(table, it.key()))
            continue;
        const Column *c = t.column(it.key());
        QString text;
        if (c && c->type == ColType::Money)
            text = QString::number(Money::fromDb(v).units());
        else if (v.typeId() == QMetaType::QDate)
            text = v.toDate().toString(Qt::ISODate);
        else if (v.typeId() == QMetaType::QTime)
            text = v.toTime().toString(tx("HH:mm:ss"));
        else if (v.typeId() == QMetaType::QDateTime)
            text = v.toDateTime().toString(tx("yyyy-MM-ddTHH:mm:ss"));
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            text = QString::number(v.toDouble(), 'g', 17);
        else
            text = v.toString();
        parts << it.key().toLower() + QLatin1Char('=') + text;
    }
    return parts.join(QChar(0x1f));
}

QString sha256(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// What a device row says, as its digest (FilasPDA.Contenido, DudasPDA.Contenido).
QString contentDigest(const QString &device, const QString &content) { return sha256(device + QChar(0x1f) + content); }

// A row taken, by what the device wrote of it: what it says, and the file and line it came in.
QString takenRowIdentity(const QString &device, const QString &digest, const QString &file, int line)
{
    return sha256(device + QChar(0x1f) + digest + QChar(0x1f) + file + QChar(0x1f) + QString::number(line));
}

// How the earlier versions named a row taken: its content and which of its file's rows of that
// same content it was.
QString earlierRowIdentity(const QString &device, const QString &content, int occurrence)
{
    return sha256(device + QChar(0x1f) + content + QChar(0x1f) + QString::number(occurrence));
}

// Whether the device wrote what tells a row from another of the same content: the table's own
// key (a breakdown's, a cash count's), a collection's machine and day, or the hour it was taken.
// A loan, another voucher or a note has nothing of the kind.
bool toldApart(const QString &table, const TableDef &t, const QVariantMap &row)
{
    if (table == QLatin1String("RecPDA"))
        return true;
    const QStringList &key = t.primaryKey();
    if (!key.isEmpty() && t.column(key.first())->type != ColType::AutoInc)
        return true;
    const QVariant hora = field(row, "Hora");
    return t.column(tx("Hora")) && !hora.isNull() && !(hora.typeId() == QMetaType::QString && hora.toString().isEmpty());
}

// A row as the device wrote it: its columns and values, in the file's own spelling.
QString writtenColumns(const QStringList &columns) { return columns.join(QLatin1Char('*')); }
QString writtenValues(const TableDef &t, const QStringList &columns, const QVariantList &values)
{
    QStringList out;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column *c = t.column(columns.at(i));
        out << (c ? formatDeviceValue(c->type, values.value(i)) : QString());
    }
    return out.join(QLatin1Char('*'));
}
QVariantList readValues(const TableDef &t, const QStringList &columns, const QString &written)
{
    const QStringList texts = written.split(QLatin1Char('*'));
    QVariantList out;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column *c = t.column(columns.at(i));
        out << (c ? parseDeviceValue(c->type, texts.value(i)).value_or(QVariant()) : QVariant());
    }
    return out;
}

// Keeps the day step's messages to itself: only its outcome matters here.
class QuietMessages : public MessageBox {
public:
    MsgResult show(const QString &, MsgKind, MsgButtons) override { return MsgResult::Ok; }
    std::optional<QString> askText(const QString &, const QString &, bool, const QString &) override { return std::nullopt; }
};

// The rules a staged row meets before it is staged or posted; the clients and machines looked
// up once each.
class RowRules {
public:
    explicit RowRules(Database &db) : db_(db) {}

    // Why staged row `row` of `prefix` (its table `t`) is refused, in the order the user puts
    // them right: what it names, its values, a collection's days. Empty: none.
    QString fault(const QString &prefix, const TableDef &t, const QVariantMap &row)
    {
        QString why = references(prefix, row);
        if (why.isEmpty())
            why = limits(t, row);
        if (why.isEmpty() && prefix == QLatin1String("RecPDA"))
            why = days(row);
        return why;
    }

    // A client or machine named and not held, one that must be named and is not, a collection's
    // machine installed at another client.
    QString references(const QString &prefix, const QVariantMap &row)
    {
        const StagedKind *k = kindOf(prefix);
        if (!k)
            return {};
        const QString client = k->client ? field(row, k->client).toString() : QString();
        const QString machine = k->machine ? field(row, k->machine).toString() : QString();
        if (k->client) {
            if (client.isEmpty() && k->clientRequired)
                return tx("falta el cliente");
            if (!client.isEmpty() && !clientName(client))
                return tx("el cliente %1 no existe").arg(client);
        }
        if (k->machine) {
            if (machine.isEmpty() && k->machineRequired)
                return tx("falta la máquina");
            if (!machine.isEmpty() && !machineLocal(machine))
                return tx("la máquina %1 no existe").arg(machine);
        }
        // A collection is filed under the client its machine is installed at, as the new
        // collection window offers it, never under another; so is a load voucher that names a
        // client (its hopper row goes to the machine's).
        const bool filed = QLatin1String(k->prefix) == QLatin1String("RecPDA")
                           || (QLatin1String(k->prefix) == QLatin1String("CarMaqPDA") && !client.isEmpty());
        if (filed) {
            const QString at = *machineLocal(machine);
            if (at.isEmpty())
                return tx("la máquina %1 no está instalada en ningún cliente").arg(machine);
            if (at != client)
                return tx("la máquina %1 está instalada en el cliente %2 (%3), no en el %4 (%5)")
                    .arg(machine, at, clientName(at).value_or(QString()), client, clientName(client).value_or(QString()));
        }
        return {};
    }

    // A value beyond what its column admits (a file's values were checked when it was read;
    // a staged row may come from the review's grids or an earlier version).
    static QString limits(const TableDef &t, const QVariantMap &row)
    {
        for (auto it = row.begin(); it != row.end(); ++it)
            if (const Column *c = t.column(it.key()); c && beyondLimits(*c, it.value()))
                return tx("el campo %1 tiene «%2», fuera de lo admitido para %3").arg(c->name, valueText(*c, it.value()), limitsText(*c));
        return {};
    }

    // The new collection window's refusal: dated before the machine's latest collection at the
    // client (or its installation there), it has no days for the averages.
    QString days(const QVariantMap &row)
    {
        CollectionData c = CollectionData::fromRecord(row);
        const MachineData m = MachineData::fromRecord(recordOf(tx("MAQUINAS"), c.maquina));
        const ClientData client = ClientData::fromRecord(recordOf(tx("Clientes"), c.codLocal));
        SqlCollectionQueries queries(db_);
        QuietMessages quiet;
        CollectionArithmetic(queries, quiet).verDias(c, m, client, true);
        if (!c.diasMedias || *c.diasMedias >= 0)
            return {};
        const std::vector<PriorCollection> latest = queries.latestCollections(c.maquina, 1);
        QString why = CollectionArithmetic::TaxDaysWarning;
        if (!latest.empty() && latest.front().fecha > c.fecha)
            why += tx(" La máquina tiene una recaudación del %1 en el cliente %2.").arg(formatDate(latest.front().fecha), latest.front().codLocal);
        else if (m.fechaInsta)
            why += tx(" La máquina se instaló en el cliente el %1.").arg(formatDate(*m.fechaInsta));
        return why;
    }

private:
    std::optional<QString> clientName(const QString &code)
    {
        if (!clients_.contains(code)) {
            SqlQuery q(db_, tx("SELECT Local FROM Clientes WHERE Codigo = :c"));
            q.bind(tx(":c"), code).exec(tx("buscando el cliente ") + code);
            clients_.insert(code, q.next() ? std::optional<QString>(q.value(0).toString()) : std::nullopt);
        }
        return clients_.value(code);
    }
    // The client the machine is installed at (empty: none); nullopt when there is no such machine.
    std::optional<QString> machineLocal(const QString &code)
    {
        if (!machines_.contains(code)) {
            SqlQuery q(db_, tx("SELECT Local FROM MAQUINAS WHERE Codigo = :m"));
            q.bind(tx(":m"), code).exec(tx("buscando la máquina ") + code);
            machines_.insert(code, q.next() ? std::optional<QString>(q.value(0).toString()) : std::nullopt);
        }
        return machines_.value(code);
    }
    QVariantMap recordOf(const QString &table, const QString &code)
    {
        Dataset d(db_, table);
        d.setFilter(tx("Codigo = :c"), {{tx(":c"), code}});
        d.open();
        return d.isEmpty() ? QVariantMap() : d.currentRecord();
    }

    Database &db_;
    QHash<QString, std::optional<QString>> clients_, machines_;
};

// Runs `write` for the row `what` names; a refusal or a failure of the database says which row.
template <typename F>
void naming(const QString &what, F &&write)
{
    try {
        write();
    } catch (const ServerUnreachable &) {
        throw;
    } catch (const DbError &e) {
        throw DbError(what + tx(": ") + e.message());
    } catch (const UserError &e) {
        throw UserError(what + tx(": ") + e.message());
    }
}

// The staged tables posted row by row as they are, with their main tables.
std::vector<std::pair<const char *, const char *>> postedAsTheyAre()
{
    return {{"ArqPDA", "Arqueos"}, {"AvePDA", "Averias"}, {"EvenPDA", "Even"}, {"CambiosPDA", "Cambios"}, {kNotesPrefix, "Avisos"}};
}

} // namespace

const TableDef &deviceFileHeader()
{
    static const TableDef t = [] {
        TableDef d(tx("Dispositivo"));
        d.text(tx("Tipo"), 10).text(tx("Exportar"), 20).dateTime(tx("Generado")).text(tx("Recaudador"), 15)
            .text(tx("FtpServidor"), 120).text(tx("FtpUsuario"), 60).text(tx("FtpClave"), 120);
        return d;
    }();
    return t;
}

QString installationId(Session &s)
{
    return scalar(s.db(), tx("SELECT ID FROM Perundal ORDER BY Registro")).toString().trimmed();
}

QString deviceTypeName(DeviceType t) { return t == DeviceType::Iphone ? tx("IPHONE") : tx("ANDROID"); }

FtpAccount deviceFtpAccount(Session &s)
{
    SqlQuery q(s.db(), tx("SELECT FTPDISPOSITIVOS, DIRFTP, USUARIOFTP, PASSFTP FROM Perundal ORDER BY Registro"));
    q.exec(tx("leyendo la cuenta FTP de los dispositivos"));
    FtpAccount own;
    bool ownChosen = false;
    if (q.next()) {
        ownChosen = q.value(0).toInt() == 1;
        own = {q.value(1).toString(), q.value(2).toString(), q.value(3).toString()};
    }
    const AppPaths &p = s.paths();
    if (ownChosen)
        return withFtpTlsSettings(own, p);
    const FtpAccount setting{p.setting(tx("FtpServidor")), p.setting(tx("FtpUsuario")), p.setting(tx("FtpClave"))};
    return withFtpTlsSettings(setting.isSet() ? setting : own, p);
}

FtpClient deviceFtp(Session &s)
{
    FtpAccount a = deviceFtpAccount(s);
    if (!a.isSet())
        throw UserError(kNoDeviceFtp);
    return FtpClient(std::move(a));
}

const TableDef *deviceSectionLayout(Session &s, const QString &section)
{
    if (section.compare(deviceFileHeader().name(), Qt::CaseInsensitive) == 0)
        return &deviceFileHeader();
    const QString staged = nameOf(section);
    if (!staged.isEmpty())
        return stagingDatabase(s).schema().find(staged + stagingDevices().first());
    for (const QString &c : companions())
        if (section.compare(c, Qt::CaseInsensitive) == 0)
            return s.schema().find(c);
    return nullptr;
}

QString stagedRowName(const QString &prefix, const QVariantMap &row)
{
    const StagedKind *k = kindOf(prefix);
    if (!k)
        return prefix;
    QString name = tx("%1 del %2").arg(tx(k->label), dayText(field(row, "Fecha")));
    if (k->client && !field(row, k->client).toString().isEmpty())
        name += tx(", cliente ") + field(row, k->client).toString();
    if (k->machine && !field(row, k->machine).toString().isEmpty())
        name += tx(", máquina ") + field(row, k->machine).toString();
    return name;
}

QString stagedRowFault(Session &s, const QString &prefix, const QVariantMap &row)
{
    const QString table = nameOf(prefix);
    if (table.isEmpty())
        return {};
    return RowRules(s.db()).fault(table, stagingDatabase(s).schema().get(table + stagingDevices().first()), row);
}

bool DeviceImport::stage(const QString &device, DeviceType type, const QString &fileName, const QByteArray &data, int *events)
{
    refused_.reset();
    knownLines_.clear();
    present_.clear();
    held_.clear();
    try {
        return stageFile(device, type, fileName, data, events);
    } catch (const ServerUnreachable &) {
        throw;
    } catch (const UserError &) {
        // Whatever kept this file out of the staging keeps it out the next time too.
        refused_ = Refused{fileName, data};
        throw;
    }
}

bool DeviceImport::stageFile(const QString &device, DeviceType type, const QString &fileName, const QByteArray &data, int *events)
{
    stagingTable(kStagingPrefixes[0], device);   // refuses a device outside the list
    const SectionLayout layout = [this](const QString &section) { return deviceSectionLayout(s_, section); };
    const DeviceFile f = readDeviceFile(data, fileName, layout);
    const auto refuse = [&](const QString &why) {
        throw UserError(tx("Fichero %1 no válido: %2").arg(fileName, why));
    };
    const auto refuseLine = [&](int line, const QString &why) {
        throw UserError(tx("Fichero %1 no válido, línea %2: %3").arg(fileName).arg(line).arg(why));
    };
    if (f.device != device)
        refuse(tx("es del dispositivo %1, no del %2").arg(f.device, device));
    const QString id = installationId(s_);
    if (f.installation != id)
        refuse(tx("es de la instalación %1, no de %2").arg(f.installation, id));
    if (const auto *h = f.section(deviceFileHeader().name())) {
        const qsizetype col = h->columns.indexOf(tx("Tipo"));
        const QString tipo = col >= 0 && !h->rows.isEmpty() ? h->rows.first().value(col).toString() : QString();
        if (!tipo.isEmpty() && tipo.compare(deviceTypeName(type), Qt::CaseInsensitive) != 0)
            refuse(tx("es de un dispositivo %1 y se ha elegido %2").arg(tipo, deviceTypeName(type)));
    }

    // New rows never join a batch an interrupted posting already carried to the main tables.
    if (settleInterruptedPosting(s_, device))
        recovered_ = true;
    Database &aux = stagingDatabase(s_);
    Database &db = s_.db();
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    const auto logged = [&](const QString &d) {
        return !scalar(aux, tx("SELECT Fichero FROM %1 WHERE Resumen = :r").arg(QLatin1String(kImportLog)), {{tx(":r"), d}}).isNull();
    };

    // Every row of the file, with what the device wrote of it and what becomes of it.
    enum class Fate {
        New,       // taken
        Came,      // taken before: the same file and line, or a row the device told apart (its hour, its key)
        Waiting,   // the same file and line already wait for the user's decision
        Held,      // equal to a row taken before from another file, with nothing to tell them apart
        Present,   // a collection already staged or stored
        Skipped,   // a companion of a collection not taken now nor staged
    };
    struct FileRow {
        QString table;   // staging prefix or companion table
        const TableDef *def;
        int line;
        QVariantMap row;
        QString digest;   // what the row says (contentDigest)
        Fate fate = Fate::New;
        QString why;      // Held: the row taken before; Present: where the collection is
    };
    QList<FileRow> rows;
    QStringList body;   // what the file's rows say, in order: the file whatever its header
    {
        QHash<QString, int> occurrences;
        for (const auto &sec : f.sections) {
            const QString prefix = nameOf(sec.name);
            if (prefix.isEmpty() && sec.name.compare(deviceFileHeader().name(), Qt::CaseInsensitive) == 0)
                continue;
            const QString table = prefix.isEmpty() ? deviceSectionLayout(s_, sec.name)->name() : prefix;
            const TableDef &t = prefix.isEmpty() ? db.schema().get(table) : aux.schema().get(stagingTable(prefix.toLatin1().constData(), device));
            for (qsizetype r = 0; r < sec.rows.size(); ++r) {
                FileRow fr{table, &t, sec.firstLine + int(r), rowOf(t, sec.columns, sec.rows.at(r)), {}};
                const QString content = rowContent(table, t, fr.row);
                body << content;
                fr.digest = contentDigest(device, content);
                const int occurrence = ++occurrences[content];
                // The rows taken before that said the same, by the file and line they came in;
                // and those the earlier versions recorded by their content and occurrence.
                QList<std::pair<QString, int>> earlier;
                SqlQuery q(aux, tx("SELECT Fichero, Linea FROM %1 WHERE Dispositivo = :d AND Contenido = :c ORDER BY Fecha, Fichero, Linea")
                                    .arg(QLatin1String(kTakenRows)));
                q.bind(tx(":d"), device).bind(tx(":c"), fr.digest).exec(tx("leyendo las filas tomadas"));
                while (q.next())
                    earlier.append({q.value(0).toString(), q.value(1).toInt()});
                const QString all = rowContent(table, t, fr.row, true);
                for (int k = 1; k <= occurrence; ++k) {
                    SqlQuery o(aux, tx("SELECT Fichero, Linea FROM %1 WHERE Huella = :h").arg(QLatin1String(kTakenRows)));
                    o.bind(tx(":h"), earlierRowIdentity(device, all, k)).exec(tx("leyendo las filas tomadas"));
                    if (!o.next())
                        break;
                    earlier.append({o.value(0).toString(), o.value(1).toInt()});
                }
                const bool sameSpot = std::any_of(earlier.begin(), earlier.end(), [&](const auto &e) {
                    return e.first == fileName && e.second == fr.line;
                });
                if (sameSpot)
                    fr.fate = Fate::Came;
                else if (scalar(aux, tx("SELECT COUNT(*) FROM %1 WHERE Dispositivo = :d AND Contenido = :c AND Fichero = :f AND Linea = :l")
                                         .arg(QLatin1String(kHeldRows)),
                                {{tx(":d"), device}, {tx(":c"), fr.digest}, {tx(":f"), fileName}, {tx(":l"), fr.line}})
                             .toInt()
                         > 0)
                    fr.fate = Fate::Waiting;
                else if (occurrence <= earlier.size()) {
                    // A companion is its collection's; a row with an hour or a key of its own is
                    // the one the device sent before; of any other, only the user can say.
                    if (!isStagedPrefix(table) || toldApart(table, t, fr.row)) {
                        fr.fate = Fate::Came;
                    } else {
                        fr.fate = Fate::Held;
                        const auto &e = earlier.at(occurrence - 1);
                        fr.why = tx("igual a la de %1, línea %2").arg(e.first).arg(e.second);
                    }
                }
                rows << fr;
            }
        }
    }
    // The same rows under another header (or another name): the file came before, when a row of
    // it is one the device told apart (its hour, its key), and so the whole file with it. A file
    // of loans and notes alone, even byte for byte another's, may bring new ones: it is the same
    // file only under the same name, and otherwise each row is told below.
    const bool pinned = std::any_of(rows.begin(), rows.end(), [](const FileRow &r) {
        return !isStagedPrefix(r.table) || toldApart(r.table, *r.def, r.row);
    });
    const QString fileDigest = pinned ? contentDigest(device, body.join(QChar(0x1e))) : sha256(digest + QChar(0x1f) + fileName);
    if (logged(fileDigest))
        return false;
    // Sent again: every row came before, and nothing is taken.
    if (!rows.isEmpty() && std::all_of(rows.begin(), rows.end(), [](const FileRow &r) { return r.fate == Fate::Came || r.fate == Fate::Waiting; }))
        return false;

    // Every row is one the posting takes, a machine's collection of a day comes once and is
    // taken unless it is staged or stored already, and a row of a keyed table comes once and
    // is not stored yet.
    const QString stagedCollections = stagingTable("RecPDA", device);
    // A collection's key as its companions name it.
    const auto collectionKey = [](const QVariantMap &row) {
        return field(row, "Maquina").toString() + QChar(0x1f) + field(row, "Fecha").toDate().toString(Qt::ISODate) + QChar(0x1f)
               + field(row, "CodLocal").toString();
    };
    const auto isStaged = [&](const QVariantMap &row) {
        return scalar(aux, tx("SELECT COUNT(*) FROM %1 WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c").arg(stagedCollections),
                      {{tx(":m"), field(row, "Maquina")}, {tx(":f"), field(row, "Fecha").toDate()}, {tx(":c"), field(row, "CodLocal")}})
                   .toInt()
               > 0;
    };
    QSet<QString> inFile;       // the file's collections, whatever becomes of them
    QSet<QString> renewable;    // those whose companions the file may bring: taken now, or staged
    {
        RowRules rules(db);
        QHash<QString, int> collectionLines;   // machine and day: the file's line
        QHash<QString, int> keyLines;          // table and key: the file's line
        for (FileRow &fr : rows) {
            if (fr.table != QLatin1String("RecPDA"))
                continue;
            inFile.insert(collectionKey(fr.row));
            if (fr.fate != Fate::New)
                continue;
            const QString machine = field(fr.row, "Maquina").toString();
            const QDate fecha = field(fr.row, "Fecha").toDate();
            const QString day = formatDate(fecha);
            const QString key = machine + QLatin1Char('|') + fecha.toString(Qt::ISODate);
            if (collectionLines.contains(key))
                refuseLine(fr.line,
                           tx("la máquina %1 tiene otra recaudación del %2 en la línea %3").arg(machine, day).arg(collectionLines.value(key)));
            collectionLines.insert(key, fr.line);
            // Already there: the file's other rows are taken all the same.
            const QVariantMap binds{{tx(":m"), machine}, {tx(":f"), fecha}};
            if (scalar(aux, tx("SELECT COUNT(*) FROM %1 WHERE Maquina = :m AND Fecha = :f").arg(stagedCollections), binds).toInt() > 0) {
                fr.fate = Fate::Present;
                fr.why = tx("la recaudación de la máquina %1 del %2 ya está en el fichero auxiliar del dispositivo %3").arg(machine, day, device);
            } else if (scalar(db, tx("SELECT COUNT(*) FROM Recauda WHERE Maquina = :m AND Fecha = :f"), binds).toInt() > 0) {
                fr.fate = Fate::Present;
                fr.why = tx("la recaudación de la máquina %1 del %2 ya está grabada").arg(machine, day);
            } else {
                renewable.insert(collectionKey(fr.row));
            }
        }
        for (FileRow &fr : rows) {
            if (fr.fate != Fate::New && fr.fate != Fate::Held)
                continue;
            const int line = fr.line;
            const QVariantMap &row = fr.row;
            const QString why = rules.references(fr.table, row);
            if (!why.isEmpty())
                refuseLine(line, why);
            const QString name = stagedRowName(fr.table, row);
            if (fr.table == QLatin1String("RecPDA"))
                continue;
            if (!isStagedPrefix(fr.table)) {
                // A companion goes to the main tables with its collection only: without one in
                // the file or staged, nothing would ever post it. One of a collection already
                // stored goes with it, untaken.
                const QString key = collectionKey(row);
                const bool staged = isStaged(row);
                if (!inFile.contains(key) && !staged)
                    refuseLine(line, tx("%1: su recaudación no viene en el fichero ni está en el fichero auxiliar del dispositivo %2; "
                                        "nada la grabaría")
                                         .arg(name, device));
                if (staged)
                    renewable.insert(key);
                if (!renewable.contains(key))
                    fr.fate = Fate::Skipped;
            } else if (!fr.def->primaryKey().isEmpty() && fr.def->column(fr.def->primaryKey().first())->type != ColType::AutoInc) {
                // The table's own key, said as the other refusals say theirs, never as the
                // database's bare error: not twice in the file, not staged, not stored.
                const QStringList &keyColumns = fr.def->primaryKey();
                const auto value = [&](const QString &column) { return asKeyPart(*fr.def->column(column), field(row, column.toLatin1().constData())); };
                QStringList where, parts;
                QVariantMap binds;
                for (const QString &k : keyColumns) {
                    const QString mark = tx(":k") + QString::number(where.size());
                    where << aux.dialect().nullSafeEqual(aux.dialect().quoteName(k), mark);
                    binds.insert(mark, value(k));
                    parts << keyPartText(k, value(k));
                }
                const QString shown = parts.join(tx(", "));
                const QString inFileKey = fr.table + QLatin1Char('|') + shown;
                if (keyLines.contains(inFileKey))
                    refuseLine(line, tx("%1: su clave (%2) es la de la línea %3").arg(name, shown).arg(keyLines.value(inFileKey)));
                keyLines.insert(inFileKey, line);
                if (scalar(aux, tx("SELECT COUNT(*) FROM %1 WHERE %2").arg(fr.def->name(), where.join(tx(" AND "))), binds).toInt() > 0)
                    refuseLine(line, tx("%1: su clave (%2) ya está en el fichero auxiliar del dispositivo %3, traída por otro fichero")
                                         .arg(name, shown, device));
                for (const auto &[prefix, main] : postedAsTheyAre()) {
                    if (fr.table != QLatin1String(prefix))
                        continue;
                    QStringList inMain;
                    for (const QString &k : keyColumns)
                        inMain << db.dialect().nullSafeEqual(db.dialect().quoteName(k), tx(":k") + QString::number(inMain.size()));
                    if (scalar(db, tx("SELECT COUNT(*) FROM %1 WHERE %2").arg(QLatin1String(main), inMain.join(tx(" AND "))), binds).toInt() > 0)
                        refuseLine(line, tx("%1: su clave (%2) ya está grabada en %3").arg(name, shown, QLatin1String(main)));
                }
            }
        }
    }
    knownLines_.clear();
    present_.clear();
    held_.clear();
    for (const FileRow &fr : rows) {
        if (fr.fate == Fate::Came)
            knownLines_ << QString::number(fr.line);
        else if (fr.fate == Fate::Present)
            present_ << tx("línea %1: %2").arg(fr.line).arg(fr.why);
        else if (fr.fate == Fate::Held)
            held_ << tx("línea %1: %2, %3").arg(fr.line).arg(stagedRowName(fr.table, fr.row), fr.why);
    }

    int staged = 0;
    try {
        Transaction tMain(db);
        Transaction tAux(aux);
        qsizetype at = 0;   // the file's row at hand in `rows`
        for (const auto &sec : f.sections) {
            const QString prefix = nameOf(sec.name);
            if (prefix.isEmpty() && sec.name.compare(deviceFileHeader().name(), Qt::CaseInsensitive) == 0)
                continue;
            Database &to = prefix.isEmpty() ? db : aux;
            const QString table = prefix.isEmpty() ? deviceSectionLayout(s_, sec.name)->name()
                                                   : stagingTable(prefix.toLatin1().constData(), device);
            const TableDef &t = to.schema().get(table);
            // A staged collection and its companions are the device's own.
            QVariantMap overrides;
            if (prefix.isEmpty() || prefix == QLatin1String("RecPDA") || prefix == QLatin1String("CambiosPDA")) {
                const qsizetype col = sec.columns.indexOf(tx("Dispositivo"));
                if (col < 0 || prefix.isEmpty())
                    overrides.insert(tx("Dispositivo"), device);
            }
            // A row that came before is not taken again. The companions of a collection the file
            // brings anything new of replace, all of the file's, what the device has stored of it
            // (an earlier file's, or what an earlier, half-finished staging of the file left).
            const qsizetype first = at;
            QSet<QString> renewed;
            if (prefix.isEmpty())
                for (qsizetype r = 0; r < sec.rows.size(); ++r)
                    if (rows.at(first + r).fate == Fate::New)
                        renewed.insert(collectionKey(rows.at(first + r).row));
            QSet<QString> replaced;
            for (const auto &values : sec.rows) {
                const FileRow &fr = rows.at(at++);
                if (fr.fate == Fate::Held) {
                    insertRow(aux, aux.schema().get(QLatin1String(kHeldRows)),
                              {tx("Dispositivo"), tx("Tabla"), tx("Columnas"), tx("Valores"), tx("Fichero"), tx("Linea"), tx("Contenido"), tx("Motivo")},
                              {device, prefix, writtenColumns(sec.columns), writtenValues(t, sec.columns, values), fileName, fr.line, fr.digest,
                               fr.why});
                    continue;
                }
                if (prefix.isEmpty()) {
                    const QString id = collectionKey(fr.row);
                    if (fr.fate == Fate::Skipped || !renewed.contains(id) || !renewable.contains(id))
                        continue;
                    if (!replaced.contains(id)) {
                        replaced.insert(id);
                        execute(to,
                                tx("DELETE FROM %1 WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c AND %2").arg(table, QLatin1String(kCompanionsOfDevice)),
                                {{tx(":m"), field(fr.row, "Maquina")}, {tx(":f"), field(fr.row, "Fecha").toDate()},
                                 {tx(":c"), field(fr.row, "CodLocal")}, {tx(":d"), device}});
                    }
                } else if (fr.fate != Fate::New) {
                    continue;
                }
                insertRow(to, t, sec.columns, values, overrides);
                if (prefix == QLatin1String("EvenPDA"))
                    ++staged;
            }
        }
        insertRow(aux, aux.schema().get(QLatin1String(kImportLog)), {tx("Fichero"), tx("Resumen"), tx("Fecha"), tx("Dispositivo")},
                  {fileName, fileDigest, s_.clock().now(), device});
        // Each row taken, by what it says and the file and line it came in, with the staged
        // rows: once committed, a file that brings it again is known by it.
        const TableDef &taken = aux.schema().get(QLatin1String(kTakenRows));
        for (const FileRow &fr : rows)
            if (fr.fate == Fate::New)
                insertRow(aux, taken, {tx("Huella"), tx("Dispositivo"), tx("Fichero"), tx("Linea"), tx("Fecha"), tx("Contenido")},
                          {takenRowIdentity(device, fr.digest, fileName, fr.line), device, fileName, fr.line, s_.clock().now(), fr.digest});
        // The companions first: should the staging side then fail, the file stays on the server
        // and its next import replaces them.
        tMain.commit();
        tAux.commit();
    } catch (const DbError &e) {
        // The file's rows went back with the transactions; the message names the file.
        throw UserError(tx("El fichero %1 no se ha podido pasar al fichero auxiliar: %2").arg(fileName, e.message()));
    }
    if (events)
        *events += staged;
    return true;
}

DeviceImport::Result DeviceImport::run(const QString &device, DeviceType type)
{
    refused_.reset();
    stagingTable(kStagingPrefixes[0], device);
    // The device's files are named as its routes are (DeviceFile::fileName).
    const QString prefix = plainFileName(installationId(s_) + tx("DIS") + device);
    Result &r = result_;
    for (const QString &name : ftp_.list(kFolderFromDevices)) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || !name.endsWith(tx(".txt"), Qt::CaseInsensitive))
            continue;
        const QByteArray data = ftp_.download(kFolderFromDevices, name);
        const bool staged = stage(device, type, name, data, &r.events);
        r.recoveredPosting = r.recoveredPosting || recovered_;
        const auto lines = [&](const QStringList &l) {
            return tx("%1 (%2 %3)").arg(name, l.size() == 1 ? tx("línea") : tx("líneas"), l.join(tx(", ")));
        };
        if (staged && !knownLines_.isEmpty())
            r.known << lines(knownLines_);
        if (staged && !present_.isEmpty())
            r.present << tx("%1 (%2)").arg(name, present_.join(tx("; ")));
        if (staged && !held_.isEmpty())
            r.held << tx("%1 (%2)").arg(name, held_.join(tx("; ")));
        // A file stays on the server while a row of it waits for the user's decision.
        const bool waiting = heldRowsOf(device, name) > 0;
        if (staged)
            r.staged << name;
        else if (!waiting)
            r.repeated << name;
        if (waiting) {
            if (!r.waiting.contains(name))
                r.waiting << name;
            continue;
        }
        ftp_.remove(kFolderFromDevices, name);
    }
    return r;
}

QString DeviceImport::setAside()
{
    if (!refused_)
        return {};
    const QString name = tx("%1_apartado_%2.txt")
                             .arg(QFileInfo(refused_->name).completeBaseName(), s_.clock().now().toString(tx("yyyyMMdd_HHmmss")));
    // The copy first: a failure between the two leaves the file in both folders, never in none.
    ftp_.upload(kFolderSetAside, name, refused_->data);
    ftp_.remove(kFolderFromDevices, refused_->name);
    refused_.reset();
    return name;
}

int DeviceImport::heldRowsOf(const QString &device, const QString &fileName)
{
    return scalar(stagingDatabase(s_), tx("SELECT COUNT(*) FROM %1 WHERE Dispositivo = :d AND Fichero = :f").arg(QLatin1String(kHeldRows)),
                  {{tx(":d"), device}, {tx(":f"), fileName}})
        .toInt();
}

QString DeviceImport::summary(const QString &device, const Result &r)
{
    if (r.staged.isEmpty() && r.repeated.isEmpty() && r.waiting.isEmpty())
        return NothingToImport.arg(device);
    QStringList lines;
    lines << (r.staged.isEmpty() ? tx("No se ha importado nada del dispositivo %1.").arg(device)
                                 : tx("Datos del dispositivo %1 importados: %2").arg(device, r.staged.join(tx(", "))));
    if (!r.known.isEmpty())
        lines << KnownRows + r.known.join(tx(", "));
    if (!r.present.isEmpty())
        lines << PresentCollections + r.present.join(tx(", "));
    if (!r.held.isEmpty())
        lines << HeldRows + r.held.join(tx(", "));
    if (!r.waiting.isEmpty())
        lines << WaitingFiles + r.waiting.join(tx(", "));
    if (!r.repeated.isEmpty())
        lines << tx("Ya se habían importado antes; no se ha tomado nada de ellos y se han quitado del servidor: %1")
                     .arg(r.repeated.join(tx(", ")));
    return lines.join(QLatin1Char('\n'));
}

QList<DeviceHeldRow> heldRows(Session &s, const QString &device)
{
    stagingTable(kStagingPrefixes[0], device);
    Database &aux = stagingDatabase(s);
    const Rows held = readRows(aux, QLatin1String(kHeldRows), tx("Dispositivo = :d ORDER BY Id"), {{tx(":d"), device}});
    QList<DeviceHeldRow> out;
    for (const auto &h : held.rows) {
        const QString prefix = nameOf(valueOf(held, h, "Tabla").toString());
        if (prefix.isEmpty())
            continue;
        const TableDef &def = aux.schema().get(stagingTable(prefix.toLatin1().constData(), device));
        const QStringList columns = valueOf(held, h, "Columnas").toString().split(QLatin1Char('*'));
        const QVariantList values = readValues(def, columns, valueOf(held, h, "Valores").toString());
        const QVariantMap row = rowOf(def, columns, values);
        // What tells it from its equal to the user: every value it gives besides those its name says.
        QStringList said;
        const StagedKind *k = kindOf(prefix);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const Column *c = def.column(columns.at(i));
            const QVariant v = values.value(i);
            if (!c || v.isNull() || c->name == QLatin1String("Fecha") || (k && k->client && c->name == QLatin1String(k->client))
                || (k && k->machine && c->name == QLatin1String(k->machine)) || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                continue;
            said << c->name + QLatin1Char(' ') + valueText(*c, v);
        }
        DeviceHeldRow r;
        r.id = valueOf(held, h, "Id").toLongLong();
        r.name = stagedRowName(prefix, row) + (said.isEmpty() ? QString() : tx(" (%1)").arg(said.join(tx(", "))));
        r.file = valueOf(held, h, "Fichero").toString();
        r.line = valueOf(held, h, "Linea").toInt();
        r.why = valueOf(held, h, "Motivo").toString();
        out << r;
    }
    return out;
}

void decideHeldRow(Session &s, const QString &device, qlonglong id, bool take)
{
    stagingTable(kStagingPrefixes[0], device);
    Database &aux = stagingDatabase(s);
    Transaction t(aux);
    const Rows held = readRows(aux, QLatin1String(kHeldRows), tx("Id = :i AND Dispositivo = :d"), {{tx(":i"), id}, {tx(":d"), device}});
    if (held.rows.isEmpty())
        return;   // decided already
    const QVariantList &h = held.rows.first();
    const QString prefix = nameOf(valueOf(held, h, "Tabla").toString());
    const QString file = valueOf(held, h, "Fichero").toString();
    if (take && !prefix.isEmpty()) {
        const TableDef &def = aux.schema().get(stagingTable(prefix.toLatin1().constData(), device));
        const QStringList columns = valueOf(held, h, "Columnas").toString().split(QLatin1Char('*'));
        QVariantMap overrides;
        if ((prefix == QLatin1String("RecPDA") || prefix == QLatin1String("CambiosPDA")) && !columns.contains(tx("Dispositivo")))
            overrides.insert(tx("Dispositivo"), device);
        insertRow(aux, def, columns, readValues(def, columns, valueOf(held, h, "Valores").toString()), overrides);
    }
    // Decided: the same file bringing it again from the same line is a re-send.
    if (!file.isEmpty()) {
        const QString digest = valueOf(held, h, "Contenido").toString();
        const int line = valueOf(held, h, "Linea").toInt();
        insertRow(aux, aux.schema().get(QLatin1String(kTakenRows)),
                  {tx("Huella"), tx("Dispositivo"), tx("Fichero"), tx("Linea"), tx("Fecha"), tx("Contenido")},
                  {takenRowIdentity(device, digest, file, line), device, file, line, s.clock().now(), digest});
    }
    execute(aux, tx("DELETE FROM %1 WHERE Id = :i").arg(QLatin1String(kHeldRows)), {{tx(":i"), id}});
    t.commit();
}

QStringList DevicePosting::alreadyPosted(const QString &device)
{
    Database &aux = stagingDatabase(s_);
    const Rows staged = readRows(aux, stagingTable("RecPDA", device));
    QStringList out;
    for (const auto &row : staged.rows) {
        const QVariant fecha = valueOf(staged, row, "Fecha");
        const QString client = valueOf(staged, row, "CodLocal").toString();
        const QString machine = valueOf(staged, row, "Maquina").toString();
        const QVariant found = scalar(s_.db(), tx("SELECT Maquina FROM Recauda WHERE Fecha = :f AND CodLocal = :c AND Maquina = :m"),
                                      {{tx(":f"), fecha.toDate()}, {tx(":c"), client}, {tx(":m"), machine}});
        if (!found.isNull())
            out << tx("%1 %2 %3").arg(fecha.toDate().toString(tx("dd/MM/yyyy")), client, machine);
    }
    return out;
}

namespace {

void emptyStaging(Database &aux, const QString &device)
{
    for (const char *p : kStagingPrefixes)
        execute(aux, tx("DELETE FROM ") + stagingTable(p, device));
    execute(aux, tx("DELETE FROM ") + stagingTable(kNotesPrefix, device));
}

} // namespace

bool settleInterruptedPosting(Session &s, const QString &device)
{
    stagingTable(kStagingPrefixes[0], device);
    Database &aux = stagingDatabase(s);
    const QVariant lote = scalar(aux, tx("SELECT Lote FROM %1 WHERE Dispositivo = :d").arg(QLatin1String(kPostingMark)),
                                 {{tx(":d"), device}});
    if (lote.isNull())
        return false;
    const bool posted = !scalar(s.db(), tx("SELECT Lote FROM %1 WHERE Lote = :l").arg(QLatin1String(kPostedBatches)),
                                {{tx(":l"), lote}})
                             .isNull();
    // The mark goes either way: a batch the main database never took is simply still staged.
    Transaction t(aux);
    if (posted)
        emptyStaging(aux, device);
    execute(aux, tx("DELETE FROM %1 WHERE Dispositivo = :d").arg(QLatin1String(kPostingMark)), {{tx(":d"), device}});
    t.commit();
    return posted;
}

bool hasPostableData(Session &s, const QString &device)
{
    Database &aux = stagingDatabase(s);
    QStringList tables;
    for (const char *p : kStagingPrefixes)
        tables << stagingTable(p, device);
    tables << stagingTable(kNotesPrefix, device);
    for (const QString &t : tables)
        if (scalar(aux, tx("SELECT COUNT(*) FROM ") + t).toInt() > 0)
            return true;
    return false;
}

int DevicePosting::post(const QString &device)
{
    using parties::LedgerKind;
    Database &aux = stagingDatabase(s_);
    Database &db = s_.db();
    const auto staged = [&](const char *prefix) { return stagingTable(prefix, device); };

    // What an interrupted posting already carried into the main tables is never posted twice.
    recovered_ = settleInterruptedPosting(s_, device);
    heldBack_.clear();
    if (recovered_)
        return 0;

    // A staged row whose key the main table holds already (a cash count the office stored
    // meanwhile, one an earlier version staged) would fail every posting of the device, and so
    // would a row the checks below refuse of a table the review shows no page of (cash counts,
    // coin changes, notes): the user could not put it right. It waits for the user's decision
    // instead, and the rest is posted.
    {
        RowRules rules(db);
        Transaction th(aux);
        for (const auto &[prefix, table] : postedAsTheyAre()) {
            const bool noPage = QLatin1String(prefix) != QLatin1String("AvePDA") && QLatin1String(prefix) != QLatin1String("EvenPDA");
            const TableDef &from = aux.schema().get(staged(prefix));
            const TableDef &to = db.schema().get(QLatin1String(table));
            const QStringList &key = from.primaryKey();
            const bool ownKey = !key.isEmpty() && from.column(key.first())->type != ColType::AutoInc;
            if (key.isEmpty() || (!ownKey && !noPage))
                continue;
            const Rows r = readRows(aux, staged(prefix));
            for (const auto &values : r.rows) {
                QStringList inMain, inAux, parts;
                QVariantMap binds, asStaged;
                for (const QString &k : key) {
                    const QString mark = tx(":k") + QString::number(inMain.size());
                    // As the main table takes it: an empty part is no value there.
                    const Column *c = to.column(k);
                    const QVariant v = asKeyPart(c ? *c : *from.column(k), valueOf(r, values, k.toLatin1().constData()));
                    inMain << db.dialect().nullSafeEqual(db.dialect().quoteName(k), mark);
                    inAux << aux.dialect().nullSafeEqual(aux.dialect().quoteName(k), mark);
                    binds.insert(mark, v);
                    asStaged.insert(mark, valueOf(r, values, k.toLatin1().constData()));
                    parts << keyPartText(k, v);
                }
                const QVariantMap row = rowOf(from, r.columns, values);
                QString why;
                if (ownKey
                    && scalar(db, tx("SELECT COUNT(*) FROM %1 WHERE %2").arg(QLatin1String(table), inMain.join(tx(" AND "))), binds).toInt() > 0)
                    why = tx("su clave (%1) ya está grabada en %2").arg(parts.join(tx(", ")), QLatin1String(table));
                else if (noPage)
                    why = rules.fault(QLatin1String(prefix), from, row);
                if (why.isEmpty())
                    continue;
                insertRow(aux, aux.schema().get(QLatin1String(kHeldRows)),
                          {tx("Dispositivo"), tx("Tabla"), tx("Columnas"), tx("Valores"), tx("Motivo")},
                          {device, QLatin1String(prefix), writtenColumns(r.columns), writtenValues(from, r.columns, values), why});
                execute(aux, tx("DELETE FROM %1 WHERE %2").arg(staged(prefix), inAux.join(tx(" AND "))), asStaged);
                heldBack_ << stagedRowName(QLatin1String(prefix), row) + tx(": ") + why;
            }
        }
        th.commit();
    }

    const QStringList repeated = alreadyPosted(device);
    if (!repeated.isEmpty())
        throw UserError(AlreadyPosted + repeated.join(QLatin1Char('\n')));

    // The batch is named in the staging before the main database takes it, and recorded in the
    // main database inside the posting's own transaction: after a failure between the two
    // commits, the next posting (or import) knows whether the staged rows are already posted.
    const QString lote = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        Transaction tm(aux);
        execute(aux, tx("DELETE FROM %1 WHERE Dispositivo = :d").arg(QLatin1String(kPostingMark)), {{tx(":d"), device}});
        execute(aux, tx("INSERT INTO %1 (Dispositivo, Lote) VALUES (:d, :l)").arg(QLatin1String(kPostingMark)),
                {{tx(":d"), device}, {tx(":l"), lote}});
        tm.commit();
    }

    // Every lock the batch's writes take, all at once before the posting reads anything of the
    // main database: each machine's (its collections, hopper, vouchers, expenses), each client
    // ledger's, and those of the rows posted as they are (a cash count's machine, a breakdown's
    // key). A window saving into one of them waits for the posting, or the posting for it,
    // never both for each other.
    QStringList locks;
    const auto machineOfEach = [&](const char *prefix, const char *column) {
        const Rows r = readRows(aux, staged(prefix));
        for (const auto &row : r.rows)
            locks += machines::machineLocks(valueOf(r, row, column).toString());
    };
    machineOfEach("RecPDA", "Maquina");
    machineOfEach("CarMaqPDA", "Maquina");
    for (const auto &[prefix, kind] : {std::pair{"PrePDA", LedgerKind::PrestamosRec}, std::pair{"ValPDA", LedgerKind::Vales},
                                       std::pair{"CarPDA", LedgerKind::ValesCarga}}) {
        const Rows r = readRows(aux, staged(prefix));
        for (const auto &row : r.rows)
            locks << lockName(parties::ledgerInfo(kind).table, valueOf(r, row, "Cliente").toString());
    }
    for (const auto &[prefix, table] : postedAsTheyAre()) {
        const Rows r = readRows(aux, staged(prefix));
        for (const auto &row : r.rows)
            locks += db.schema().get(QLatin1String(table)).saveLocks([&](const QString &column) {
                return valueOf(r, row, column.toLatin1().constData());
            });
    }

    Transaction t(db);
    db.lockAllUntilEnd(locks);

    // Every staged row is checked holding what it names; a refusal lists every row refused, and
    // nothing of the batch is written.
    RowRules rules(db);
    QStringList refused;
    QList<const char *> others(kStagingPrefixes.begin(), kStagingPrefixes.end());
    others.removeOne(kStagingPrefixes[0]);   // the collections, checked as they are posted
    others << kNotesPrefix;
    for (const char *prefix : others) {
        const TableDef &def = aux.schema().get(staged(prefix));
        const Rows r = readRows(aux, staged(prefix));
        for (const auto &values : r.rows) {
            const QVariantMap row = rowOf(def, r.columns, values);
            const QString why = rules.fault(QLatin1String(prefix), def, row);
            if (!why.isEmpty())
                refused << stagedRowName(QLatin1String(prefix), row) + tx(": ") + why;
        }
    }

    // Load vouchers with their hopper mirror, each posted before the first collection taken
    // after it: the hopper ledger holds a day's movements in the order they happened, so a count
    // that already holds a load closes it (a load at 09:00, a count at 10:30). The voucher
    // balance is walked again per machine at the end.
    const Rows vouchers = readRows(aux, staged("CarMaqPDA"));
    const TableDef &voucherDef = aux.schema().get(staged("CarMaqPDA"));
    const auto takenAt = [](const QVariant &fecha, const QVariant &hora) {
        return isoDate(fecha.toDate()) + QLatin1Char(' ') + (hora.isNull() ? QString() : isoTime(hora.toTime()));
    };
    std::vector<size_t> voucherOrder(size_t(vouchers.rows.size()));
    for (size_t i = 0; i < voucherOrder.size(); ++i)
        voucherOrder[i] = i;
    std::stable_sort(voucherOrder.begin(), voucherOrder.end(), [&](size_t a, size_t b) {
        return takenAt(valueOf(vouchers, vouchers.rows[qsizetype(a)], "Fecha"), valueOf(vouchers, vouchers.rows[qsizetype(a)], "Hora"))
               < takenAt(valueOf(vouchers, vouchers.rows[qsizetype(b)], "Fecha"), valueOf(vouchers, vouchers.rows[qsizetype(b)], "Hora"));
    });
    size_t vouchersPosted = 0;
    QStringList voucherMachines;
    const auto postVouchersUpTo = [&](const std::optional<QString> &until) {
        for (; vouchersPosted < voucherOrder.size(); ++vouchersPosted) {
            const auto &row = vouchers.rows[qsizetype(voucherOrder[vouchersPosted])];
            if (until && takenAt(valueOf(vouchers, row, "Fecha"), valueOf(vouchers, row, "Hora")) > *until)
                return;
            QVariantMap over{{tx("Saldo"), QVariant()}};
            if (valueOf(vouchers, row, "Concepto").toString().isEmpty() && Money::fromDb(valueOf(vouchers, row, "Debe")) > Money())
                over.insert(tx("Concepto"), DeviceReview::LoadConcept);
            naming(stagedRowName(tx("CarMaqPDA"), rowOf(voucherDef, vouchers.columns, row)), [&] {
                const qlonglong id = insertRow(db, db.schema().get(tx("CargasMaq")), vouchers.columns, row, over);
                machines::mirrorLoadVoucher(db, nullptr, id, s_.usuarioActual());
            });
            const QString m = valueOf(vouchers, row, "Maquina").toString();
            if (!voucherMachines.contains(m))
                voucherMachines << m;
        }
    };

    int collections = 0;
    {
        // Each staged collection through the save of a new collection, read by name, in the
        // order they were taken: each one's days count from the one before it.
        Dataset rec(aux, staged("RecPDA"));
        rec.setOrderBy({tx("Fecha"), tx("Hora")});
        rec.open();
        CollectionSave save(db);
        for (rec.first(); !rec.eof(); rec.next()) {
            const QVariantMap row = rec.currentRecord();
            if (refused.isEmpty())
                postVouchersUpTo(takenAt(rec.value(tx("Fecha")), rec.value(tx("Hora"))));
            const QString machine = rec.value(tx("Maquina")).toString();
            const QString client = rec.value(tx("CodLocal")).toString();
            const QDate fecha = rec.value(tx("Fecha")).toDate();
            const QString name = stagedRowName(tx("RecPDA"), row);
            const QString why = rules.fault(tx("RecPDA"), rec.def(), row);
            if (!why.isEmpty())
                refused << name + tx(": ") + why;
            if (!refused.isEmpty())
                continue;   // refused: the rest is only checked
            SaveRequest req;
            req.windowTag = save.hasLaterCollection(machine, fecha) ? 1 : 0;
            req.keepStamps = true;
            naming(name, [&] { save.save(rec, req); });
            ++collections;

            // Its companions: the board memo, the coin counters and the place.
            const QVariantMap key{{tx(":m"), machine}, {tx(":f"), fecha}, {tx(":c"), client}, {tx(":d"), device}};
            const QString where = tx("Maquina = :m AND Fecha = :f AND CodLocal = :c AND ") + QLatin1String(kCompanionsOfDevice);
            const Rows memo = readRows(db, tx("AuxPlacaAux"), where, key);
            for (const auto &row : memo.rows)
                insertRow(db, db.schema().get(tx("AuxPlaca")), {tx("Maquina"), tx("Fecha"), tx("CodLocal"), tx("memo1")},
                          {machine, fecha, client, valueOf(memo, row, "Notas")}, {{tx("Hora"), rec.value(tx("Hora"))}});
            const Rows counters = readRows(db, tx("ContadoresAux"), where, key);
            if (!counters.rows.isEmpty())
                execute(db, tx("DELETE FROM ContadoresGPRS WHERE CodMaq = :m AND Fecha = :f AND CodLocal = :c"),
                        {{tx(":m"), machine}, {tx(":f"), fecha}, {tx(":c"), client}});
            for (const auto &row : counters.rows)
                insertRow(db, db.schema().get(tx("ContadoresGPRS")), counters.columns, row, {{tx("CodMaq"), machine}});
            const Rows place = readRows(db, tx("RecaudaVariosAux"), where, key);
            for (const auto &row : place.rows)
                insertRow(db, db.schema().get(tx("RecaudaVarios")), place.columns, row);
            for (const QString &c : companions())
                execute(db, tx("DELETE FROM ") + c + tx(" WHERE ") + where, key);
        }
    }
    if (!refused.isEmpty()) {
        t.rollbackNow();
        // Nothing was posted: the batch's mark goes, as after a posting that never began.
        Transaction tm(aux);
        execute(aux, tx("DELETE FROM %1 WHERE Dispositivo = :d").arg(QLatin1String(kPostingMark)), {{tx(":d"), device}});
        tm.commit();
        throw UserError(RowsRefused + refused.join(QLatin1Char('\n')));
    }
    postVouchersUpTo(std::nullopt);

    // Ledgers: the movement is appended; its balance is the ledger's, not the device's.
    for (const auto &[prefix, kind] : {std::pair{"PrePDA", LedgerKind::PrestamosRec}, std::pair{"ValPDA", LedgerKind::Vales},
                                       std::pair{"CarPDA", LedgerKind::ValesCarga}}) {
        const Rows r = readRows(aux, staged(prefix));
        const TableDef &def = aux.schema().get(staged(prefix));
        for (const auto &row : r.rows)
            naming(stagedRowName(QLatin1String(prefix), rowOf(def, r.columns, row)), [&] {
                parties::appendMovement(db, kind, valueOf(r, row, "Cliente").toString(),
                                        {valueOf(r, row, "Fecha").toDate(), valueOf(r, row, "Concepto").toString(),
                                         Money::fromDb(valueOf(r, row, "Debe")), Money::fromDb(valueOf(r, row, "Haber")),
                                         valueOf(r, row, "Hora").toTime()});
            });
    }

    for (const QString &m : voucherMachines)
        machines::recomputeLedgerBalance(db, tx("CargasMaq"), m);

    // The rest row by row.
    for (const auto &[prefix, table] : postedAsTheyAre()) {
        const Rows r = readRows(aux, staged(prefix));
        const TableDef &def = db.schema().get(QLatin1String(table));
        const TableDef &from = aux.schema().get(staged(prefix));
        for (const auto &row : r.rows)
            naming(stagedRowName(QLatin1String(prefix), rowOf(from, r.columns, row)), [&] { insertRow(db, def, r.columns, row); });
    }
    execute(db, tx("INSERT INTO %1 (Lote, Dispositivo, Fecha) VALUES (:l, :d, :f)").arg(QLatin1String(kPostedBatches)),
            {{tx(":l"), lote}, {tx(":d"), device}, {tx(":f"), s_.clock().now()}});
    t.commit();

    // The device's data is in the main tables now: its staging starts empty.
    Transaction ta(aux);
    emptyStaging(aux, device);
    execute(aux, tx("DELETE FROM %1 WHERE Dispositivo = :d").arg(QLatin1String(kPostingMark)), {{tx(":d"), device}});
    ta.commit();
    return collections;
}

} // namespace ravelmon::collections
