#include "db_navigator.h"

#include <QHBoxLayout>
#include <QStyle>

#include "platform/message_box.h"
#include "platform/ui/skins.h"
#include "platform/guarded.h"

namespace ravelmon {

DbNavigator::DbNavigator(MessageBox &msg, QWidget *parent) : QWidget(parent), msg_(msg)
{
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    static const char *texts[Count] = {"|<", "<", ">", ">|", "+", "-", "^", "✓", "✗", "↻"};
    static const char *hints[Count] = {"Primero", "Anterior", "Siguiente", "Último", "Insertar", "Borrar",
                                       "Modificar", "Grabar", "Cancelar", "Refrescar"};
    for (int i = 0; i < Count; ++i) {
        auto *b = new QToolButton(this);
        b->setText(QString::fromUtf8(texts[i]));
        b->setToolTip(QString::fromUtf8(hints[i]));
        b->setObjectName(QStringLiteral("nav_") + QString::fromUtf8(hints[i]));
        b->setMinimumWidth(26);
        // Reached by Tab (after a record's boxes where it stands among them: keepTabOnTheBoxes),
        // but a click leaves the cursor where it is: a cancel or a move is the click only, never
        // first the leaving of a box whose typing is refused.
        b->setFocusPolicy(Qt::TabFocus);
        lay->addWidget(b);
        buttons_[size_t(i)] = b;
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
    }
    lay->addStretch();
    setVisibleButtons(mask_);
    // The look applied at login (the user's own) decides the set; later changes follow applySkin.
    setSkinSet(navigatorSkinSet(currentSkin()));
}

void DbNavigator::setDataset(Dataset *ds)
{
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    if (ds) {
        connect(ds, &Dataset::stateChanged, this, &DbNavigator::updateEnabled);
        connect(ds, &Dataset::scrolled, this, &DbNavigator::updateEnabled);
        connect(ds, &Dataset::rowsChanged, this, &DbNavigator::updateEnabled);
    }
    updateEnabled();
}

void DbNavigator::setVisibleButtons(int mask)
{
    mask_ = mask;
    for (int i = 0; i < Count; ++i)
        buttons_[size_t(i)]->setVisible((mask >> i) & 1);
    updateEnabled();
}

void DbNavigator::setSkinSet(int set)
{
    if (property("skinSet").toInt() == set)
        return;
    setProperty("skinSet", set);
    // The sheet picks the buttons by this property of their navigator: restyle them too.
    style()->unpolish(this);
    style()->polish(this);
    for (QToolButton *b : buttons_) {
        style()->unpolish(b);
        style()->polish(b);
    }
}

void DbNavigator::updateEnabled()
{
    const bool active = ds_ && ds_->isActive();
    const bool editing = active && ds_->isEditing();
    const bool hasRows = active && !ds_->isEmpty();
    const bool browse = active && !editing;
    buttons_[First]->setEnabled(browse && hasRows && ds_->recNo() > 0);
    buttons_[Prior]->setEnabled(browse && hasRows && ds_->recNo() > 0);
    buttons_[Next]->setEnabled(browse && hasRows && ds_->recNo() < ds_->recordCount() - 1);
    buttons_[Last]->setEnabled(browse && hasRows && ds_->recNo() < ds_->recordCount() - 1);
    buttons_[Insert]->setEnabled(browse);
    buttons_[Delete]->setEnabled(browse && hasRows);
    buttons_[Edit]->setEnabled(browse && hasRows);
    buttons_[Post]->setEnabled(editing);
    buttons_[Cancel]->setEnabled(editing);
    buttons_[Refresh]->setEnabled(browse);
}

void DbNavigator::click(Button b)
{
    if (!ds_ || !((mask_ >> b) & 1))
        return;
    guarded(msg_, [&] {
        switch (b) {
        case First: ds_->first(); break;
        case Prior: ds_->prior(); break;
        case Next: ds_->next(); break;
        case Last: ds_->last(); break;
        // The new record's boxes take the cursor to its first one (DataBinder).
        case Insert: ds_->append(); break;
        case Delete:
            if (deleteAction_) {
                deleteAction_();
                break;
            }
            if (confirmDelete_ && !msg_.confirm(QStringLiteral("¿Borrar registro?")))
                return;
            ds_->remove();
            break;
        case Edit: ds_->edit(); break;
        case Post: ds_->post(); break;
        case Cancel: ds_->cancel(); break;
        case Refresh: ds_->refresh(); break;
        case Count: break;
        }
    });
    updateEnabled();
    emit clicked(b);
}

} // namespace ravelmon
