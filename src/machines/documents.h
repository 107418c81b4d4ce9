#pragma once

#include <QString>
#include <QStringList>

namespace ravelmon::machines::documents {

// Documents of clients, machines and companies are plain files of the documents folder, tied
// to their owner by the name alone: prefix + code padded with "#" + "_" + document name.
enum class Kind { Word, Excel, Pdf, Jpg };
QString extension(Kind k);          // "doc", "xls", "pdf", "jpg"

struct Owner {
    QString prefix;   // "CLI_", "MAQ_", "EMP_"
    QString code;
    int padded = 0;   // 5, 4, 15
};
Owner machine(const QString &codigo);

// "12" padded to 4 is "##12"; a code already that long is kept.
QString paddedCode(const QString &code, int length);
QString stem(const Owner &o);       // prefix + padded code

// The documents of one kind, as the menu lists them: each file's name without the prefix,
// the padded code and the "_". An old single document named after the owner alone is first
// renamed to "..._Sin nombre (versión 8).ext". At most 48 entries.
QStringList list(const QString &folder, const Owner &o, Kind k);
constexpr int MaxListed = 48;

// The file behind a listed entry, and the file of a new Word or Excel document.
QString pathOf(const QString &folder, const Owner &o, const QString &entry);
QString newDocumentPath(const QString &folder, const Owner &o, const QString &name, Kind k);

} // namespace ravelmon::machines::documents
