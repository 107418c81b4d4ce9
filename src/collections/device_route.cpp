/*
 * Builds and sends a device's route file. clients picks client codes from the main database
 * according to the choices. build copies each chosen client's rows into file sections through
 * appendRows, which drops rows a section already has. send writes the file locally, uploads it and
 * only then removes the local copy. exportRoute starts a run's file and remembers it with its
 * device; addRoute merges a new build into that remembered file and sends the whole again. After
 * each successful send, the notices carried in the file are marked sent. routeSectionLayout maps a
 * section name back to its layout for writing and merging.
 */
#include "device_route.h"

#include "device_notices.h"

#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/private_file.h"
#include "platform/session.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace ravelmon::collections {

namespace {

QString rt(const char *s) { return QString::fromUtf8(s); }

// The list of breakdowns with a difference that goes with a machine.
const TableDef &breakdownListLayout()
{
    // Built once, on first use. The column names match the aliases of the breakdown query in
    // build, so appendRows finds every one of them by name.
    static const TableDef t = [] {
        TableDef d(rt("AveriasRuta"));
        d.text(rt("Cliente"), 5).text(rt("Local"), 40).text(rt("Maquina"), 4).text(rt("Modelo"), 30)
            .date(rt("Fecha")).time(rt("Hora")).text(rt("Tipo"), 30).money(rt("Diferencia"));
        return d;
    }();
    return t;
}

const QStringList &routeTables()
{
    // These are the main-database tables a route may carry. routeSectionLayout takes their layouts
    // from the session's schema, so a section with one of these names is written with the live
    // table's columns.
    static const QStringList t{rt("Clientes"), rt("MAQUINAS"), rt("Recauda"), rt("CargasMaq"), rt("Vales"),
                               rt("ValesCarga"), rt("PrestamosRec"), rt("Agenda"), rt("Even")};
    return t;
}

// Columns that never leave the office: the machine board's identity and password.
bool isSecret(const QString &table, const QString &column)
{
    // Only MAQUINAS has such columns, matched without regard to case. appendRows leaves them out
    // when it creates a section, so they never reach the file.
    return table == QLatin1String("MAQUINAS")
           && (column.compare(rt("IMEI"), Qt::CaseInsensitive) == 0 || column.compare(rt("Clave"), Qt::CaseInsensitive) == 0);
}

// The notices a route file carries, by id.
QList<qlonglong> noticeIds(const DeviceFile &f)
{
    // Reads the Id column of the notices section. A file without that section gives an empty list,
    // so nothing is marked sent.
    QList<qlonglong> ids;
    if (const DeviceFileSection *sec = f.section(kNoticesSection)) {
        const qsizetype col = sec->columns.indexOf(rt("Id"));
        for (const auto &row : sec->rows)
            ids << row.value(col).toLongLong();
    }
    return ids;
}

QString rowText(const TableDef &layout, const QStringList &columns, const QVariantList &row)
{
    // Each value is formatted by its column's type, as the device file writes it, and the values
    // are joined with '*'. Every column named must exist in the layout. The resulting text is the
    // row's identity when appendRows and addRoute drop duplicates.
    QStringList t;
    for (qsizetype k = 0; k < columns.size(); ++k)
        t << formatDeviceValue(layout.column(columns.at(k))->type, row.value(k));
    return t.join(QLatin1Char('*'));
}

// Appends the rows of a statement to a section of the file (made when missing), leaving out
// rows the section already has.
void appendRows(Database &db, DeviceFile &f, const TableDef &layout, const QString &sql, const QVariantMap &binds)
{
    SqlQuery q(db, sql);
    q.bindAll(binds).exec(rt("preparando la ruta: ") + layout.name());
    // The section is found by exact name. When there is none, it is created with the layout's
    // columns minus graphic and secret ones, so the first statement that feeds a section fixes its
    // columns.
    DeviceFileSection *sec = nullptr;
    for (auto &s : f.sections)
        if (s.name == layout.name())
            sec = &s;
    if (!sec) {
        QStringList columns;
        for (const auto &c : layout.columns())
            if (c.type != ColType::Graphic && !isSecret(layout.name(), c.name))
                columns << c.name;
        sec = &f.add(layout.name(), columns);
    }
    const QSqlRecord rec = q.record();
    // Maps each section column to the query field of the same name, ignoring case. A column the
    // query lacks gets -1 and is sent as a null value.
    QList<int> at;
    for (const QString &c : sec->columns) {
        int i = -1;
        for (int k = 0; k < rec.count(); ++k)
            if (rec.fieldName(k).compare(c, Qt::CaseInsensitive) == 0)
                i = k;
        at << i;
    }
    // Rows compare as the file writes them.
    QSet<QString> have;
    for (const auto &r : sec->rows)
        have.insert(rowText(layout, sec->columns, r));
    // Duplicates are dropped within a query's own rows as well as against earlier ones. For
    // example, a planning event fetched for its client and again for its operator goes into Even
    // once.
    while (q.next()) {
        QVariantList row;
        for (int i : at)
            row << (i < 0 ? QVariant() : q.value(i));
        const QString text = rowText(layout, sec->columns, row);
        if (!have.contains(text)) {
            have.insert(text);
            sec->rows << row;
        }
    }
}

QString placeholders(const QString &prefix, const QStringList &values, QVariantMap &binds)
{
    // Makes one numbered mark per value and binds each. With prefix ":z" and zones {"N", "S"} it
    // returns ":z0, :z1", with :z0 bound to "N" and :z1 to "S".
    QStringList marks;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString m = prefix + QString::number(i);
        marks << m;
        binds.insert(m, values.at(i));
    }
    return marks.join(rt(", "));
}

} // namespace

