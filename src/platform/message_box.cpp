#include "message_box.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace ravelmon {

QString MessageBox::captionFor(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Warning: return QStringLiteral("Atención");
    case MsgKind::Error: return QStringLiteral("Error");
    case MsgKind::Information: return QStringLiteral("Información");
    case MsgKind::Confirmation: return QStringLiteral("Confirme");
    }
    return {};
}

QString MessageBox::buttonText(MsgResult button)
{
    switch (button) {
    case MsgResult::Yes: return QStringLiteral("&Si");
    case MsgResult::No: return QStringLiteral("&No");
    case MsgResult::Ok: return QStringLiteral("Conforme");
    case MsgResult::Cancel: return QStringLiteral("Cancelar");
    }
    return {};
}

MsgResult QtMessageBox::show(const QString &text, MsgKind kind, MsgButtons buttons)
{
    QMessageBox box(parent_);
    box.setWindowTitle(captionFor(kind));
    box.setText(text);
    switch (kind) {
    case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case MsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    std::vector<std::pair<QAbstractButton *, MsgResult>> map;
    auto add = [&](MsgResult r, QMessageBox::ButtonRole role) {
        map.emplace_back(box.addButton(buttonText(r), role), r);
    };
    switch (buttons) {
    case MsgButtons::Ok: add(MsgResult::Ok, QMessageBox::AcceptRole); break;
    case MsgButtons::YesNo: add(MsgResult::Yes, QMessageBox::YesRole); add(MsgResult::No, QMessageBox::NoRole); break;
    case MsgButtons::OkCancel: add(MsgResult::Ok, QMessageBox::AcceptRole); add(MsgResult::Cancel, QMessageBox::RejectRole); break;
    }
    box.exec();
    for (const auto &[b, r] : map)
        if (box.clickedButton() == b)
            return r;
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
}

std::optional<QString> QtMessageBox::askText(const QString &caption, const QString &prompt, bool password,
                                             const QString &initial)
{
    QInputDialog dlg(parent_);
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(initial);
    dlg.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    dlg.setOkButtonText(buttonText(MsgResult::Ok));
    dlg.setCancelButtonText(buttonText(MsgResult::Cancel));
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

MsgResult ScriptedMessageBox::show(const QString &text, MsgKind kind, MsgButtons buttons)
{
    shown_.push_back({text, kind, buttons});
    if (!answers_.empty()) {
        const MsgResult r = answers_.front();
        answers_.pop_front();
        return r;
    }
    return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
}

std::optional<QString> ScriptedMessageBox::askText(const QString &caption, const QString &prompt, bool,
                                                   const QString &initial)
{
    shown_.push_back({caption + QStringLiteral(": ") + prompt, MsgKind::Confirmation, MsgButtons::OkCancel});
    if (texts_.empty())
        return initial;
    auto t = texts_.front();
    texts_.pop_front();
    return t;
}

QStringList ScriptedMessageBox::texts() const
{
    QStringList out;
    for (const auto &s : shown_)
        out << s.text;
    return out;
}

} // namespace ravelmon
