/*
 * Prepares and prints the model 045 form. defaultModel045Boxes fills the date boxes from a given
 * time, model045Picture loads the paper form's image, and model045Machines reads the company's
 * type B machines into one field map each, with the establishment columns already chosen.
 * TFMancha6 takes those maps and builds a report layout. Its page overlay holds the company texts,
 * the typed boxes and the machine fields at fixed millimetre places, and each machine copy is one
 * detail row that only turns the page. Machines are fetched first, then handed to TFMancha6, whose
 * render stamps the session clock's time.
 */
#include "model045.h"

#include <QDir>
#include <QLocale>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

Model045Boxes defaultModel045Boxes(const QDateTime &now)
{
    Model045Boxes b;
    const QDate d = now.date();
    // The year, day and month each get one leading space. For 5 March 2024 the boxes read " 2024",
    // " 5" and " marzo", and yearPie repeats the year box.
    b.ejercicio = QStringLiteral(" ") + QString::number(d.year());
    b.yearPie = b.ejercicio;
    b.poblaPie = QStringLiteral(" ") + QString::number(d.day());
    b.mesPie = QStringLiteral(" ") + QLocale(QLocale::Spanish, QLocale::Spain).monthName(d.month());
    return b;
}

QImage model045Picture(Session &s)
{
    const QString name = s.paths().setting(QStringLiteral("ImpresoModelo045"));
    // No setting yields a null image, and the fields then print on a blank page.
    if (name.isEmpty())
        return {};
    // A relative name resolves against the program folder. A file that cannot be read also gives a
    // null QImage.
    return QImage(QDir(s.paths().programDir()).absoluteFilePath(name));
}

// Machines whose Sustituye is filled (they replace another) are left out. Of the rest, an
// unreplaced machine is kept unless its Local is `:desguace`, while a replaced machine is kept
// wherever it sits. Null and empty text are both tested because either may mean "none".
std::vector<Model045Machine> model045Machines(Session &s, const QString &empresa, const QString &desde, const QString &hasta)
{
    // A machine's code of replacement may be stored empty rather than null: both mean none.
    SqlQuery q(s.db(), QStringLiteral(
        "SELECT m.Codigo, m.Modelo, m.Permiso, m.Serie, m.Guia, m.FGuia, m.Sustituida, "
        "m2.Codigo AS Codigo2, m2.Serie AS Serie2, m2.Guia AS Guia2, m2.Permiso AS Permiso2, m2.FGuia AS FGuia2, "
        "c.Local AS Local1, c.Titular2 AS Titular1, c.Nif2 AS Nif1, c.Direccion AS Direccion1, c.Poblacion AS Poblacion1, "
        "c2.Local AS Local2, c2.Titular2 AS Titular2, c2.Nif2 AS Nif2, c2.Direccion AS Direccion2, c2.Poblacion AS Poblacion2 "
        "FROM MAQUINAS m "
        "LEFT JOIN MAQUINAS m2 ON m2.Codigo = m.Sustituida "
        "LEFT JOIN Clientes c ON c.Codigo = m.Local "
        "LEFT JOIN Clientes c2 ON c2.Codigo = m2.Local "
        "WHERE m.Empresa = :param1 AND m.Tipo = :tipo AND m.Codigo >= :param2 AND m.Codigo <= :param3 "
        "AND (m.Sustituye IS NULL OR m.Sustituye = :vacio) "
        "AND (((m.Sustituida IS NULL OR m.Sustituida = :vacio) AND m.Local <> :desguace) "
        "OR (m.Sustituida IS NOT NULL AND m.Sustituida <> :vacio)) "
        "ORDER BY m.Codigo"));
    q.bindAll({{QStringLiteral(":param1"), empresa},
               {QStringLiteral(":param2"), desde},
               {QStringLiteral(":param3"), hasta},
               {QStringLiteral(":tipo"), QStringLiteral("B")},
               {QStringLiteral(":vacio"), QStringLiteral("")},   // an empty text, not a null
               {QStringLiteral(":desguace"), QStringLiteral("99998")}})
        .exec(QStringLiteral("buscando las máquinas del modelo 045"));
    std::vector<Model045Machine> out;
    const QSqlRecord rec = q.record();
    while (q.next()) {
        Model045Machine m;
        // Every result column is copied by name, so the aliased columns (Codigo2, Local1,
        // Local2...) become keys of the map as well.
        for (int i = 0; i < rec.count(); ++i)
            m.fields.insert(rec.fieldName(i), q.value(i));
        // The establishment that prints: the replacing machine's when there is one.
        const bool replaced = !m.fields.value(QStringLiteral("Sustituida")).toString().isEmpty();
        // Suffix "2" takes the client columns joined through the replacing machine m2, and "1" the
        // machine's own client. For example, Sustituida "0012" makes EstLocal the value of Local2.
        // If no machine with that code exists, the LEFT JOIN leaves the Est fields null.
        const QString set = replaced ? QStringLiteral("2") : QStringLiteral("1");
        for (const char *f : {"Local", "Titular", "Nif", "Direccion", "Poblacion"})
            m.fields.insert(QStringLiteral("Est") + QString::fromLatin1(f),
                            m.fields.value(QString::fromLatin1(f) + set));
        // Only the first ten characters, the date part of an ISO date-time, are parsed. A null or
        // empty guide date stays an empty text.
        for (const char *f : {"FGuia", "FGuia2"}) {
            const QString key = QString::fromLatin1(f);
            const QString iso = m.fields.value(key).toString();
            m.fields.insert(key, iso.isEmpty() ? QString() : formatDate(dateFromIso(iso.left(10))));
        }
        out.push_back(std::move(m));
    }
    return out;
}