const TableDef *routeSectionLayout(Session &s, const QString &section)
{
    // Names match without regard to case and are tried in this order: the header, the breakdown
    // list, the notices, then the route tables. Any other name gives nullptr.
    if (section.compare(deviceFileHeader().name(), Qt::CaseInsensitive) == 0)
        return &deviceFileHeader();
    if (section.compare(breakdownListLayout().name(), Qt::CaseInsensitive) == 0)
        return &breakdownListLayout();
    if (section.compare(kNoticesSection, Qt::CaseInsensitive) == 0)
        return noticeLayout(s);
    for (const QString &t : routeTables())
        if (section.compare(t, Qt::CaseInsensitive) == 0)
            return s.schema().find(t);
    return nullptr;
}

const QStringList &RouteExport::exportDevices()
{
    // Built once: the numbers 1 to 30, each padded to three digits, so "001" to "030".
    static const QStringList devices = [] {
        QStringList d;
        for (int i = 1; i <= 30; ++i)
            d << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        return d;
    }();
    return devices;
}

QStringList RouteExport::clients(const RouteChoices &c)
{
    QVariantMap binds;
    QString filters;
    // Every filter is appended with a leading " AND ", so filters is either empty or starts with
    // one. That is what lets option 3 glue it straight after the planned subquery.
    const auto add = [&](const QString &cond) { filters += rt(" AND ") + cond; };
    if (!c.zona.isEmpty()) {
        add(rt("Cli.Zona = :zona"));
        binds.insert(rt(":zona"), c.zona);
    } else if (!c.zonas.isEmpty()) {
        add(rt("Cli.Zona IN (%1)").arg(placeholders(rt(":z"), c.zonas, binds)));
    }
    // Collector, technician and company each narrow the selection by equality, and only when
    // given. The bind takes the column's name, as in :Tecnico.
    for (const auto &[value, column] : {std::pair{&c.recaudador, "Recaudador"}, std::pair{&c.tecnico, "Tecnico"},
                                        std::pair{&c.empresa, "Empresa"}}) {
        if (value->isEmpty())
            continue;
        add(rt("Cli.%1 = :%1").arg(QLatin1String(column)));
        binds.insert(rt(":") + QLatin1String(column), *value);
    }
    // A client marked "I" is left out; a null mark counts as active.
    const QString active = rt("(Cli.Marca IS NULL OR Cli.Marca <> :inactive)");
    binds.insert(rt(":inactive"), rt("I"));
    // Nobody collects at the warehouse or the scrapyard.
    const QString reserved = rt(" AND Cli.Codigo NOT IN (:warehouse, :scrapyard)");
    binds.insert(rt(":warehouse"), rt("99999"));
    binds.insert(rt(":scrapyard"), rt("99998"));
    const QString planned = rt("Cli.Codigo IN (SELECT Local FROM Even WHERE Tipo = :tr AND Fecha >= :pd AND Fecha <= :ph)");

    QString where;
    if (c.planning) {
        binds.insert(rt(":tr"), rt("RECAUDACION"));
        binds.insert(rt(":pd"), c.planning->desde);
        binds.insert(rt(":ph"), c.planning->hasta);
        // Option 0 takes the filtered clients or any planning client. Option 2 takes only planning
        // clients, and option 3 takes the planning clients that also pass the filters. Option 1,
        // like any other value, keeps just the filters.
        switch (c.planning->option) {
        case 0: where = rt("(1 = 1") + filters + rt(") OR ") + planned; break;
        case 2: where = planned; break;
        case 3: where = planned + filters; break;
        default: where = rt("1 = 1") + filters; break;
        }
    } else {
        where = rt("1 = 1") + filters;
    }
    where = active + reserved + rt(" AND (") + where + rt(")");
    // The active and reserved conditions wrap every branch, so option 0's OR cannot bring back an
    // inactive or reserved client. With a rest day, clients with a DESCANSO event on exactly that
    // day are dropped.
    if (c.restDay) {
        where += rt(" AND Cli.Codigo NOT IN (SELECT Local FROM Even WHERE Tipo = :td AND Fecha = :rest)");
        binds.insert(rt(":rest"), *c.restDay);
        binds.insert(rt(":td"), rt("DESCANSO"));
    }
    return columnTexts(s_.db(), rt("SELECT Cli.Codigo FROM Clientes Cli WHERE ") + where + rt(" ORDER BY Cli.Codigo"), binds);
}

