/*
 * Keeps the company's two books, the Ingresos and Gastos tables. addCollectionIncome appends a
 * collection's income row when the control record allows it, and IncomeExpenseBook holds each
 * book's list for the book window and deletes rows. BookEntry reads and writes one row through a
 * Dataset, and bookListingQuery with TFLisModFinanciero prints one book for a period. Every query
 * is built on the table that bookTable names for the Book value. A BookEntry must be started with
 * startNew or startEdit before current or save is used.
 */
#include "income_expense_book.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/number_text.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::invoicing {

QString bookTable(Book book) { return book == Book::Ingresos ? QStringLiteral("Ingresos") : QStringLiteral("Gastos"); }

const QStringList &bookConcepts(Book book)
{
    static const QStringList expenses{
        QStringLiteral("TRIBUTOS"),
        QStringLiteral("SERVICIO PROFESIONAL INDEPENDIENTE (Asesores, Abogados…..)"),
        QStringLiteral("SEGURIDAD SOCIAL"),
        QStringLiteral("NÓMINAS"),
        QStringLiteral("IVA / IGIC"),
        QStringLiteral("GASTOS AVALES"),
        QStringLiteral("GASTOS OFICINA"),
        QStringLiteral("SUMINISTROS"),
        QStringLiteral("CORREOS - TRANSPORTES"),
        QStringLiteral("GASTOS MÁQ. TIPO B Y CAMBIADORAS"),
        QStringLiteral("GASTOS MÁQ. BILLARES"),
        QStringLiteral("GASTOS MÁQ. FUTBOLINES"),
        QStringLiteral("GASTOS MÁQ. DARDOS"),
        QStringLiteral("GASTOS MÁQ. BOLAS"),
        QStringLiteral("GASTOS FERRETERÍA"),
        QStringLiteral("GASTOS COMBUSTIBLES"),
        QStringLiteral("GASTOS MANTENIMIENTO VEHÍCULOS"),
        QStringLiteral("DIETAS"),
        QStringLiteral("COMPRA DE MÁQUINAS"),
        QStringLiteral("ARRENDAMIENTOS Y CÁNONES"),
        QStringLiteral("MANTENIMIENTO / REPARACIÓN Y CONSERVACIÓN"),
        QStringLiteral("PRIMAS DE SEGUROS"),
        QStringLiteral("OTROS GASTOS"),
    };
    // Built once from the expense list, so both books offer the same concepts in the same order,
    // and only the income book has the collection concept, as its last item.
    static const QStringList income = expenses + QStringList{QStringLiteral("RECAUDACIÓN")};
    return book == Book::Ingresos ? income : expenses;
}

bool addCollectionIncome(Database &db, const CollectionIncome &c)
{
    // The setting is read from the first control record by Registro; a missing record or a null
    // value reads as 0 and nothing is written.
    if (scalar(db, QStringLiteral("SELECT IngresosConRecauda FROM Perundal ORDER BY Registro")).toInt() != 1)
        return false;
    // A client code not in Clientes leaves the name empty, and the concept is then the prefix
    // alone.
    const QString local =
        scalar(db, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), c.codLocal}}).toString();
    // The row's amount is the operator's share plus the gaming tax, stored as a double: a share of
    // 50 and a tax of 25 give 75.
    const Money importe = c.eurEmpresa + c.eurTasas;
    execute(db,
            QStringLiteral("INSERT INTO Ingresos (Fecha, Concepto, Observaciones, Importe, Local) VALUES (:f, :c, :o, :i, :l)"),
            {{QStringLiteral(":f"), c.fecha},
             {QStringLiteral(":c"), QStringLiteral("RECAUDACIÓN: ") + local},
             {QStringLiteral(":o"), QStringLiteral("RECAUDACIÓN DÍA: ") + c.fecha.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" 00:00:00")},
             {QStringLiteral(":i"), importe.toDouble()},
             {QStringLiteral(":l"), c.codLocal}});
    return true;
}

// ------------------------------------------------------------------ book window

