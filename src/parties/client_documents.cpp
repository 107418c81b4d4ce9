/*
 * Builds, lists and resolves the file names of a client's documents in one folder. The constructor
 * pads the code once. list, pathOf and pathForNew all build names from "CLI_", that code and an
 * underscore, so a caption returned by list turns back into its full path through pathOf.
 */
#include "client_documents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ravelmon::parties {

ClientDocuments::ClientDocuments(QString folder, const QString &codigo) : folder_(std::move(folder)), code_(paddedCode(codigo)) {}

QString ClientDocuments::paddedCode(const QString &codigo)
{
    QString c = codigo.trimmed();
    // For example, "123" becomes "##123", while a code already five or more characters long is
    // kept as it is.
    while (c.size() <= 4)
        c.prepend('#');
    return c;
}

QString ClientDocuments::extension(Kind k)
{
    switch (k) {
    case Word: return QStringLiteral("doc");
    case Excel: return QStringLiteral("xls");
    case Pdf: return QStringLiteral("pdf");
    case Jpg: return QStringLiteral("jpg");
    }
    return {};
}

QString ClientDocuments::firstEntry(Kind k)
{
    return k == Word || k == Excel ? QStringLiteral("Nuevo") : QStringLiteral("Adjuntar");
}

QStringList ClientDocuments::list(Kind k)
{
    // No folder set: nothing to list (an empty path would mean the working folder).
    if (folder_.trimmed().isEmpty())
        return {};
    const QString ext = extension(k);
    const QString prefix = QStringLiteral("CLI_") + code_;
    auto read = [&] {
        QDir dir(folder_);
        // Without QDir::CaseSensitive the pattern matches as the old file system did.
        const QStringList names = dir.entryList({prefix + QStringLiteral("*.") + ext}, QDir::Files, QDir::Name);
        return names;
    };
    QStringList names = read();
    const QString bare = prefix + '.' + ext;
    // Only a single match spelled exactly as the upper-case bare form is renamed. The folder is
    // then read again, so the captions show the new name.
    if (names.size() == 1 && names.first() == bare.toUpper()) {
        const QString renamed = prefix + QStringLiteral("_Sin nombre (versión 8).") + ext;
        QFile::rename(QDir(folder_).filePath(names.first()), QDir(folder_).filePath(renamed));
        names = read();
    }
    QStringList captions;
    for (const QString &n : names) {
        if (captions.size() >= MaxDocuments)
            break;
        // With a five-character code the first ten characters are "CLI_##123_". So
        // "CLI_##123_Contrato.doc" gives the caption "Contrato.doc", with its extension kept.
        captions << n.mid(10);
    }
    return captions;
}

QString ClientDocuments::pathOf(const QString &caption) const
{
    return QDir(folder_).filePath(QStringLiteral("CLI_") + code_ + '_' + caption);
}

QString ClientDocuments::pathForNew(Kind k, const QString &name) const
{
    const QString n = name.trimmed();
    // A colon is refused too, along with separators and "..", and an unset folder also yields an
    // empty path.
    if (folder_.trimmed().isEmpty() || n.isEmpty() || n.contains('/') || n.contains('\\') || n.contains(QLatin1String("..")) || n.contains(':'))
        return {};
    return QDir(folder_).filePath(QStringLiteral("CLI_") + code_ + '_' + n + '.' + extension(k));
}

} // namespace ravelmon::parties
