#include "database_utilities.h"

#include <QDir>
#include <QFileInfo>

#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/session.h"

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
    requireProcess(s_, Process, false);
    DatabaseCopy c(s_.db());
    if (!s_.db().dialect().isSqlite())
        throw UserError(DatabaseCopy::ServerBackup);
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
    requireProcess(s_, Process, true);
    if (!s_.db().dialect().isSqlite())
        throw UserError(DatabaseCopy::ServerBackup);
    // A file that is not a copy of this version's database is refused before the question;
    // rows that do not fit the tables are found as the restored database is built, after it.
    DatabaseCopy(s_.db()).verifyCopy(file);
    if (!s_.msg().confirm(askRestore(file)))
        throw Abort();
    const DatabaseCopy::KeptAsStored kept = DatabaseCopy(s_.db()).restoreFrom(file, progress);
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
    requireProcess(s_, Process, false);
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
