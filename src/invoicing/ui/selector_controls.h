#pragma once

// Controls shared by the invoicing selectors.

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStringList>
#include <QToolButton>
#include <functional>

#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/selector_button.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

// "Pantalla", "Impresora" and "Cerrar" in a row added to `lay`; the first two run `run` with
// their number (0 preview, 1 print), the last closes the dialog.
inline void selectorRunButtons(QDialog *d, QBoxLayout *lay, QToolButton *&pantalla, QToolButton *&impresora, QToolButton *&cerrar,
                               std::function<void(int)> run)
{
    auto *buttons = new QHBoxLayout;
    pantalla = selectorButton(d, buttons, "Pantalla", QStringLiteral("Pantalla"), QStringLiteral("Visualizar o Exportar el Listado"),
                              QStyle::SP_FileDialogContentsView);
    impresora = selectorButton(d, buttons, "BImpresora", QStringLiteral("Impresora"), QStringLiteral("Imprimir el Listado"),
                               QStyle::SP_DialogSaveButton);
    buttons->addStretch();
    cerrar = selectorButton(d, buttons, "BotonNo", QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton);
    lay->addLayout(buttons);
    QObject::connect(pantalla, &QToolButton::clicked, d, [run] { run(0); });
    QObject::connect(impresora, &QToolButton::clicked, d, [run] { run(1); });
    QObject::connect(cerrar, &QToolButton::clicked, d, &QDialog::reject);
}

// One radio button per item in the box, numbered from 0; none checked.
inline QButtonGroup *radioChoices(QGroupBox *box, const QStringList &items)
{
    auto *group = new QButtonGroup(box);
    auto *lay = new QVBoxLayout(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *r = new QRadioButton(items[i], box);
        group->addButton(r, i);
        lay->addWidget(r);
    }
    return group;
}

// A search button beside a code edit: the search window, in `mode`, writes its pick there.
inline QToolButton *codeSearchButton(QWidget *parent, Session &s, const WindowRegistry *windows, const QString &window, int mode,
                                     QLineEdit *into, const QString &hint = {})
{
    auto *b = new QToolButton(parent);
    b->setText(QStringLiteral("..."));
    b->setToolTip(hint);
    bindOpener(b, windows, window, [&s, windows, window, mode, into, parent] {
        OpenRequest r;
        r.mode = mode;
        r.parent = parent;
        r.onPick = [into](const QVariantMap &p) { into->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s.msg(), [&] { windows->open(window, r); });
    });
    return b;
}

} // namespace ravelmon::invoicing
