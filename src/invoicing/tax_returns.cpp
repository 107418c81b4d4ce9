#include "tax_returns.h"

#include <QHash>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

namespace {

const QString Desguace = QStringLiteral("99998");
const QString BajaTemporal = QStringLiteral("99997");
const QString Almacen = QStringLiteral("99999");

// Upper case without accents, single spaces, without a leading "PROVINCIA DE".
QString plainProvince(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toUpper();
    out = out.simplified();
    for (const char *prefix : {"PROVINCIA DE ", "PROVINCIA "})
        if (out.startsWith(QLatin1String(prefix)))
            out = out.mid(int(qstrlen(prefix)));
    return out;
}

QString text(const QVariant &v) { return v.toString().trimmed(); }

// The plain form of a province and, for a name given in two languages ("Alicante/Alacant"),
// of each of them.
QStringList provinceForms(const QString &province)
{
    const QString p = plainProvince(province);
    QStringList out{p};
    if (p.contains(QLatin1Char('/')))
        for (const QString &part : p.split(QLatin1Char('/'), Qt::SkipEmptyParts))
            out << part.trimmed();
    return out;
}

} // namespace

const std::vector<TaxRegion> &taxRegions()
{
    static const std::vector<TaxRegion> regions{
        {QStringLiteral("Comunidad de Madrid"), {QStringLiteral("MADRID")}},
        {QStringLiteral("Comunidad de Andalucía"),
         {QStringLiteral("ALMERIA"), QStringLiteral("CADIZ"), QStringLiteral("CORDOBA"), QStringLiteral("GRANADA"),
          QStringLiteral("HUELVA"), QStringLiteral("JAEN"), QStringLiteral("MALAGA"), QStringLiteral("SEVILLA")}},
        {QStringLiteral("Comunidad de Castilla y León"),
         {QStringLiteral("AVILA"), QStringLiteral("BURGOS"), QStringLiteral("LEON"), QStringLiteral("PALENCIA"),
          QStringLiteral("SALAMANCA"), QStringLiteral("SEGOVIA"), QStringLiteral("SORIA"), QStringLiteral("VALLADOLID"),
          QStringLiteral("ZAMORA")}},
        {QStringLiteral("Comunidad Valenciana"),
         {QStringLiteral("ALICANTE"), QStringLiteral("ALACANT"), QStringLiteral("CASTELLON"), QStringLiteral("CASTELLO"),
          QStringLiteral("CASTELLON DE LA PLANA"), QStringLiteral("VALENCIA")}},
        {QStringLiteral("Comunidad de Castilla - La Mancha"),
         {QStringLiteral("ALBACETE"), QStringLiteral("CIUDAD REAL"), QStringLiteral("CUENCA"), QStringLiteral("GUADALAJARA"),
          QStringLiteral("TOLEDO")}},
        {QStringLiteral("Comunidad de Cataluña"),
         {QStringLiteral("BARCELONA"), QStringLiteral("GIRONA"), QStringLiteral("GERONA"), QStringLiteral("LLEIDA"),
          QStringLiteral("LERIDA"), QStringLiteral("TARRAGONA")}},
        {QStringLiteral("Comunidad de Galicia"),
         {QStringLiteral("A CORUNA"), QStringLiteral("LA CORUNA"), QStringLiteral("CORUNA"), QStringLiteral("LUGO"),
          QStringLiteral("OURENSE"), QStringLiteral("ORENSE"), QStringLiteral("PONTEVEDRA")}},
        {QStringLiteral("Comunidad de Murcia"), {QStringLiteral("MURCIA")}},
        {QStringLiteral("Comunidad de Cantabria"), {QStringLiteral("CANTABRIA"), QStringLiteral("SANTANDER")}},
        {QStringLiteral("Junta de Extremadura"), {QStringLiteral("BADAJOZ"), QStringLiteral("CACERES")}},
    };
    return regions;
}

const TaxRegion *findTaxRegion(const QString &name)
{
    for (const TaxRegion &r : taxRegions())
        if (r.name == name)
            return &r;
    return nullptr;
}

