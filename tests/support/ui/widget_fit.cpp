#include "widget_fit.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QWidget>

namespace ravelmon::test {

namespace {
QString nameOf(const QWidget *w)
{
    QString n = w->objectName();
    if (n.isEmpty())
        if (auto *l = qobject_cast<const QLabel *>(w))
            n = QLatin1Char('"') + l->text() + QLatin1Char('"');
    return QStringLiteral("%1 (%2)").arg(n, QString::fromLatin1(w->metaObject()->className()));
}

int comboNeeds(const QComboBox *c)
{
    int text = 0;
    const QFontMetrics fm(c->font());
    for (int i = 0; i < c->count(); ++i)
        text = std::max(text, fm.horizontalAdvance(c->itemText(i)));
    if (c->isEditable())
        text = std::max(text, fm.horizontalAdvance(c->currentText()));
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, QSize(text, fm.height()), c).width();
}

int editNeeds(const QLineEdit *e)
{
    const QFontMetrics fm(e->font());
    const QString shown = e->displayText();
    if (shown.trimmed().isEmpty())
        return 0;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    const QMargins m = e->textMargins();
    // Qt's line edit keeps a 2-pixel margin each side of its text inside the frame.
    const int text = fm.horizontalAdvance(shown) + m.left() + m.right() + 4;
    return e->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(text, fm.height()), e).width();
}
} // namespace

QStringList widgetsNarrowerThanTheirContent(QWidget *root)
{
    QStringList narrow;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root) || w->width() <= 0)
            continue;
        // Editors inside a combo or a spin box are measured with their owner.
        if (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            continue;
        int needs = 0;
        if (auto *c = qobject_cast<QComboBox *>(w))
            needs = comboNeeds(c);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            needs = editNeeds(e);
        else if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
            needs = s->minimumSizeHint().width();
        else if (auto *l = qobject_cast<QLabel *>(w); l && !l->wordWrap() && l->pixmap().isNull() && !l->text().isEmpty())
            needs = l->minimumSizeHint().width();
        if (needs > w->width())
            narrow << QStringLiteral("%1: needs %2, has %3").arg(nameOf(w)).arg(needs).arg(w->width());
    }
    return narrow;
}

} // namespace ravelmon::test
