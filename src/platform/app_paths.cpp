#include "app_paths.h"
#include "private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace ravelmon {

AppPaths::AppPaths(QString root) : root_(QDir(root).absolutePath()) {}

AppPaths AppPaths::fromEnvironment(const QStringList &arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--home") && i + 1 < arguments.size())
            return AppPaths(arguments.at(i + 1));
        if (a.startsWith(QLatin1String("--home=")))
            return AppPaths(a.mid(7));
    }
    const QString env = QProcessEnvironment::systemEnvironment().value(QStringLiteral("RAVELMON_HOME"));
    if (!env.isEmpty())
        return AppPaths(env);
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return AppPaths(base + QStringLiteral("/ravelmon"));
}

QString AppPaths::baseDir() const { return root_ + QStringLiteral("/RAVELMON_WIN"); }
QString AppPaths::impresionesDir() const { return baseDir() + QStringLiteral("/IMPRESIONES"); }
QString AppPaths::dataDir() const { return baseDir() + QStringLiteral("/DATA"); }
QString AppPaths::programDir() const { return root_ + QStringLiteral("/programa"); }
QString AppPaths::settingsFile() const { return root_ + QStringLiteral("/ravelmon.ini"); }
QString AppPaths::pdfFacturasDir() const { return programDir() + QStringLiteral("/Pdf_Facturas"); }
QString AppPaths::disDir() const { return programDir() + QStringLiteral("/DIS"); }
QString AppPaths::cleanEndFile() const { return programDir() + QStringLiteral("/cierre_correcto"); }

bool AppPaths::ensureDir(const QString &path)
{
    return QDir().mkpath(path);
}

DbConfig AppPaths::aliasConfig(const QString &alias) const
{
    DbConfig c;
    if (alias == QLatin1String("Ravelmon"))
        c.database = dataDir() + QStringLiteral("/Ravelmon.sqlite");
    else if (alias == QLatin1String("AuxPDAs"))
        c.database = dataDir() + QStringLiteral("/AuxPDAs.sqlite");
    else if (alias == QLatin1String("Temp_Listados"))
        c.database = programDir() + QStringLiteral("/Temp_Listados.sqlite");
    else
        c.database = dataDir() + '/' + alias + QStringLiteral(".sqlite");

    QSettings s(settingsFile(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Alias_") + alias);
    c.driver = s.value(QStringLiteral("driver"), c.driver).toString();
    c.database = s.value(QStringLiteral("database"), c.database).toString();
    c.host = s.value(QStringLiteral("host")).toString();
    c.port = s.value(QStringLiteral("port"), 0).toInt();
    c.user = s.value(QStringLiteral("user")).toString();
    c.password = s.value(QStringLiteral("password")).toString();
    c.options = s.value(QStringLiteral("options")).toString();
    s.endGroup();
    // A server that stops answering ends in a message, not in a program that waits for ever.
    if (isServerDriver(c.driver))
        c.options = serverLimitOptions(kServerConnectSeconds, kServerAnswerSeconds, c.options);
    return c;
}

QStringList AppPaths::databaseAliases()
{
    return {QStringLiteral("Ravelmon"), QStringLiteral("AuxPDAs"), QStringLiteral("Temp_Listados")};
}

NewFile AppPaths::writeSettingsIfMissing(QString *error) const
{
    const QString file = settingsFile();
    if (QFileInfo::exists(file))
        return NewFile::AlreadyThere;
    if (!ensureDir(root_)) {
        if (error)
            *error = QStringLiteral("no se puede crear la carpeta %1").arg(root_);
        return NewFile::Failed;
    }
    // The databases as this start uses them. A file of the installation folder is left to the
    // folder (named in a comment): the folder may move, and every version reads it the same.
    QString text = QStringLiteral("; Ajustes de este puesto, escritos al primer arranque con los que usaba.\n"
                                  "; Para trabajar con la base de datos de un servidor MariaDB, cambie el grupo\n"
                                  "; [Alias_Ravelmon] como dice el README (\"Several workstations\").\n");
    for (const QString &alias : databaseAliases()) {
        const DbConfig c = aliasConfig(alias);
        text += QStringLiteral("\n[Alias_%1]\ndriver=%2\n; database: %3 (el fichero de la carpeta de instalación)\n")
                    .arg(alias, c.driver, QDir::toNativeSeparators(c.database));
    }
    return writeNewWholeFile(file, text.toUtf8(), error);
}

bool AppPaths::dataIsOnThisComputer() const
{
    const DbConfig c = aliasConfig(QStringLiteral("Ravelmon"));
    if (!c.driver.startsWith(QLatin1String("QSQLITE")))
        return false;
    const QFileInfo fi(c.database);
    return fi.exists() && QFileInfo(fi.absolutePath()) == QFileInfo(dataDir());
}

QString AppPaths::setting(const QString &key, const QString &fallback) const
{
    QSettings s(settingsFile(), QSettings::IniFormat);
    return s.value(QStringLiteral("Programa/") + key, fallback).toString();
}

void AppPaths::setSetting(const QString &key, const QString &value) const
{
    // The settings hold the passwords of the aliases: only their owner may read them. The file
    // is made private before the first write, and QSettings keeps a file's permissions.
    const QString file = settingsFile();
    if (!QFileInfo::exists(file))
        ensureDir(QFileInfo(file).absolutePath());
    makeOwnerOnly(file);
    {
        QSettings s(file, QSettings::IniFormat);
        s.setValue(QStringLiteral("Programa/") + key, value);
    }
    makeOwnerOnly(file);
}

} // namespace ravelmon
