/*
 * Sorts the command line into one of the run modes Program, AddUser, Restore, Help or Refused
 * without opening any display. readProgramOptions walks the arguments once and skips the program's
 * name. The program's own value options consume the argument after them. The window system's
 * options that Qt reads are let through, with or without a value. Each refusal carries a Spanish
 * message followed by the hint to see the help. Combinations of options are checked only after the
 * walk, so the order in which options are given does not change the outcome. The values of the
 * options are not kept here; program.cpp reads them again with optionValue.
 */
#include "program_options.h"

namespace ravelmon {

namespace {

// The options Qt's application objects read themselves (with one dash or two): those that
// take the next argument as their value, and those that stand alone.
const QStringList QtOptionsWithValue{
    QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"), QStringLiteral("plugin"),
    QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"), QStringLiteral("qwindowtitle"), QStringLiteral("title"),
    QStringLiteral("qwindowicon"), QStringLiteral("icon"), QStringLiteral("display"), QStringLiteral("name"),
    QStringLiteral("visual"), QStringLiteral("ncols"), QStringLiteral("style"), QStringLiteral("stylesheet"),
    QStringLiteral("session")};
// Flags are matched against the whole argument without its dashes, so "-reverse=x" is not taken as
// a flag; its name "reverse" is not a value option either, so it is refused as unknown.
const QStringList QtFlags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                          QStringLiteral("dograb"), QStringLiteral("sync"), QStringLiteral("cmap"),
                          QStringLiteral("testability")};

// Starts with a newline so the hint lands on its own line under the "ravelmon: ..." message that
// main prints.
QString seeHelp() { return QStringLiteral("\nUse «ravelmon --help» para ver las opciones."); }

} // namespace

ProgramOptions readProgramOptions(const QStringList &arguments)
{
    auto refuse = [](const QString &why) { return ProgramOptions{ProgramOptions::Run::Refused, why + seeHelp()}; };
    bool addUser = false, level = false, restore = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        const bool hasNext = i + 1 < arguments.size();
        // Help returns at the first place it is met, so any later mistakes are ignored; an unknown
        // option before it, as in "--bogus --help", is refused first.
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return ProgramOptions{ProgramOptions::Run::Help, {}};
        if (a == QLatin1String("--home") || a == QLatin1String("--add-user") || a == QLatin1String("--level")
            || a == QLatin1String("--restore")) {
            // The value only has to exist and be non-empty; it is never checked for a leading
            // dash, so "--home --help" takes "--help" as the folder.
            if (!hasNext || arguments.at(i + 1).isEmpty())
                return refuse(QStringLiteral("Falta el valor de la opción %1.").arg(a));
            // Only the presence of these options is recorded; --home sets nothing, because its
            // value is read later by the code that builds the paths.
            addUser = addUser || a == QLatin1String("--add-user");
            level = level || a == QLatin1String("--level");
            restore = restore || a == QLatin1String("--restore");
            ++i;
            continue;
        }
        if (a.startsWith(QLatin1String("--home="))) {
            // "--home=" is exactly 7 characters, so a size of 7 means the value after the sign is
            // empty.
            if (a.size() == 7)
                return refuse(QStringLiteral("Falta el valor de la opción --home."));
            continue;
        }
        // Bare words, a lone "-" and a lone "--" are not options of any kind.
        if (!a.startsWith(QLatin1Char('-')) || a == QLatin1String("-") || a == QLatin1String("--"))
            return refuse(QStringLiteral("Argumento no reconocido: %1").arg(a));
        // The window system's options, passed on to Qt.
        const QString bare = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = bare.section(QLatin1Char('='), 0, 0);
        // qmljsdebugger is accepted with or without "=value" and never consumes the next argument.
        if (QtFlags.contains(bare) || name == QLatin1String("qmljsdebugger"))
            continue;
        if (QtOptionsWithValue.contains(name)) {
            // "-platform=xcb" carries its own value, while "-platform xcb" consumes the next
            // argument; unlike the program's own options, that next argument may be empty.
            if (!bare.contains(QLatin1Char('='))) {
                if (!hasNext)
                    return refuse(QStringLiteral("Falta el valor de la opción %1.").arg(a));
                ++i;
            }
            continue;
        }
        return refuse(QStringLiteral("Opción desconocida: %1").arg(a));
    }
    // --add-user without --level passes here; addUserFromCommandLine then fails to read the level
    // and prints its usage with exit code 2.
    if (level && !addUser)
        return refuse(QStringLiteral("La opción --level solo se usa con --add-user."));
    if (restore && addUser)
        return refuse(QStringLiteral("Las opciones --restore y --add-user no se usan juntas."));
    // Any --level without --add-user has already been refused, so a restore here stands alone.
    if (restore)
        return ProgramOptions{ProgramOptions::Run::Restore, {}};
    return ProgramOptions{addUser ? ProgramOptions::Run::AddUser : ProgramOptions::Run::Program, {}};
}

QString programHelp()
{
    return QStringLiteral(
        "Uso: ravelmon [opciones]\n"
        "\n"
        "Ravelmon: gestión de un operador de máquinas recreativas y de azar.\n"
        "\n"
        "Opciones:\n"
        "  --home CARPETA          carpeta de la instalación (si no se da: la variable\n"
        "                          RAVELMON_HOME, o ~/.local/share/ravelmon)\n"
        "  --add-user NOMBRE --level N\n"
        "                          crea el usuario NOMBRE con el nivel N (0 a 9) sin abrir\n"
        "                          ventanas; la contraseña se lee de la entrada estándar\n"
        "  --restore FICHERO       restaura la copia FICHERO de la base de datos sin abrir\n"
        "                          ventanas (también cuando el programa no arranca porque la\n"
        "                          base de datos está dañada); pide el nombre y la contraseña\n"
        "                          de un usuario del nivel más alto de la copia\n"
        "  -h, --help              muestra esta ayuda y termina\n"
        "\n"
        "Admite además las opciones de Qt para el sistema de ventanas (-platform, -display,\n"
        "-style...). Sin opciones abre el programa.\n");
}

} // namespace ravelmon
