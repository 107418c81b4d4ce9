#pragma once

#include <QDialog>
#include <QList>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ravelmon {
class DataBinder;
class Dataset;
class Session;
struct OpenRequest;
namespace parties {

enum class AgendaBook;

// An editor of agenda labels: one record of "ConfigAge", some of its labels. "Guarda" stores
// what was typed and closes; "Cancela" and "Cerrar" (and any other way of closing) drop it.
class AgendaLabelsDialog : public QDialog {
    Q_OBJECT
public:
    void open(const OpenRequest &request);
    // Builds the edits and opens the record (done by `open`; tests call it alone).
    void prepare(const OpenRequest &request);

    QLineEdit *labelEdit(int n) const;
    QPushButton *BGuardar = nullptr, *BCancelar = nullptr, *BCerrar = nullptr;

protected:
    AgendaLabelsDialog(Session &s, AgendaBook book, QWidget *parent);
    // The labels this opening edits.
    virtual QList<int> labelsFor(const OpenRequest &request) const = 0;
    virtual void layOut(const QList<int> &labels) = 0;
    QLineEdit *addEdit(int n, QWidget *parent);
    void done(int result) override;

    Session &s_;
    AgendaBook book_;
    std::unique_ptr<Dataset> record_;
    DataBinder *binder_ = nullptr;
    QList<QPair<int, QLineEdit *>> edits_;
    QWidget *body_ = nullptr;

private:
    void save();
};

// "Configuración de texto en etiquetas Agenda ": the thirty labels of the client agenda, laid
// out as on the agenda page.
class TFConfigAge : public AgendaLabelsDialog {
    Q_OBJECT
public:
    TFConfigAge(Session &s, QWidget *parent = nullptr);

protected:
    QList<int> labelsFor(const OpenRequest &request) const override;
    void layOut(const QList<int> &labels) override;
};

// "Etiquetas Agenda Empresas ": one label of the agenda of other companies (1 to 26, or 31
// for the title), chosen by the opening's mode.
class TFConfigAgeEmpre : public AgendaLabelsDialog {
    Q_OBJECT
public:
    TFConfigAgeEmpre(Session &s, QWidget *parent = nullptr);
    QLabel *nota = nullptr;

protected:
    QList<int> labelsFor(const OpenRequest &request) const override;
    void layOut(const QList<int> &labels) override;
};

} // namespace parties
} // namespace ravelmon