const TaxRegion *regionOfProvince(const QString &province)
{
    for (const QString &p : provinceForms(province))
        for (const TaxRegion &r : taxRegions())
            if (r.provinces.contains(p))
                return &r;
    return nullptr;
}

bool isProvinceWithoutReturn(const QString &province)
{
    // The provinces of the regions whose returns the program does not make, by their usual
    // names in Spanish and in the regions' own languages.
    static const QStringList others{
        QStringLiteral("HUESCA"),         QStringLiteral("TERUEL"),        QStringLiteral("ZARAGOZA"),
        QStringLiteral("ASTURIAS"),       QStringLiteral("OVIEDO"),        QStringLiteral("BALEARES"),
        QStringLiteral("ISLAS BALEARES"), QStringLiteral("ILLES BALEARS"), QStringLiteral("BALEARS"),
        QStringLiteral("LAS PALMAS"),     QStringLiteral("PALMAS"),        QStringLiteral("SANTA CRUZ DE TENERIFE"),
        QStringLiteral("TENERIFE"),       QStringLiteral("NAVARRA"),       QStringLiteral("NAFARROA"),
        QStringLiteral("LA RIOJA"),       QStringLiteral("RIOJA"),         QStringLiteral("ALAVA"),
        QStringLiteral("ARABA"),          QStringLiteral("VIZCAYA"),       QStringLiteral("BIZKAIA"),
        QStringLiteral("GUIPUZCOA"),      QStringLiteral("GIPUZKOA"),      QStringLiteral("CEUTA"),
        QStringLiteral("MELILLA"),
    };
    for (const QString &p : provinceForms(province))
        if (others.contains(p))
            return true;
    return false;
}

std::optional<TaxDocument> taxDocument(const QString &name)
{
    if (findTaxRegion(name))
        return TaxDocument{name, TaxDocumentKind::Printed, name};
    if (name == QLatin1String("Mod. 045 xml"))
        return TaxDocument{name, TaxDocumentKind::Model045Xml, model045Region()};
    if (name == QStringLiteral("Mod. 045 Soporte magnético"))
        return TaxDocument{name, TaxDocumentKind::Model045Magnetic, model045Region()};
    return std::nullopt;
}

QString model045Region() { return QStringLiteral("Comunidad de Castilla - La Mancha"); }

std::optional<QDate> quarterAccrualDate(int trimestre, int ejercicio)
{
    if (trimestre < 1 || trimestre > 4 || ejercicio < 1900 || ejercicio > 9999)
        return std::nullopt;
    return QDate(ejercicio, (trimestre - 1) * 3 + 1, 1);
}

Money TaxReturn::total() const
{
    Money t;
    for (const TaxReturnLine &l : lines)
        t += l.cuota;
    return t;
}

