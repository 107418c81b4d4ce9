#include "tax_tables.h"

#include "platform/schema.h"

namespace ravelmon::invoicing {

void declareTaxTables(Schema &schema)
{
    // The machines that owe the gaming tax for one period, one row each; it lives in the
    // workstation's listings database and each run of the listing fills it anew. Its texts are
    // as wide as the listing prints them: a longer province or company name is cut.
    schema.table(QStringLiteral("TasasComunidad"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("Codigo"), 4)
        .text(QStringLiteral("Modelo"), 30)
        .text(QStringLiteral("Serie"), 15)
        .text(QStringLiteral("Cliente"), 40)
        .text(QStringLiteral("Provincia"), 25)
        .text(QStringLiteral("Empresa"), 15)
        .money(QStringLiteral("CuotaTri"))
        .money(QStringLiteral("CuotaSem"))
        .key({QStringLiteral("Id")})
        .cutsToWidth()
        .workedOut();

    // A client's accounting sub-accounts; nothing limits a client to one row.
    schema.table(QStringLiteral("EnlaceContable"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("CodLocal"), 5).required()
        .text(QStringLiteral("CtaIngresosA"), 20)
        .text(QStringLiteral("CtaIngresosB"), 20)
        .text(QStringLiteral("CtaIngresosJ"), 20)
        .text(QStringLiteral("CtaGastosA"), 20)
        .text(QStringLiteral("CtaGastosB"), 20)
        .text(QStringLiteral("CtaGastosJ"), 20)
        .text(QStringLiteral("CtaClientesVarios"), 20)
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("CodLocal"), {QStringLiteral("CodLocal")});
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"TasasComunidad", "Cliente Provincia Empresa"},
    });
}

} // namespace ravelmon::invoicing
