/*
 * Builds the printable invoice documents from a list of invoice keys. Each invoice is read from
 * the issued tables or from this workstation's preliminary tables, then its client, holder and
 * company records are merged into it as one flat map of "Prefix.Field" values. Summary documents
 * print one row per invoice. The other kinds expand each invoice into line rows and optional
 * collection rows that carry the sums their group footers print. invoiceDocument picks the name
 * and copies, fills the rows, then builds the layout from the shared Blocks pieces.
 * invoiceDocuments chooses the kinds a print format produces, and sundry invoices get their own
 * company per invoice.
 */
#include "invoice_layouts.h"

#include "invoicing/invoicing_tables.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlField>
#include <QSqlRecord>
#include <map>

#include "invoicing/invoice_amounts.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/money.h"
#include "platform/report/report_paint.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

using report::Align;
using report::Band;
using report::Format;
using report::RowSource;

namespace {

// Heading fills of the colour members; the black-and-white ones print none.
const QColor Shade(0xd6, 0xe4, 0xf2);
// Millimetres, like every coordinate below: the right-aligned amount columns end at 189 (150 +
// 39), just inside this width.
const double Width = 190;   // A4 portrait inside 10 mm margins
// One text line's height: blocks step y by it, so a block of n lines takes n × 4.2 mm.
const double LineH = 4.2;

// A null value reads as an empty string, so a record that was not found prints blank fields.
QString str(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
Money money(const QVariant &v) { return Money::fromDb(v); }

// A tax as the invoice was issued, to the cent: what its total and base leave (invoice_amounts.h),
// so the printed base and tax add up to the printed total as in every listing and export.
report::Expr issuedTax(const QString &field)
{
    // Evaluated per row at print time: a null field prints nothing, otherwise issuedAmount works
    // the tax out of the row's own fields, which it reads by name through the lambda.
    return [field](const report::RowSource &r) {
        return r.value(field).isNull() ? QString()
                                       : issuedAmount([&r](const QString &f) { return r.value(f); }, field).toString(true);
    };
}

// Copies every column of the query's current row under prefix + column name, e.g. prefix "Cli."
// and column "Direccion" give "Cli.Direccion", so records of several tables can be merged into one
// row without same-named columns overwriting each other.
QVariantMap recordMap(const SqlQuery &q, const QString &prefix = {})
{
    QVariantMap m;
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        m.insert(prefix + r.fieldName(i), q.value(i));
    return m;
}

// Runs the query with all its binds and keeps only its first row, or an empty map when there is
// none; `what` is handed to exec with the query.
QVariantMap firstRow(Database &db, const QString &sql, const QVariantMap &binds, const QString &prefix, const QString &what)
{
    SqlQuery q(db, sql);
    q.bindAll(binds).exec(what);
    return q.next() ? recordMap(q, prefix) : QVariantMap();
}

// The same query run against the session's main database.
QVariantMap firstRow(Session &s, const QString &sql, const QVariantMap &binds, const QString &prefix, const QString &what)
{
    return firstRow(s.db(), sql, binds, prefix, what);
}

// Preliminary drafts live in this workstation's preliminary database and issued invoices in the
// session's, so every read of an invoice or its lines goes through here and both kinds print
// through the same code.
Database &tablesDb(Session &s, const InvoiceTables &t) { return t.preliminaryDrafts ? preliminaryDatabase(s) : s.db(); }

// The company whose Control matches, with keys prefixed "Emp." (e.g. "Emp.IvaS"); an unknown
// control gives an empty map and blank company texts.
QVariantMap companyRecord(Session &s, const QString &control)
{
    return firstRow(s, QStringLiteral("SELECT * FROM Empresa WHERE Control = :c"), {{QStringLiteral(":c"), control}},
                    QStringLiteral("Emp."), QStringLiteral("leyendo la empresa de facturación"));
}

// The invoice with its client ("Cli.") and holder ("Tit.") records.
QVariantMap invoiceRecord(Session &s, const InvoiceTables &t, const InvoiceKey &k)
{
    // The invoice is matched on all four key parts through invoiceKeyCondition, in whichever
    // database holds this kind of invoice.
    Database &db = tablesDb(s, t);
    QVariantMap inv = firstRow(db, QStringLiteral("SELECT * FROM %1").arg(t.invoices) + invoiceKeyCondition(db.dialect()), invoiceKeyBinds(k),
                               {}, QStringLiteral("leyendo la factura"));
    // An invoice not found (e.g. removed meanwhile) gives the empty map, and its callers skip it,
    // so it leaves no page.
    if (inv.isEmpty())
        return inv;
    // The client is looked up by the key's establishment code in the main database; its prefixed
    // fields are merged beside the invoice's own unprefixed ones.
    inv.insert(firstRow(s, QStringLiteral("SELECT * FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), k.codLocal}},
                        QStringLiteral("Cli."), QStringLiteral("leyendo el cliente de la factura")));
    // The holder is found by the invoice's Nif; an invoice without one finds no holder, and its
    // "Tit." fields stay absent and print blank.
    inv.insert(firstRow(s, QStringLiteral("SELECT * FROM Titulares WHERE Dni = :d"),
                        {{QStringLiteral(":d"), str(inv.value(QStringLiteral("Nif")))}}, QStringLiteral("Tit."),
                        QStringLiteral("leyendo el titular de la factura")));
    // The key's four parts are joined with the 0x1f separator into one value the invoice group
    // breaks on; the separator keeps numbers "1" and "23" apart from "12" and "3".
    inv.insert(QStringLiteral("_key"), k.numFra + QLatin1Char('\x1f') + k.codLocal + QLatin1Char('\x1f') + k.nomCliente +
                                            QLatin1Char('\x1f') + k.fecha.toString(Qt::ISODate));
    return inv;
}

// The lines of an invoice, one type after another so each type closes with one footer.
std::vector<QVariantMap> invoiceLines(Session &s, const InvoiceTables &t, const QVariantMap &inv)
{
    std::vector<QVariantMap> out;
    // Lines are matched by invoice number and date. ORDER BY Tipo keeps each type's lines
    // together, which the Tipo group needs to close with one footer per type.
    SqlQuery q(tablesDb(s, t), QStringLiteral("SELECT * FROM %1 WHERE Factura = :f AND Fecha = :d ORDER BY Tipo, ID").arg(t.lines));
    q.bind(QStringLiteral(":f"), inv.value(QStringLiteral("NumFra")))
        .bind(QStringLiteral(":d"), inv.value(QStringLiteral("Fecha")))
        .exec(QStringLiteral("leyendo las líneas de la factura"));
    while (q.next())
        out.push_back(recordMap(q));
    return out;
}

// One collection's date with the establishment's amount (local) and the gross amount (bruto).
struct Collection {
    QVariant fecha;
    Money local, bruto;
};

// The collections behind one machine line: invoiced with the invoice's two numbers, or, for a
// preliminary invoice, those its issuing will stamp.
std::vector<Collection> lineCollections(Session &s, const InvoiceTables &t, const QVariantMap &inv, const QString &maquina)
{
    std::vector<Collection> out;
    // A draft's collections are not stamped yet. Their dates come from RecFraAux in the
    // preliminary database, and each one is read back from Recauda by date, establishment and
    // machine.
    if (t.preliminaryDrafts) {
        SqlQuery keys(preliminaryDatabase(s), QStringLiteral("SELECT Fecha FROM RecFraAux WHERE CodLocal = :c AND Maquina = :m ORDER BY Fecha"));
        keys.bind(QStringLiteral(":c"), inv.value(QStringLiteral("CodLocal"))).bind(QStringLiteral(":m"), maquina)
            .exec(QStringLiteral("leyendo las recaudaciones de la factura previa"));
        // Prepared once and bound again for each date; a date with no Recauda row adds nothing.
        SqlQuery r(s.db(), QStringLiteral("SELECT Fecha, EurLocal, EurBruto FROM Recauda WHERE Fecha = :f AND CodLocal = :c AND Maquina = :m"));
        while (keys.next()) {
            r.bind(QStringLiteral(":f"), keys.value(0))
                .bind(QStringLiteral(":c"), inv.value(QStringLiteral("CodLocal")))
                .bind(QStringLiteral(":m"), maquina)
                .exec(QStringLiteral("leyendo las recaudaciones de la línea"));
            if (r.next())
                out.push_back({r.value(0), money(r.value(1)), money(r.value(2))});
        }
        return out;
    }
    // Issued collections carry their invoice's stamp in Factura: NumFra, "*", then FacturaEmp,
    // e.g. numbers "15" and "7" match "15*7".
    SqlQuery q(s.db(), QStringLiteral("SELECT Fecha, EurLocal, EurBruto FROM Recauda WHERE Factura = :f AND Maquina = :m ORDER BY Fecha"));
    q.bind(QStringLiteral(":f"), str(inv.value(QStringLiteral("NumFra"))) + QLatin1Char('*') + str(inv.value(QStringLiteral("FacturaEmp"))))
        .bind(QStringLiteral(":m"), maquina)
        .exec(QStringLiteral("leyendo las recaudaciones de la línea"));
    while (q.next())
        out.push_back({q.value(0), money(q.value(1)), money(q.value(2))});
    return out;
}

// The logo: a picture kept in the record or, for a path, the file it names; nothing when
// neither gives one, and its space stays empty.
QImage logoOf(const QVariantMap &emp)
{
    const QVariant v = emp.value(QStringLiteral("Emp.Logo"));
    // A null Logo field means the company has no logo.
    if (v.isNull())
        return {};
    QImage img;
    // The value is tried first as image bytes; only when those do not decode is it read as a file
    // path.
    if (img.loadFromData(v.toByteArray()))
        return img;
    const QString path = v.toString().trimmed();
    // A blank path or one that is not an existing file leaves the image null, and logoAt then
    // draws nothing.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        img.load(path);
    return img;
}

QString rateText(double rate)
{
    QString t = QString::number(rate, 'f', 2);
    while (t.endsWith(QLatin1Char('0')))
        t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t.replace(QLatin1Char('.'), QLatin1Char(',')) + QStringLiteral(" %");
}

// An expression printing a row's field as text, blank when null.
report::Expr fieldText(const QString &f)
{
    return [f](const RowSource &r) { return str(r.value(f)); };
}

// Two fields with a space between, trimmed so a missing one leaves no stray space: "" and "Madrid"
// give "Madrid".
report::Expr joined(const QString &a, const QString &b)
{
    return [a, b](const RowSource &r) { return (str(r.value(a)) + QLatin1Char(' ') + str(r.value(b))).trimmed(); };
}

// A text that wraps and makes its band grow.
void wrapped(Band &b, double x, double y, double w, const QString &text, report::Font f = {})
{
    report::Item i;
    i.kind = report::Item::Kind::Text;
    i.rect = QRectF(x, y, w, LineH);
    i.text = text;
    i.font = f;
    i.stretch = true;
    b.add(std::move(i));
}

// ------------------------------------------------------------------ shared blocks

// What every member of the family shares: the company it prints and its choices.
struct Blocks {
    // When false, shade draws nothing, which gives the black-and-white documents their plain
    // headings.
    bool colour = true;
    // The company record with "Emp." keys: e() reads texts from it that are fixed for the whole
    // document at layout time.
    QVariantMap emp;
    QImage logo;

    // Read once while the layout is built, unlike company(), which reads its fields from each row
    // as it prints.
    QString e(const QString &f) const { return str(emp.value(QStringLiteral("Emp.") + f)); }
    QString e(const char *f) const { return e(QString::fromLatin1(f)); }

    void shade(Band &b, double x, double y, double w, double h) const
    {
        // Without colour only the strip is left out; the text drawn over it still prints.
        if (colour)
            b.fillRect(x, y, w, h, Shade);
    }
    // A heading over a shaded strip.
    void title(Band &b, double x, double y, double w, const QString &text, Align a = Align::Left, double pt = 9) const
    {
        shade(b, x, y, w, 5.5);
        // The heading sits 0.6 mm down and 1 mm in from each side of its 5.5 mm strip.
        b.text(x + 1, y + 0.6, w - 2, 4.5, text, report::bold(pt), a);
    }

    // Name, "E.O." and "C.I.F.", address, "TLF: "/"FAX: " only for the numbers there are, mail.
    // Read from the row, so sundry invoices of several companies print each its own.
    double company(Band &b, double x, double y, double w) const
    {
        // Returns the y below the mail line: the bold name takes 5.5 mm and each of the five lines
        // under it 4.2, so 26.5 mm in all.
        b.field(x, y, w, 5, QStringLiteral("Emp.Empresa"), Format::Text, Align::Left, report::bold(10));
        y += 5.5;
        b.expr(x, y, w, LineH, [](const RowSource &r) {
            return QStringLiteral("E.O. ") + str(r.value(QStringLiteral("Emp.EO"))) + QStringLiteral("   C.I.F. ") +
                   str(r.value(QStringLiteral("Emp.CIF")));
        });
        y += LineH;
        b.expr(x, y, w, LineH, fieldText(QStringLiteral("Emp.Domicilio")));
        y += LineH;
        b.expr(x, y, w, LineH, joined(QStringLiteral("Emp.CodPostal"), QStringLiteral("Emp.Poblacion")));
        y += LineH;
        // Each number gets its label only when present, so a company with only Tel2 "912" prints
        // "FAX: 912" without a leading separator.
        b.expr(x, y, w, LineH, [](const RowSource &r) {
            const QString t1 = str(r.value(QStringLiteral("Emp.Tel1"))), t2 = str(r.value(QStringLiteral("Emp.Tel2")));
            QStringList parts;
            if (!t1.isEmpty())
                parts << QStringLiteral("TLF: ") + t1;
            if (!t2.isEmpty())
                parts << QStringLiteral("FAX: ") + t2;
            return parts.join(QStringLiteral("   "));
        });
        y += LineH;
        b.expr(x, y, w, LineH, fieldText(QStringLiteral("Emp.Mail1")));
        return y + LineH;
    }

    // Name, address and postcode with town, then the province only when `provincia`. Returns the y
    // below: 13.9 mm from the start, or 18.1 mm with the province.
    double client(Band &b, double x, double y, double w, bool provincia) const
    {
        b.field(x, y, w, 5, QStringLiteral("NomCliente"), Format::Text, Align::Left, report::bold(10));
        y += 5.5;
        b.expr(x, y, w, LineH, fieldText(QStringLiteral("Cli.Direccion")));
        y += LineH;
        b.expr(x, y, w, LineH, joined(QStringLiteral("Cli.CPostal"), QStringLiteral("Cli.Poblacion")));
        y += LineH;
        if (provincia) {
            b.expr(x, y, w, LineH, fieldText(QStringLiteral("Cli.Provincia")));
            y += LineH;
        }
        return y;
    }

    // A bold heading, the invoice's own Titular and Nif fields, then the holder record's address.
    // Returns y + 21 (five lines of 4.2 mm).
    double holder(Band &b, double x, double y, double w, const QString &heading) const
    {
        b.text(x, y, w, LineH, heading, report::bold());
        y += LineH;
        b.expr(x, y, w, LineH, fieldText(QStringLiteral("Titular")));
        y += LineH;
        b.expr(x, y, w, LineH, fieldText(QStringLiteral("Nif")));
        y += LineH;
        b.expr(x, y, w, LineH, fieldText(QStringLiteral("Tit.Domicilio")));
        y += LineH;
        b.expr(x, y, w, LineH, joined(QStringLiteral("Tit.CPostal"), QStringLiteral("Tit.Poblacion")));
        return y + LineH;
    }

    // The logo prints only when `print` is set and an image was loaded; otherwise its area stays
    // blank.
    void logoAt(Band &b, double x, double y, double w, double h, bool print) const
    {
        if (print && !logo.isNull())
            b.picture(x, y, w, h, logo);
    }

    // `Pie1` to `Pie8`, one under the other.
    double footer(Band &b, double y) const
    {
        // Read at layout time from the one company, so every invoice in the document shares them.
        // Eight lines of 3.5 mm add 28 mm, which callers use to size their band.
        for (int i = 1; i <= 8; ++i) {
            b.text(0, y, Width, 3.5, e(QStringLiteral("Pie%1").arg(i)), report::plain(7), Align::Center);
            y += 3.5;
        }
        return y;
    }

    // " Factura" and " Fecha" boxes, then " Concepto" with its text.
    double numberDateConcept(Band &b, double y, const QString &numLabel, const QString &numField, const QString &conceptText) const
    {
        // The number box prints `numField`, so a document can show NumFra or FacturaEmp. The
        // concept text is fixed at layout time, and the y returned is 14 mm lower.
        title(b, 0, y, 30, numLabel);
        b.field(31, y + 0.6, 50, 4.5, numField, Format::Text, Align::Left, report::bold(9));
        title(b, 95, y, 25, QStringLiteral(" Fecha"));
        b.field(121, y + 0.6, 40, 4.5, QStringLiteral("Fecha"), Format::Date, Align::Left, report::bold(9));
        y += 7;
        title(b, 0, y, 30, QStringLiteral(" Concepto"));
        wrapped(b, 31, y + 0.6, Width - 31, conceptText);
        return y + 7;
    }
};

// Whether a type belongs to group B. This decides both the Permiso and Guía columns and that the
// type's income carries no tax.
bool bGroup(const QString &tipo)
{
    return groupTypes(MachineGroup::B).contains(tipo);
}

// ------------------------------------------------------------------ rows of the line documents

// Each line row carries its invoice, its type's sums and its invoice's totals, worked out here
// so every footer reads the figures of its own group; a collection row follows its line.
void addLineRows(Session &s, const InvoiceTables &t, const QVariantMap &inv, const InvoicePrintSettings &st,
                 bool collections, bool expense, std::vector<QVariantMap> &out)
{
    // The lines to the cent, so they add up to the totals printed under them.
    const std::vector<QVariantMap> stored = invoiceLines(s, t, inv);
    // `lines` is the copy rounded for printing; `stored` keeps the amounts as saved, which the
    // collections are checked against below.
    std::vector<QVariantMap> lines = stored;
    linesToTheCent(lines);
    // The invoice's machine counts of groups A, B and J added together.
    const int machines = inv.value(QStringLiteral("CantiMaqA")).toInt() + inv.value(QStringLiteral("CantiMaqB")).toInt() +
                         inv.value(QStringLiteral("CantiMaqJ")).toInt();
    // Machine and collection detail only with the "detalleMaq" setting and at most 10 machines: an
    // invoice of 11 machines prints only its type footers.
    const bool detail = st.detalleMaq && machines <= 10;
    // The company's income rate, from the company record merged into the invoice.
    const double ivaR = inv.value(QStringLiteral("Emp.IvaR")).toDouble();

    // Sums per type and per invoice.
    struct Sums { Money local, bruto, neto; double tipoIva = 0; };
    // Sums per type code and, in `all`, for the whole invoice; each line adds to both.
    std::map<QString, Sums> byType;
    Sums all;
    for (const QVariantMap &l : lines) {
        Sums &g = byType[str(l.value(QStringLiteral("Tipo")))];
        for (Sums *x : {&g, &all}) {
            x->local += money(l.value(QStringLiteral("Local")));
            x->bruto += money(l.value(QStringLiteral("Bruto")));
            x->neto += money(l.value(QStringLiteral("Neto")));
        }
        // A type's rate is taken from the last of its lines seen.
        g.tipoIva = l.value(QStringLiteral("TipoIva")).toDouble();
    }

    for (size_t at = 0; at < lines.size(); ++at) {
        const QVariantMap &l = lines[at];
        // Each line row starts as a copy of the whole invoice with its client, holder and company
        // fields; the line's own fields then overwrite any with the same name.
        QVariantMap row = inv;
        row.insert(l);
        // The invoice's Fecha is put back after the merge, so every date printed from a line row
        // is the invoice's.
        row.insert(QStringLiteral("Fecha"), inv.value(QStringLiteral("Fecha")));
        const QString tipo = str(l.value(QStringLiteral("Tipo")));
        const Sums &g = byType[tipo];
        // The establishment's services carry the line's rate. A base to the cent and the tax
        // what it leaves of the type's total, so the footer adds up as the lines above it do.
        const BaseAndTax exp = baseAndTax(g.local, g.tipoIva);
        // The tax is what the total leaves once the base is rounded half-even to the cent, so base
        // and tax always add up exactly: were a total of 121.00 to give a base of 100.00, the tax
        // would print 21.00.
        const Money expBase = exp.base.roundedHalfEven(2);
        // The income of group B carries no tax; that of A and J the company's income rate,
        // as the invoice's own amounts do.
        const double incRate = bGroup(tipo) ? 0 : ivaR;
        // Group B types get rate 0 here, so a document mixing types shows each type's income with
        // its own rate.
        const Money incBase = baseAndTax(g.bruto, incRate).base.roundedHalfEven(2);
        // "L" marks a line row and "R" a collection row; the bands' printIf conditions choose on
        // this.
        row.insert(QStringLiteral("_kind"), QStringLiteral("L"));
        row.insert(QStringLiteral("_detail"), detail);
        row.insert(QStringLiteral("_sumLocal"), QVariant::fromValue(g.local));
        row.insert(QStringLiteral("_sumBruto"), QVariant::fromValue(g.bruto));
        row.insert(QStringLiteral("_expBase"), QVariant::fromValue(expBase));
        row.insert(QStringLiteral("_expTax"), QVariant::fromValue(g.local - expBase));
        // The rate as text, e.g. "0 %" for a group B type, printed beside the income tax in the
        // income document.
        row.insert(QStringLiteral("_incRate"), rateText(incRate));
        row.insert(QStringLiteral("_incBase"), QVariant::fromValue(incBase));
        row.insert(QStringLiteral("_incTax"), QVariant::fromValue(g.bruto - incBase));
        // The invoice's totals repeated on every row, so the invoice footer finds them on
        // whichever row it closes with.
        row.insert(QStringLiteral("_totLocal"), QVariant::fromValue(all.local));
        row.insert(QStringLiteral("_totBruto"), QVariant::fromValue(all.bruto));
        row.insert(QStringLiteral("_totNeto"), QVariant::fromValue(all.neto));
        out.push_back(row);
        // Collection rows only when they were asked for and the detail is shown.
        if (!collections || !detail)
            continue;
        const std::vector<Collection> recs = lineCollections(s, t, inv, str(l.value(QStringLiteral("Maquina"))));
        // Expense documents list each collection's establishment amount; income documents list its
        // gross.
        const QString amountField = expense ? QStringLiteral("Local") : QStringLiteral("Bruto");
        std::vector<Money> amounts;
        Money sum;
        for (const Collection &c : recs) {
            amounts.push_back(expense ? c.local : c.bruto);
            sum += amounts.back();
        }
        // Listed only when they make the line's amount.
        const bool make = sum.roundedHalfEven(2) == money(stored[at].value(amountField)).roundedHalfEven(2);
        // In an expense document a line whose collections do not add up prints without them; an
        // income document lists them either way.
        if (expense && !make)
            continue;
        // To the cent, adding up to the line as printed: the cent the line took from the lines
        // before it goes to its last collection.
        std::vector<Money> cents = carriedCents(amounts);
        // Only when they add up: the difference between the line as printed and the collections'
        // rounded sum goes on the last collection. A line printed 15.00 against a sum of 15.01
        // puts −0.01 there.
        if (!cents.empty() && make)
            cents.back() += money(l.value(amountField)) - sum.roundedHalfEven(2);
        for (size_t k = 0; k < recs.size(); ++k) {
            const Collection &c = recs[k];
            QVariantMap r = inv;
            r.insert(QStringLiteral("Tipo"), tipo);
            r.insert(QStringLiteral("_kind"), QStringLiteral("R"));
            r.insert(QStringLiteral("_detail"), detail);
            r.insert(QStringLiteral("_recFecha"), c.fecha);
            r.insert(QStringLiteral("_recImporte"), QVariant::fromValue(cents[k]));
            // The footers read the group's figures from the last row they saw.
            for (const char *f : {"_sumLocal", "_sumBruto", "_expBase", "_expTax", "_incRate", "_incBase", "_incTax", "_totLocal",
                                  "_totBruto", "_totNeto", "TipoIva"})
                r.insert(QString::fromLatin1(f), row.value(QString::fromLatin1(f)));
            out.push_back(r);
        }
    }
}

bool isKind(const RowSource &r, const char *kind) { return r.value(QStringLiteral("_kind")).toString() == QLatin1String(kind); }
bool detailShown(const RowSource &r) { return r.value(QStringLiteral("_detail")).toBool(); }

// Column titles of a type group and its machine lines; "Permiso" and "Guía" only for the
// types of group B.
void typeColumns(report::Layout &lay, const Blocks &k, const QString &amountTitle, const QString &amountField, Format amountFormat)
{
    // The type group is added after the invoice group, so it is groups()[1], the index typeFooter
    // relies on. Its header prints only on rows with detail.
    report::Group &g = lay.addGroup(QStringLiteral("Tipo"));
    g.header.height = 7;
    g.header.printIf = detailShown;
    k.shade(g.header, 0, 1, Width, 5);
    g.header.text(1, 1.5, 60, 4.5, QStringLiteral("Máquina "), report::bold());
    // The titles are evaluated per row, so they are blank over the types outside group B.
    g.header.expr(65, 1.5, 40, 4.5, [](const RowSource &r) { return bGroup(str(r.value(QStringLiteral("Tipo")))) ? QStringLiteral("Permiso") : QString(); },
                  Align::Left, report::bold());
    g.header.expr(110, 1.5, 40, 4.5, [](const RowSource &r) { return bGroup(str(r.value(QStringLiteral("Tipo")))) ? QStringLiteral("Guía") : QString(); },
                  Align::Left, report::bold());
    g.header.text(150, 1.5, 39, 4.5, amountTitle, report::bold(), Align::Right);

    // The detail band itself takes no space: its children, chosen by printIf, print the line and
    // collection rows.
    lay.detail.height = 0;
    Band line;
    line.height = 4.5;
    // Without detail the rows still pass through the report unprinted, so the group footers still
    // get their sums.
    line.printIf = [](const RowSource &r) { return isKind(r, "L") && detailShown(r); };
    line.field(1, 0, 60, 4.5, QStringLiteral("Modelo"), Format::Text);
    line.field(65, 0, 40, 4.5, QStringLiteral("Permiso"), Format::Text);
    line.field(110, 0, 40, 4.5, QStringLiteral("Guia"), Format::Text);
    line.field(150, 0, 39, 4.5, amountField, amountFormat, Align::Right);
    lay.detail.child(std::move(line));
}

// A small-print band for "R" rows, showing the collection's date and its amount adjusted to the
// cent.
void collectionRows(report::Layout &lay)
{
    Band rec;
    rec.height = 4;
    rec.printIf = [](const RowSource &r) { return isKind(r, "R"); };
    rec.text(10, 0, 25, 4, QStringLiteral(" Recaudación:"), report::plain(7));
    rec.field(35, 0, 25, 4, QStringLiteral("_recFecha"), Format::Date, Align::Left, report::plain(7));
    rec.text(100, 0, 20, 4, QStringLiteral("Importe: "), report::plain(7));
    rec.field(120, 0, 30, 4, QStringLiteral("_recImporte"), Format::MoneyEuro, Align::Right, report::plain(7));
    lay.detail.child(std::move(rec));
}

// A type's footer, opened with its type.
Band &typeFooter(report::Layout &lay, double height)
{
    // Expects invoiceGroup and then typeColumns to have added the two groups before it; called
    // earlier, index 1 would not exist.
    Band &f = lay.groups()[1].footer;
    f.height = height;
    f.hline(0.5);
    f.expr(0, 1, 30, LineH, [](const RowSource &r) { return QStringLiteral("TIPO ") + str(r.value(QStringLiteral("Tipo"))); },
           Align::Left, report::bold());
    return f;
}

// The Formato 2 type footer: base, the tax heading with its rate, the tax and the type's total
// (`prefix` + "Base" and "Tax" are the figures worked out for the document).
void taxTypeFooter(report::Layout &lay, const QString &prefix, report::Expr rateLabel, const QString &totalLabel,
                   const QString &sumField)
{
    // Base and tax on the first row at 1 mm and the type's total at 6 mm, within 14 mm.
    Band &f = typeFooter(lay, 14);
    f.text(40, 1, 30, LineH, QStringLiteral("Base Imponible"));
    f.field(70, 1, 30, LineH, prefix + QStringLiteral("Base"), Format::MoneyEuro, Align::Right);
    f.expr(105, 1, 40, LineH, std::move(rateLabel));
    f.field(145, 1, 44, LineH, prefix + QStringLiteral("Tax"), Format::MoneyEuro, Align::Right);
    f.text(105, 6, 40, LineH, totalLabel, report::bold());
    f.field(145, 6, 44, LineH, sumField, Format::MoneyEuro, Align::Right, report::bold());
}

// "Total factura" under a Formato 2 document's last type.
void documentTotal(Band &sum, const Blocks &k, const QString &field)
{
    // A shaded box at the right showing the invoice's total from `field`, which every row carries.
    k.shade(sum, 100, 3, 90, 7);
    sum.text(101, 4, 50, 5, QStringLiteral("Total factura"), report::bold(9));
    sum.field(150, 4, 39, 5, field, Format::MoneyEuro, Align::Right, report::bold(9));
}

// One heading per invoice, on a page of its own.
report::Group &invoiceGroup(report::Layout &lay)
{
    // The invoice's footer ends its page, so the next invoice starts on a fresh one.
    report::Group &g = lay.addGroup(QStringLiteral("_key"));
    g.footer.newPageAfter = true;
    return g;
}

void setUp(report::Layout &lay)
{
    lay.title = QStringLiteral("Facturas");
    lay.pageSize = QPageSize(QPageSize::A4);
    lay.orientation = QPageLayout::Portrait;
    lay.margins = QMarginsF(10, 10, 10, 10);
}

// ------------------------------------------------------------------ the members

void summaryLayout(InvoiceDocument &d, const Blocks &k, const InvoicePrintSettings &st)
{
    // No groups: the detail band is the whole invoice, one row per invoice, with the group blocks
    // as children that print only when they have money.
    report::Layout &lay = d.layout();
    Band &h = lay.detail;
    k.client(h, 0, 0, 90, true);
    k.holder(h, 0, 25, 90, QStringLiteral("Datos fiscales:"));
    k.logoAt(h, 100, 0, 35, 22, true);
    k.company(h, 137, 0, 53);
    k.numberDateConcept(h, 52, QStringLiteral(" Factura"), QStringLiteral("NumFra"), st.concepto);
    // The heading part is 66 mm high, and the child bands follow below it.
    h.height = 66;

    // The tax name and both rates are read once from the company and printed as fixed text.
    const QString tax = k.e("NomImpto");
    const QString ivaS = rateText(k.emp.value(QStringLiteral("Emp.IvaS")).toDouble());
    const QString ivaR = rateText(k.emp.value(QStringLiteral("Emp.IvaR")).toDouble());
    auto pair = [](Band &b, double x, double y, const QString &label, const QString &field, Format f = Format::MoneyEuro) {
        b.text(x, y, 30, LineH, label);
        b.field(x + 30, y, 30, LineH, field, f, Align::Right);
    };
    // The services row: base, tax and total; without "Imprimir IVA soportado" only the total.
    auto services = [&](Band &b, double y, const char *g) {
        const QString G = QString::fromLatin1(g);
        // Without "Imprimir IVA soportado" the base and tax are not drawn, and only the bold total
        // prints.
        if (st.verIva) {
            pair(b, 0, y, QStringLiteral("Base Imponible"), QStringLiteral("Servicio") + G);
            b.text(65, y, 25, LineH, tax + QLatin1Char(' ') + ivaS);
            b.expr(90, y, 30, LineH, issuedTax(QStringLiteral("Iva") + G), Align::Right);
        }
        b.text(125, y, 30, LineH, QStringLiteral("Total"), report::bold());
        b.field(155, y, 34, LineH, QStringLiteral("Total") + G, Format::MoneyEuro, Align::Right, report::bold());
    };

    Band bb;
    bb.height = 22;
    // The group B block prints only when its income is non-zero.
    bb.printIf = [](const RowSource &r) { return !money(r.value(QStringLiteral("RecaudaB"))).isZero(); };
    k.title(bb, 0, 2, Width, QStringLiteral("Máquinas Tipo - B -"));
    pair(bb, 0, 9, QStringLiteral("Total Ingresos"), QStringLiteral("RecaudaB"));
    bb.text(125, 9, 30, LineH, QStringLiteral("Núm. Máquinas"));
    bb.field(155, 9, 34, LineH, QStringLiteral("CantiMaqB"), Format::Integer, Align::Right);
    services(bb, 15, "B");
    h.child(std::move(bb));

    auto incomeBlock = [&](const QString &heading, const char *g) {
        const QString G = QString::fromLatin1(g);
        Band b;
        b.height = 28;
        // G is captured per block, so block A prints on IngresosA and block J on IngresosJ.
        b.printIf = [G](const RowSource &r) { return !money(r.value(QStringLiteral("Ingresos") + G)).isZero(); };
        k.title(b, 0, 2, Width, heading);
        pair(b, 0, 9, QStringLiteral("Base Imponible"), QStringLiteral("Recauda") + G);
        b.text(125, 9, 30, LineH, QStringLiteral("Núm. Máquinas"));
        b.field(155, 9, 34, LineH, QStringLiteral("CantiMaq") + G, Format::Integer, Align::Right);
        b.text(0, 15, 30, LineH, tax + QLatin1Char(' ') + ivaR);
        b.expr(30, 15, 30, LineH, issuedTax(QStringLiteral("IvaReper") + G), Align::Right);
        b.text(125, 15, 30, LineH, QStringLiteral("Total Ingresos"));
        b.field(155, 15, 34, LineH, QStringLiteral("Ingresos") + G, Format::MoneyEuro, Align::Right);
        services(b, 21, g);
        return b;
    };
    h.child(incomeBlock(QStringLiteral("Máquinas Tipo - A -"), "A"));
    h.child(incomeBlock(QStringLiteral("Máquinas Deportivas"), "J"));

    Band close;
    close.height = 0;
    close.text(0, 4, 90, LineH, QStringLiteral("Facturación por el destinatario"), report::plain(8));
    if (st.verFdo)
        close.text(0, 12, 90, LineH, QStringLiteral("Fdo. El Establecimiento"));
    k.shade(close, 100, 3, 90, 7);
    close.text(101, 4, 50, 5, QStringLiteral("Total importe recibido"), report::bold(9));
    close.expr(150, 4, 39, 5, [](const RowSource &r) {
        // The groups' totals as printed above it, added.
        Money t;
        for (const char *f : {"TotalA", "TotalJ", "TotalB"})
            t += issuedAmount([&r](const QString &x) { return r.value(x); }, QString::fromLatin1(f));
        return t.toString(true);
    }, Align::Right, report::bold(9));
    // The footer lines start at 24 mm and add 28, so the band is 24 + 28 + 2 = 54 mm.
    close.height = k.footer(close, 24) + 2;
    // A summary is one row per invoice, so this page break gives each invoice its own page.
    close.newPageAfter = true;
    h.child(std::move(close));
}

void expenseLayout(InvoiceDocument &d, const Blocks &k, const InvoicePrintSettings &st, bool withCollections, bool bw)
{
    report::Layout &lay = d.layout();
    report::Group &inv = invoiceGroup(lay);
    Band &h = inv.header;
    k.client(h, 0, 0, 90, true);
    k.holder(h, 0, 25, 90, QStringLiteral("Datos fiscales:"));
    // The logo prints here only when the company's FactuLogo field is set.
    k.logoAt(h, 100, 0, 35, 18, k.emp.value(QStringLiteral("Emp.FactuLogo")).toBool());
    wrapped(h, 100, 19, 90, k.e("CabeceraFra"), report::plain(7));
    k.company(h, 137, 0, 53);
    k.numberDateConcept(h, 52, QStringLiteral(" Factura"), QStringLiteral("NumFra"), st.conceptoLocal);
    h.height = 68;

    // With collections the line amounts print in the euro money format, otherwise in plain money
    // format.
    typeColumns(lay, k, QStringLiteral("Total Servicios"), QStringLiteral("Local"), withCollections ? Format::MoneyEuro : Format::Money);
    if (withCollections)
        collectionRows(lay);

    const QString rate = k.e("NomImpto") + QLatin1Char(' ') + rateText(k.emp.value(QStringLiteral("Emp.IvaS")).toDouble());
    // The rate label is built once from the company's service rate and is the same on every type
    // footer.
    taxTypeFooter(lay, QStringLiteral("_exp"), [rate](const RowSource &) { return rate; },
                  bw ? QStringLiteral("Total Servicios") : QStringLiteral("Total"), QStringLiteral("_sumLocal"));
    // Groups live in a vector: the invoice's is read again once the type's was added.
    Band &sum = lay.groups()[0].footer;
    documentTotal(sum, k, QStringLiteral("_totLocal"));
    sum.text(0, 12, 90, LineH, QStringLiteral("Fdo. El Establecimiento"));
    sum.text(0, 20, 90, LineH, QStringLiteral("Facturación por el destinatario"));
    // 28 + 28 footer lines + 2 = 58 mm.
    sum.height = k.footer(sum, 28) + 2;
}

void incomeLayout(InvoiceDocument &d, const Blocks &k, const InvoicePrintSettings &st, bool withCollections)
{
    report::Layout &lay = d.layout();
    report::Group &inv = invoiceGroup(lay);
    Band &h = inv.header;
    k.logoAt(h, 0, 0, 35, 22, true);
    k.company(h, 37, 0, 60);
    // With collections the title is always " Factura"; otherwise it is the company's
    // Titulo_Formato2, or "Factura" when that is empty.
    QString title = k.e("Titulo_Formato2");
    if (withCollections)
        title = QStringLiteral(" Factura");
    else if (title.isEmpty())
        title = QStringLiteral("Factura");
    k.client(h, 100, 0, 90, false);
    k.holder(h, 100, 20, 90, QStringLiteral("Datos fiscales"));
    // The income document prints the company's number FacturaEmp where the others print NumFra.
    k.numberDateConcept(h, 46, title, QStringLiteral("FacturaEmp"), st.conceptoEmpresa);
    h.height = 60;

    typeColumns(lay, k, QStringLiteral("Recaudación"), QStringLiteral("Bruto"), Format::Money);
    if (withCollections)
        collectionRows(lay);

    const QString tax = k.e("NomImpto");
    // The rate is read from each row's _incRate, so a group B type shows "0 %" while A and J show
    // the company's rate.
    taxTypeFooter(lay, QStringLiteral("_inc"), [tax](const RowSource &r) { return tax + QLatin1Char(' ') + str(r.value(QStringLiteral("_incRate"))); },
                  QStringLiteral("Total Recaudación"), QStringLiteral("_sumBruto"));
    Band &sum = lay.groups()[0].footer;
    documentTotal(sum, k, QStringLiteral("_totBruto"));
    sum.text(0, 12, 90, LineH, QStringLiteral("Fdo. La Empresa operadora"));
    // 20 + 28 footer lines + 2 = 50 mm.
    sum.height = k.footer(sum, 20) + 2;
}

void receiptLayout(InvoiceDocument &d, const Blocks &k, const InvoicePrintSettings &st)
{
    report::Layout &lay = d.layout();
    report::Group &inv = invoiceGroup(lay);
    Band &h = inv.header;
    h.text(0, 0, Width, 6, QStringLiteral("RECIBO POR LA LIQUIDACIÓN"), report::bold(12), Align::Center);
    h.text(0, 6, Width, 6, QStringLiteral("DE RECAUDACIONES"), report::bold(12), Align::Center);
    // client returns the y below the province (16 + 18.1 = 34.1), so the holder's name and NIF
    // follow directly under it.
    double y = k.client(h, 0, 16, 90, true);
    h.expr(0, y, 90, LineH, fieldText(QStringLiteral("Titular")));
    h.expr(0, y + LineH, 90, LineH, fieldText(QStringLiteral("Nif")));
    k.company(h, 110, 16, 80);
    k.numberDateConcept(h, 50, QStringLiteral(" Recibo"), QStringLiteral("NumFra"), st.concepto);
    h.height = 64;

    typeColumns(lay, k, QStringLiteral("Total Servicios"), QStringLiteral("Local"), Format::Money);

    // One row per type: the total received, with no split into base and tax.
    Band &f = typeFooter(lay, 7);
    f.text(105, 1, 40, LineH, QStringLiteral("Total Recibido"), report::bold());
    f.field(145, 1, 44, LineH, QStringLiteral("_sumLocal"), Format::MoneyEuro, Align::Right, report::bold());

    Band &sum = lay.groups()[0].footer;
    sum.text(0, 6, 30, 5, QStringLiteral("RECIBÍ"), report::bold(10));
    // The invoice's total of the establishment's amounts.
    sum.field(30, 6, 40, 5, QStringLiteral("_totLocal"), Format::MoneyEuro, Align::Right, report::bold(10));
    sum.text(110, 6, 80, LineH, QStringLiteral("Fdo. El Establecimiento"));
    sum.height = k.footer(sum, 24) + 2;
}

// Gives an empty string for a month outside 1..12.
QString spanishMonth(int m)
{
    static const char *names[12] = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
                                    "julio", "agosto", "septiembre", "octubre", "noviembre", "diciembre"};
    return m >= 1 && m <= 12 ? QString::fromLatin1(names[m - 1]) : QString();
}

// Takes a QDate as it is, or a text starting with an ISO date, ignoring anything after its tenth
// character.
QDate dateOf(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
}

void settlementLayout(InvoiceDocument &d, const Blocks &k)
{
    report::Layout &lay = d.layout();
    report::Group &inv = invoiceGroup(lay);
    Band &h = inv.header;
    const QString town = k.e("Poblacion");
    h.text(0, 0, Width, 7, QStringLiteral("DETALLE LIQUIDACIÓN DE RECAUDACIONES"), report::bold(12), Align::Center);
    // The town is fixed at layout time from the company; the long date comes from each invoice.
    h.expr(0, 10, Width, 5, [town](const RowSource &r) {
        return town + QStringLiteral(", a ") + spanishLongDate(dateOf(r.value(QStringLiteral("Fecha"))));
    }, Align::Right);
    h.text(0, 18, Width, 5, QStringLiteral("LOS FIRMANTES DAN SU CONFORMIDAD A LA RECAUDACIÓN OBTENIDA EN EL PERIODO"), report::bold(9));
    // The period runs from the 1st of the invoice date's month to the invoice date itself.
    h.expr(0, 24, Width, 5, [](const RowSource &r) {
        const QDate d = dateOf(r.value(QStringLiteral("Fecha")));
        return QStringLiteral("1 de ") + spanishMonth(d.month()) + QStringLiteral(" del ") + QString::number(d.year()) +
               QStringLiteral(" al ") + spanishLongDate(d);
    });
    h.text(0, 32, 80, 5, QStringLiteral("MODELO "), report::bold());
    h.text(85, 32, 60, 5, QStringLiteral("N. SERIE "), report::bold());
    h.text(150, 32, 39, 5, QStringLiteral("IMPORTE € "), report::bold(), Align::Right);
    h.hline(37.5);
    h.height = 39;

    // No printIf here: every row prints in this detail, and invoiceDocuments asks for this kind
    // without collections.
    lay.detail.height = 4.5;
    lay.detail.field(0, 0, 80, 4.5, QStringLiteral("Modelo"), Format::Text);
    lay.detail.field(85, 0, 60, 4.5, QStringLiteral("SERIE"), Format::Text);
    lay.detail.field(150, 0, 39, 4.5, QStringLiteral("Bruto"), Format::Money, Align::Right);

    // The settlement has no type group, so groups()[0] is the invoice group and it has one footer
    // per invoice.
    Band &c = lay.groups()[0].footer;
    c.hline(0.5);
    c.text(110, 1.5, 40, 5, QStringLiteral("SUMA: "), report::bold(), Align::Right);
    c.field(150, 1.5, 39, 5, QStringLiteral("_totBruto"), Format::Money, Align::Right, report::bold());
    c.text(0, 10, Width, 5, QStringLiteral("LA DISTRIBUCIÓN DE LAS RECAUDACIONES SE REALIZA DE LA SIGUIENTE FORMA:"), report::bold(9));
    const QString dots = QStringLiteral(" ") + QString(60, QLatin1Char('.'));
    c.text(0, 17, 140, 5, k.e("Empresa") + dots);
    // The operator's share (Σ Neto) against the company's name and the establishment's (Σ Local)
    // against the client's.
    c.field(150, 17, 39, 5, QStringLiteral("_totNeto"), Format::MoneyEuro, Align::Right);
    c.expr(0, 23, 140, 5, [dots](const RowSource &r) { return str(r.value(QStringLiteral("NomCliente"))) + dots; });
    c.field(150, 23, 39, 5, QStringLiteral("_totLocal"), Format::MoneyEuro, Align::Right);
    c.expr(5, 28, 130, LineH, fieldText(QStringLiteral("Cli.Direccion")));
    c.expr(5, 28 + LineH, 130, LineH, [](const RowSource &r) {
        return (str(r.value(QStringLiteral("Cli.CPostal"))) + QLatin1Char(' ') + str(r.value(QStringLiteral("Cli.Poblacion"))) +
                QStringLiteral(", ") + str(r.value(QStringLiteral("Cli.Provincia")))).trimmed();
    });
    // The two signature blocks start 48 mm down the footer: the company's on the left and the
    // holder's on the right.
    const double sy = 48;
    c.text(0, sy, 90, LineH, k.e("Empresa"), report::bold());
    c.text(0, sy + LineH, 90, LineH, QStringLiteral("C.I.F.: ") + k.e("CIF"));
    c.text(0, sy + 2 * LineH, 90, LineH, (k.e("CodPostal") + QLatin1Char(' ') + k.e("Poblacion")).trimmed());
    c.text(0, sy + 3 * LineH, 90, LineH, k.e("Provincia"));
    c.expr(100, sy, 90, LineH, fieldText(QStringLiteral("Titular")), Align::Left, report::bold());
    c.expr(100, sy + LineH, 90, LineH, [](const RowSource &r) { return QStringLiteral("C.I.F.: ") + str(r.value(QStringLiteral("Nif"))); });
    c.expr(0, sy + 6 * LineH, 90, LineH, [](const RowSource &r) { return QStringLiteral("REF.: ") + str(r.value(QStringLiteral("NumFra"))); });
    // 48 + 7 × 4.2 = 77.4 mm.
    c.height = sy + 7 * LineH;

    // The Pie lines go in the page footer here, so they print on every page: footer(pf, 0) gives
    // 28 mm.
    Band &pf = lay.pageFooter;
    pf.height = k.footer(pf, 0);
}

void sundryLayout(InvoiceDocument &d, const Blocks &k, const std::map<QString, QImage> &logos)
{
    report::Layout &lay = d.layout();
    Band &h = lay.detail;
    // Addressed to the establishment (expense) or to the holder (income).
    h.expr(0, 0, 90, 5, [](const RowSource &r) {
        // "I" addresses the invoice to the holder with the holder's NIF and address; any other
        // value addresses it to the establishment.
        const bool holder = r.value(QStringLiteral("TipoFactuVaria")).toString() == QLatin1String("I");
        return str(r.value(holder ? QStringLiteral("Titular") : QStringLiteral("NomCliente")));
    }, Align::Left, report::bold(10));
    h.expr(0, 5.5, 90, LineH, [](const RowSource &r) {
        const bool holder = r.value(QStringLiteral("TipoFactuVaria")).toString() == QLatin1String("I");
        return holder ? QStringLiteral("N.I.F. ") + str(r.value(QStringLiteral("Nif"))) : str(r.value(QStringLiteral("Cli.Direccion")));
    });
    h.expr(0, 5.5 + LineH, 90, LineH, [](const RowSource &r) {
        const bool holder = r.value(QStringLiteral("TipoFactuVaria")).toString() == QLatin1String("I");
        return holder ? str(r.value(QStringLiteral("Tit.Domicilio")))
                      : (str(r.value(QStringLiteral("Cli.CPostal"))) + QLatin1Char(' ') + str(r.value(QStringLiteral("Cli.Poblacion")))).trimmed();
    });
    h.expr(0, 5.5 + 2 * LineH, 90, LineH, [](const RowSource &r) {
        const bool holder = r.value(QStringLiteral("TipoFactuVaria")).toString() == QLatin1String("I");
        return holder ? (str(r.value(QStringLiteral("Tit.CPostal"))) + QLatin1Char(' ') + str(r.value(QStringLiteral("Tit.Poblacion")))).trimmed()
                      : str(r.value(QStringLiteral("Cli.Provincia")));
    });
    // company() reads the "Emp." fields from the row, so each sundry invoice shows its own
    // company.
    k.company(h, 137, 0, 53);
    h.height = 40;
    // The logo of each invoice's own company.
    for (const auto &[control, image] : logos) {
        if (image.isNull())
            continue;
        Band logo;
        logo.height = 0;
        // Only the row whose Control matches prints this logo. With no height and y at −40, the
        // picture is drawn back over the 40 mm heading above.
        logo.printIf = [c = control](const RowSource &r) { return str(r.value(QStringLiteral("Control"))) == c; };
        logo.picture(100, -40, 35, 22, image);
        h.child(std::move(logo));
    }
    Band body;
    k.title(body, 0, 0, 30, QStringLiteral(" Factura"));
    body.field(31, 0.6, 50, 4.5, QStringLiteral("NumFra"), Format::Text, Align::Left, report::bold(9));
    k.title(body, 95, 0, 25, QStringLiteral(" Fecha"));
    body.field(121, 0.6, 40, 4.5, QStringLiteral("Fecha"), Format::Date, Align::Left, report::bold(9));
    k.title(body, 0, 7, 30, QStringLiteral(" Concepto"));
    // The concept is printed as a memo from the invoice's own ConceptoFactuVarias field.
    body.memo(31, 7.6, Width - 31, LineH, QStringLiteral("ConceptoFactuVarias"));
    body.height = 14;
    h.child(std::move(body));

    Band amounts;
    amounts.height = 0;
    k.shade(amounts, 0, 3, Width, 6);
    amounts.text(1, 4, 30, LineH, QStringLiteral("Base Imponible"));
    amounts.field(31, 4, 30, LineH, QStringLiteral("ServicioB"), Format::MoneyEuro, Align::Right);
    amounts.field(70, 4, 20, LineH, QStringLiteral("Emp.NomImpto"), Format::Text);
    amounts.expr(90, 4, 30, LineH, issuedTax(QStringLiteral("IvaB")), Align::Right);
    amounts.text(125, 4, 30, LineH, QStringLiteral("Total"), report::bold());
    amounts.field(155, 4, 34, LineH, QStringLiteral("TotalB"), Format::MoneyEuro, Align::Right, report::bold());
    // Each invoice's own company footer.
    for (int i = 1; i <= 8; ++i)
        amounts.field(0, 12 + (i - 1) * 3.5, Width, 3.5, QStringLiteral("Emp.Pie%1").arg(i), Format::Text, Align::Center, report::plain(7));
    // 12 + 28 footer lines + 2 = 42 mm, with a page break after each invoice.
    amounts.height = 12 + 8 * 3.5 + 2;
    amounts.newPageAfter = true;
    h.child(std::move(amounts));
}

} // namespace

// ------------------------------------------------------------------ public

QString spanishLongDate(const QDate &d)
{
    // An invalid date gives an empty string.
    if (!d.isValid())
        return {};
    return QString::number(d.day()) + QStringLiteral(" de ") + spanishMonth(d.month()) + QStringLiteral(" de ") +
           QString::number(d.year());
}

InvoiceKey invoiceKeyOf(const Dataset &ds)
{
    // The four values that identify an invoice, read from the dataset's current record.
    return {ds.value(QStringLiteral("NumFra")).toString(), ds.value(QStringLiteral("CodLocal")).toString(),
            ds.value(QStringLiteral("NomCliente")).toString(), dateOf(ds.value(QStringLiteral("Fecha")))};
}

QString invoiceKeyCondition(const SqlDialect &d)
{
    // CodLocal and NomCliente may be null, and a plain "=" never matches null in SQL, so these two
    // use the dialect's null-safe comparison.
    return QStringLiteral(" WHERE NumFra = :n AND %1 AND %2 AND Fecha = :f")
        .arg(d.nullSafeEqual(QStringLiteral("CodLocal"), QStringLiteral(":l")), d.nullSafeEqual(QStringLiteral("NomCliente"), QStringLiteral(":nc")));
}

QVariantMap invoiceKeyBinds(const InvoiceKey &k)
{
    return {{QStringLiteral(":n"), k.numFra}, {QStringLiteral(":l"), k.codLocal}, {QStringLiteral(":nc"), k.nomCliente}, {QStringLiteral(":f"), k.fecha}};
}

std::vector<InvoiceKey> invoiceKeysOf(Dataset &ds)
{
    std::vector<InvoiceKey> out;
    // An inactive or empty dataset gives no keys.
    if (!ds.isActive() || ds.isEmpty())
        return out;
    // The current record is remembered and restored after the walk, so the caller's position is
    // kept.
    const int at = ds.recNo();
    for (ds.first(); !ds.eof(); ds.next())
        out.push_back(invoiceKeyOf(ds));
    ds.moveTo(at);
    return out;
}

InvoiceDocument::InvoiceDocument(InvoiceDocumentKind kind, QString name, int copies) : kind_(kind), name_(std::move(name))
{
    // The layout reads rows_ through setSource; the rows are added after construction.
    setUp(layout_);
    layout_.copies = copies;
    layout_.setSource(&rows_);
}

InvoiceDocument::~InvoiceDocument() = default;

std::shared_ptr<report::Document> InvoiceDocument::render(const QDateTime &printedAt)
{
    report::RenderOptions opt;
    opt.printedAt = printedAt;
    // Whether there are rows is passed along with the layout and options.
    return report::renderIfAny(layout_, rows_.size() > 0, opt);
}

void InvoiceDocument::writePdf(const QString &path, const QDateTime &printedAt)
{
    // Written whole and for its owner only (an invoice is the client's data).
    const auto doc = render(printedAt);
    QString why;
    if (!report::writePdf(*doc, path, &why))
        throw UserError(QStringLiteral("No se ha podido escribir el fichero %1: %2").arg(path, why));
}

std::unique_ptr<InvoiceDocument> invoiceDocument(Session &s, InvoiceDocumentKind kind, bool withCollections, const QString &control,
                                                 const InvoicePrintSettings &st, const std::vector<InvoiceKey> &keys,
                                                 const InvoiceTables &tables)
{
    // A color setting of 1 means black and white; it picks the "BN" names and turns shading off.
    const bool bw = st.color == 1;
    const QString suffix = bw ? QStringLiteral("BN") : QString();
    const QString rec = withCollections ? QStringLiteral("Rec") : QString();
    QString name;
    // Copies default to the expense copies; only Income uses copiasIngresos.
    int copies = st.copiasGastos;
    switch (kind) {
    case InvoiceDocumentKind::Summary: name = QStringLiteral("TFFacturas2") + suffix; break;
    case InvoiceDocumentKind::Expense: name = QStringLiteral("TFFacturas2Gasto") + rec + suffix; break;
    case InvoiceDocumentKind::Income:
        name = QStringLiteral("TFFacturas2Ingreso") + rec + suffix;
        copies = st.copiasIngresos;
        break;
    case InvoiceDocumentKind::Settlement:
        name = QStringLiteral("TFFacturasLiqui2");
        // It prints whatever the copies say.
        copies = std::max(1, copies);
        break;
    case InvoiceDocumentKind::Receipt: name = QStringLiteral("TFFacturasRecibo2"); break;
    // Sundry documents read their own company per invoice, so they are built separately.
    case InvoiceDocumentKind::Sundry: return sundryInvoiceDocument(s, keys, !bw, copies);
    }
    auto d = std::make_unique<InvoiceDocument>(kind, name, copies);
    Blocks k;
    // Only Summary, Expense and Income are shaded, and only in colour.
    k.colour = !bw && (kind == InvoiceDocumentKind::Summary || kind == InvoiceDocumentKind::Expense || kind == InvoiceDocumentKind::Income);
    k.emp = companyRecord(s, control);
    k.logo = logoOf(k.emp);

    std::vector<QVariantMap> rows;
    for (const InvoiceKey &key : keys) {
        QVariantMap inv = invoiceRecord(s, tables, key);
        if (inv.isEmpty())
            continue;
        // The company fields are merged into every invoice so bands reading "Emp." from the row
        // find them.
        inv.insert(k.emp);
        // Summary rows are the invoices themselves; the other kinds get line and collection rows,
        // and every kind but Income lists the establishment's amounts.
        if (kind == InvoiceDocumentKind::Summary)
            rows.push_back(inv);
        else
            addLineRows(s, tables, inv, st, withCollections, kind != InvoiceDocumentKind::Income, rows);
    }
    for (QVariantMap &r : rows)
        d->rows().add(std::move(r));

    // The layout is built after the rows are added.
    switch (kind) {
    case InvoiceDocumentKind::Summary: summaryLayout(*d, k, st); break;
    case InvoiceDocumentKind::Expense: expenseLayout(*d, k, st, withCollections, bw); break;
    case InvoiceDocumentKind::Income: incomeLayout(*d, k, st, withCollections); break;
    case InvoiceDocumentKind::Settlement: settlementLayout(*d, k); break;
    case InvoiceDocumentKind::Receipt: receiptLayout(*d, k, st); break;
    case InvoiceDocumentKind::Sundry: break;
    }
    return d;
}

InvoiceDocuments invoiceDocuments(Session &s, const QString &control, const InvoicePrintSettings &st, const std::vector<InvoiceKey> &keys,
                                  InvoiceOutputMode mode, const InvoiceTables &tables)
{
    InvoiceDocuments out;
    auto add = [&](InvoiceDocumentKind kind, bool rec) { out.push_back(invoiceDocument(s, kind, rec, control, st, keys, tables)); };
    // Formato1 prints the summary, Formato2 the expense and income documents, Formato3 the
    // settlement and Formato4 the receipt.
    switch (st.formato) {
    case InvoicePrintSettings::Formato1:
        if (st.copiasGastos > 0)
            add(InvoiceDocumentKind::Summary, false);
        break;
    case InvoicePrintSettings::Formato2:
        // A kind with 0 copies is not produced; in Send mode the income document is left out too.
        if (st.copiasGastos > 0)
            add(InvoiceDocumentKind::Expense, st.detalleRec);
        // The income document is never mailed.
        if (st.copiasIngresos > 0 && mode != InvoiceOutputMode::Send)
            add(InvoiceDocumentKind::Income, st.detalleRec);
        break;
    // Produced whatever the copies, as invoiceDocument gives it at least one.
    case InvoicePrintSettings::Formato3: add(InvoiceDocumentKind::Settlement, false); break;
    case InvoicePrintSettings::Formato4:
        if (st.copiasGastos > 0)
            add(InvoiceDocumentKind::Receipt, false);
        break;
    // Any other format produces no document.
    default: break;
    }
    return out;
}

std::unique_ptr<InvoiceDocument> sundryInvoiceDocument(Session &s, const std::vector<InvoiceKey> &keys, bool colour, int copies)
{
    // Sundry invoices are always read from the issued tables.
    auto d = std::make_unique<InvoiceDocument>(InvoiceDocumentKind::Sundry,
                                               colour ? QStringLiteral("TFFacturaVaria") : QStringLiteral("TFFacturaVariaBN"), copies);
    Blocks k;
    k.colour = colour;
    // Companies are cached by Control, so each company's record is read and its logo loaded once,
    // however many invoices share it.
    std::map<QString, QVariantMap> companies;
    std::map<QString, QImage> logos;
    for (const InvoiceKey &key : keys) {
        QVariantMap inv = invoiceRecord(s, InvoiceTables::issued(), key);
        if (inv.isEmpty())
            continue;
        const QString control = str(inv.value(QStringLiteral("Control")));
        // The first invoice of a company reads its record and loads its logo.
        if (!companies.count(control)) {
            companies[control] = companyRecord(s, control);
            logos[control] = logoOf(companies[control]);
        }
        // Each invoice carries its own company's "Emp." fields.
        inv.insert(companies[control]);
        d->rows().add(std::move(inv));
    }
    // k has no company record, so everything company-related in this layout is read from each row.
    sundryLayout(*d, k, logos);
    return d;
}

} // namespace ravelmon::invoicing
