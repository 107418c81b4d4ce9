#include "bulletins.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/report/report.h"
#include "platform/session.h"

namespace ravelmon::collection_reports {

int bulletinDays(Database &db, const QString &maquina, const QString &cliente, const QDate &fechaInsta, const QDate &today)
{
    int d = 1;
    try {
        SqlQuery q(db, QStringLiteral("SELECT Fecha, CodLocal, EurBruto FROM Recauda WHERE Maquina = :m "
                                      "ORDER BY Fecha DESC, Hora DESC") + db.dialect().limit(3));
        q.bind(QStringLiteral(":m"), maquina).exec(QStringLiteral("leyendo las recaudaciones de la máquina"));
        struct Step {
            QDate fecha;
            QString local;
            bool gross;
        };
        std::vector<Step> last;
        while (q.next())
            last.push_back({q.value(0).toDate(), q.value(1).toString(), Money::fromDb(q.value(2)) != Money()});
        // An empty gross steps back to the collection before it, twice at most.
        size_t at = 0;
        for (int step = 0; step < 2 && at + 1 < last.size() && !last[at].gross; ++step)
            ++at;
        const qint64 since = last.empty() ? 0 : std::llabs(last[at].fecha.daysTo(today));
        if (!last.empty() && last[at].local == cliente && since != 0 && last[at].fecha.isValid())
            d = int(since);
        else
            d = fechaInsta.isValid() ? int(std::llabs(fechaInsta.daysTo(today))) : 1;
    } catch (const ServerUnreachable &) {
        // A lost server stops the whole print, told once, instead of printing on from nothing.
        throw;
    } catch (const UserError &) {
        // Whatever else stops the count leaves the bulletin one day of tax.
        d = 1;
    }
    return std::max(1, d);
}

std::optional<Money> estimatedTax(const QString &tipoTasa, Money importeTasa, int days)
{
    if (importeTasa <= Money())
        return std::nullopt;
    if (tipoTasa == QLatin1String("Diaria"))
        return importeTasa * double(days);
    if (tipoTasa == QLatin1String("Semanal"))
        return importeTasa * std::round(days / 7.0);
    if (tipoTasa == QLatin1String("Fija"))
        return importeTasa;
    return std::nullopt;
}

QString bulletinsSql(const BulletinFilter &f, QVariantMap &binds)
{
    QStringList cond{QStringLiteral("(Maq.Local = Cli.Codigo)")};
    const auto add = [&](const QString &column, const QString &key, const QString &value) {
        if (value.isEmpty())
            return;
        cond << QStringLiteral("(%1 = %2)").arg(column, key);
        binds.insert(key, value);
    };
    add(f.empresaDeMaquina ? QStringLiteral("Maq.Empresa") : QStringLiteral("Cli.Empresa"), QStringLiteral(":empresa"), f.empresa);
    add(QStringLiteral("Cli.Zona"), QStringLiteral(":zona"), f.zona);
    add(QStringLiteral("Cli.Recaudador"), QStringLiteral(":recaudador"), f.recaudador);
    add(QStringLiteral("Cli.Codigo"), QStringLiteral(":cliente"), f.cliente);
    cond << QStringLiteral("(Cli.Codigo <> '99999')") << QStringLiteral("(Cli.Codigo <> '99998')")
         << QStringLiteral("(Cli.Marca IS NULL OR Cli.Marca <> 'I')");
    return QStringLiteral("SELECT Cli.Codigo, Cli.Local, Cli.Direccion, Cli.Poblacion, Cli.Recaudador, Cli.Zona, Cli.Titular2, "
                          "Cli.Nif2, Cli.Telefono, Cli.Nt1, Cli.Nt2, Cli.Nt3, Cli.Nt4, Cli.Margen, "
                          "Maq.Codigo AS Codigo_1, Maq.Modelo, Maq.Permiso, Maq.Tipo, Maq.Margen AS Margen_1, Maq.Entrada1, "
                          "Maq.Salida1, Maq.Paso, Maq.LibN3, Maq.HopperStandar, Maq.FechaInsta, Maq.TasaPdte, "
                          "Maq.TipoTasa AS TipoTasa_1, Maq.ImporteTasa "
                          "FROM Clientes AS Cli, MAQUINAS AS Maq WHERE ")
           + cond.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY Cli.Codigo, Maq.Codigo");
}

namespace {

using report::Align;
using report::Band;
using report::RowSource;

QString text(const RowSource &r, const char *field) { return r.value(QString::fromLatin1(field)).toString(); }

QString amountText(Money m, bool euro = false)
{
    return report::formatValue(m.toDouble(), euro ? report::Format::MoneyEuro : report::Format::Money);
}

// What the layouts read besides their rows.
struct Lookups {
    Session &s;

