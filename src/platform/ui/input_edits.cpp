#include "input_edits.h"

#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include "platform/dates.h"

namespace ravelmon {

QGroupBox *datePeriodBox(const QString &title, QWidget *parent, DateEdit *&desde, DateEdit *&hasta)
{
    auto *period = new QGroupBox(title, parent);
    auto *pl = new QHBoxLayout(period);
    desde = new DateEdit(period, QStringLiteral("DesdeFecha"));
    hasta = new DateEdit(period, QStringLiteral("HastaFecha"));
    pl->addWidget(new QLabel(QStringLiteral("Desde fecha "), period));
    pl->addWidget(desde);
    pl->addWidget(new QLabel(QStringLiteral("Hasta fecha "), period));
    pl->addWidget(hasta);
    return period;
}

DateEdit::DateEdit(QWidget *parent, const QString &name) : QLineEdit(parent)
{
    setObjectName(name);
    setInputMask(DateInputMask);
    // Room for a whole date whatever the face.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 24);
}

std::optional<QDate> DateEdit::date() const
{
    const QString t = text();
    if (isEmptyDateText(t))
        return QDate();
    // The mask leaves blanks out of text(): a half-typed date has fewer than eight digits.
    QString digits = t;
    digits.remove('/');
    if (digits.size() != 8)
        return std::nullopt;
    return parseDate(t);
}

bool DateEdit::isEmpty() const { return isEmptyDateText(text()); }

QString DateEdit::dateText() const { return isEmpty() ? EmptyDateText : text(); }

void DateEdit::setDate(const QDate &d) { setText(d.isValid() ? formatDate(d) : QString()); }

MoneyEdit::MoneyEdit(QWidget *parent, const QString &name) : QLineEdit(parent)
{
    setObjectName(name);
    setAlignment(Qt::AlignRight);
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?[\\d.]*(,\\d{0,4})?$")), this));
    setText(Money().toEditText());
}

Money MoneyEdit::money() const
{
    const auto m = Money::parse(text());
    return m ? *m : Money();
}

void MoneyEdit::setMoney(const Money &m) { setText(m.toEditText()); }

LookupCombo::LookupCombo(QWidget *parent, const QString &name, bool editable) : QComboBox(parent)
{
    setObjectName(name);
    setEditable(editable);
    if (editable) {
        setInsertPolicy(QComboBox::NoInsert);
        completer()->setCompletionMode(QCompleter::PopupCompletion);
        completer()->setFilterMode(Qt::MatchContains);
        completer()->setCaseSensitivity(Qt::CaseInsensitive);
    }
}

void LookupCombo::setItems(const QStringList &items)
{
    all_ = items;
    setFilter({});
}

void LookupCombo::setFilter(const QString &text)
{
    const QString was = currentText();
    const QSignalBlocker block(this);
    clear();
    for (const QString &item : all_)
        if (text.isEmpty() || item.contains(text, Qt::CaseInsensitive))
            addItem(item);
    setCurrentIndex(std::max(0, findText(was)));
}

} // namespace ravelmon
