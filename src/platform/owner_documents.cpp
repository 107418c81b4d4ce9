/*
 * Lists, opens, creates and attaches the documents of one owner, which live as plain files in a
 * shared folder and belong to that owner by name alone: stem (prefix + "#"-padded code) + "_" +
 * entry. list uses matching to filter the folder by stem and extension, and may rename a lone
 * stem-only file first. It then cuts each name down to the part after the stem and "_".
 * newDocument and attach check the name and folder, make the folder, and write through
 * writeWholeFile or copyWholeFile. Every open goes through openDocumentFile, whose desktop opener
 * a DocumentOpenerOverride replaces for its lifetime.
 */
#include "owner_documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "desktop_open.h"
#include "message_box.h"
#include "private_file.h"

namespace ravelmon {

// Documents open through the one desktop seam, so a test's replacement covers them and the
// web addresses alike.
bool openDocumentFile(const QString &path)
{
    return openWithDesktop(QUrl::fromLocalFile(path));
}

// Keeps the opener in place now so the destructor can put it back; overrides therefore undo
// correctly only when destroyed in reverse order of creation.
DocumentOpenerOverride::DocumentOpenerOverride(std::function<bool(const QString &)> open)
    : previous_(desktopOpener())
{
    // Local file URLs reach the replacement as plain paths, so a test sees the same path
    // openDocumentFile was given; any other URL is passed as its full text.
    desktopOpener() = [open = std::move(open)](const QUrl &url) {
        return open(url.isLocalFile() ? url.toLocalFile() : url.toString());
    };
}

DocumentOpenerOverride::~DocumentOpenerOverride()
{
    desktopOpener() = std::move(previous_);
}

OwnerDocuments OwnerDocuments::of(Owner owner, const QString &folder, const QString &code)
{
    switch (owner) {
    // Example: code " 42 " is trimmed to "42" and padded to five characters as "###42", giving the
    // stem "CLI_###42".
    case Owner::Client: return OwnerDocuments(folder, QStringLiteral("CLI_"), code, 5);
    case Owner::Machine: return OwnerDocuments(folder, QStringLiteral("MAQ_"), code, 4);
    case Owner::Company: return OwnerDocuments(folder, QStringLiteral("EMP_"), code, 15);
    }
    // Reached only for a value outside the three owners: no prefix and no padding.
    return OwnerDocuments(folder, QString(), code, 0);
}

OwnerDocuments::OwnerDocuments(QString folder, QString prefix, const QString &code, int paddedLength)
    : folder_(std::move(folder)), prefix_(std::move(prefix)), code_(paddedCode(code, paddedLength))
{
}

QString OwnerDocuments::extension(Kind k)
{
    switch (k) {
    case Kind::Word: return QStringLiteral("doc");
    case Kind::Excel: return QStringLiteral("xls");
    case Kind::Pdf: return QStringLiteral("pdf");
    case Kind::Jpg: return QStringLiteral("jpg");
    }
    return {};
}

QString OwnerDocuments::firstEntry(Kind k)
{
    return k == Kind::Word || k == Kind::Excel ? QStringLiteral("Nuevo") : QStringLiteral("Adjuntar");
}

QString OwnerDocuments::paddedCode(const QString &code, int length)
{
    QString c = code.trimmed();
    // Pads only while shorter, so a code already at or beyond `length` comes back trimmed but
    // otherwise unchanged.
    while (c.size() < length)
        c.prepend(QLatin1Char('#'));
    return c;
}

QStringList OwnerDocuments::matching(const QString &ext) const
{
    // The folder holds every owner's files; ours start with the stem and end with the kind.
    const QString s = stem();
    const QString suffix = QLatin1Char('.') + ext;
    QStringList found;
    // The loop below checks the start and end again without regard to case, so only names holding
    // both are kept, whatever the glob let through.
    const QStringList all = QDir(folder_).entryList({s + QStringLiteral("*") + suffix}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &f : all)
        if (f.startsWith(s, Qt::CaseInsensitive) && f.endsWith(suffix, Qt::CaseInsensitive))
            found << f;
    return found;
}

QStringList OwnerDocuments::list(Kind k) const
{
    // An empty path would mean the working folder.
    if (folder_.trimmed().isEmpty() || !QDir(folder_).exists())
        return {};
    const QDir dir(folder_);
    const QString s = stem();
    const QString ext = extension(k);
    QStringList files = matching(ext);
    // A lone document named after its owner alone gets a name before it is listed.
    if (files.size() == 1 && files.first() == s + QLatin1Char('.') + ext.toUpper()) {
        QFile::rename(dir.filePath(files.first()), dir.filePath(s + QStringLiteral("_Sin nombre (versión 8).") + ext));
        files = matching(ext);
    }
    QStringList entries;
    for (const QString &f : files) {
        // Only stem + "_" + name is a document of this owner: a longer code that starts with
        // ours belongs to another owner.
        if (f.size() <= s.size() + 1 || f.at(s.size()) != QLatin1Char('_'))
            continue;
        entries << f.mid(s.size() + 1);
        // Stops at MaxListed (48); files past that in name order never reach the menu.
        if (entries.size() == MaxListed)
            break;
    }
    return entries;
}

QString OwnerDocuments::pathOf(const QString &entry) const
{
    return QDir(folder_).filePath(stem() + QLatin1Char('_') + entry);
}

bool OwnerDocuments::isPlainName(const QString &name)
{
    const QString n = name.trimmed();
    // The name is trimmed first, so one made only of spaces is refused.
    return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) && !n.contains(QLatin1String(".."))
           && !n.contains(QLatin1Char(':'));
}

