#pragma once

#include <QDialog>
#include <QMap>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ravelmon {
class DataBinder;
class Dataset;
class Session;
struct OpenRequest;
}

namespace ravelmon::machines {

// "Carga de Hopper": the load of the machine window's current load voucher by coin and note.
// "Grabar" makes the sum the voucher's load amount and leaves the row in edit for the machine
// window to store; "Cancelar" drops the row's pending changes (a row just added with them).
// Registered as "TFDesgloseCarga", opened by the load-voucher page (the request's parent).
class TFDesgloseCarga : public QDialog {
    Q_OBJECT
public:
    TFDesgloseCarga(Session &s, Dataset &vales, QWidget *parent = nullptr);

    void open(const OpenRequest &request);

    QLineEdit *edit(const QString &field) const { return edits_.value(field); }
    QLabel *EditTotal = nullptr;
    QPushButton *BotonGrabar = nullptr, *BotonCancelar = nullptr;

private:
    void calculaTotal();

    Session &s_;
    Dataset &vales_;
    DataBinder *binder_ = nullptr;
    QLabel *neutral_ = nullptr;
    QMap<QString, QLineEdit *> edits_;
};

} // namespace ravelmon::machines
