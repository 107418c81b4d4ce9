#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace ravelmon {
class MessageBox;
namespace parties {

// The documents attached to a client: files "CLI_" + padded code + "_" + name + extension in
// the documents folder. The folder is always named in full; the program's working folder is
// never changed to list it.
class ClientDocuments {
public:
    enum Kind { Word, Excel, Pdf, Jpg };

    ClientDocuments(QString folder, const QString &codigo);

    // The code as file names carry it: trimmed, "#" in front until it has 5 characters.
    static QString paddedCode(const QString &codigo);
    static QString extension(Kind k);
    // "Nuevo" for Word and Excel, "Adjuntar" for PDF and JPG.
    static QString firstEntry(Kind k);

    // The menu's document captions (the file name after "CLI_", the code and "_"), at most 48.
    // A lone document named without a description (the old form "CLI_" + code + ".DOC")
    // is first renamed to the "_Sin nombre (versión 8)" form.
    QStringList list(Kind k);
    // The full path of a listed caption.
    QString pathOf(const QString &caption) const;
    // The path of a new document of that name; empty when the name is not a plain file name
    // (empty, a folder separator, "..") and so could leave the documents folder.
    QString pathForNew(Kind k, const QString &name) const;

    const QString &folder() const { return folder_; }
    const QString &code() const { return code_; }

    static constexpr int MaxDocuments = 48;

private:
    QString folder_;
    QString code_;
};

} // namespace parties
} // namespace ravelmon
