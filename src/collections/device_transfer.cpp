#include "device_transfer.h"

#include "collection_save.h"
#include "device_files.h"
#include "device_review.h"
#include "device_staging.h"

#include "machines/machine_ledgers.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"

#include <QCryptographicHash>
#include <QSet>
#include <QUuid>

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
        shown << (v.isNull() ? k + tx(" vacío") : tx("%1 «%2»").arg(k, v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
                                                                      : v.typeId() == QMetaType::QTime ? v.toTime().toString(Qt::ISODate)
                                                                                                       : v.toString()));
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

bool DeviceImport::stage(const QString &device, DeviceType type, const QString &fileName, const QByteArray &data, int *events)
{
    stagingTable(kStagingPrefixes[0], device);   // refuses a device outside the list
    const SectionLayout layout = [this](const QString &section) { return deviceSectionLayout(s_, section); };
    const DeviceFile f = readDeviceFile(data, fileName, layout);
    const auto refuse = [&](const QString &why) {
        throw UserError(tx("Fichero %1 no válido: %2").arg(fileName, why));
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
    if (!scalar(aux, tx("SELECT Fichero FROM %1 WHERE Resumen = :r").arg(QLatin1String(kImportLog)), {{tx(":r"), digest}}).isNull())
        return false;

    int staged = 0;
    try {
        Transaction tMain(db);
        Transaction tAux(aux);
        for (const auto &sec : f.sections) {
            const QString prefix = nameOf(sec.name);
            if (prefix.isEmpty() && sec.name.compare(deviceFileHeader().name(), Qt::CaseInsensitive) == 0)
                continue;
            Database &to = prefix.isEmpty() ? db : aux;
            const QString table = prefix.isEmpty() ? deviceSectionLayout(s_, sec.name)->name()
                                                   : stagingTable(prefix.toLatin1().constData(), device);
            const TableDef &t = to.schema().get(table);
            QVariantMap overrides;
            if (prefix == QLatin1String("RecPDA") || prefix == QLatin1String("CambiosPDA")) {
                const qsizetype col = sec.columns.indexOf(tx("Dispositivo"));
                if (col < 0)
                    overrides.insert(tx("Dispositivo"), device);
            }
            // A companion row replaces what an earlier, half-finished staging of its collection left.
            QSet<QString> replaced;
            for (const auto &row : sec.rows) {
                if (prefix.isEmpty()) {
                    QVariantMap key;
                    for (const char *k : {"Maquina", "Fecha", "CodLocal"})
                        key.insert(tx(":") + QLatin1String(k), row.value(sec.columns.indexOf(QLatin1String(k))));
                    const QString id = key.value(tx(":Maquina")).toString() + key.value(tx(":Fecha")).toString()
                                       + key.value(tx(":CodLocal")).toString();
                    if (!replaced.contains(id)) {
                        replaced.insert(id);
                        execute(to, tx("DELETE FROM %1 WHERE Maquina = :Maquina AND Fecha = :Fecha AND CodLocal = :CodLocal").arg(table), key);
                    }
                }
                insertRow(to, t, sec.columns, row, overrides);
            }
            if (prefix == QLatin1String("EvenPDA"))
                staged += int(sec.rows.size());
        }
        insertRow(aux, aux.schema().get(QLatin1String(kImportLog)), {tx("Fichero"), tx("Resumen"), tx("Fecha"), tx("Dispositivo")},
                  {fileName, digest, s_.clock().now(), device});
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
    stagingTable(kStagingPrefixes[0], device);
    const QString prefix = installationId(s_) + tx("DIS") + device;
    Result r;
    for (const QString &name : ftp_.list(kFolderFromDevices)) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive) || !name.endsWith(tx(".txt"), Qt::CaseInsensitive))
            continue;
        const QByteArray data = ftp_.download(kFolderFromDevices, name);
        const bool staged = stage(device, type, name, data, &r.events);
        r.recoveredPosting = r.recoveredPosting || recovered_;
        if (staged)
            r.staged << name;
        else
            r.repeated << name;
        ftp_.remove(kFolderFromDevices, name);
    }
    return r;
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
    if (recovered_)
        return 0;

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
    int collections = 0;
    {
        // Each staged collection through the save of a new collection, read by name.
        Dataset rec(aux, staged("RecPDA"));
        rec.open();
        CollectionSave save(db);
        for (rec.first(); !rec.eof(); rec.next()) {
            const QString machine = rec.value(tx("Maquina")).toString();
            const QString client = rec.value(tx("CodLocal")).toString();
            const QDate fecha = rec.value(tx("Fecha")).toDate();
            SaveRequest req;
            req.windowTag = save.hasLaterCollection(machine, fecha) ? 1 : 0;
            req.keepStamps = true;
            save.save(rec, req);
            ++collections;

            // Its companions: the board memo, the coin counters and the place.
            const QVariantMap key{{tx(":m"), machine}, {tx(":f"), fecha}, {tx(":c"), client}};
            const QString where = tx("Maquina = :m AND Fecha = :f AND CodLocal = :c");
            const Rows memo = readRows(db, tx("AuxPlacaAux"), where, key);
            for (const auto &row : memo.rows)
                insertRow(db, db.schema().get(tx("AuxPlaca")), {tx("Maquina"), tx("Fecha"), tx("CodLocal"), tx("memo1")},
                          {machine, fecha, client, valueOf(memo, row, "Notas")}, {{tx("Hora"), rec.value(tx("Hora"))}});
            const Rows counters = readRows(db, tx("ContadoresAux"), where, key);
            if (!counters.rows.isEmpty())
                execute(db, tx("DELETE FROM ContadoresGPRS WHERE CodMaq = :m AND Fecha = :f AND CodLocal = :c"), key);
            for (const auto &row : counters.rows)
                insertRow(db, db.schema().get(tx("ContadoresGPRS")), counters.columns, row, {{tx("CodMaq"), machine}});
            const Rows place = readRows(db, tx("RecaudaVariosAux"), where, key);
            for (const auto &row : place.rows)
                insertRow(db, db.schema().get(tx("RecaudaVarios")), place.columns, row);
            for (const QString &c : companions())
                execute(db, tx("DELETE FROM ") + c + tx(" WHERE ") + where, key);
        }
    }

    // Ledgers: the movement is appended; its balance is the ledger's, not the device's.
    for (const auto &[prefix, kind] : {std::pair{"PrePDA", LedgerKind::PrestamosRec}, std::pair{"ValPDA", LedgerKind::Vales},
                                       std::pair{"CarPDA", LedgerKind::ValesCarga}}) {
        const Rows r = readRows(aux, staged(prefix));
        for (const auto &row : r.rows)
            parties::appendMovement(db, kind, valueOf(r, row, "Cliente").toString(),
                                    {valueOf(r, row, "Fecha").toDate(), valueOf(r, row, "Concepto").toString(),
                                     Money::fromDb(valueOf(r, row, "Debe")), Money::fromDb(valueOf(r, row, "Haber")),
                                     valueOf(r, row, "Hora").toTime()});
    }

    // Load vouchers with their hopper mirror; the voucher balance is walked again per machine.
    {
        const Rows r = readRows(aux, staged("CarMaqPDA"));
        QStringList machines;
        for (const auto &row : r.rows) {
            QVariantMap over{{tx("Saldo"), QVariant()}};
            if (valueOf(r, row, "Concepto").toString().isEmpty() && Money::fromDb(valueOf(r, row, "Debe")) > Money())
                over.insert(tx("Concepto"), DeviceReview::LoadConcept);
            const qlonglong id = insertRow(db, db.schema().get(tx("CargasMaq")), r.columns, row, over);
            machines::mirrorLoadVoucher(db, nullptr, id, s_.usuarioActual());
            const QString m = valueOf(r, row, "Maquina").toString();
            if (!machines.contains(m))
                machines << m;
        }
        for (const QString &m : machines)
            machines::recomputeLedgerBalance(db, tx("CargasMaq"), m);
    }

    // The rest row by row.
    for (const auto &[prefix, table] : postedAsTheyAre()) {
        const Rows r = readRows(aux, staged(prefix));
        const TableDef &def = db.schema().get(QLatin1String(table));
        for (const auto &row : r.rows)
            insertRow(db, def, r.columns, row);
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
