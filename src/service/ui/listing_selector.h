#pragma once

#include <QDate>
#include <functional>

#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/mi_previo.h"
#include "platform/wait_cursor.h"

class QDialog;
class QFormLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace ravelmon {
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

// A date edit of a filter: dd/mm/yyyy typed over the empty mask.
QLineEdit *filterDateEdit(QWidget *parent, const char *name);
// "Desde fecha " and "Hasta fecha " rows of a selector's form.
void addPeriodRows(QFormLayout *form, QWidget *parent, QLineEdit *&desde, QLineEdit *&hasta);
// The date typed in it (invalid when empty).
QDate typedDate(const QLineEdit *edit);

// The buttons of a listing selector: "&Pantalla" runs `run(0)` (preview), the print button
// `run(1)`, "&Cerrar" closes the dialog.
struct SelectorButtons {
    QPushButton *pantalla = nullptr, *imprimir = nullptr, *cerrar = nullptr;
};
QHBoxLayout *selectorButtons(QDialog &dialog, const QString &printCaption, SelectorButtons &out,
                             std::function<void(int)> run);

// Previews (0) or prints (1) a listing; false, after saying so, when it has no rows.
template <typename Listing>
bool printListing(Session &s, Listing &listing, int tag, QWidget *parent)
{
    bool rows = false;
    {
        WaitCursor wait;
        rows = listing.hasRows();
    }
    if (!rows) {
        report::showNoDataForListing(s);
        return false;
    }
    report::printOrPreview(s, listing.layout(), tag, parent);
    return true;
}

} // namespace ravelmon::service
