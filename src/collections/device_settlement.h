#pragma once

// The settlement of a device ("Liquidación de Recaudaciones"): one line per staged collection,
// the company share and taxes, what was collected from and paid to clients through vouchers,
// loans and hopper load vouchers, and the total to settle; optionally followed by the detail of
// those movements ("Movimientos financieros").
//
// Built from the staging database of the device and the main database (client names, machine
// models, the clients and machines of a company): the company and the client and machine lists
// are bound values, never text in a statement. The window previews or prints what this builds.

#include "platform/money.h"
#include "platform/report/report.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace ravelmon {
class Session;
}

namespace ravelmon::collections {

// The sums one settlement reads; an empty sum is 0.
struct SettlementSums {
    Money valesDebe, valesHaber;       // vouchers (ValPDA)
    Money otrosDebe, otrosHaber;       // other vouchers (CarPDA)
    Money prestDebe, prestHaber;       // loans (PrePDA)
    Money cargaDebe, cargaHaber;       // hopper load vouchers (CarMaqPDA)
    Money empresa, tasas;              // collections: EurEmpresa, EurTasas
    Money fallos, picos, varios, bote, ajuste;   // cash counts (ArqPDA)

    Money cobros() const { return valesHaber + otrosHaber + prestHaber + cargaHaber; }
    Money pagos() const { return valesDebe + otrosDebe + prestDebe + cargaDebe; }
    Money recaudaciones() const { return empresa + tasas; }
    Money aLiquidar() const { return cobros() + recaudaciones() - pagos(); }
};

// One settlement: the whole device, or one company of it.
struct SettlementUnit {
    QString company;            // empty: the whole device
    SettlementSums sums;
    int collections = 0;        // staged collections of the unit
    std::vector<std::unique_ptr<report::VectorSource>> sources;
    std::unique_ptr<report::Layout> settlement;            // null when no collection is staged
    std::vector<std::unique_ptr<report::Layout>> detail;   // title page and four movement reports

    // Preview when the company share or the taxes are not negative; print only on the share.
    bool previews() const { return settlement && (sums.empresa >= Money() || sums.tasas >= Money()); }
    bool prints() const { return settlement && sums.empresa >= Money(); }
    std::vector<report::Layout *> detailReports() const;
};

class DeviceSettlement {
public:
    static inline const QString ChoiceCaption = QStringLiteral("Imprimir Liquidación");
    static inline const QString ChoicePrompt = QStringLiteral("Seleccione opción:");
    static QStringList choices();   // only the settlement; the settlement and the detail

    // `collector`: the Recaudador of the staged collection current in the window.
    DeviceSettlement(Session &s, QString device, QString collector);

    // The companies of the staged collections, in order.
    QStringList companies() const;
    // One unit per company when the control record asks for it, else one for the whole device.
    std::vector<std::unique_ptr<SettlementUnit>> build(bool withDetail) const;
    // One unit: `company` empty for the whole device.
    std::unique_ptr<SettlementUnit> buildUnit(const QString &company, bool perCompany, bool withDetail) const;

    SettlementSums sums(const QString &company, bool perCompany) const;
    // Company line of the headers.
    QString companyLine(const QString &company, bool perCompany) const;

private:
    std::vector<QVariantMap> collections(const QString &company, bool perCompany) const;
    std::vector<QVariantMap> movements(const char *prefix, const QString &company, bool perCompany,
                                       bool byMachine) const;
    QStringList companyClients(const QString &company) const;
    QStringList companyMachines(const QString &company) const;
    void settlementLayout(SettlementUnit &u, std::vector<QVariantMap> rows) const;
    void detailLayouts(SettlementUnit &u, bool perCompany) const;
    QStringList headerLines(const QString &company, bool perCompany) const;

    Session &s_;
    QString device_;
    QString collector_;
    int format_ = 1;
    int order_ = 0;
    bool perCompany_ = false;
};

} // namespace ravelmon::collections
