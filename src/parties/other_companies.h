#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
namespace parties {

// The field of "EmpresasVarias" that label n (1 to 26) of ConfigAge record 2 names.
QString otherCompanyField(int label);

// The agenda of other companies ("EmpresasVarias") apart from its window: its tables, labels,
// title and rights. Deleting a firm or a type asks first.
class OtherCompaniesHub {
public:
    explicit OtherCompaniesHub(Session &s);
    ~OtherCompaniesHub();

    Dataset &TEmpresasVarias() { return *empresas_; }
    Dataset &TTiposEmpreVarias() { return *tipos_; }

    // Showing the window: the title (stored as "AGENDA DE EMPRESAS" while empty), the labels,
    // the tables and the rights of process 330.
    void begin();
    void reloadLabels();
    // T1 to T31, index 0 for T1.
    const QStringList &labels() const { return labels_; }
    QString label(int n) const { return labels_.value(n - 1); }
    QString title() const { return label(31); }
    QString caption() const;
    // The navigator's buttons: all nine, or the four that move for a browse-only user.
    int navigatorMask() const { return navigatorMask_; }

    QStringList tipos();
    // Shows the firm; false when it is not there.
    bool locate(const QString &empresa);
    // Closing: an edit in progress is dropped, the tables closed.
    void finish();

private:
    Session &s_;
    std::unique_ptr<Dataset> empresas_, tipos_;
    QStringList labels_;
    int navigatorMask_ = 0;
};

// The types of the agenda of other companies, for their own window.
std::unique_ptr<Dataset> otherCompanyTypes(Session &s);

} // namespace parties
} // namespace ravelmon
