#pragma once

#include <memory>

#include "parties/client_search.h"
#include "parties/ui/field_search_dialog.h"

class QCheckBox;

namespace ravelmon::parties {

// "Selección de Cliente": made for each opening, freed when closed. The pick carries the code,
// the name and the "Visible inactivos" tick.
class TFBuscaClientes : public FieldSearchDialog {
    Q_OBJECT
public:
    TFBuscaClientes(Session &s, QWidget *parent = nullptr);
    ~TFBuscaClientes() override;

    void open(const OpenRequest &request);
    ClientSearch &search() { return *search_; }

    QCheckBox *VerInactivos = nullptr;

protected:
    QVariantMap currentPick() override;
    bool incrementalSearch(const QString &typed) override;
    void done(int result) override;

private:
    TFBuscaClientes(Session &s, std::unique_ptr<ClientSearch> search, QWidget *parent);
    std::unique_ptr<ClientSearch> search_;
};

} // namespace ravelmon::parties
