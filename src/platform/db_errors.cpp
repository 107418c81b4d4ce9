/*
 * Turns a Qt SQL error from SQLite or a MariaDB server into a short Spanish message for the user,
 * and sorts failures into busy and lost-server cases for the callers that retry or wait. All three
 * public functions read the driver's native code through nativeCode, which gives -1 when there is
 * none. describeDbError logs the driver's raw texts and asks isBusyError first. It then maps
 * codes, or text fragments, for the chosen backend and ends in a generic message that carries the
 * code when there is one.
 */
#include "db_errors.h"

#include <QLoggingCategory>
#include <QRegularExpression>

namespace ravelmon {

namespace {

Q_LOGGING_CATEGORY(dbLog, "ravelmon.db")

int nativeCode(const QSqlError &e)
{
    // toInt reports failure through ok for text that is not a whole number; -1 then means no code,
    // which isServerLost and the final message test with n < 0.
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    return ok ? n : -1;
}

// A case-insensitive search of both the server's text and the driver's text, used where the number
// alone does not settle the case.
bool mentions(const QSqlError &e, const char *what)
{
    return e.databaseText().contains(QLatin1String(what), Qt::CaseInsensitive)
        || e.driverText().contains(QLatin1String(what), Qt::CaseInsensitive);
}

} // namespace

bool isBusyError(const QSqlError &e, bool sqlite)
{
    // SQLite: BUSY 5, LOCKED 6 (with their extended codes); MariaDB: lock wait 1205, deadlock 1213.
    const int n = nativeCode(e);
    // Only the low byte is compared, so extended codes count too: a native code of 517 gives 517 &
    // 0xff = 5, busy.
    if (sqlite)
        return (n & 0xff) == 5 || (n & 0xff) == 6 || mentions(e, "database is locked");
    return n == 1205 || n == 1213;
}

bool isServerLost(const QSqlError &e, bool sqlite)
{
    // An SQLite file has no server to lose, and an error of type NoError is never a loss.
    if (sqlite || e.type() == QSqlError::NoError)
        return false;
    // Not reachable (2002, 2003, 2005), gone away (2006), lost or no answer in time (2013),
    // lost at the first packet (2055).
    const int n = nativeCode(e);
    // Besides the listed codes, a connection error with no numeric code at all is also taken as a
    // lost server.
    return n == 2002 || n == 2003 || n == 2005 || n == 2006 || n == 2013 || n == 2055
           || (n < 0 && e.type() == QSqlError::ConnectionError);
}

QString describeDbError(const QSqlError &e, bool sqlite)
{
    if (e.type() == QSqlError::NoError)
        return QString();
    // The driver's texts go only to the log; no message returned below contains them.
    qCWarning(dbLog) << "driver:" << e.nativeErrorCode() << e.driverText() << e.databaseText();
    const int n = nativeCode(e);
    // Busy is decided before either backend's own cases, so it wins over every mapping below.
    if (isBusyError(e, sqlite))
        return QStringLiteral("La base de datos está ocupada por otro puesto. Inténtelo de nuevo en unos momentos.");
    if (sqlite) {
        const int primary = n & 0xff;
        // These two codes are compared whole, not by their low byte; the text test catches the
        // same failure when the code says otherwise.
        if (n == 2067 || n == 1555 || mentions(e, "UNIQUE constraint"))
            return QStringLiteral("Ya existe un registro con la misma clave.");
        if (primary == 11 || primary == 26)
            return QStringLiteral("La base de datos está dañada o no es una base de datos válida.");
        if (primary == 14)
            return QStringLiteral("No se puede abrir el archivo de la base de datos.");
        if (primary == 8)
            return QStringLiteral("La base de datos es de solo lectura.");
        if (primary == 13)
            return QStringLiteral("No queda espacio en el disco de la base de datos.");
        if (mentions(e, "no such table"))
            return QStringLiteral("Falta una tabla en la base de datos.");
        if (mentions(e, "no such column") || mentions(e, "has no column"))
            return QStringLiteral("Falta un campo en una tabla de la base de datos.");
    } else {
        switch (n) {
        case 1062: return QStringLiteral("Ya existe un registro con la misma clave.");
        case 1044:
        case 1045:
        case 1698: return QStringLiteral("El servidor no ha aceptado el usuario o la contraseña.");
        case 1049: return QStringLiteral("No existe la base de datos indicada en el servidor.");
        case 2002:
        case 2003:
        case 2005: return QStringLiteral("No se puede conectar con el servidor de base de datos.");
        case 2006:
        case 2055: return QStringLiteral("Se ha perdido la conexión con el servidor de base de datos.");
        // What a connection's read limit gives when the server stops answering.
        case 2013: return QStringLiteral("El servidor de base de datos no ha respondido a tiempo, o se ha cortado la conexión con él.");
        case 1021: return QStringLiteral("No queda espacio en el disco del servidor de base de datos.");
        case 1146: return QStringLiteral("Falta una tabla en la base de datos.");
        case 1054: return QStringLiteral("Falta un campo en una tabla de la base de datos.");
        case 1406: {
            // "Data too long for column 'Local' at row 1": writes the program checks never get here.
            static const QRegularExpression column(QStringLiteral("column '([^']+)'"));
            // The expression is compiled once, as a static; without a quoted column name in the
            // server's text, the generic too-long message is used instead.
            const auto m = column.match(e.databaseText());
            return m.hasMatch() ? QStringLiteral("El campo %1 no admite un texto tan largo.").arg(m.captured(1))
                                : QStringLiteral("Un texto no cabe en su campo de la base de datos.");
        }
        default: break;
        }
        // A code that no case above lists still reads as a connection failure when Qt types the
        // error as one.
        if (e.type() == QSqlError::ConnectionError)
            return QStringLiteral("No se puede conectar con el servidor de base de datos.");
    }
    // For example, an unmapped code 4000 gives the internal-error message ending in (código 4000);
    // with no native code the number is left out.
    return n >= 0 ? QStringLiteral("Error interno de la base de datos (código %1).").arg(n)
                  : QStringLiteral("Error interno de la base de datos.");
}

} // namespace ravelmon
