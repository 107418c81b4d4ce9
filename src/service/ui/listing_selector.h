#pragma once

#include <QDate>
#include <QString>

class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QToolButton;
class QWidget;

namespace ravelmon {
class DateEdit;
class MessageBox;
class Session;
class WindowRegistry;
}

namespace ravelmon::service {

// A code filter: an edit of `length` characters and a button that opens the search `window`
// in `mode`, whose pick is written into the edit. Returns the row holding both.
struct CodeFilter {
    const char *name;
    int length;
    QString window;
    int mode;
};
QHBoxLayout *codeFilter(QWidget *parent, Session &s, const WindowRegistry *windows, const CodeFilter &f, QLineEdit *&edit,
                        QToolButton *&lupa);

// A date edit of a filter: dd/mm/yyyy typed over the empty mask, read once taken (datesTaken).
DateEdit *filterDateEdit(MessageBox &msg, QWidget *parent, const char *name);
// "Desde fecha " and "Hasta fecha " rows of a selector's form.
void addPeriodRows(MessageBox &msg, QFormLayout *form, QWidget *parent, DateEdit *&desde, DateEdit *&hasta);
// The date typed in it (invalid when empty).
QDate typedDate(const DateEdit *edit);

} // namespace ravelmon::service