DeviceFile RouteExport::build(const RouteChoices &c)
{
    // The device is checked before anything is read.
    if (!exportDevices().contains(c.device))
        throw UserError(rt("Dispositivo no válido: %1").arg(c.device));
    Database &db = s_.db();
    DeviceFile f;
    f.installation = installationId(s_);
    f.device = c.device;

    const char *kinds[] = {"TODO", "PLANING", "FTP"};
    auto &h = f.add(deviceFileHeader().name(), {rt("Tipo"), rt("Exportar"), rt("Generado"), rt("Recaudador")});
    QVariantList header{deviceTypeName(c.type), rt(kinds[int(c.kind)]), s_.clock().now(), c.otroRecaudador.value_or(QString())};
    // Only "Conf. FTP" adds the account columns. It returns with the header alone, so no client
    // data travels with the account.
    if (c.kind == RouteChoices::Kind::ConfFtp) {
        const FtpAccount a = deviceFtpAccount(s_);
        h.columns << rt("FtpServidor") << rt("FtpUsuario") << rt("FtpClave");
        header << a.host << a.user << a.password;
    }
    h.rows << header;
    if (c.kind == RouteChoices::Kind::ConfFtp)
        return f;

    if (c.kind == RouteChoices::Kind::SoloPlaning && !c.planning && !c.operatorPlanning)
        throw UserError(NoPlanning);
    const auto table = [&](const char *name) -> const TableDef & { return db.schema().get(rt(name)); };
    const QStringList chosen = c.kind == RouteChoices::Kind::Todo || c.planning ? clients(c) : QStringList();
    if (c.kind == RouteChoices::Kind::Todo && chosen.isEmpty() && !c.operatorPlanning)
        throw UserError(NoClients);
    // Row limits in the database's own syntax. They are appended after ORDER BY, so each machine
    // or ledger keeps only its newest rows.
    const QString limit = db.dialect().limit(kRecentRows);
    const QString ledgerLimit = db.dialect().limit(kLedgerRows);

    for (const QString &client : chosen) {
        const QVariantMap cb{{rt(":c"), client}};
        if (c.kind == RouteChoices::Kind::Todo) {
            appendRows(db, f, table("Clientes"), rt("SELECT * FROM Clientes WHERE Codigo = :c"), cb);
            appendRows(db, f, table("Agenda"), rt("SELECT * FROM Agenda WHERE Codigo = :c"), cb);
            for (const auto &[name, order] : {std::pair{"Vales", "Fecha DESC, Hora DESC, Id DESC"},
                                              std::pair{"ValesCarga", "Fecha DESC, Id DESC"},
                                              std::pair{"PrestamosRec", "Fecha DESC, Id DESC"}})
                appendRows(db, f, table(name),
                           rt("SELECT * FROM %1 WHERE Cliente = :c ORDER BY %2").arg(QLatin1String(name), QLatin1String(order)) + ledgerLimit, cb);
            // A client's machines are found through their Local. Each machine brings its own row,
            // its last kRecentRows collections and its last kLedgerRows loads.
            const QStringList machines = columnTexts(db, rt("SELECT Codigo FROM MAQUINAS WHERE Local = :c ORDER BY Codigo"), cb);
            for (const QString &m : machines) {
                const QVariantMap mb{{rt(":m"), m}};
                appendRows(db, f, table("MAQUINAS"), rt("SELECT * FROM MAQUINAS WHERE Codigo = :m"), mb);
                appendRows(db, f, table("Recauda"), rt("SELECT * FROM Recauda WHERE Maquina = :m ORDER BY Fecha DESC") + limit, mb);
                appendRows(db, f, table("CargasMaq"),
                           rt("SELECT * FROM CargasMaq WHERE Maquina = :m ORDER BY Fecha DESC, Hora DESC, Id DESC") + ledgerLimit, mb);
                if (c.breakdowns) {
                    // Breakdowns since the machine's last collection date. A machine never
                    // collected uses 1900-01-01, which takes its whole history. Only positive
                    // differences are sent.
                    const QVariant last = scalar(db, rt("SELECT MAX(Fecha) FROM Recauda WHERE Maquina = :m"), mb);
                    appendRows(db, f, breakdownListLayout(),
                               rt("SELECT t1.Cliente AS Cliente, t2.Local AS Local, t1.Maquina AS Maquina, t3.Modelo AS Modelo, "
                                  "t1.Fecha AS Fecha, t1.Hora AS Hora, t1.Tipo AS Tipo, t1.Diferencia AS Diferencia "
                                  "FROM Averias t1, Clientes t2, MAQUINAS t3 WHERE t1.Maquina = :m AND t1.Fecha >= :f "
                                  "AND t1.Cliente = t2.Codigo AND t1.Maquina = t3.Codigo AND t1.Diferencia > 0 "
                                  "ORDER BY t1.Fecha, t1.Hora"),
                               {{rt(":m"), m}, {rt(":f"), last.isNull() ? QVariant(QDate(1900, 1, 1)) : last}});
                }
            }
        }
        // The client's planning: the planning dates when chosen, else from today.
        if (c.planning)
            appendRows(db, f, table("Even"), rt("SELECT * FROM Even WHERE Local = :c AND Fecha >= :d AND Fecha <= :h ORDER BY Fecha, Hora"),
                       {{rt(":c"), client}, {rt(":d"), c.planning->desde}, {rt(":h"), c.planning->hasta}});
        else if (c.kind == RouteChoices::Kind::Todo)
            appendRows(db, f, table("Even"), rt("SELECT * FROM Even WHERE Local = :c AND Fecha >= :d ORDER BY Fecha, Hora"),
                       {{rt(":c"), client}, {rt(":d"), s_.clock().today()}});
    }
    // The operator's events join the same Even section, where appendRows drops events already
    // added for a planning client.
    if (c.operatorPlanning)
        appendRows(db, f, table("Even"), rt("SELECT * FROM Even WHERE Operario = :param1 AND Fecha >= :param2 AND Fecha <= :param3"),
                   {{rt(":param1"), c.operatorPlanning->operario}, {rt(":param2"), c.operatorPlanning->desde},
                    {rt(":param3"), c.operatorPlanning->hasta}});
    // Notices that could not go on their own go with the route; sent once it is uploaded.
    const PendingNotices notices = pendingNotices(s_, c.device);
    // The notices section is appended whole rather than merged through appendRows. noticeIds later
    // reads this same section to mark the notices sent.
    if (!notices.ids.isEmpty())
        f.sections << notices.section;
    return f;
}

