#pragma once

#include <QDialog>
#include <memory>

#include "invoicing/financial_reports.h"
#include "invoicing/income_expense_book.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DateEdit;
class LookupCombo;
class MoneyEdit;
class Session;
class WindowRegistry;
namespace invoicing {

// "Informes financieros": the five reports on the client and machine ledgers. Its mode is the
// account the opener works on (-1: none), its presets the client and machine fields.
class TFSelFinanciero : public QDialog {
    Q_OBJECT
public:
    TFSelFinanciero(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFSelFinanciero() override;
    void open(const OpenRequest &request);
    // What showing does with the opener's mode and presets (open() then shows modally).
    void prepare(const OpenRequest &request);

    FinancialRequest request() const;
    // "Pantalla" (0) and "Impresora" (1). True when the report went out.
    bool run(int tag);
    void setKind(int kind);
    void setAccount(int account);
    int account() const;
    int kind() const;

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QLineEdit *EditLocal = nullptr, *EditMaquina = nullptr;
    MoneyEdit *ImporteMinimo = nullptr;
    QToolButton *LupaLocal = nullptr, *LupaMaquina = nullptr;
    LookupCombo *EditZona = nullptr, *EditEmpresa = nullptr;
    QCheckBox *chInactivos = nullptr;
    QButtonGroup *RadioTipo = nullptr, *RadioInforme = nullptr;
    QToolButton *Pantalla = nullptr, *BImpresora = nullptr, *BotonNo = nullptr;

private:
    void pull();
    void apply();
    Session &s_;
    const WindowRegistry *windows_;
    FinancialSelection sel_;
};

// "Ingresos" / "Gastos": one row of a book, new or existing.
class BookEntryWindow : public QDialog {
    Q_OBJECT
public:
    BookEntryWindow(Session &s, Book book, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~BookEntryWindow() override;
    BookEntry &entry() { return *entry_; }
    // Shows the row's values (after startNew/startEdit on entry()).
    void showRow();
    BookEntryInput typed() const;
    // "Grabar": true when stored (the window then closes).
    bool grabar();

    DateEdit *EditFecha = nullptr;
    QComboBox *EditConcepto = nullptr;
    MoneyEdit *EditImporte = nullptr;
    QLineEdit *EditCli = nullptr;
    QPlainTextEdit *EditObservaciones = nullptr;
    QToolButton *LupaCli = nullptr;
    QPushButton *BGrabar = nullptr, *BCancelar = nullptr;

private:
    Session &s_;
    std::unique_ptr<BookEntry> entry_;
};

class TFIngresos : public BookEntryWindow {
    Q_OBJECT
public:
    TFIngresos(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr)
        : BookEntryWindow(s, Book::Ingresos, windows, parent) {}
};

class TFGastos : public BookEntryWindow {
    Q_OBJECT
public:
    TFGastos(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr)
        : BookEntryWindow(s, Book::Gastos, windows, parent) {}
};

// "Listado Ingresos / Gastos": one book for a period, of a concept and a client.
class TFPreListFinanciero : public QDialog {
    Q_OBJECT
public:
    TFPreListFinanciero(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    BookListingRequest request() const;
    // The print button: previewed, from where it prints. True when it went out.
    bool imprimir();
    // The book chosen: its concepts offered.
    void bookChanged();

    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QComboBox *EditConcepto = nullptr;
    QLineEdit *EditLocal = nullptr;
    QToolButton *LupaLocal = nullptr;
    QButtonGroup *RadioTipo = nullptr;
    QPushButton *BImprimir = nullptr, *BCerrar = nullptr;

private:
    Session &s_;
};

// "Ingresos / Gastos": both books, newest first.
class TFModFinanciero : public QDialog {
    Q_OBJECT
public:
    TFModFinanciero(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFModFinanciero() override;
    void open(const OpenRequest &request);

    IncomeExpenseBook &book() { return book_; }
    Book currentBook() const;
    QTableWidget *grid(Book b) const { return grids_[int(b)]; }
    // The selected row's id, 0 when none.
    qlonglong currentId(Book b) const;
    void nuevo();
    void modificar();
    void eliminar();
    void listado();
    void reload(Book b, qlonglong keepId = 0);

    QTabWidget *Paginas = nullptr;
    QPushButton *BNuevo[2] = {}, *BModificar[2] = {}, *BEliminar[2] = {};
    QPushButton *BListado = nullptr, *BCerrar = nullptr;

private:
    // The entry window of the book, started on a new row or on `id`.
    std::unique_ptr<BookEntryWindow> entryWindow(Book b);
    Session &s_;
    const WindowRegistry *windows_;
    IncomeExpenseBook book_;
    QTableWidget *grids_[2] = {};
};

// Registers the financial reports and the income and expense book.
void registerFinanceWindows(WindowRegistry &windows, Session &s);

} // namespace invoicing
} // namespace ravelmon
