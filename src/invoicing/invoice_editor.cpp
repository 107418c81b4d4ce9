/*
 * Applies the invoice dialog's rules to the opener's invoice dataset and to a lines dataset it
 * owns, which is opened on LineAux in the preliminary database for the issuing and on Lineas
 * otherwise. begin runs the rules that need no rates, then sets open_, after which every change to
 * a recalculated field reruns its rule with the company's rates; it then opens the lines ranged by
 * the stored number and date. save refuses to change an issued invoice's company, then posts,
 * moving the lines inside that post when the date changed.
 */
#include "invoice_editor.h"

#include <QScopeGuard>

#include "invoicing/invoice_numbers.h"
#include "invoicing/invoicing_tables.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::invoicing {

// Names are quoted through the database's dialect and values are bound. Lines filed under another
// date or number are left alone, and when no line matches, the table is unchanged.
void moveInvoiceLines(Database &db, const QString &lineTable, const QString &numFra, const QDate &from, const QDate &to)
{
    const auto &d = db.dialect();
    execute(db,
            QStringLiteral("UPDATE %1 SET %2 = :to WHERE %3 = :f AND %2 = :from")
                .arg(d.quoteName(lineTable), d.quoteName(QStringLiteral("Fecha")), d.quoteName(QStringLiteral("Factura"))),
            {{QStringLiteral(":to"), to}, {QStringLiteral(":f"), numFra}, {QStringLiteral(":from"), from}});
}

InvoiceEditor::InvoiceEditor(Session &s, Dataset &invoice, InvoiceSource source, QObject *parent)
    : QObject(parent), s_(s), invoice_(invoice), source_(source),
      lines_(std::make_unique<Dataset>(source == InvoiceSource::Preliminary ? preliminaryDatabase(s) : s.db(), lineTable()))
{
    lines_->setIndexName(QStringLiteral("iFraFecha"));
    // The viewer only shows: a new line goes the moment it is begun.
    lines_->onNewRecord.push_back([](Dataset &) { throw Abort(); });
    // recalculate's own setValue calls emit fieldChanged as well; its recalculating_ flag makes
    // those nested calls return at once.
    connect(&invoice_, &Dataset::fieldChanged, this, [this](const QString &field) {
        if (open_ && recalculatedFields().contains(field))
            recalculate(field, true);
    });
}

InvoiceEditor::~InvoiceEditor() = default;

QString InvoiceEditor::lineTable() const
{
    return source_ == InvoiceSource::Preliminary ? QStringLiteral("LineAux") : QStringLiteral("Lineas");
}

// Does nothing while a recalculation is under way, when the dataset is closed, or when it has no
// record and none is being inserted or edited. All changes go in under one edit: with IvaB 0 and
// TotalB 100, ServicioB becomes 100 - 0 = 100.
void InvoiceEditor::recalculate(const QString &field, bool withRates)
{
    if (recalculating_ || !invoice_.isActive() || (invoice_.isEmpty() && !invoice_.isEditing()))
        return;
    const QVariantMap changes = recalculation(invoice_.currentRecord(), field, withRates ? rates() : std::nullopt);
    if (changes.isEmpty())
        return;
    // The flag is cleared on both the normal and the throwing path, so an edit that fails does not
    // switch off every later rule.
    recalculating_ = true;
    try {
        invoice_.edit();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            invoice_.setValue(it.key(), it.value());
    } catch (...) {
        recalculating_ = false;
        throw;
    }
    recalculating_ = false;
}

void InvoiceEditor::begin()
{
    // These run with open_ still false and withRates false, so no rule that needs rates acts yet.
    for (const QString &f : recalculatedFields())
        recalculate(f, false);
    open_ = true;
    // Closing first lets the new range take effect when the dataset reopens.
    lines_->close();
    // The lines follow the invoice as stored: a date being typed has not moved them yet.
    lines_->setRange({QStringLiteral("Factura"), QStringLiteral("Fecha")},
                     {invoice_.storedValue(QStringLiteral("NumFra")), invoice_.storedValue(QStringLiteral("Fecha"))});
    lines_->open();
}

void InvoiceEditor::finish()
{
    // Cleared before the cancel, so no change the cancel makes runs a rule.
    open_ = false;
    if (invoice_.isEditing())
        invoice_.cancel();
    lines_->close();
}

