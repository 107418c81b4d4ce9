#include "database_utilities_page.h"

#include <QFileInfo>

#include "parties/database_utilities.h"
#include "parties/ui/company_window.h"
#include "platform/database.h"
#include "platform/database_copy.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/utility_runner.h"

namespace ravelmon::parties {

namespace {
const QString CopyFilter = QStringLiteral("Copias de Ravelmon (*.sqlite *.db);;Todos los ficheros (*)");
} // namespace

void addDatabaseUtilities(TFEmpresa &w, Session &s, FileChooser choose)
{
    if (!choose)
        choose = [&w, &s](const QString &caption, bool save) {
            const QString suggested = DatabaseUtilities(s).proposedCopy();
            return save ? chooseSaveFile(&w, caption, suggested, CopyFilter)
                        : chooseOpenFile(&w, caption, QFileInfo(suggested).absolutePath(), CopyFilter);
        };
    const QString group = QStringLiteral("Base de datos");
    // On a server the copies are the server's business: the buttons say so when pressed.
    const auto fileUtility = [&s, &w, choose](const QString &caption, bool save, auto run) {
        return [&s, &w, choose, caption, save, run] {
            if (!s.db().dialect().isSqlite()) {
                s.msg().information(DatabaseCopy::ServerBackup);
                return;
            }
            const QString file = choose(caption, save);
            if (file.isEmpty())
                return;
            runUtility(s.msg(), &w, caption, [&](const Progress &p) { return run(DatabaseUtilities(s), file, p); });
        };
    };
    w.addUtility({group, QStringLiteral("Copia de la base de datos"),
                  QStringLiteral("Graba una copia completa y coherente de la base de datos en el fichero que elija, "
                                 "mientras los demás puestos siguen trabajando."),
                  DatabaseUtilities::Process, false,
                  fileUtility(QStringLiteral("Copia de la base de datos"), true,
                              [](DatabaseUtilities u, const QString &f, const Progress &) { return u.copy(f); })});
    w.addUtility({group, QStringLiteral("Restaurar una copia"),
                  QStringLiteral("Sustituye todos los datos por los de una copia, después de comprobarla. Sólo cuando "
                                 "ningún otro puesto está conectado."),
                  DatabaseUtilities::Process, true,
                  fileUtility(QStringLiteral("Restaurar una copia"), false,
                              [](DatabaseUtilities u, const QString &f, const Progress &p) { return u.restore(f, p); })});
    w.addUtility({group, QStringLiteral("Comprobar la base de datos"),
                  QStringLiteral("Comprobación completa de la integridad de la base de datos."), DatabaseUtilities::Process, false,
                  [&s, &w] {
                      runUtility(s.msg(), &w, QStringLiteral("Comprobando la base de datos..."),
                                 [&s](const Progress &p) { return DatabaseUtilities(s).check(p); });
                  }});
}

} // namespace ravelmon::parties
