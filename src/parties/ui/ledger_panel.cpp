/*
 * Builds one ledger's group box: its grid, a navigator on the same dataset, a print button, a
 * read-only balance box, and, when the ledger names a sub-account field, an edit bound to the
 * client through the client's binder. The balance box is filled once at construction and then kept
 * current through the book's onBalance callback.
 */
#include "ledger_panel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "parties/ledger.h"
#include "parties/ui/ledger_grid.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"

namespace ravelmon::parties {

namespace {
// A balance that could not be read shows empty.
QString balanceText(std::optional<Money> m)
{
    return m ? m->toString() : QString();
}
} // namespace

LedgerPanel::LedgerPanel(LedgerBook &book, MessageBox &msg, DataBinder &clientBinder, std::function<void()> print,
                         QWidget *parent)
    : QGroupBox(book.info().group, parent), book_(book)
{
    // The object is named after the ledger's table.
    setObjectName(book.info().table);
    auto *lay = new QVBoxLayout(this);
    grid_ = new LedgerGrid(book, msg, this);
    lay->addWidget(grid_, 1);

    auto *bottom = new QHBoxLayout;
    nav_ = new DbNavigator(msg, this);
    nav_->setVisibleButtons(nav::First | nav::Prior | nav::Next | nav::Last | nav::Insert | nav::Delete);
    nav_->setConfirmDelete(false);   // the ledger asks its own question
    nav_->setDataset(&book.dataset());
    connect(nav_, &DbNavigator::clicked, this, [this](DbNavigator::Button b) {
        // After Delete the cursor goes to column 2 of the current row.
        if (b == DbNavigator::Delete)
            grid_->selectColumn(2);
    });
    bottom->addWidget(nav_);

    print_ = new QToolButton(this);
    print_->setText(QStringLiteral("Imprimir"));
    print_->setToolTip(book.info().printHint);
    // The print function is moved into the lambda; an empty function makes the button do nothing.
    connect(print_, &QToolButton::clicked, this, [print = std::move(print)] {
        if (print)
            print();
    });
    bottom->addWidget(print_);
    bottom->addStretch();

    bottom->addWidget(new QLabel(QStringLiteral("Saldo actual "), this));
    saldo_ = new QLineEdit(this);
    saldo_->setReadOnly(true);
    saldo_->setAlignment(Qt::AlignRight);
    saldo_->setMaximumWidth(120);
    saldo_->setObjectName(QStringLiteral("saldo"));
    // Sets the first value; later values arrive through onBalance.
    saldo_->setText(balanceText(book.balance()));
    bottom->addWidget(saldo_);
    lay->addLayout(bottom);

    // Only a ledger with a non-empty sub-account field name gets the accounting link box.
    if (!book.info().subaccountField.isEmpty()) {
        auto *link = new QGroupBox(QStringLiteral("Enlace contable"), this);
        auto *ll = new QHBoxLayout(link);
        ll->addWidget(new QLabel(QStringLiteral("Subcuenta "), link));
        auto *sub = clientBinder.newEdit(book.info().subaccountField, link);
        sub->setObjectName(book.info().subaccountField);
        clientBinder.bind(sub, book.info().subaccountField, TextRule::FreeText);
        ll->addWidget(sub);
        ll->addStretch();
        lay->addWidget(link);
    }

    // Assigning replaces any earlier onBalance handler. It is set last, once the saldo box exists,
    // and it captures this panel.
    book.onBalance = [this](std::optional<Money> m) { saldo_->setText(balanceText(m)); };
}

} // namespace ravelmon::parties