void IncomeExpenseBook::reload(Book book)
{
    // The left join keeps entries with no client, or an unknown one, with an empty name. Entries
    // of the same date are ordered by ID, highest first.
    SqlQuery q(s_.db(), QStringLiteral("SELECT b.ID, b.Fecha, b.Concepto, b.Importe, b.Local, c.Local AS NomLocal FROM %1 b "
                                       "LEFT JOIN Clientes c ON b.Local = c.Codigo ORDER BY b.Fecha DESC, b.ID DESC")
                           .arg(bookTable(book)));
    q.exec(QStringLiteral("leyendo el libro de ") + bookTable(book));
    std::vector<BookRow> rows;
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), q.value(1).toDate(), q.value(2).toString(), Money::fromDb(q.value(3)),
                        q.value(4).toString(), q.value(5).toString()});
    // Replaces only this book's list; the other book's list stays as it was.
    rows_[int(book)] = std::move(rows);
}

bool IncomeExpenseBook::remove(Book book, qlonglong id)
{
    // An id of 0 or below means no row is selected, so nothing is asked or deleted.
    if (id <= 0)
        return false;
    const QString what = book == Book::Ingresos ? QStringLiteral("Ingreso") : QStringLiteral("Gasto");
    if (!s_.msg().confirm(QStringLiteral("¿ Desea BORRAR el %1 seleccionado ?").arg(what)))
        return false;
    execute(s_.db(), QStringLiteral("DELETE FROM %1 WHERE ID = :id").arg(bookTable(book)), {{QStringLiteral(":id"), id}});
    // The list is read again from the table rather than edited in place.
    reload(book);
    return true;
}

// ------------------------------------------------------------------ entry windows

BookEntry::BookEntry(Session &s, Book book) : s_(s), book_(book), ds_(std::make_unique<Dataset>(s.db(), bookTable(book))) {}

BookEntry::~BookEntry() = default;

void BookEntry::startNew()
{
    // Unfiltered, so the stored row is the current one afterwards and gives its number.
    isNew_ = true;
    ds_->clearFilter();
    ds_->open();
}

bool BookEntry::startEdit(qlonglong id)
{
    isNew_ = false;
    // Filtered to the one row, so the dataset is empty when that row has been deleted meanwhile,
    // and startEdit then returns false.
    ds_->setFilter(QStringLiteral("ID = :id"), {{QStringLiteral(":id"), id}});
    ds_->open();
    return !ds_->isEmpty();
}

BookEntryInput BookEntry::current() const
{
    BookEntryInput in;
    // A new row shows the defaults of BookEntryInput, including the empty date text, and never the
    // dataset's current row.
    if (isNew_ || ds_->isEmpty())
        return in;
    in.fecha = formatDate(ds_->value(QStringLiteral("Fecha")).toDate());
    in.concepto = ds_->value(QStringLiteral("Concepto")).toString();
    in.importe = Money::fromDb(ds_->value(QStringLiteral("Importe"))).toEditText();
    in.observaciones = ds_->value(QStringLiteral("Observaciones")).toString();
    in.cliente = ds_->value(QStringLiteral("Local")).toString();
    return in;
}

qlonglong BookEntry::save(const BookEntryInput &in)
{
    // A date that does not parse is refused before anything is written. A parsed date that is not
    // valid is stored as NULL below.
    const auto fecha = parseDate(in.fecha);
    if (!fecha) {
        s_.msg().warning(QStringLiteral("FECHA INCORRECTA: ") + in.fecha);
        throw Abort();
    }
    // Read as its box reads it; none typed is none.
    QString fault;
    // The amount is checked against the Importe column's definition, and the reason for a refusal
    // comes back in `fault` for the message.
    const std::optional<QVariant> importe = typedAmount(*ds_->def().column(QStringLiteral("Importe")), in.importe, &fault);
    if (!importe) {
        s_.msg().warning(amountRefusal(QStringLiteral("Importe"), fault));
        throw Abort();
    }
    // A save whose commit went unanswered is still being typed: saved again, the row is looked
    // for first, and found it is never written twice.
    if (!ds_->isEditing()) {
        // Append or edit starts only when the dataset is not already editing, so the values below
        // overwrite the pending ones of an unanswered save.
        if (isNew_)
            ds_->append();
        else
            ds_->edit();
    }
    ds_->setValue(QStringLiteral("Fecha"), fecha->isValid() ? QVariant(*fecha) : QVariant());
    // Concept and notes are cut to 250 characters; the client code is trimmed.
    ds_->setValue(QStringLiteral("Concepto"), in.concepto.left(250));
    ds_->setValue(QStringLiteral("Importe"), QVariant::fromValue(Money::fromDb(*importe)));
    ds_->setValue(QStringLiteral("Observaciones"), in.observaciones.left(250));
    ds_->setValue(QStringLiteral("Local"), in.cliente.trimmed());
    try {
        ds_->post();
    } catch (const SaveOutcomeUnknown &) {
        // Rethrown without cancel: the dataset stays in editing, so the next save goes back into
        // the same pending row.
        throw;
    } catch (...) {
        // Any other failure discards the pending change, so the next save starts a fresh append or
        // edit.
        ds_->cancel();
        throw;
    }
    // Further saves from the same window change the row just written.
    isNew_ = false;
    // After post the dataset stands on the stored row. This is why startNew cleared the filter:
    // the new row's ID can be read here.
    return ds_->value(QStringLiteral("ID")).toLongLong();
}