// ------------------------------------------------------------------ layout

namespace {

// Where each piece goes, in millimetres from the form's top-left corner.
struct Place {
    // The key used for the value: a company column or a machine field.
    const char *what;
    // Left, top and width in millimetres.
    double x, y, w;
};

// These names are also the columns read from Empresa below, so a new entry needs its column in
// that SELECT.
const Place CompanyPlaces[] = {
    {"Empresa", 20, 52, 110}, {"CIF", 140, 52, 40},       {"Domicilio", 20, 60, 110}, {"CodPostal", 140, 60, 25},
    {"Poblacion", 20, 68, 70}, {"Provincia", 95, 68, 45}, {"EO", 150, 68, 30},
};
// These names are keys of Model045Machine::fields and are bound as report fields, so they print
// each page's row.
const Place MachinePlaces[] = {
    {"Modelo", 20, 92, 60},     {"Permiso", 85, 92, 30},  {"Serie", 120, 92, 30},   {"Guia", 155, 92, 25},
    {"FGuia", 155, 100, 25},    {"Serie2", 20, 116, 40},  {"Guia2", 65, 116, 30},   {"Permiso2", 100, 116, 30},
    {"FGuia2", 135, 116, 30},   {"EstLocal", 20, 140, 90}, {"EstTitular", 20, 148, 90}, {"EstNif", 120, 148, 40},
    {"EstDireccion", 20, 156, 90}, {"EstPoblacion", 120, 156, 60},
};

QString amount(const Money &m)
{
    return report::formatValue(QVariant::fromValue(m), report::Format::Money);
}

} // namespace

TFMancha6::TFMancha6(Session &s, const QString &empresa, const std::vector<Model045Machine> &machines,
                     const Model045Boxes &boxes, const Model045Print &print)
    : s_(s), lay_(QStringLiteral("Solicitud Guía de Circulación"))
{
    using namespace report;
    // Out-of-range copies are pulled into 1..9: 0 prints once and 12 prints nine times. The copies
    // of one machine are added one after another.
    const int copias = std::clamp(print.copias, 1, 9);
    for (const Model045Machine &m : machines)
        for (int c = 0; c < copias; ++c)
            rows_.add(m.fields);
    lay_.setSource(&rows_);
    // The margins are tenths of a millimetre; the form sits 2 mm higher than the top margin says.
    lay_.margins = QMarginsF(print.margenLeft / 10.0, (print.margenTop - 20) / 10.0, 0, 0);
    // One page per row: the form is the overlay, the row only turns the page.
    lay_.detail.height = 1;
    // Each row ends its page, so the page count is machines times copies.
    lay_.detail.newPageAfter = true;

    Band &o = lay_.pageOverlay;
    const QSizeF page = lay_.pageSizeMm();
    // The picture is stretched to the whole page size.
    if (!print.picture.isNull())
        o.picture(0, 0, page.width(), page.height(), print.picture);
    const Font f = plain(9);
    // The company row is read once. If there is no row for `empresa`, the map stays empty and
    // every company text prints blank.
    const QVariantMap company = [&] {
        SqlQuery q(s_.db(), QStringLiteral("SELECT Empresa, CIF, Domicilio, CodPostal, Poblacion, Provincia, EO FROM Empresa "
                                           "WHERE Control = :c"));
        q.bind(QStringLiteral(":c"), empresa).exec(QStringLiteral("leyendo la empresa"));
        QVariantMap m;
        if (q.next())
            for (const Place &p : CompanyPlaces)
                m.insert(QString::fromLatin1(p.what), q.value(QString::fromLatin1(p.what)));
        return m;
    }();
    for (const Place &p : CompanyPlaces)
        o.text(p.x, p.y, p.w, 5, company.value(QString::fromLatin1(p.what)).toString(), f);
    // The boxes typed in the window.
    const struct {
        QString text;
        double x, y, w;
    } boxes_[] = {
        {QStringLiteral("X"), 24, 30, 5},
        {boxes.gestor, 20, 20, 30},        {boxes.ejercicio, 60, 20, 20},   {boxes.periodo, 90, 20, 6},
        {QStringLiteral("T"), 96, 20, 5},  {boxes.uno, 20, 80, 5},          {boxes.dos, 45, 80, 5},
        {boxes.tres, 70, 80, 5},           {boxes.cuatro, 95, 80, 5},       {amount(boxes.doce), 120, 80, 25},
        {boxes.trece, 160, 80, 6},         {amount(boxes.ventidos), 150, 180, 30}, {amount(boxes.ventitres), 150, 188, 30},
        {amount(boxes.venticuatro), 150, 196, 30}, {amount(boxes.venticinco), 150, 204, 30},
        {amount(boxes.ventiseis), 150, 212, 30},   {amount(boxes.ventiocho), 150, 220, 30},
        {boxes.poblaPie, 60, 240, 15},     {boxes.mesPie, 85, 240, 35},     {boxes.yearPie, 130, 240, 20},
    };
    // Each typed box is a 5 mm high fixed text. Money boxes go through the report's money format.
    for (const auto &b : boxes_)
        o.text(b.x, b.y, b.w, 5, b.text, f);
    for (const Place &p : MachinePlaces) {
        // Only the establishment name is dropped. Its holder, NIF and address still print.
        if (!print.nombreLocal && QLatin1String(p.what) == QLatin1String("EstLocal"))
            continue;
        o.field(p.x, p.y, p.w, 5, QString::fromLatin1(p.what), Format::Text, Align::Left, f);
    }
}

TFMancha6::~TFMancha6() = default;

std::shared_ptr<report::Document> TFMancha6::render()
{
    report::RenderOptions opt;
    // The print time comes from the session clock rather than the system time.
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::invoicing
