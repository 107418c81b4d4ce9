#include "database_utilities.h"

#include <QDir>
#include <QFileInfo>

#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/password.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "parties/company_record.h"

namespace ravelmon::parties {

namespace {
QString native(const QString &file) { return QDir::toNativeSeparators(file); }

// What a database holds that the program keeps as stored, listed one line each, and said in the
// summary after `found` ("La comprobación ha encontrado").
void listKept(UtilityResult &r, QStringList &summary, const QString &found, const DatabaseCopy::KeptAsStored &kept)
{
    for (const QString &p : kept.twins + kept.beyondLimits)
        r.rows << QStringList{p};
    if (!kept.twins.isEmpty())
        summary << QStringLiteral("%1 %2 más de una vez con la misma clave (la lista dice en qué se distinguen sus filas): el "
                                  "programa no deja cambiarlos ni borrarlos mientras estén repetidos. Avise al servicio técnico "
                                  "para que deje uno solo de cada uno.")
                       .arg(found, kept.twins.size() == 1 ? QStringLiteral("un registro guardado")
                                                          : QStringLiteral("%1 registros guardados").arg(kept.twins.size()));
    if (kept.beyondLimits.size() == 1)
        summary << QStringLiteral("%1 un valor fuera de lo admitido (la lista dice tabla, clave y campo), guardado antes de que el "
                                  "programa lo limitara: se conserva como está y su registro se graba con él; corríjalo en su "
                                  "ventana si no es lo que debía.")
                       .arg(found);
    else if (!kept.beyondLimits.isEmpty())
        summary << QStringLiteral("%1 %2 valores fuera de lo admitido (la lista dice tabla, clave y campo), guardados antes de que "
                                  "el programa los limitara: se conservan como están y sus registros se graban con ellos; "
                                  "corríjalos en su ventana si no son lo que debían.")
                       .arg(found)
                       .arg(kept.beyondLimits.size());
}
} // namespace

DatabaseCopy DatabaseUtilities::databaseCopy()
{
    DatabaseCopy c(s_.db());
    QList<std::pair<QString, QString>> others;
    for (const QString &alias : AppPaths::databaseAliases()) {
        const DbConfig config = s_.paths().aliasConfig(alias);
        if (alias != QLatin1String("Ravelmon") && !isServerDriver(config.driver))
            others.append({alias, config.database});
    }
    c.setOtherDatabases(others);
    return c;
}

void DatabaseUtilities::requireRights(bool modifies)
{
    requireProcess(s_, Process, modifies);
    requireProcessOrTop(s_, CompanyPageRights::ConfigurationProcess, modifies);
}

bool DatabaseUtilities::copiesItself() const
{
    return DatabaseCopy(s_.db()).supported();
}

QString DatabaseUtilities::askCopy(const QString &file)
{
    return QStringLiteral("Se va a grabar una copia de la base de datos en %1. Los demás puestos pueden seguir "
                          "trabajando. ¿Desea continuar?").arg(native(file));
}

QString DatabaseUtilities::askRestore(const QString &file)
{
    return QStringLiteral("Todos los datos actuales se sustituirán por los de la copia %1 y no se podrán recuperar. "
                          "¿Desea restaurar la copia?").arg(native(file));
}

QString DatabaseUtilities::proposedCopy() const
{
    return QDir(s_.paths().root()).filePath(QStringLiteral("Ravelmon_%1.sqlite").arg(s_.today().toString(QStringLiteral("yyyyMMdd"))));
}

UtilityResult DatabaseUtilities::copy(const QString &file)
{
    // On a server what the button tells anybody, as the page does.
    if (!s_.db().dialect().isSqlite())
        throw UserError(DatabaseCopy::ServerBackup);
    requireRights(false);
    DatabaseCopy c = databaseCopy();
    c.checkDestination(file);
    if (!s_.msg().confirm(askCopy(file)))
        throw Abort();
    c.copyTo(file);
    UtilityResult r;
    r.title = QStringLiteral("COPIA DE LA BASE DE DATOS");
    r.summary = QStringLiteral("Copia de la base de datos grabada en %1 (%2 KB).")
                    .arg(native(file))
                    .arg((QFileInfo(file).size() + 1023) / 1024);
    return r;
}

UtilityResult DatabaseUtilities::restore(const QString &file, const Progress &progress)
{
    if (!s_.db().dialect().isSqlite())
        throw UserError(DatabaseCopy::ServerBackup);
    requireRights(true);
    // A file that is not a copy of this version's database is refused before the question;
    // rows that do not fit the tables are found as the restored database is built, after it.
    DatabaseCopy c = databaseCopy();
    c.verifyCopy(file);
    if (!s_.msg().confirm(askRestore(file)))
        throw Abort();
    return restoreVerified(c, file, highestLevel(s_.db()), progress);
}

UtilityResult DatabaseUtilities::restoreAs(const QString &file, const QString &usuario, const QString &password,
                                           const Progress &progress)
{
    if (!s_.db().dialect().isSqlite())
        throw UserError(DatabaseCopy::ServerBackup);
    DatabaseCopy c = databaseCopy();
    c.verifyCopy(file);
    {
        // The copy's own users say who may restore it: one of its top level, who may also change
        // its configuration page (the top level without a row for it), with that user's password.
        DbConfig config;
        config.database = file;
        config.options = QStringLiteral("QSQLITE_OPEN_READONLY");
        Database copy(QStringLiteral("Restaurador"), config);
        copy.open();
        SqlQuery q(copy, QStringLiteral("SELECT Pass, Nivel FROM Usuarios WHERE Usuario = :u"));
        q.bind(QStringLiteral(":u"), usuario).exec(QStringLiteral("leyendo los usuarios de la copia"));
        if (!q.next() || !verifyPassword(q.value(0).toString(), password))
            throw UserError(QStringLiteral("La copia %1 no tiene el usuario %2 con esa contraseña. No se ha sustituido nada: la base "
                                           "de datos sigue como estaba.").arg(native(file), usuario));
        const int nivel = boundedLevel(q.value(1).toInt());
        SqlQuery page(copy, QStringLiteral("SELECT Ex1, Ex2 FROM Descri WHERE PR = :p"));
        page.bind(QStringLiteral(":p"), CompanyPageRights::ConfigurationProcess).exec(QStringLiteral("leyendo los derechos de la copia"));
        const int needed = page.next() ? std::max(page.value(0).toInt(), page.value(1).toInt()) : MaxNivel;
        if (nivel < highestLevel(copy) || nivel < needed)
            throw UserError(QStringLiteral("En la copia %1 el usuario %2 no tiene el nivel que pide restaurarla (el más alto de sus "
                                           "usuarios, y el que pide su página de configuración). No se ha sustituido nada: la base "
                                           "de datos sigue como estaba.").arg(native(file), usuario));
    }
    // Opened only now, as it is: a refused restore leaves even its journal mode as it was.
    if (!s_.db().isOpen())
        s_.openMainToRestore();
    // The database in use may be too damaged to tell its users: the copy's restorer stands for them.
    int top = -1;
    try {
        top = highestLevel(s_.db());
    } catch (const UserError &) {
    }
    return restoreVerified(c, file, top, progress);
}

UtilityResult DatabaseUtilities::restoreVerified(DatabaseCopy &c, const QString &file, int officeTop, const Progress &progress)
{
    // Whoever administers this office now keeps someone who can after it: a copy without a user
    // of the office's top level (one edited, or of an empty database, whose next start would make
    // anyone its first user) would hand the users, the rights and the servers' passwords away.
    const int top = std::max(officeTop, 0);
    c.setRestoredCheck([top](Database &restored) {
        if (highestLevel(restored) < top)
            throw UserError(QStringLiteral("la copia no tiene ningún usuario del nivel %1, el más alto de los usuarios de ahora: "
                                           "nadie podría después administrar los usuarios ni las copias.").arg(top));
    });
    const DatabaseCopy::KeptAsStored kept = c.restoreFrom(file, progress);
    UtilityResult r;
    r.title = QStringLiteral("RESTAURACIÓN DE UNA COPIA");
    r.columns = {QStringLiteral("Guardado en la copia")};
    QStringList summary{QStringLiteral("Copia %1 restaurada. Cierre el programa y vuelva a entrar para trabajar con los datos "
                                       "restaurados.").arg(native(file))};
    listKept(r, summary, QStringLiteral("La copia tiene"), kept);
    r.summary = summary.join(QLatin1Char(' '));
    return r;
}

UtilityResult DatabaseUtilities::check(const Progress &progress)
{
    requireRights(false);
    if (!s_.msg().confirm(AskCheck))
        throw Abort();
    step(progress, 0, 3);
    DatabaseCopy c(s_.db());
    const QStringList problems = c.check();
    step(progress, 1, 3);
    DatabaseCopy::KeptAsStored kept;
    kept.twins = c.keyTwins();
    step(progress, 2, 3);
    kept.beyondLimits = c.valuesBeyondLimits();
    step(progress, 3, 3);
    UtilityResult r;
    r.title = QStringLiteral("COMPROBACIÓN DE LA BASE DE DATOS");
    r.columns = {QStringLiteral("Problema encontrado")};
    for (const QString &p : problems)
        r.rows << QStringList{p};
    QStringList summary;
    if (!problems.isEmpty())
        summary << QStringLiteral("La comprobación completa ha encontrado %1 en la base de datos. "
                                  "Haga una copia y restaure la última copia buena, o avise al servicio técnico.")
                       .arg(countOf(problems.size(), QStringLiteral("problema"), QStringLiteral("problemas")));
    listKept(r, summary, QStringLiteral("La comprobación ha encontrado"), kept);
    r.summary = summary.isEmpty() ? Sound : summary.join(QLatin1Char(' '));
    return r;
}

} // namespace ravelmon::parties