// ------------------------------------------------------------------ listing

QStringList conceptsInUse(Database &db, Book book)
{
    // Null concepts are left out; the rest come once each, sorted.
    return columnTexts(db, QStringLiteral("SELECT DISTINCT Concepto FROM %1 WHERE Concepto IS NOT NULL ORDER BY Concepto")
                               .arg(bookTable(book)));
}

parties::ListingQuery bookListingQuery(const BookListingRequest &r)
{
    SqlCondition c;
    const QDate desde = parties::listingDate(r.desde, QStringLiteral("Desde fecha "));
    const QDate hasta = parties::listingDate(r.hasta, QStringLiteral("Hasta fecha "));
    // Each bound is added only when its date is valid, so a side with no date leaves the period
    // open at that end.
    if (desde.isValid())
        c.add(QStringLiteral("Fecha >= ?"), {desde});
    if (hasta.isValid())
        c.add(QStringLiteral("Fecha <= ?"), {hasta});
    if (!r.concepto.isEmpty())
        c.add(QStringLiteral("Concepto = ?"), {r.concepto});
    // The client code is trimmed both in the test and in the bind, so blanks alone filter nothing.
    if (!r.cliente.trimmed().isEmpty())
        c.add(QStringLiteral("Local = ?"), {r.cliente.trimmed()});
    // Ordered by date and then by ID, so entries of one day print in ID order.
    return {QStringLiteral("SELECT * FROM %1").arg(bookTable(r.book)) + c.where() + QStringLiteral(" ORDER BY Fecha, ID"),
            c.binds()};
}

TFLisModFinanciero::TFLisModFinanciero(Session &s, const BookListingRequest &r)
    : rows_(std::make_unique<parties::ListingRows>(s.db(), bookListingQuery(r), QStringLiteral("leyendo el libro"))),
      lay_(QStringLiteral("Listado de Ingresos / Gastos"))
{
    using namespace report;
    lay_.setSource(rows_.get());
    // The subtitle names only the dates actually typed: with only a start date it reads " Desde "
    // and that date.
    QString tit2;
    if (!isEmptyDateText(r.desde))
        tit2 += QStringLiteral(" Desde ") + r.desde;
    if (!isEmptyDateText(r.hasta))
        tit2 += QStringLiteral(" Hasta ") + r.hasta;
    const QString tit3 = r.concepto.isEmpty() ? QString() : QStringLiteral(" Concepto: ") + r.concepto;
    const QString title = r.book == Book::Ingresos ? QStringLiteral("INGRESOS") : QStringLiteral("GASTOS");
    // The lambda captures the session by reference, so the session must outlive every print of
    // this layout.
    lay_.beforePrint = [&s, title, tit2, tit3](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(currentCompanyName(s), title, {tit2, tit3});
    };
    lay_.setColumns({
        {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 22, Align::Left, Format::Date},
        {QStringLiteral("Concepto"), QStringLiteral("Concepto"), 130},
        {QStringLiteral("Importe"), QStringLiteral("Importe"), 30, Align::Right, Format::MoneyEuro, true},
    });
    // The summary band totals the amount column, the only column marked for totals.
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("Total  "));
    lay_.addStandardFooter(QStringLiteral("RAVELMON Máquinas Ver. 7"));
}

} // namespace ravelmon::invoicing
