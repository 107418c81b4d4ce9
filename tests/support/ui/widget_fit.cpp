#include "widget_fit.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QToolButton>
#include <QCategoryAxis>
#include <QValueAxis>
#include <QGroupBox>
#include <QHeaderView>
#include <QStyleFactory>
#include <QTableView>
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
    if (text == 0)
        return 0;
    // The caption is drawn in the edit field, a pixel in from each side; the rest of the box
    // (frame, padding, arrow) is whatever the look makes it. A look that styles the frame and
    // no padding leaves the caption to the plain style, whose arrow is wider: the narrower of
    // the two fields is the room there surely is.
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.subControls = QStyle::SC_All;
    static QStyle *plain = QStyleFactory::create(QStringLiteral("Fusion"));
    QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    if (plain && !c->isEditable())
        field = field.intersected(plain->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c));
    return c->width() - field.width() + text + 2;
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
// A button's caption as drawn: the mnemonic marks gone, the widest of its lines.
int captionWidth(const QAbstractButton *b)
{
    QString t = b->text();
    t.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(QLatin1Char('&')).replace(QLatin1String("\x01"), QLatin1String("&"));
    const QFontMetrics fm(b->font());
    int w = 0;
    for (const QString &line : t.split(QLatin1Char('\n')))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

int buttonNeeds(const QAbstractButton *b)
{
    if (b->text().isEmpty())
        return 0;
    if (qobject_cast<const QCheckBox *>(b) || qobject_cast<const QRadioButton *>(b))
        return b->sizeHint().width();
    const int text = captionWidth(b);
    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    // A tool button's own measure counts the look's frame and padding (it draws its caption
    // shortened in the middle when it lacks them).
    if (auto *t = qobject_cast<const QToolButton *>(b))
        return t->toolButtonStyle() == Qt::ToolButtonIconOnly ? 0 : t->sizeHint().width();
    // A push button keeps a few pixels of frame and margin each side of its caption.
    return text + icon + 8;
}

// A group box's title, its check box included, where the look places it.
int groupNeeds(const QGroupBox *g)
{
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.lineWidth = 1;
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const int text = g->fontMetrics().horizontalAdvance(g->title());
    // The label's start as placed, and the caption's whole width from there.
    return label.left() + text + 2;
}

// A value axis whose ticks, printed in its label format, say the same number twice.
QString repeatedAxisLabels(const QChartView *v)
{
    if (!v->chart())
        return {};
    for (QAbstractAxis *a : v->chart()->axes()) {
        auto *axis = qobject_cast<QValueAxis *>(a);
        // A category axis names each tick once by construction.
        if (qobject_cast<QCategoryAxis *>(a))
            continue;
        if (!axis || !axis->isVisible() || !axis->labelsVisible() || axis->tickCount() < 2)
            continue;
        QStringList labels;
        const QByteArray format = axis->labelFormat().isEmpty() ? QByteArray("%.2f") : axis->labelFormat().toLatin1();
        for (int i = 0; i < axis->tickCount(); ++i) {
            const double value = axis->min() + i * (axis->max() - axis->min()) / (axis->tickCount() - 1);
            labels << QString::asprintf(format.constData(), value);
        }
        if (QStringList unique = labels; unique.removeDuplicates() > 0)
            return labels.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace

QStringList widgetsNarrowerThanTheirContent(QWidget *root)
{
    QStringList narrow;
    if (root->isWindow() && !root->windowTitle().isEmpty()) {
        // The window manager draws the caption in bold beside the window's icon and its three
        // buttons, and cuts it when the window is narrower.
        QFont title = QApplication::font();
        title.setBold(true);
        const int needs = QFontMetrics(title).horizontalAdvance(root->windowTitle()) + 90;
        if (needs > root->width())
            narrow << QStringLiteral("%1: caption \"%2\" needs %3, has %4")
                          .arg(nameOf(root), root->windowTitle())
                          .arg(needs)
                          .arg(root->width());
    }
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
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            needs = buttonNeeds(b);
        else if (auto *g = qobject_cast<QGroupBox *>(w); g && !g->title().isEmpty())
            needs = groupNeeds(g);
        else if (auto *c = qobject_cast<QCalendarWidget *>(w)) {
            // A month cut at the bottom loses its last week: its rows need more than its grid has.
            if (auto *grid = c->findChild<QTableView *>(); grid && grid->isVisibleTo(c)) {
                const int rows = grid->verticalHeader()->length(), room = grid->viewport()->height();
                if (rows > room)
                    narrow << QStringLiteral("%1: needs height %2, has %3").arg(nameOf(w)).arg(c->height() + rows - room).arg(c->height());
            }
            needs = c->minimumSizeHint().width();
        } else if (auto *h = qobject_cast<QHeaderView *>(w); h && h->orientation() == Qt::Horizontal) {
            // A column narrower than its heading cuts it.
            for (int i = 0; i < h->count(); ++i)
                if (!h->isSectionHidden(i) && h->sectionSize(i) > 0 && h->sectionSize(i) < h->sectionSizeHint(i))
                    narrow << QStringLiteral("%1: column %2 \"%3\" needs %4, has %5")
                                  .arg(nameOf(w))
                                  .arg(i)
                                  .arg(h->model() ? h->model()->headerData(i, Qt::Horizontal).toString() : QString())
                                  .arg(h->sectionSizeHint(i))
                                  .arg(h->sectionSize(i));
        } else if (auto *v = qobject_cast<QChartView *>(w)) {
            if (const QString repeated = repeatedAxisLabels(v); !repeated.isEmpty())
                narrow << QStringLiteral("%1: repeated axis labels %2").arg(nameOf(w), repeated);
        }
        if (needs > w->width())
            narrow << QStringLiteral("%1: needs %2, has %3").arg(nameOf(w)).arg(needs).arg(w->width());
    }
    return narrow;
}

} // namespace ravelmon::test
