#pragma once

#include <functional>
#include <memory>

#include "parties/holders.h"
#include "parties/other_company_search.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/search_dialog.h"

class QButtonGroup;
class QStackedWidget;

namespace ravelmon::parties {

// The part the holder and company-agenda searches share: an order choice, the "Búsqueda
// avanzada" choices with their text and button, and the list and result grids.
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
    // A showing's start: first order, no search result, the text emptied.
    void startShowing(const OpenRequest &request, bool ok);
    void showResults(bool on);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runAdvancedSearch();
    Hooks hooks_;
    QStackedWidget *pages_ = nullptr;
};

// "Búsqueda de Titulares": the pick carries the holder's Dni (pick::Code) and name (pick::Name).
class TFBuscaTitu : public FieldSearchDialog {
    Q_OBJECT
public:
    TFBuscaTitu(Session &s, QWidget *parent = nullptr);
    ~TFBuscaTitu() override;
    void open(const OpenRequest &request);
    HolderSearch &search() { return *search_; }

protected:
    QVariantMap currentPick() override;
    bool incrementalSearch(const QString &typed) override;
    void done(int result) override;

private:
    TFBuscaTitu(Session &s, std::unique_ptr<HolderSearch> search, QWidget *parent);
    std::unique_ptr<HolderSearch> search_;
};

// The search of the agenda of other companies: the pick carries the firm's `Empresa` (pick::Code).
class TFBuscaEmpVarias : public FieldSearchDialog {
    Q_OBJECT
public:
    TFBuscaEmpVarias(Session &s, QWidget *parent = nullptr);
    ~TFBuscaEmpVarias() override;
    void open(const OpenRequest &request);
    // The showing's steps without the modal loop: labels, captions, the table.
    bool prepare(const OpenRequest &request);
    OtherCompanySearch &search() { return *search_; }

protected:
    QVariantMap currentPick() override;
    bool incrementalSearch(const QString &typed) override;
    void done(int result) override;

private:
    TFBuscaEmpVarias(Session &s, std::unique_ptr<OtherCompanySearch> search, QWidget *parent);
    std::unique_ptr<OtherCompanySearch> search_;
};

} // namespace ravelmon::parties
