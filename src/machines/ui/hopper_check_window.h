#pragma once

#include <QDialog>
#include <QMap>
#include <memory>

#include "machines/hopper_check.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ravelmon {
class DataBinder;
class Dataset;
class DbNavigator;
class Session;
struct OpenRequest;
}

namespace ravelmon::machines {

// "Desglose de Hopper": the hopper amounts of one coin-counters row, their total and its
// storing (HopperCheck's rules). Registered as "TFDesgloseHopper":
//  - mode 1 from the machine window (preset::Machine): a new check of that machine;
//  - mode 2 from a cash count that may change (preset::Machine, preset::Date, preset::Client,
//    preset::StoresMachine): the count's row, its total handed back by onPick
//    (pick::HopperTotal) once stored;
//  - mode 0 from a cash count that may not: the same row, view-only.
class TFDesgloseHopper : public QDialog {
    Q_OBJECT
public:
    // `maquinas`: the machine window's table, kept in step with what the check stores.
    TFDesgloseHopper(Session &s, const OpenRequest &request, Dataset *maquinas, QWidget *parent = nullptr);
    ~TFDesgloseHopper() override;

    void open(const OpenRequest &request);

    HopperCheck &check() { return *check_; }
    Dataset &contadores() { return *contadores_; }
    QLineEdit *edit(const QString &field) const { return edits_.value(field); }
    DbNavigator *navigator() const { return nav_; }
    QLabel *EditTotal = nullptr;
    QPushButton *BotonCerrar = nullptr;

protected:
    void closeEvent(QCloseEvent *e) override;
    // Escape asks about what is being typed as closing does.
    void reject() override;

private:
    void calculaTotal();

    Session &s_;
    std::unique_ptr<HopperCheck> check_;
    std::unique_ptr<Dataset> contadores_;
    DataBinder *binder_ = nullptr;
    DbNavigator *nav_ = nullptr;
    QMap<QString, QLineEdit *> edits_;
};

} // namespace ravelmon::machines