void InvoiceEditor::save()
{
    if (!invoice_.isEditing())
        return;
    // An issued invoice keeps the company whose series numbered it, whichever list it is opened
    // from (a draft of the issuing is numbered again as it is saved, from its company then).
    if (source_ != InvoiceSource::Preliminary) {
        const QString now = invoice_.value(QStringLiteral("Control")).toString();
        // An empty refusal means the change is allowed. Any text is thrown before the post, so the
        // record stays in edit.
        if (const QString refusal = companyChangeRefusal(
                invoice_.value(QStringLiteral("NumFra")).toString(), invoice_.storedValue(QStringLiteral("FacturaEmp")).toString(),
                invoice_.storedValue(QStringLiteral("Control")).toString(), now,
                QStringLiteral("Cancele; para facturarla a la empresa %1, deshaga antes su emisión con «Deshacer una "
                               "emisión», en las utilidades de la empresa, y emítala de nuevo con la empresa %1.")
                    .arg(now));
            !refusal.isEmpty())
            throw UserError(refusal);
    }
    if (source_ == InvoiceSource::Maintenance) {
        // The list keeps it; its save moves the lines with it.
        invoice_.post();
        return;
    }
    // The lines go with a new date in the invoice's own save, in its transaction: a commit that
    // goes unanswered is then settled by the invoice's next save, as any record's is.
    const size_t at = invoice_.beforePost.size();
    invoice_.beforePost.push_back([this](Dataset &) {
        const QDate was = invoice_.storedValue(QStringLiteral("Fecha")).toDate();
        const QDate now = invoice_.value(QStringLiteral("Fecha")).toDate();
        // The lines move only when both dates are valid and differ, keyed by the stored NumFra, so
        // clearing the date moves nothing.
        if (now.isValid() && was.isValid() && now != was)
            moveInvoiceLines(lines_->database(), lineTable(), invoice_.storedValue(QStringLiteral("NumFra")).toString(), was, now);
    });
    // Erasing the hook on return or on throw keeps a later post of the same dataset from running
    // it again.
    const auto dropped = qScopeGuard([this, at] { invoice_.beforePost.erase(invoice_.beforePost.begin() + std::ptrdiff_t(at)); });
    invoice_.post();
}

void InvoiceEditor::cancel()
{
    if (invoice_.isEditing())
        invoice_.cancel();
}

void InvoiceEditor::showGroup(MachineGroup group)
{
    const QStringList types = groupTypes(group);
    const SqlCondition c = anyOf(QStringLiteral("Tipo"), types);
    lines_->setRange({QStringLiteral("Factura"), QStringLiteral("Fecha")},
                     {invoice_.storedValue(QStringLiteral("NumFra")), invoice_.storedValue(QStringLiteral("Fecha"))});
    lines_->setFilter(c.text(), c.binds());
    // An open dataset is not reopened here, and the cursor goes to the group's first line.
    if (!lines_->isActive())
        lines_->open();
    lines_->first();
}

InvoiceEditor::Totals InvoiceEditor::totals()
{
    Totals t;
    if (!lines_->isActive())
        return t;
    const int bruto = lines_->def().columnIndex(QStringLiteral("Bruto"));
    const int local = lines_->def().columnIndex(QStringLiteral("Local"));
    // Sums every row under the current group filter at stored precision, not rounded to the cent.
    for (int r = 0; r < lines_->recordCount(); ++r) {
        const QVector<QVariant> row = lines_->rowValues(r);
        t.bruto += Money::fromDb(row.value(bruto));
        t.local += Money::fromDb(row.value(local));
    }
    return t;
}

QList<CodeName> companyChoices(Database &db)
{
    QList<CodeName> out;
    SqlQuery q(db, QStringLiteral("SELECT Control, Empresa FROM Empresa ORDER BY Control"));
    q.exec(QStringLiteral("leyendo las empresas"));
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString()});
    return out;
}

Money InvoiceEditor::shownAmount(const QString &field) const
{
    // Reads the current values, so an amount being typed shows as it would be issued.
    return issuedAmount([this](const QString &f) { return invoice_.value(f); }, field);
}

QList<CodeName> InvoiceEditor::empresas() { return companyChoices(s_.db()); }

std::optional<InvoiceRates> InvoiceEditor::rates()
{
    // Queries again on each call, using the Control shown now. Without a matching row the rules
    // that need rates change nothing.
    SqlQuery q(s_.db(), QStringLiteral("SELECT IvaS, IvaR FROM Empresa WHERE Control = :c"));
    q.bind(QStringLiteral(":c"), invoice_.value(QStringLiteral("Control"))).exec(QStringLiteral("leyendo la empresa"));
    if (!q.next())
        return std::nullopt;
    return InvoiceRates{q.value(0).toDouble(), q.value(1).toDouble()};
}

} // namespace ravelmon::invoicing
