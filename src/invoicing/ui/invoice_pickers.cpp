#include "invoice_pickers.h"

#include <QLineEdit>
#include <QStyle>
#include <QVariant>

#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

void bindClientPickers(Session &s, const WindowRegistry *windows, QLineEdit *edit, QWidget *owner, int searchMode, int multiMode,
                       QStringList *varios)
{
    auto *several = edit->addAction(owner->style()->standardIcon(QStyle::SP_FileDialogListView), QLineEdit::LeadingPosition);
    bindOpener(several, edit, windows, QStringLiteral("TFClienteSel"), [&s, windows, edit, owner, multiMode, varios] {
        varios->clear();
        OpenRequest r;
        r.mode = multiMode;
        r.parent = owner;
        r.onPick = [edit, varios](const QVariantMap &p) {
            *varios = p.value(QString::fromUtf8(pick::Codes)).toStringList();
            if (!varios->isEmpty())
                edit->clear();
        };
        guarded(s.msg(), [&] { windows->open(QStringLiteral("TFClienteSel"), r); });
    });
    auto *one = edit->addAction(owner->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    bindOpener(one, edit, windows, QStringLiteral("TFBuscaClientes"), [&s, windows, edit, owner, searchMode] {
        OpenRequest r;
        r.mode = searchMode;
        r.parent = owner;
        r.onPick = [edit](const QVariantMap &p) { edit->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s.msg(), [&] { windows->open(QStringLiteral("TFBuscaClientes"), r); });
    });
}

void bindHolderPickers(Session &s, const WindowRegistry *windows, QLineEdit *nif, QWidget *owner, int searchMode,
                       std::function<void(const QVariant &dni, const QVariant &titular)> deliver)
{
    auto *holders = nif->addAction(owner->style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::LeadingPosition);
    bindOpener(holders, nif, windows, QStringLiteral("TFTitulares"), [&s, windows, owner] {
        OpenRequest r;
        r.parent = owner;
        guarded(s.msg(), [&] { windows->open(QStringLiteral("TFTitulares"), r); });
    });
    auto *search = nif->addAction(owner->style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    bindOpener(search, nif, windows, QStringLiteral("TFBuscaTitu"), [&s, windows, owner, searchMode, deliver] {
        OpenRequest r;
        r.mode = searchMode;
        r.parent = owner;
        r.onPick = [deliver](const QVariantMap &p) {
            deliver(p.value(QString::fromUtf8(pick::Code)), p.value(QString::fromUtf8(pick::Name)));
        };
        guarded(s.msg(), [&] { windows->open(QStringLiteral("TFBuscaTitu"), r); });
    });
}

} // namespace ravelmon::invoicing
