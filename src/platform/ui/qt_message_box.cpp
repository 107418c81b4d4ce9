#include "qt_message_box.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/private_file.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/window_registry.h"

namespace ravelmon {

namespace {
// The answers a box of `buttons` offers, in order, with the role Qt places them by.
std::vector<std::pair<MsgResult, QDialogButtonBox::ButtonRole>> answersOf(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok: return {{MsgResult::Ok, QDialogButtonBox::AcceptRole}};
    case MsgButtons::YesNo: return {{MsgResult::Yes, QDialogButtonBox::YesRole}, {MsgResult::No, QDialogButtonBox::NoRole}};
    case MsgButtons::OkCancel: return {{MsgResult::Ok, QDialogButtonBox::AcceptRole}, {MsgResult::Cancel, QDialogButtonBox::RejectRole}};
    case MsgButtons::YesNoCancel:
        return {{MsgResult::Yes, QDialogButtonBox::YesRole}, {MsgResult::No, QDialogButtonBox::NoRole},
                {MsgResult::Cancel, QDialogButtonBox::RejectRole}};
    }
    return {};
}

QString withLineEnds(const QString &text)
{
    // Some texts break their lines with CR alone, which a label would run together.
    return QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}
} // namespace

MsgResult QtMessageBox::show(const QString &text, MsgKind kind, MsgButtons buttons)
{
    // A task's progress never covers what it says: its box goes before the owner is chosen.
    putProgressAway();
    if (needsScrolling(text))
        return showScrolling(text, kind, buttons);
    const Waiting waiting;
    QMessageBox box(owner());
    box.setWindowTitle(captionFor(kind));
    box.setText(withLineEnds(text));
    switch (kind) {
    case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case MsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    std::vector<std::pair<QAbstractButton *, MsgResult>> map;
    for (const auto &[answer, role] : answersOf(buttons))
        map.emplace_back(box.addButton(buttonText(answer), QMessageBox::ButtonRole(role)), answer);
    box.exec();
    for (const auto &[b, r] : map)
        if (box.clickedButton() == b)
            return r;
    return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
}

MsgResult QtMessageBox::showScrolling(const QString &text, MsgKind kind, MsgButtons buttons)
{
    const Waiting waiting;
    QDialog dlg(owner());
    dlg.setObjectName(QStringLiteral("textoLargo"));
    dlg.setWindowTitle(captionFor(kind));
    auto *layout = new QVBoxLayout(&dlg);
    auto *view = new QPlainTextEdit(&dlg);
    view->setObjectName(QStringLiteral("texto"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setPlainText(withLineEnds(text));
    layout->addWidget(view);
    auto *box = new QDialogButtonBox(&dlg);
    auto *copy = box->addButton(QStringLiteral("&Copiar"), QDialogButtonBox::ActionRole);
    auto *print = box->addButton(QStringLiteral("&Imprimir..."), QDialogButtonBox::ActionRole);
    auto *save = box->addButton(QStringLiteral("&Guardar..."), QDialogButtonBox::ActionRole);
    MsgResult result = buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    for (const auto &[answer, role] : answersOf(buttons)) {
        QPushButton *b = box->addButton(buttonText(answer), role);
        QObject::connect(b, &QPushButton::clicked, &dlg, [&dlg, &result, answer = answer] {
            result = answer;
            dlg.accept();
        });
    }
    layout->addWidget(box);
    QObject::connect(copy, &QPushButton::clicked, &dlg, [view] { QGuiApplication::clipboard()->setText(view->toPlainText()); });
    QObject::connect(print, &QPushButton::clicked, &dlg, [this, view, &dlg] {
        QPrinter printer;
        const bool chosen = choosePrinter ? choosePrinter(printer, &dlg) : QPrintDialog(&printer, &dlg).exec() == QDialog::Accepted;
        if (chosen)
            view->print(&printer);
    });
    QObject::connect(save, &QPushButton::clicked, &dlg, [this, view, &dlg] {
        const QString proposed = QDir::home().filePath(QStringLiteral("Ravelmon_aviso.txt"));
        const QString file = chooseFile ? chooseFile(&dlg, proposed)
                                        : chooseSaveFile(&dlg, QStringLiteral("Guardar el texto"), proposed,
                                                         QStringLiteral("Texto (*.txt);;Todos los ficheros (*)"));
        if (file.isEmpty())
            return;
        // Written whole or not at all, as every file the program writes for a user.
        QString why;
        if (!writeWholeFile(file, view->toPlainText().toUtf8(), &why))
            error(QStringLiteral("No se ha podido guardar el texto en %1: %2").arg(QDir::toNativeSeparators(file), why));
    });
    // Within the screen whatever the text's length: the view scrolls instead.
    const QRect screen = (owner() ? owner()->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    dlg.resize(std::min(720, screen.width() * 9 / 10), std::min(560, screen.height() * 8 / 10));
    dlg.exec();
    return result;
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
