#pragma once

#include <QStringList>
#include <functional>

#include "platform/ui/dataset_model.h"
#include "platform/ui/search_dialog.h"

class QButtonGroup;
class QHBoxLayout;
class QStackedWidget;

namespace ravelmon::parties {

// What the client, holder and company-agenda searches share: an order choice, the "Búsqueda
// avanzada" choices with their text and button, and the list and result grids (the list
// shows until a search result does).
class FieldSearchDialog : public SearchDialog {
    Q_OBJECT
public:
    QButtonGroup *orders = nullptr, *fields = nullptr;
    QLineEdit *EditTexto = nullptr;
    QToolButton *BotonTexto = nullptr;
    DbGrid *gridLista = nullptr, *gridResultados = nullptr;

protected:
    struct Hooks {
        std::function<void(int)> setOrder;
        std::function<void(int)> chooseField;
        std::function<void(const QString &)> advancedSearch;
    };
    FieldSearchDialog(Session &s, const QString &caption, const QString &title, const QStringList &orderCaptions,
                      const QStringList &fieldCaptions, Dataset &list, Dataset &results, const QList<GridColumn> &columns,
                      Hooks hooks, QWidget *parent);
    // A showing's start: first order, no choice, no search result, the text emptied.
    void startShowing(const OpenRequest &request);
    // The row of the order choice, for a control of the subclass beside it.
    QHBoxLayout *orderRow() const { return orderRow_; }
    void showResults(bool on);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runAdvancedSearch();
    Hooks hooks_;
    QStackedWidget *pages_ = nullptr;
    QHBoxLayout *orderRow_ = nullptr;
};

} // namespace ravelmon::parties