QString OwnerDocuments::refusalForNew(const QString &name) const
{
    if (!isPlainName(name))
        return refusedNameMessage();
    if (folder_.trimmed().isEmpty())
        return noFolderMessage();
    // The folder is made before the path is built, so the empty-file write in newDocument has
    // somewhere to go.
    QDir().mkpath(folder_);
    return {};
}

QString OwnerDocuments::pathForNew(Kind k, const QString &name) const
{
    if (folder_.trimmed().isEmpty() || !isPlainName(name))
        return {};
    return pathOf(name.trimmed() + QLatin1Char('.') + extension(k));
}

bool OwnerDocuments::open(const QString &entry, MessageBox &msg) const
{
    const QString path = pathOf(entry);
    if (openDocumentFile(path))
        return true;
    msg.error(QStringLiteral("No se puede abrir el documento %1").arg(path));
    return false;
}

QString OwnerDocuments::newDocument(Kind k, MessageBox &msg) const
{
    const bool word = k == Kind::Word;
    const auto name = msg.askText(word ? QStringLiteral("Nuevo Word") : QStringLiteral("Nuevo Excel"), QStringLiteral("Nombre del documento"),
                                  false, word ? QStringLiteral("Por ejemplo Contrato de xxxxxx") : QStringLiteral("Por ejemplo Libro de xxxxxx"));
    if (!name)
        return {};
    if (const QString why = refusalForNew(*name); !why.isEmpty()) {
        msg.warning(why);
        return {};
    }
    const QString path = pathForNew(k, *name);
    // An empty file of the kind: the office program opens it as a new document.
    if (!QFileInfo::exists(path) && !writeWholeFile(path, {})) {
        msg.error(QStringLiteral("No se puede crear el documento %1").arg(path));
        return {};
    }
    if (!openDocumentFile(path))
        msg.error(QStringLiteral("No se puede abrir el documento %1").arg(path));
    // The path is returned even when opening failed, because the file now exists.
    return path;
}

bool OwnerDocuments::attach(const QString &source, MessageBox &msg) const
{
    const QFileInfo from(source);
    if (!from.isFile()) {
        msg.error(QStringLiteral("El fichero %1 ya no existe").arg(source));
        return false;
    }
    if (folder_.trimmed().isEmpty()) {
        msg.warning(noFolderMessage());
        return false;
    }
    QDir().mkpath(folder_);
    // The copy keeps the source's own file name after the stem and "_".
    const QString target = pathOf(from.fileName());
    // The same name attached again replaces the earlier copy, once the new one is whole.
    QString why;
    if (!copyWholeFile(source, target, &why)) {
        msg.error(QStringLiteral("No se ha podido adjuntar el fichero %1: %2").arg(source, why));
        return false;
    }
    msg.information(QStringLiteral("El fichero se ha adjuntado con éxito."));
    return true;
}

} // namespace ravelmon
