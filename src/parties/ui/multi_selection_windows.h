#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "parties/multi_selection.h"
#include "platform/open_request.h"

class QTableWidget;
class QToolButton;

namespace ravelmon {
class DbGrid;
class Session;
}

namespace ravelmon::parties {

// The client ("TFClienteSel"), company ("TFEmpresaSel") and zone ("TFZonaSel") multi-selection
// dialogs: made for each opening, freed when closed. Every close hands the picked codes, in
// order and with repeats, to the opening's `onPick` (key `pick::Codes`); the opener makes its
// condition with `anyOf`.
class MultiSelectionDialog : public QDialog {
    Q_OBJECT
public:
    MultiSelectionDialog(Session &s, MultiSelection::Kind kind, QWidget *parent = nullptr);
    ~MultiSelectionDialog() override;

    void open(const OpenRequest &request);
    MultiSelection &selection() { return *selection_; }

    DbGrid *grid = nullptr;
    QTableWidget *GridSeleccion = nullptr;
    QToolButton *BotonSelec = nullptr, *BotonSelecTodos = nullptr, *BotonQuitar = nullptr, *BotonAnular = nullptr,
                *BotonCerrar = nullptr;

protected:
    void done(int result) override;

private:
    void showPicks();
    Session &s_;
    std::unique_ptr<MultiSelection> selection_;
    std::function<void(const QVariantMap &)> onPick_;
};

} // namespace ravelmon::parties