TaxReturn buildTaxReturn(Session &s, const TaxReturnRequest &request)
{
    const TaxRegion *region = findTaxRegion(request.region);
    if (!region)
        throw UserError(QStringLiteral("Debe elegir la comunidad de la declaración"));
    if (request.empresa.trimmed().isEmpty())
        throw UserError(QStringLiteral("Debe elegir la empresa de la declaración"));
    const auto devengo = quarterAccrualDate(request.trimestre, request.ejercicio);
    if (!devengo)
        throw UserError(QStringLiteral(" Debe especificar el periodo de devengos "));

    TaxReturn out;
    out.request = request;
    out.devengo = *devengo;
    {
        SqlQuery q(s.db(), QStringLiteral("SELECT Empresa, CIF, Domicilio, CodPostal, Poblacion, Provincia, EO FROM Empresa "
                                          "WHERE Control = :c"));
        q.bind(QStringLiteral(":c"), request.empresa).exec(QStringLiteral("leyendo la empresa de la declaración"));
        if (!q.next())
            throw UserError(QStringLiteral("No existe la empresa ") + request.empresa);
        for (const char *f : {"Empresa", "CIF", "Domicilio", "CodPostal", "Poblacion", "Provincia", "EO"})
            out.empresa.insert(QString::fromLatin1(f), text(q.value(QString::fromLatin1(f))));
    }
    const QString companyProvince = out.empresa.value(QStringLiteral("Provincia")).toString();

    // Where each machine stood on the accrual date: its last installation up to that day.
    QHash<QString, QString> stood;
    {
        SqlQuery q(s.db(), QStringLiteral("SELECT i.Maquina, i.CodLocal FROM Instala i "
                                          "JOIN (SELECT Maquina, MAX(Fecha) AS Fecha FROM Instala WHERE Fecha <= :fecha "
                                          "GROUP BY Maquina) u ON u.Maquina = i.Maquina AND u.Fecha = i.Fecha"));
        q.bind(QStringLiteral(":fecha"), *devengo).exec(QStringLiteral("buscando las instalaciones a la fecha de devengo"));
        while (q.next())
            stood.insert(text(q.value(0)), text(q.value(1)));
    }
    QHash<QString, QVariantMap> clients;
    {
        SqlQuery q(s.db(), QStringLiteral("SELECT Codigo, Local, Titular2, Nif2, Direccion, Poblacion, Provincia FROM Clientes"));
        q.exec(QStringLiteral("leyendo los establecimientos"));
        const QSqlRecord rec = q.record();
        while (q.next()) {
            QVariantMap m;
            for (int i = 0; i < rec.count(); ++i)
                m.insert(rec.fieldName(i), text(q.value(i)));
            clients.insert(m.value(QStringLiteral("Codigo")).toString(), m);
        }
    }
    // The region's rates of the year, by machine type.
    struct Rate {
        Money cuota, baja;
        int jugadores = 0;
    };
    QHash<QString, Rate> rates;
    {
        SqlQuery q(s.db(), QStringLiteral("SELECT Tipo, Cuota, CuotaBaja, Jugadores FROM TarifasTasas "
                                          "WHERE Comunidad = :c AND Ejercicio = :e"));
        q.bindAll({{QStringLiteral(":c"), region->name}, {QStringLiteral(":e"), request.ejercicio}})
            .exec(QStringLiteral("leyendo las tarifas de tasas"));
        while (q.next())
            rates.insert(text(q.value(0)), Rate{Money::fromDb(q.value(1)), Money::fromDb(q.value(2)), q.value(3).toInt()});
    }

    const QString columns = QStringLiteral("Codigo, Tipo, Modelo, Serie, Permiso, Autorizacion, Guia, FGuia, Sustituye, "
                                           "Sustituida, FSustituida, Empresa");
    QHash<QString, QVariantMap> machines;
    QStringList order;
    {
        SqlQuery q(s.db(), QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM MAQUINAS ORDER BY Codigo"));
        q.exec(QStringLiteral("leyendo las máquinas"));
        const QSqlRecord rec = q.record();
        while (q.next()) {
            QVariantMap m;
            for (int i = 0; i < rec.count(); ++i)
                m.insert(rec.fieldName(i), q.value(i));
            const QString code = text(m.value(QStringLiteral("Codigo")));
            machines.insert(code, m);
            order << code;
        }
    }

    QStringList refused;
    for (const QString &code : order) {
        const QVariantMap own = machines.value(code);
        if (text(own.value(QStringLiteral("Empresa"))) != request.empresa)
            continue;
        // A machine that replaced another pays under the one it replaced, when that one exists.
        if (machines.contains(text(own.value(QStringLiteral("Sustituye")))))
            continue;
        // Once replaced, the replacing machine stands in its place.
        QString standing = code;
        const QString replacement = text(own.value(QStringLiteral("Sustituida")));
        if (!replacement.isEmpty() && machines.contains(replacement)) {
            const QString since = text(own.value(QStringLiteral("FSustituida")));
            if (since.isEmpty() || dateFromIso(since.left(10)) <= *devengo)
                standing = replacement;
        }
        const QVariantMap m = machines.value(standing);
        const QString tipo = text(m.value(QStringLiteral("Tipo")));
        if (tipo == QLatin1String("A") || tipo == QLatin1String("J"))
            continue;
        const QString name = QStringLiteral("Máquina ") + code
                             + (standing == code ? QString() : QStringLiteral(" (sustituida por ") + standing + QLatin1Char(')'));
        // Not installed anywhere by the accrual date, or scrapped: it owes nothing.
        const auto at = stood.constFind(standing);
        if (at == stood.constEnd() || *at == Desguace)
            continue;
        // The warehouse and the temporary withdrawal mean what they mean whether or not the
        // database holds a client row for them; any other client must be there to be placed.
        const bool reserved = *at == Almacen || *at == BajaTemporal;
        QVariantMap c = clients.value(*at);
        if (c.isEmpty()) {
            if (!reserved) {
                refused << name + QStringLiteral(": instalada en el cliente ") + *at + QStringLiteral(", que no existe");
                continue;
            }
            c = {{QStringLiteral("Local"), *at == Almacen ? QStringLiteral("ALMACEN") : QStringLiteral("BAJA TEMPORAL")}};
        }
        QString provincia = c.value(QStringLiteral("Provincia")).toString();
        if (provincia.isEmpty() && reserved)
            provincia = companyProvince;
        const TaxRegion *where = regionOfProvince(provincia);
        if (!where && !isProvinceWithoutReturn(provincia)) {
            // Its region cannot be told: it might be this one.
            refused << name + QStringLiteral(": ")
                           + (provincia.trimmed().isEmpty()
                                  ? QStringLiteral("sin provincia (cliente ") + *at + QLatin1Char(')')
                                  : QStringLiteral("la provincia \"") + provincia + QStringLiteral("\" (cliente ") + *at
                                        + QStringLiteral(") no es de ninguna comunidad conocida"));
            continue;
        }
        if (where != region)
            continue;

        TaxReturnLine l;
        l.codigo = code;
        l.sustituta = standing == code ? QString() : standing;
        l.tipo = tipo;
        l.modelo = text(m.value(QStringLiteral("Modelo")));
        l.serie = text(m.value(QStringLiteral("Serie")));
        l.permiso = text(m.value(QStringLiteral("Permiso")));
        l.autorizacion = text(m.value(QStringLiteral("Autorizacion")));
        l.guia = text(m.value(QStringLiteral("Guia")));
        const QString fguia = text(m.value(QStringLiteral("FGuia")));
        l.fechaGuia = fguia.isEmpty() ? QDate() : dateFromIso(fguia.left(10));
        l.codLocal = *at;
        l.local = c.value(QStringLiteral("Local")).toString();
        l.titular = c.value(QStringLiteral("Titular2")).toString();
        l.nif = c.value(QStringLiteral("Nif2")).toString();
        l.direccion = c.value(QStringLiteral("Direccion")).toString();
        l.poblacion = c.value(QStringLiteral("Poblacion")).toString();
        l.provincia = provincia;
        l.bajaTemporal = *at == BajaTemporal;

        const auto rate = rates.constFind(tipo);
        if (rate == rates.constEnd())
            refused << name + QStringLiteral(": sin tarifa para el tipo ") + (tipo.isEmpty() ? QStringLiteral("(vacío)") : tipo)
                           + QStringLiteral(" en ") + QString::number(request.ejercicio);
        if (l.permiso.isEmpty())
            refused << name + QStringLiteral(": sin permiso de explotación");
        if (rate != rates.constEnd()) {
            l.cuota = l.bajaTemporal ? rate->baja : rate->cuota;
            l.jugadores = rate->jugadores;
        }
        out.lines.push_back(std::move(l));
    }
    if (!refused.isEmpty())
        throw UserError(QStringLiteral("No se puede hacer la declaración de ") + region->name + QStringLiteral(":\n")
                        + refused.join(QLatin1Char('\n')));
    return out;
}

// ------------------------------------------------------------------ layout

TFLisDeclaracionTasas::TFLisDeclaracionTasas(Session &s, const TaxReturn &r, const QString &title)
    : s_(s), lay_(QStringLiteral("Declaración de Tasas"))
{
    using namespace report;
    for (const TaxReturnLine &l : r.lines) {
        rows_.add({
            {QStringLiteral("Codigo"), l.sustituta.isEmpty() ? l.codigo : l.codigo + QLatin1Char('/') + l.sustituta},
            {QStringLiteral("Tipo"), l.tipo},
            {QStringLiteral("Modelo"), l.modelo},
            {QStringLiteral("Serie"), l.serie},
            {QStringLiteral("Permiso"), l.permiso},
            {QStringLiteral("Autorizacion"), l.autorizacion},
            {QStringLiteral("Guia"), l.guia},
            {QStringLiteral("Local"), l.local},
            {QStringLiteral("Direccion"), l.direccion},
            {QStringLiteral("Poblacion"), l.poblacion},
            {QStringLiteral("Jugadores"), l.jugadores > 0 ? QString::number(l.jugadores) : QString()},
            {QStringLiteral("Situacion"), l.bajaTemporal ? QStringLiteral("Baja temp.") : QStringLiteral("Normal")},
            {QStringLiteral("Cuota"), QVariant::fromValue(l.cuota)},
        });
    }
    lay_.setLandscape();
    lay_.setSource(&rows_);
    // The columns fill the printable width of a landscape A4 page.

    // The heading: what the return is, who pays and for which quarter.
    const QVariantMap &e = r.empresa;
    auto company = [&e](const char *f) { return e.value(QString::fromLatin1(f)).toString(); };
    const QStringList who{
        QStringLiteral("Sujeto pasivo: ") + company("Empresa") + QStringLiteral("   N.I.F.: ") + company("CIF")
            + QStringLiteral("   Empresa operadora: ") + company("EO"),
        QStringLiteral("Domicilio: ") + company("Domicilio") + QStringLiteral("   ") + company("CodPostal") + QLatin1Char(' ')
            + company("Poblacion") + QStringLiteral(" (") + company("Provincia") + QLatin1Char(')'),
        QStringLiteral("Comunidad: ") + r.request.region + QStringLiteral("   Ejercicio: ") + QString::number(r.request.ejercicio)
            + QStringLiteral("   Periodo: ") + QString::number(r.request.trimestre) + QStringLiteral("T   Devengo: ")
            + formatDate(r.devengo),
    };
    lay_.beforePrint = [this, title, who](Layout &l) {
        l.pageHeader = Band();
        l.pageHeader.printableWidth = l.printableWidth();
        l.addStandardHeader(currentCompanyName(s_), title, who);
    };
    lay_.setColumns({
        {QStringLiteral("Máquina"), QStringLiteral("Codigo"), 16},
        {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 8},
        {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 24},
        {QStringLiteral("Serie"), QStringLiteral("Serie"), 18},
        {QStringLiteral("Permiso"), QStringLiteral("Permiso"), 18},
        {QStringLiteral("Autorización"), QStringLiteral("Autorizacion"), 22},
        {QStringLiteral("Guía"), QStringLiteral("Guia"), 18},
        {QStringLiteral("Establecimiento"), QStringLiteral("Local"), 36},
        {QStringLiteral("Dirección"), QStringLiteral("Direccion"), 34},
        {QStringLiteral("Población"), QStringLiteral("Poblacion"), 26},
        {QStringLiteral("Jug."), QStringLiteral("Jugadores"), 8, Align::Right},
        {QStringLiteral("Situación"), QStringLiteral("Situacion"), 16},
        {QStringLiteral("Cuota"), QStringLiteral("Cuota"), 21, Align::Right, Format::Money, true},
    });
    lay_.summary.addTotals(lay_.columns(), QStringLiteral("TOTAL A INGRESAR "));
    lay_.summary.count(0, 6, 80, 4.5, QStringLiteral("Número de máquinas: "), Align::Left, bold());
    lay_.summary.height = std::max(lay_.summary.height, 11.0);
    lay_.addStandardFooter();
}

TFLisDeclaracionTasas::~TFLisDeclaracionTasas() = default;

std::shared_ptr<report::Document> TFLisDeclaracionTasas::render()
{
    report::RenderOptions opt;
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

} // namespace ravelmon::invoicing
