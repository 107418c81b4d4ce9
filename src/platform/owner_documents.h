#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

namespace ravelmon {

class MessageBox;

// The documents attached to one owner (a client, a machine, a company): plain files of the
// documents folder tied to their owner by the name alone, prefix + code padded with "#" +
// "_" + document name. The folder is always named in full; the working folder never moves.
// A new document's name is refused when it could leave the folder.
class OwnerDocuments {
public:
    enum class Kind { Word, Excel, Pdf, Jpg };
    // Whose documents, numbered as the attach dialogs' modes.
    enum class Owner { Client = 1, Machine = 2, Company = 3 };

    // "CLI_" + the client's code padded to 5, "MAQ_" + the machine's to 4, "EMP_" + the
    // company's `Control` to 15.
    static OwnerDocuments of(Owner owner, const QString &folder, const QString &code);

    // `prefix` such as "CLI_", `paddedLength` the length the code is padded to with "#".
    OwnerDocuments(QString folder, QString prefix, const QString &code, int paddedLength);

    static QString extension(Kind k);   // "doc", "xls", "pdf", "jpg"
    // The menu's first entry: "Nuevo" for Word and Excel, "Adjuntar" for PDF and JPG.
    static QString firstEntry(Kind k);
    // The code trimmed, "#" in front while it is shorter than `length`; a longer code is kept.
    static QString paddedCode(const QString &code, int length);
    // The warning for a typed name that was refused.
    static QString refusedNameMessage() { return QStringLiteral("Nombre de documento no válido"); }
    // The warning when no documents folder is set in the company's configuration.
    static QString noFolderMessage()
    {
        return QStringLiteral("No se ha indicado la carpeta de documentos en la configuración de la empresa");
    }
    // Why a new document of that name can't be made (one of the two warnings above), empty
    // when it can. The folder is made when it does not exist yet.
    QString refusalForNew(const QString &name) const;

    // Prefix + padded code: every document of this owner starts with it.
    QString stem() const { return prefix_ + code_; }

    // The documents of one kind as the menu lists them: each file's name after the stem and
    // "_", in name order, at most MaxListed. A lone document named after the owner alone
    // (stem + "." + the extension in capitals) is first renamed to stem +
    // "_Sin nombre (versión 8)." + extension. Nothing when no folder is set.
    QStringList list(Kind k) const;
    // The file behind a listed entry (or an attached file's own name).
    QString pathOf(const QString &entry) const;
    // The file of a new document of that name and kind; empty when no folder is set or the
    // name is not a plain file name (empty, a folder separator, "..", ":").
    QString pathForNew(Kind k, const QString &name) const;
    // True for a name that stays inside the folder once the stem is put in front.
    static bool isPlainName(const QString &name);

    // Opens a listed document with the desktop's application; a failure is reported.
    bool open(const QString &entry, MessageBox &msg) const;
    // "Nuevo": asks the name of a new Word or Excel document, makes it as an empty file of
    // that name unless it exists, and opens it. Returns its path ("" when cancelled or refused).
    QString newDocument(Kind k, MessageBox &msg) const;
    // Copies `source` in under its own name, replacing an earlier copy, and says how it went:
    // "El fichero se ha adjuntado con éxito." only when the copy is really there.
    bool attach(const QString &source, MessageBox &msg) const;

    const QString &folder() const { return folder_; }
    const QString &code() const { return code_; }   // padded

    static constexpr int MaxListed = 48;

private:
    QStringList matching(const QString &ext) const;

    QString folder_;
    QString prefix_;
    QString code_;
};

// Opens a file with the desktop's default application. Tests put a DocumentOpenerOverride in
// place so no application is ever launched.
bool openDocumentFile(const QString &path);

class DocumentOpenerOverride {
public:
    explicit DocumentOpenerOverride(std::function<bool(const QString &path)> open);
    ~DocumentOpenerOverride();
    DocumentOpenerOverride(const DocumentOpenerOverride &) = delete;
    DocumentOpenerOverride &operator=(const DocumentOpenerOverride &) = delete;

private:
    std::function<bool(const QUrl &)> previous_;
};

} // namespace ravelmon
