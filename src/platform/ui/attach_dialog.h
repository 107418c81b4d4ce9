#pragma once

#include <QDialog>
#include <functional>

#include "platform/owner_documents.h"

class QLineEdit;
class QPushButton;

namespace ravelmon {

struct OpenRequest;
class MessageBox;

// "Adjuntar PDF" / "Adjuntar JPG": copies a chosen file into the documents folder as a
// document of one owner. The dialog stays open after each copy; "Cerrar" closes it. Made for
// each opening, shown modally, freed when closed.
class TFAdjuntar : public QDialog {
    Q_OBJECT
public:
    TFAdjuntar(MessageBox &msg, OwnerDocuments::Kind kind, OwnerDocuments docs, QWidget *parent = nullptr);

    void open(const OpenRequest &request);

    // Asks for the file to attach ("" when cancelled); a file dialog unless a test replaces it.
    std::function<QString()> chooseFile;
    // "Seleccionar" and "Adjuntar" as a click runs them.
    void select();
    bool attach();

    QLineEdit *fileEdit() const { return file_; }
    QPushButton *attachButton() const { return attach_; }
    const OwnerDocuments &documents() const { return docs_; }

private:
    MessageBox &msg_;
    OwnerDocuments::Kind kind_;
    OwnerDocuments docs_;
    QString chosen_;
    QLineEdit *file_ = nullptr;
    QPushButton *attach_ = nullptr;
};

} // namespace ravelmon
