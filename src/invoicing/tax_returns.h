#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

#include "platform/money.h"
#include "platform/report/report.h"

namespace ravelmon {
class Session;
namespace invoicing {

// A region whose gaming-tax return the program makes, and the provinces that are its own.
struct TaxRegion {
    QString name;            // as its menu entry names it: "Comunidad de Madrid"
    QStringList provinces;   // upper case, no accents
};
const std::vector<TaxRegion> &taxRegions();
const TaxRegion *findTaxRegion(const QString &name);
// The region of a province as the clients hold it, in any case, with or without accents;
// null when it is no region's.
const TaxRegion *regionOfProvince(const QString &province);
// A Spanish province of a region whose return the program does not make ("Zaragoza", "Bizkaia").
bool isProvinceWithoutReturn(const QString &province);

// What a document of the " Documentos" menu makes from a return.
enum class TaxDocumentKind { Printed, Model045Xml, Model045Magnetic };
struct TaxDocument {
    QString name;            // the menu entry's caption without its leading blanks
    TaxDocumentKind kind = TaxDocumentKind::Printed;
    QString region;          // the region of a regional return; the model 045 files let the user choose
};
// The document called `name`; nothing when there is none of that name.
std::optional<TaxDocument> taxDocument(const QString &name);
// The region the model 045 files start on: the form is Castilla - La Mancha's.
QString model045Region();

// One return: a region, the company that pays and an accrual quarter.
struct TaxReturnRequest {
    QString region;
    QString empresa;       // company code (Empresa.Control)
    int trimestre = 1;     // 1 to 4
    int ejercicio = 0;
};
// The quarter's first day, on which the tax falls due; nothing for a quarter or year out of range.
std::optional<QDate> quarterAccrualDate(int trimestre, int ejercicio);

// One machine of a return.
struct TaxReturnLine {
    QString codigo;        // the machine that owes the tax
    QString sustituta;     // the machine that replaced it and stood in its place at the accrual; else empty
    QString tipo, modelo, serie, permiso, autorizacion, guia;
    QDate fechaGuia;
    QString codLocal, local, titular, nif, direccion, poblacion, provincia;
    int jugadores = 0;     // 0: the type has no players
    bool bajaTemporal = false;
    Money cuota;
};

struct TaxReturn {
    TaxReturnRequest request;
    QDate devengo;
    // The company: Empresa, CIF, Domicilio, CodPostal, Poblacion, Provincia, EO.
    QVariantMap empresa;
    std::vector<TaxReturnLine> lines;   // in machine order
    Money total() const;
};

// The machines of the company that stood in the region on the accrual date, each with its
// tax from the rates table `TarifasTasas`, by the rules of the gaming-tax listing: each
// machine's last installation on or before the accrual date decides where it stood; the
// scrapyard "99998" owes nothing; "99997" is a temporary withdrawal at its reduced rate; the
// warehouse and the temporary withdrawal stand in the company's province when they have
// none of their own. A replaced machine counts once, under its own code, with the machine
// that replaced it once the replacement was made; the replacing machine does not count on its
// own (unless the machine it names is not there). Recreational machines (types "A" and "J") owe no gaming tax and are left out.
// Reads only. No machine is left out without a rule: a machine with no rate for its type and
// year, with no permit, installed at a client that does not exist (other than the warehouse
// and the temporary withdrawal, which need no client row) or at an establishment whose province
// is empty or no Spanish province, refuses the whole return with a UserError naming every such
// machine; a missing company, region or quarter is refused the same way.
TaxReturn buildTaxReturn(Session &s, const TaxReturnRequest &request);

// TFLisDeclaracionTasas: the return printed as a form: the company and the period, one row
// per machine with its permit, guide, establishment and tax, and the totals.
class TFLisDeclaracionTasas {
public:
    TFLisDeclaracionTasas(Session &s, const TaxReturn &r, const QString &title);
    ~TFLisDeclaracionTasas();
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();

private:
    Session &s_;
    report::VectorSource rows_;
    report::Layout lay_;
};

} // namespace invoicing
} // namespace ravelmon
