#pragma once

// The company's book of income and expenses: one row per entry in `Ingresos` or `Gastos`,
// optionally tied to an establishment. The book window lists and deletes, the entry windows
// add and change one row, the listing prints one book for a period.

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "parties/listing_support.h"
#include "platform/dates.h"
#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon {
class Database;
class Dataset;
class Session;
namespace invoicing {

enum class Book { Ingresos, Gastos };

QString bookTable(Book book);
// The concepts the entry windows offer; the income book adds "RECAUDACIÓN" at the end.
const QStringList &bookConcepts(Book book);

// What a saved collection puts in the income book.
struct CollectionIncome {
    QDate fecha;            // the collection date
    QString codLocal;       // its client
    Money eurEmpresa;       // operator's share
    Money eurTasas;         // gaming tax
};
// Called by the collection save inside its own transaction, before the collection is stored:
// when the control record's `IngresosConRecauda` is 1, appends the collection's income row
// (concept with the establishment's name, the operator's share plus the tax). Writes nothing
// otherwise; returns whether a row was written. A failure throws, so the caller's rollback
// takes the row away with the rest.
bool addCollectionIncome(Database &db, const CollectionIncome &c);

// One row of a book's list, with the establishment's name.
struct BookRow {
    qlonglong id = 0;
    QDate fecha;
    QString concepto;
    Money importe;
    QString local;
    QString nomLocal;
};

// What the book window works on: both lists, newest first, and the deletion.
class IncomeExpenseBook {
public:
    explicit IncomeExpenseBook(Session &s) : s_(s) {}
    // Reads the list of `book` again.
    void reload(Book book);
    const std::vector<BookRow> &rows(Book book) const { return rows_[int(book)]; }
    // "Eliminar": asks first; deletes the row and reads the list again. False when nothing
    // was deleted (no row, or the question answered "No").
    bool remove(Book book, qlonglong id);

private:
    Session &s_;
    std::vector<BookRow> rows_[2];
};

// The values of an entry window as typed.
struct BookEntryInput {
    QString fecha = EmptyDateText;   // dd/mm/yyyy
    QString concepto;
    QString importe;                 // "1.234,56" or "1234.56"
    QString observaciones;
    QString cliente;
};

// One row of a book in an entry window: a new one or an existing one by its id.
class BookEntry {
public:
    BookEntry(Session &s, Book book);
    ~BookEntry();
    Book book() const { return book_; }
    // A new row; the date starts empty.
    void startNew();
    // The row `id`; false when it is not there any more.
    bool startEdit(qlonglong id);
    bool isNew() const { return isNew_; }
    // The row's values as the window shows them.
    BookEntryInput current() const;
    // "Grabar": a date or amount that is not one is said and refused (Abort), the row kept;
    // otherwise the row is stored and its id returned.
    qlonglong save(const BookEntryInput &in);

private:
    Session &s_;
    Book book_;
    std::unique_ptr<Dataset> ds_;
    bool isNew_ = true;
};

// The concepts present in a book, in order, for the listing's choice.
QStringList conceptsInUse(Database &db, Book book);

// What the book listing asks for.
struct BookListingRequest {
    Book book = Book::Ingresos;
    QString desde = EmptyDateText;   // dd/mm/yyyy as typed
    QString hasta = EmptyDateText;
    QString concepto;
    QString cliente;
};
// The book's rows in the period, of the concept and the client when chosen, by date. A date
// typed in part throws UserError.
parties::ListingQuery bookListingQuery(const BookListingRequest &r);

// TFLisModFinanciero: one book for the chosen period, with its total.
class TFLisModFinanciero {
public:
    TFLisModFinanciero(Session &s, const BookListingRequest &r);
    bool hasRows() const { return rows_->hasRows(); }
    report::Layout &layout() { return lay_; }

private:
    std::unique_ptr<parties::ListingRows> rows_;
    report::Layout lay_;
};

} // namespace invoicing
} // namespace ravelmon
