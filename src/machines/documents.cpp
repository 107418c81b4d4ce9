#include "documents.h"

#include <QDir>
#include <QFile>

namespace ravelmon::machines::documents {

QString extension(Kind k)
{
    switch (k) {
    case Kind::Word: return QStringLiteral("doc");
    case Kind::Excel: return QStringLiteral("xls");
    case Kind::Pdf: return QStringLiteral("pdf");
    case Kind::Jpg: return QStringLiteral("jpg");
    }
    return {};
}

Owner machine(const QString &codigo)
{
    return {QStringLiteral("MAQ_"), codigo, 4};
}

QString paddedCode(const QString &code, int length)
{
    QString c = code.trimmed();
    while (c.size() < length)
        c.prepend(QLatin1Char('#'));
    return c;
}

QString stem(const Owner &o)
{
    return o.prefix + paddedCode(o.code, o.padded);
}

namespace {

QStringList matching(const QDir &dir, const QString &stemText, const QString &ext)
{
    QStringList found;
    // The folder may hold other owners' files; ours start with the stem and end with the kind.
    const QStringList all = dir.entryList({stemText + QStringLiteral("*.") + ext}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &f : all)
        if (f.startsWith(stemText, Qt::CaseInsensitive))
            found << f;
    return found;
}

} // namespace

QStringList list(const QString &folder, const Owner &o, Kind k)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    dir.setFilter(QDir::Files);
    const QString s = stem(o);
    const QString ext = extension(k);
    QStringList files = matching(dir, s, ext);
    // Documents of the old program were one per owner and kind, named after the owner alone.
    if (files.size() == 1 && files.first() == s + QLatin1Char('.') + ext.toUpper()) {
        QFile::rename(dir.filePath(files.first()), dir.filePath(s + QStringLiteral("_Sin nombre (versión 8).") + ext));
        files = matching(dir, s, ext);
    }
    QStringList entries;
    for (const QString &f : files) {
        // Only "stem_name.ext" documents are listed: the entry is what follows the "_".
        if (f.size() <= s.size() + 1 || f.at(s.size()) != QLatin1Char('_'))
            continue;
        entries << f.mid(s.size() + 1);
        if (entries.size() == MaxListed)
            break;
    }
    return entries;
}

QString pathOf(const QString &folder, const Owner &o, const QString &entry)
{
    return QDir(folder).filePath(stem(o) + QLatin1Char('_') + entry);
}

QString newDocumentPath(const QString &folder, const Owner &o, const QString &name, Kind k)
{
    return QDir(folder).filePath(stem(o) + QLatin1Char('_') + name + QLatin1Char('.') + extension(k));
}

} // namespace ravelmon::machines::documents
