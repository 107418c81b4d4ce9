#include "service_tables.h"

#include "platform/schema.h"

namespace ravelmon::service {

void declareTables(Schema &schema)
{
    schema.table(QStringLiteral("Even"))
        .autoInc(QStringLiteral("Auto"))
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("Tipo"), 20)
        .text(QStringLiteral("Breve"), 80)
        .memo(QStringLiteral("Aplia"))
        .boolean(QStringLiteral("Aviso")).defaultValue(false)
        .boolean(QStringLiteral("Alarma")).defaultValue(false)
        .boolean(QStringLiteral("SMSAuto")).defaultValue(false)
        .text(QStringLiteral("Telefono"), 20)
        .boolean(QStringLiteral("Terminado")).defaultValue(false)
        .text(QStringLiteral("Operador"), 30)
        .text(QStringLiteral("Operario"), 15)
        .text(QStringLiteral("Local"), 5)
        .text(QStringLiteral("Maquina"), 4)
        .integer(QStringLiteral("Grupo")).defaultValue(0)
        .key({QStringLiteral("Auto")})
        // Locating by a date reaches the first event of that day.
        .index(QStringLiteral("iFecha"), {QStringLiteral("Fecha"), QStringLiteral("Hora")})
        .index(QStringLiteral("iAuto"), {QStringLiteral("Auto")}, true);
}

} // namespace ravelmon::service
