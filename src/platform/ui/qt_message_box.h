#pragma once

#include "platform/message_box.h"

class QWidget;

namespace ravelmon {

// The skinned box of the main window, on Qt's QMessageBox.
class QtMessageBox : public MessageBox {
public:
    explicit QtMessageBox(QWidget *parent = nullptr) : parent_(parent) {}
    void setParent(QWidget *parent) { parent_ = parent; }
    MsgResult show(const QString &text, MsgKind kind, MsgButtons buttons) override;
    std::optional<QString> askText(const QString &caption, const QString &prompt, bool password,
                                   const QString &initial) override;
private:
    QWidget *parent_;
};

} // namespace ravelmon