QString RouteExport::send(const DeviceFile &f, const FtpClient &ftp)
{
    const QString name = DeviceFile::fileName(f.installation, f.device);
    // writeDeviceFile gets its layouts from routeSectionLayout, so each section is written with
    // its table's column types.
    const QByteArray data = writeDeviceFile(f, [this](const QString &s) { return routeSectionLayout(s_, s); });
    const QString dir = s_.paths().disDir();
    if (!AppPaths::ensureDir(dir))
        throw UserError(rt("No se puede crear la carpeta %1").arg(QDir::toNativeSeparators(dir)));
    const QString local = dir + QLatin1Char('/') + name;
    // A "Conf. FTP" file holds the server's password: owner-only from its first byte.
    QString why;
    // The local copy is written before the upload; if the write fails, nothing is sent.
    if (!writeWholeFile(local, data, &why))
        throw UserError(rt("No se puede escribir el fichero %1: %2").arg(QDir::toNativeSeparators(local), why));
    // An upload failure becomes NotSent and leaves the local file in place. The file is removed
    // only after the upload returns.
    try {
        ftp.upload(kFolderToDevices, name, data);
    } catch (const UserError &e) {
        throw UserError(NotSent.arg(name, e.message()));
    }
    QFile::remove(local);
    return name;
}

