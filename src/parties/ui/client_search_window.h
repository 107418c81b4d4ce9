#pragma once

#include <memory>

#include "parties/client_search.h"
#include "platform/ui/search_dialog.h"

class QButtonGroup;
class QCheckBox;
class QStackedWidget;

namespace ravelmon {
class DbGrid;
}

namespace ravelmon::parties {

// "Selección de Cliente": made for each opening, freed when closed. The pick carries the code,
// the name and the "Visible inactivos" tick.
class TFBuscaClientes : public SearchDialog {
    Q_OBJECT
public:
    TFBuscaClientes(Session &s, QWidget *parent = nullptr);
    ~TFBuscaClientes() override;

    void open(const OpenRequest &request);
    ClientSearch &search() { return *search_; }

    QButtonGroup *orders = nullptr, *fields = nullptr;
    QLineEdit *EditTexto = nullptr;
    QToolButton *BotonTexto = nullptr;
    QCheckBox *VerInactivos = nullptr;
    DbGrid *gridClientes = nullptr, *gridResultados = nullptr;

protected:
    QVariantMap currentPick() override;
    bool incrementalSearch(const QString &typed) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showResults(bool on);
    void runAdvancedSearch();
    std::unique_ptr<ClientSearch> search_;
    QStackedWidget *pages_ = nullptr;
};

} // namespace ravelmon::parties
