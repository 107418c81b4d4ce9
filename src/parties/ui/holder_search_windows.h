#pragma once

#include <functional>
#include <memory>

#include "parties/holders.h"
#include "parties/other_company_search.h"
#include "parties/ui/field_search_dialog.h"

namespace ravelmon::parties {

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
