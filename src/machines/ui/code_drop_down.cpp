#include "code_drop_down.h"

#include <QMenu>
#include <QToolButton>

#include "platform/guarded.h"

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

} // namespace ravelmon
