#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QTextEdit;

namespace ravelmon {
class DataBinder;
class DbNavigator;
class Session;
struct OpenRequest;

namespace collections {

class BoardNotes;

// "Control de accesos desde Dispositivo": how a stored collection was read and accessed. Opened
// from the history page on its current collection (presets Client, Machine, Date); view-only.
class TFAccesos : public QDialog {
    Q_OBJECT
public:
    TFAccesos(Session &s, QWidget *parent = nullptr);
    // Shows the collection of the request modally; the window deletes itself when closed.
    void open(const OpenRequest &request);
    // Fills the texts from the collection's stored row (once, as the window shows).
    void load(const OpenRequest &request);

    QLineEdit *field(const QString &name) const;

private:
    Session &s_;
};

// " Datos auxiliares de placa": the notes a board sent with a stored collection. Mode 0 offers
// Delete, Edit, Post and Cancel to a user who may correct the history; closing with unsaved
// text asks whether to keep it.
class TFAuxPlaca : public QDialog {
    Q_OBJECT
public:
    TFAuxPlaca(Session &s, QWidget *parent = nullptr);
    ~TFAuxPlaca() override;
    void open(const OpenRequest &request);
    void load(const OpenRequest &request);

    BoardNotes &notes() { return *notes_; }
    QTextEdit *Memo = nullptr;
    DbNavigator *Navegador = nullptr;
    QLineEdit *EditMaquina = nullptr, *EditLocal = nullptr, *EditFecha = nullptr;

protected:
    void done(int result) override;

private:
    Session &s_;
    std::unique_ptr<BoardNotes> notes_;
    DataBinder *binder_ = nullptr;
};

} // namespace collections
} // namespace ravelmon