    Money balance(const QString &table, const QString &key, const QString &code) const
    {
        SqlQuery q(s.db(), QStringLiteral("SELECT SUM(Debe) AS TDebe, SUM(Haber) AS THaber FROM %1 WHERE %2 = :c").arg(table, key));
        q.bind(QStringLiteral(":c"), code).exec(QStringLiteral("leyendo el saldo pendiente"));
        return q.next() ? Money::fromDb(q.value(0)) - Money::fromDb(q.value(1)) : Money();
    }
    // The running balance of the last row of a ledger; none without rows or without a balance.
    std::optional<Money> lastSaldo(const QString &table, const QString &key, const QString &code, const QString &order) const
    {
        SqlQuery q(s.db(), QStringLiteral("SELECT Saldo FROM %1 WHERE %2 = :c ORDER BY %3").arg(table, key, order)
                               + s.db().dialect().limit(1));
        q.bind(QStringLiteral(":c"), code).exec(QStringLiteral("leyendo el último saldo"));
        if (!q.next() || q.value(0).isNull())
            return std::nullopt;
        return Money::fromDb(q.value(0));
    }
    // The change vouchers' balance, printed only when there is one.
    QString vales(const RowSource &r) const
    {
        const auto saldo = lastSaldo(QStringLiteral("Vales"), QStringLiteral("Cliente"), text(r, "Codigo"),
                                     QStringLiteral("Fecha DESC, Hora DESC, Id DESC"));
        return saldo && *saldo != Money() ? amountText(*saldo, true) : QString();
    }
    QString lastCollection(const RowSource &r) const
    {
        const QVariant f = scalar(s.db(), QStringLiteral("SELECT MAX(Fecha) FROM Recauda WHERE Maquina = :m"),
                                  {{QStringLiteral(":m"), text(r, "Codigo_1")}});
        return report::formatValue(f, report::Format::Date);
    }
    std::optional<Money> tax(const RowSource &r) const
    {
        const int d = bulletinDays(s.db(), text(r, "Codigo_1"), text(r, "Codigo"), r.value(QStringLiteral("FechaInsta")).toDate(),
                                   s.today());
        return estimatedTax(text(r, "TipoTasa_1"), Money::fromDb(r.value(QStringLiteral("ImporteTasa"))), d);
    }
};

bool countersOut(const RowSource &r)
{
    const QString t = text(r, "Tipo");
    return t == QLatin1String("B") || t == QLatin1String("E") || t == QLatin1String("C") || t == QLatin1String("R");
}

// A band printed under a machine only when it has an exit counter.
Band outCounter()
{
    Band b;
    b.height = 7;
    b.onPrint = [](report::BandPrint &p) { return p.row && countersOut(*p.row); };
    return b;
}

// A caption with an empty box after it.
void boxed(Band &b, double x, double y, double w, const QString &caption, double boxW, double h = 5)
{
    b.text(x, y, w, h, caption);
    b.box(x + w, y, boxW, h);
}

// The group of one client: its own page, its header, its machines and the footer.
report::Group &clientGroup(report::Layout &lay)
{
    report::Group &g = lay.addGroup(QStringLiteral("Codigo"));
    g.header.onPrint = [](report::BandPrint &p) {
        p.newPageBefore = true;
        return true;
    };
    return g;
}

void columnHeadings(Band &b, double y, const std::vector<std::pair<double, QString>> &cols, double w)
{
    for (const auto &[x, caption] : cols)
        b.text(x, y, w, 5, caption, report::bold(8), Align::Center);
    b.hline(y + 5.5);
}

void totals(Band &f, const std::vector<double> &xs, double w)
{
    f.height = 9;
    f.text(0, 2, 40, 5, QStringLiteral("Totales   "), report::bold(9));
    for (double x : xs)
        f.box(x, 1, w, 6);
}

void a5Tipo1(report::Layout &lay, const Lookups &l, const QString &company)
{
    report::Group &g = clientGroup(lay);
    Band &h = g.header;
    h.height = 38;
    h.text(0, 0, 120, 6, company, report::bold(11));
    h.field(0, 8, 120, 5, QStringLiteral("Local"), report::Format::Text, Align::Left, report::bold(10));
    h.field(0, 13, 120, 5, QStringLiteral("Direccion"));
    h.field(0, 18, 120, 5, QStringLiteral("Poblacion"));
    h.text(125, 8, 22, 5, QStringLiteral(" Recaudador"));
    h.field(147, 8, 40, 5, QStringLiteral("Recaudador"));
    boxed(h, 125, 14, 22, QStringLiteral(" Fecha"), 30);
    columnHeadings(h, 30, {{0, QStringLiteral(" Modelo")}, {40, QStringLiteral("Permiso")}, {68, QStringLiteral("Margen")},
                           {86, QStringLiteral("Rec. Bruta")}, {110, QStringLiteral("Tasas")}, {134, QStringLiteral("Empresa")},
                           {158, QStringLiteral("Local")}},
                   24);
    Band &d = lay.detail;
    d.height = 15;
    d.field(0, 1, 40, 5, QStringLiteral("Modelo"));
    d.field(40, 1, 28, 5, QStringLiteral("Permiso"));
    d.field(68, 1, 18, 5, QStringLiteral("Margen"), report::Format::Integer, Align::Center);
    for (double x : {86.0, 110.0, 134.0, 158.0})
        d.box(x, 1, 24, 6);
    boxed(d, 0, 9, 25, QStringLiteral("Cont. Entrada"), 35);
    Band salida = outCounter();
    boxed(salida, 0, 0, 25, QStringLiteral("Cont. Salida"), 35);
    d.child(salida);
    totals(g.footer, {86, 110, 134, 158}, 24);
    Band closing;
    closing.height = 34;
    closing.text(0, 1, 60, 5, QStringLiteral(" Observaciones "));
    closing.box(0, 6, 90, 18);
    closing.text(95, 1, 40, 5, QStringLiteral(" Firma Empresa"));
    closing.box(95, 6, 45, 18);
    closing.text(145, 1, 40, 5, QStringLiteral(" Firma Local"));
    closing.box(145, 6, 45, 18);
    closing.expr(0, 27, 120, 5, [l](const RowSource &r) {
        const QString v = l.vales(r);
        return v.isEmpty() ? QString() : QStringLiteral("Saldo pendiente vales de cambio : ") + v;
    });
    g.footer.child(closing);
}

void a5Tipo2(report::Layout &lay, const Lookups &l)
{
    report::Group &g = clientGroup(lay);
    Band &h = g.header;
    h.height = 40;
    h.field(0, 0, 120, 5, QStringLiteral("Local"), report::Format::Text, Align::Left, report::bold(10));
    h.field(0, 5, 120, 5, QStringLiteral("Direccion"));
    h.field(0, 10, 120, 5, QStringLiteral("Poblacion"));
    h.field(0, 15, 60, 5, QStringLiteral("Zona"));
    h.field(0, 20, 120, 5, QStringLiteral("Titular2"));
    h.text(125, 0, 24, 5, QStringLiteral(" Recaudador"));
    h.field(149, 0, 40, 5, QStringLiteral("Recaudador"));
    boxed(h, 125, 6, 24, QStringLiteral(" Fecha actual"), 30);
    h.text(125, 13, 24, 5, QStringLiteral(" Fecha última"));
    h.expr(149, 13, 30, 5, [l](const RowSource &r) { return l.lastCollection(r); });
    columnHeadings(h, 32, {{0, QStringLiteral("Máquina")}, {68, QStringLiteral("Margen")}, {86, QStringLiteral("Rec. Bruta")},
                           {110, QStringLiteral("Tasas")}, {134, QStringLiteral("Empresa")}, {158, QStringLiteral("Local")}},
                   24);
    Band &d = lay.detail;
    d.height = 16;
    d.field(0, 1, 45, 5, QStringLiteral("Modelo"));
    d.field(45, 1, 20, 5, QStringLiteral("Codigo_1"));
    d.field(68, 1, 18, 5, QStringLiteral("Margen"), report::Format::Integer, Align::Center);
    for (double x : {86.0, 110.0, 134.0, 158.0})
        d.box(x, 1, 24, 6);
    d.height = 8;
    Band counters = outCounter();
    counters.text(0, 0, 25, 5, QStringLiteral("Cont. Entrada"));
    counters.field(25, 0, 25, 5, QStringLiteral("Entrada1"), report::Format::Counter, Align::Right);
    counters.box(52, 0, 30, 5);
    counters.text(95, 0, 25, 5, QStringLiteral("Cont. Salida"));
    counters.field(120, 0, 25, 5, QStringLiteral("Salida1"), report::Format::Counter, Align::Right);
    counters.box(147, 0, 30, 5);
    d.child(counters);
    totals(g.footer, {86, 110, 134, 158}, 24);
    Band closing;
    closing.height = 50;
    closing.box(0, 1, 90, 18);
    closing.text(95, 1, 40, 5, QStringLiteral(" Firma Empresa"));
    closing.box(95, 6, 45, 13);
    closing.text(145, 1, 40, 5, QStringLiteral(" Firma Local"));
    closing.box(145, 6, 45, 13);
    closing.expr(0, 22, 120, 5, [l](const RowSource &r) {
        const QString v = l.vales(r);
        return v.isEmpty() ? QString() : QStringLiteral("Saldo pendiente vales de cambio : ") + v;
    });
    double y = 28;
    for (const char *nt : {"Nt1", "Nt2", "Nt3", "Nt4"}) {
        closing.field(0, y, 190, 5, QString::fromLatin1(nt));
        y += 5;
    }
    g.footer.child(closing);
}

// The company, the client and its collector, as the A4 bulletins and their tear-off copy head them.
void clientBlock(Band &b, double top, const QString &company)
{
    b.text(0, top, 120, 6, company, report::bold(12));
    b.field(0, top + 8, 20, 5, QStringLiteral("Codigo"), report::Format::Text, Align::Left, report::bold(10));
    b.field(20, top + 8, 100, 5, QStringLiteral("Local"), report::Format::Text, Align::Left, report::bold(10));
    b.field(0, top + 13, 120, 5, QStringLiteral("Titular2"));
    b.field(0, top + 18, 120, 5, QStringLiteral("Direccion"));
    b.field(0, top + 23, 120, 5, QStringLiteral("Poblacion"));
    b.text(125, top + 8, 22, 5, QStringLiteral(" Recaudador"));
    b.field(147, top + 8, 43, 5, QStringLiteral("Recaudador"));
}

// The header both A4 bulletins share.
void a4Header(Band &h, const QString &company, const std::vector<std::pair<double, QString>> &cols, double cell)
{
    h.height = 44;
    clientBlock(h, 0, company);
    h.field(0, 28, 40, 5, QStringLiteral("Nif2"));
    h.field(40, 28, 40, 5, QStringLiteral("Telefono"));
    boxed(h, 125, 14, 22, QStringLiteral(" Fecha"), 30);
    columnHeadings(h, 37, cols, cell);
}

const char *const arqueo[] = {"Monedas 0,10 € ", "Monedas 0,20 € ", "Monedas 0,50 € ", "Monedas   1 € ", "Monedas   2 € ",
                              "Billetes   5 € ", "Billetes 10 € ", "Billetes 20 € ", "Billetes 50 € "};

double cashCount(Band &b, double y, bool hopper)
{
    b.text(0, y, 60, 5, QStringLiteral("ARQUEO"), report::bold(9));
    y += 6;
    QStringList rows;
    for (const char *a : arqueo)
        rows << QString::fromUtf8(a);
    if (hopper)
        rows << QStringLiteral("MONEDA A HOPPER ");
    rows << QStringLiteral("TOTAL ARQUEO ");
    for (const QString &r : rows) {
        b.text(0, y, 35, 5, r);
        b.box(35, y, 22, 5);
        b.box(57, y, 22, 5);
        y += 5;
    }
    return y;
}

void a4Tipo1(report::Layout &lay, const Lookups &l, const QString &company)
{
    report::Group &g = clientGroup(lay);
    a4Header(g.header, company,
             {{0, QStringLiteral(" Modelo")}, {42, QStringLiteral("Permiso")}, {62, QStringLiteral("%")}, {74, QStringLiteral("Bruto")},
              {94, QStringLiteral("Tasas")}, {114, QStringLiteral("Neto")}, {134, QStringLiteral("Local")},
              {154, QStringLiteral("Empresa")}, {174, QStringLiteral("Pruebas")}},
             18);
    Band &d = lay.detail;
    d.height = 30;
    d.field(0, 1, 12, 5, QStringLiteral("Codigo_1"), report::Format::Text, Align::Left, report::bold(8));
    d.field(12, 1, 30, 5, QStringLiteral("Modelo"));
    d.field(42, 1, 20, 5, QStringLiteral("Permiso"));
    d.field(62, 1, 18, 5, QStringLiteral("Margen_1"), report::Format::Integer, Align::Center);
    d.box(74, 1, 18, 6);
    d.expr(94, 1, 18, 6, [l](const RowSource &r) {
        const auto t = l.tax(r);
        if (!t)
            return QString();
        return amountText(*t + Money::fromDb(r.value(QStringLiteral("TasaPdte"))));
    }, Align::Right);
    d.items.back().format = report::Format::Money;   // a number in a workbook
    for (double x : {114.0, 134.0, 154.0, 174.0})
        d.box(x, 1, 18, 6);
    d.expr(0, 8, 80, 5, [l](const RowSource &r) {
        return QStringLiteral(" Vales carga: ") + amountText(l.balance(QStringLiteral("CargasMaq"), QStringLiteral("Maquina"), text(r, "Codigo_1")), true);
    });
    d.text(0, 14, 25, 5, QStringLiteral("Cont. Entrada"));
    d.expr(25, 14, 30, 5, [](const RowSource &r) { return QStringLiteral("Paso ") + report::formatValue(r.value(QStringLiteral("Paso")), report::Format::Money); });
    d.field(55, 14, 25, 5, QStringLiteral("Entrada1"), report::Format::Counter, Align::Right);
    d.box(82, 14, 30, 5);
    d.text(0, 20, 25, 5, QStringLiteral("Cont. Salida"));
    d.expr(25, 20, 30, 5, [](const RowSource &r) { return QStringLiteral("Paso ") + report::formatValue(r.value(QStringLiteral("LibN3")), report::Format::Money); });
    d.field(55, 20, 25, 5, QStringLiteral("Salida1"), report::Format::Counter, Align::Right);
    d.box(82, 20, 30, 5);
    d.text(118, 14, 22, 5, QStringLiteral("Hopper Aut."));
    d.field(140, 14, 25, 5, QStringLiteral("HopperStandar"), report::Format::Money, Align::Right);
    double x = 118;
    for (const char *c : {"Fallos", "Bote", "Varios", "Ajustes"}) {
        d.text(x, 20, 18, 4, QString::fromLatin1(c), report::plain(7));
        d.box(x, 24, 18, 5);
        x += 19;
    }
    totals(g.footer, {74, 94, 114, 134, 154, 174}, 18);
    Band closing;
    closing.height = 100;
    double y = cashCount(closing, 2, false);
    closing.text(90, 2, 60, 5, QStringLiteral("OBSERVACIONES"), report::bold(9));
    closing.box(90, 8, 100, 30);
    const struct {
        const char *caption, *table;
    } balances[] = {{"Saldo pendiente prestamos de recaudac. :", "PrestamosRec"},
                    {"Saldo pendiente vales de cambio :", "Vales"},
                    {"Saldo pendiente otros vales :", "ValesCarga"}};
    double by = 42;
    for (const auto &b : balances) {
        closing.text(90, by, 70, 5, QString::fromUtf8(b.caption));
        closing.expr(160, by, 30, 5, [l, table = QString::fromLatin1(b.table)](const RowSource &r) {
            return amountText(l.balance(table, QStringLiteral("Cliente"), text(r, "Codigo")), true);
        }, Align::Right);
        closing.items.back().format = report::Format::MoneyEuro;
        by += 6;
    }
    y = std::max(y, by) + 4;
    closing.text(0, y, 40, 5, QStringLiteral(" Firma Empresa"));
    closing.box(0, y + 5, 80, 20);
    closing.text(100, y, 40, 5, QStringLiteral(" Firma Local"));
    closing.box(100, y + 5, 80, 20);
    g.footer.child(closing);
}

void a4Tipo2(report::Layout &lay, const Lookups &l, const QString &company)
{
    report::Group &g = clientGroup(lay);
    a4Header(g.header, company,
             {{0, QStringLiteral(" Máquina")}, {46, QStringLiteral("%")}, {58, QStringLiteral("Bruto")}, {76, QStringLiteral("Recuper.")},
              {94, QStringLiteral("Subtotal")}, {112, QStringLiteral("Tasa Pdte.")}, {130, QStringLiteral("Tasas")},
              {148, QStringLiteral("Neto")}, {162, QStringLiteral("Local")}, {176, QStringLiteral("Empresa")}},
             16);
    Band &d = lay.detail;
    d.height = 20;
    d.field(0, 1, 12, 5, QStringLiteral("Codigo_1"), report::Format::Text, Align::Left, report::bold(8));
    d.field(12, 1, 34, 5, QStringLiteral("Modelo"));
    d.field(0, 6, 46, 5, QStringLiteral("Permiso"));
    d.field(46, 1, 12, 5, QStringLiteral("Margen_1"), report::Format::Integer, Align::Center);
    d.box(58, 1, 16, 6);
    d.expr(76, 1, 16, 6, [l](const RowSource &r) {
        const auto saldo = l.lastSaldo(QStringLiteral("CargasMaq"), QStringLiteral("Maquina"), text(r, "Codigo_1"),
                                       QStringLiteral("Fecha DESC, Hora DESC, Id DESC"));
        return saldo ? amountText(*saldo) : QString();
    }, Align::Right);
    d.items.back().format = report::Format::Money;
    d.box(94, 1, 16, 6);
    d.expr(112, 1, 16, 6, [](const RowSource &r) {
        const Money p = Money::fromDb(r.value(QStringLiteral("TasaPdte")));
        return p > Money() ? amountText(p) : QString();
    }, Align::Right);
    d.items.back().format = report::Format::Money;
    d.expr(130, 1, 16, 6, [l](const RowSource &r) {
        const auto t = l.tax(r);
        return t ? amountText(*t) : QString();
    }, Align::Right);
    d.items.back().format = report::Format::Money;
    for (double x : {148.0, 162.0, 176.0})
        d.box(x, 1, 14, 6);
    d.text(0, 12, 25, 5, QStringLiteral("Cont. Entrada"));
    d.field(25, 12, 25, 5, QStringLiteral("Entrada1"), report::Format::Counter, Align::Right);
    d.box(52, 12, 30, 5);
    d.text(95, 12, 25, 5, QStringLiteral("Cont. Salida"));
    d.field(120, 12, 25, 5, QStringLiteral("Salida1"), report::Format::Counter, Align::Right);
    d.box(147, 12, 30, 5);
    totals(g.footer, {58, 94, 148, 162, 176}, 14);

    const QStringList pending{QStringLiteral("HOPPER PENDIENTE RECUPERAR :"), QStringLiteral("RECUPERACIÓN HOPPER :"),
                              QStringLiteral("TOTAL PENDIENTE :"), QStringLiteral("TASA ACUMULADA :")};
    const auto vales = [l](const RowSource &r) {
        const QString v = l.vales(r);
        return v.isEmpty() ? QString() : QStringLiteral("VALES DE CAMBIO  :  ") + v;
    };
    Band closing;
    closing.height = 92;
    double y = cashCount(closing, 2, true);
    closing.text(90, 2, 60, 5, QStringLiteral("OBSERVACIONES"), report::bold(9));
    closing.box(90, 8, 100, 24);
    double py = 36;
    for (const QString &p : pending) {
        closing.text(90, py, 60, 5, p);
        closing.box(155, py, 35, 5);
        py += 6;
    }
    closing.expr(90, py, 100, 5, vales);
    y = std::max(y, py + 6) + 2;
    closing.text(100, y, 40, 5, QStringLiteral(" Firma Local"));
    closing.box(100, y + 5, 80, 14);
    g.footer.child(closing);

    // The tear-off copy the establishment keeps.
    Band copy;
    copy.height = 80;
    copy.line(0, 2, 190, 2, 0.1);
    clientBlock(copy, 5, company);
    copy.text(125, 19, 22, 5, QStringLiteral(" Fecha"));
    copy.system(147, 19, 30, 5, report::Sys::Date);
    copy.text(0, 34, 60, 5, QStringLiteral("OBSERVACIONES"), report::bold(9));
    copy.box(0, 40, 85, 24);
    py = 34;
    for (const QString &p : pending) {
        copy.text(90, py, 60, 5, p);
        copy.box(155, py, 35, 5);
        py += 6;
    }
    copy.expr(90, py, 100, 5, vales);
    copy.text(90, py + 8, 60, 5, QStringLiteral("COMISIÓN CLIENTE"), report::bold(9));
    copy.box(155, py + 8, 35, 6);
    g.footer.child(copy);
}

} // namespace

QString bulletinCompanyName(Session &s, BulletinLayout kind, const QString &empresa)
{
    switch (kind) {
    case BulletinLayout::A5Tipo1: return currentCompanyName(s);
    case BulletinLayout::A5Tipo2: return {};
    default: break;
    }
    if (!empresa.isEmpty())
        return scalar(s.db(), QStringLiteral("SELECT Empresa FROM Empresa WHERE Control = :c"), {{QStringLiteral(":c"), empresa}}).toString();
    return scalar(s.db(), QStringLiteral("SELECT Empresa FROM Empresa ORDER BY Control") + s.db().dialect().limit(1)).toString();
}

void buildBulletinLayout(report::Layout &lay, BulletinLayout kind, Session &s, report::RowSource &rows,
                         const QString &companyName, int copies)
{
    const bool a5 = kind == BulletinLayout::A5Tipo1 || kind == BulletinLayout::A5Tipo2;
    lay.title = QStringLiteral("Boletines de Recaudación");
    lay.pageSize = QPageSize(a5 ? QPageSize::A5 : QPageSize::A4);
    lay.margins = QMarginsF(8, 8, 8, 8);
    lay.setLandscape(a5);
    lay.copies = std::clamp(copies, 1, 9);
    lay.setSource(&rows);
    const Lookups l{s};
    switch (kind) {
    case BulletinLayout::A5Tipo1: a5Tipo1(lay, l, companyName); break;
    case BulletinLayout::A5Tipo2: a5Tipo2(lay, l); break;
    case BulletinLayout::A4Tipo1: a4Tipo1(lay, l, companyName); break;
    case BulletinLayout::A4Tipo2: a4Tipo2(lay, l, companyName); break;
    }
}

} // namespace ravelmon::collection_reports
