#pragma once

#include <QGroupBox>
#include <functional>

class QLineEdit;
class QToolButton;

namespace ravelmon {
class DataBinder;
class DbNavigator;
class MessageBox;
namespace parties {

class LedgerBook;
class LedgerGrid;

// One ledger on its page: the grid, its navigator (first to last, insert, delete), the
// "Saldo actual " box, the print button and, for three of them, the client's sub-account.
class LedgerPanel : public QGroupBox {
    Q_OBJECT
public:
    // `clientBinder` binds the sub-account edit to the client; `print` opens the financial
    // reports for this ledger.
    LedgerPanel(LedgerBook &book, MessageBox &msg, DataBinder &clientBinder, std::function<void()> print,
                QWidget *parent = nullptr);

    LedgerGrid *grid() const { return grid_; }
    DbNavigator *navigator() const { return nav_; }
    QLineEdit *saldo() const { return saldo_; }
    QToolButton *printButton() const { return print_; }

private:
    LedgerBook &book_;
    LedgerGrid *grid_;
    DbNavigator *nav_;
    QLineEdit *saldo_;
    QToolButton *print_;
};

} // namespace parties
} // namespace ravelmon
