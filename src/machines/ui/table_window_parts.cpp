#include "table_window_parts.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"

namespace ravelmon {

QToolButton *codeDropDown(QWidget *parent, MessageBox &msg, std::function<QStringList()> codes,
                          std::function<void(const QString &)> chosen)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("BotonCodigos"));
    button->setText(QStringLiteral("..."));
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    QObject::connect(menu, &QMenu::aboutToShow, button, [menu, &msg, codes = std::move(codes), chosen = std::move(chosen)] {
        menu->clear();
        guarded(msg, [&] {
            for (const QString &c : codes())
                QObject::connect(menu->addAction(c), &QAction::triggered, menu, [&msg, chosen, c] { guarded(msg, [&] { chosen(c); }); });
        });
    });
    return button;
}

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    return title;
}

QPushButton *closeButton(QDialog *dialog)
{
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), dialog);
    cerrar->setObjectName(QStringLiteral("BotonCerrar"));
    cerrar->setAutoDefault(false);
    QObject::connect(cerrar, &QPushButton::clicked, dialog, &QDialog::reject);
    return cerrar;
}

DbNavigator *tableNavigator(Session &s, Dataset &ds, int mask, QWidget *parent)
{
    auto *nav = new DbNavigator(s.msg(), parent);
    nav->setObjectName(QStringLiteral("Navegador"));
    nav->setDataset(&ds);
    nav->setConfirmDelete(false);
    nav->setVisibleButtons(mask);
    nav->setSkinSet(navigatorSkinSet(s));
    return nav;
}

QHBoxLayout *bottomRow(QDialog *dialog, DbNavigator *navigator)
{
    auto *row = new QHBoxLayout;
    if (navigator)
        row->addWidget(navigator);
    row->addStretch(1);
    row->addWidget(closeButton(dialog));
    return row;
}

} // namespace ravelmon