QString RouteExport::exportRoute(const RouteChoices &c, const FtpClient &ftp)
{
    // The notices are marked sent, and the file and device remembered, only after send returns. A
    // failure keeps the previous run's file, so "Agregar" still adds to that one.
    DeviceFile f = build(c);
    const QString name = send(f, ftp);
    markNoticesSent(s_, noticeIds(f));
    last_ = std::move(f);
    lastDevice_ = c.device;
    return name;
}

QString RouteExport::addRoute(const RouteChoices &c, const FtpClient &ftp)
{
    if (!canAdd(c.device))
        throw UserError(rt("Primero exporte una ruta al dispositivo %1").arg(c.device));
    // Works on a copy of this run's file, so a failed send below leaves last_ unchanged.
    DeviceFile merged = last_;
    const DeviceFile more = build(c);
    for (const auto &sec : more.sections) {
        // The merged file keeps the first route's header. A section the first route lacks is taken
        // whole.
        if (sec.name == deviceFileHeader().name())
            continue;
        DeviceFileSection *into = nullptr;
        for (auto &s : merged.sections)
            if (s.name == sec.name)
                into = &s;
        if (!into) {
            merged.sections << sec;
            continue;
        }
        // Rows are compared by their written text, as in appendRows, so a client sent by both
        // routes appears once. routeSectionLayout must know every section name the build produces.
        const TableDef &layout = *routeSectionLayout(s_, sec.name);
        QSet<QString> have;
        for (const auto &r : into->rows)
            have.insert(rowText(layout, into->columns, r));
        for (const auto &r : sec.rows)
            if (!have.contains(rowText(layout, sec.columns, r)))
                into->rows << r;
    }
    const QString name = send(merged, ftp);
    // The merged file carries the notices of both routes, so all their ids are marked. lastDevice_
    // is kept, so later adds go to the same device.
    markNoticesSent(s_, noticeIds(merged));
    last_ = std::move(merged);
    return name;
}

} // namespace ravelmon::collections
