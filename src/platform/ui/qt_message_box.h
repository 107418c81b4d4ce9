#pragma once

#include <functional>

#include "platform/message_box.h"

class QPrinter;
class QWidget;

namespace ravelmon {

// The skinned box of the program, on Qt's QMessageBox: shown over the window the user is in,
// else over `parent`. A text too long for a box (MessageBox::needsScrolling) is shown in a view
// that scrolls, with "Copiar", "Imprimir..." and "Guardar..." beside the answers.
class QtMessageBox : public MessageBox {
public:
    explicit QtMessageBox(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    MsgResult show(const QString &text, MsgKind kind, MsgButtons buttons) override;
    std::optional<QString> askText(const QString &caption, const QString &prompt, bool password,
                                   const QString &initial) override;

    // Where the long view's "Guardar..." asks for the file (empty: cancelled) and "Imprimir..."
    // for the printer (false: cancelled): the program's own dialogs, unless a test scripts them.
    std::function<QString(QWidget *parent, const QString &proposed)> chooseFile;
    std::function<bool(QPrinter &printer, QWidget *parent)> choosePrinter;

private:
    QWidget *owner() const;
    MsgResult showScrolling(const QString &text, MsgKind kind, MsgButtons buttons);
    QWidget *parent_;
};

} // namespace ravelmon
