#include "qt_message_box.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "platform/ui/batch_progress.h"
#include "platform/ui/window_registry.h"

namespace ravelmon {

MsgResult QtMessageBox::show(const QString &text, MsgKind kind, MsgButtons buttons)
{
    // A task's progress never covers what it says: its box goes before the owner is chosen.
    putProgressAway();
    const Waiting waiting;
    QMessageBox box(owner());
    box.setWindowTitle(captionFor(kind));
    // Some texts break their lines with CR alone, which a label would run together.
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')));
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
    case MsgButtons::YesNoCancel:
        add(MsgResult::Yes, QMessageBox::YesRole);
        add(MsgResult::No, QMessageBox::NoRole);
        add(MsgResult::Cancel, QMessageBox::RejectRole);
        break;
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
    putProgressAway();
    const Waiting waiting;
    QInputDialog dlg(owner());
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

QWidget *QtMessageBox::owner() const
{
    // Over the window the user is working in, so that window stays in sight behind the box.
    if (QWidget *w = workingWindow())
        return w->window();
    return parent_;
}

} // namespace ravelmon
