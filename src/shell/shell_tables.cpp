#include "shell_tables.h"

#include "collectors_notes.h"

#include "platform/database.h"
#include "platform/schema.h"

namespace ravelmon::shell {

void declareTables(Schema &schema)
{
    declareNotesTables(schema);
    auto &u = schema.table(QStringLiteral("Usuarios"));
    u.text(QStringLiteral("Usuario"), 30).required()
        .text(QStringLiteral("Pass"), 255)
        .integer(QStringLiteral("Nivel"))
        .integer(QStringLiteral("Aspecto"))
        .integer(QStringLiteral("FondoPrincipal")).defaultValue(0)
        .boolean(QStringLiteral("MostrarAccesosRapidos")).defaultValue(false);
    for (int i = 1; i <= 11; ++i)
        u.text(QStringLiteral("Boton%1").arg(i), 60);
    u.key({QStringLiteral("Usuario")});

    schema.table(QStringLiteral("Descri"))
        .integer(QStringLiteral("PR")).required()
        .integer(QStringLiteral("Ex1"))
        .integer(QStringLiteral("Ex2"))
        .key({QStringLiteral("PR")});

    // One record of installation settings; the key only names that record.
    schema.table(QStringLiteral("Perundal"))
        .integer(QStringLiteral("Registro")).defaultValue(1)
        .text(QStringLiteral("ID"), 20)
        .boolean(QStringLiteral("ListNoRec")).defaultValue(false)
        .integer(QStringLiteral("DiasNoRec")).defaultValue(30)
        .boolean(QStringLiteral("HopperAutomatico")).defaultValue(false)
        .integer(QStringLiteral("IngresosConRecauda")).defaultValue(0)
        .integer(QStringLiteral("FormatoLiq")).defaultValue(1)
        .integer(QStringLiteral("OrdenLiqui")).defaultValue(0)
        .boolean(QStringLiteral("ImpLiquiPorEmpresa")).defaultValue(false)
        .text(QStringLiteral("RutaDocumentos"), 255)
        .text(QStringLiteral("BDTelemetria"), 60)
        .text(QStringLiteral("DirBDTelemetria"), 120)
        .text(QStringLiteral("DirIntBDTelemetria"), 120)
        .text(QStringLiteral("UserBDTelemetria"), 60)
        .text(QStringLiteral("PassBDTelemetria"), 120)
        .integer(QStringLiteral("PuertoBDTelemetria")).defaultValue(3306)
        .integer(QStringLiteral("Notificaciones")).defaultValue(0)
        .integer(QStringLiteral("FTPDISPOSITIVOS")).defaultValue(0)
        .text(QStringLiteral("DIRFTP"), 120)
        .text(QStringLiteral("USUARIOFTP"), 60)
        .text(QStringLiteral("PASSFTP"), 120)
        .text(QStringLiteral("ip_tarvicon"), 120)
        .integer(QStringLiteral("puerto_tarvicon"))
        .text(QStringLiteral("bd_tarvicon"), 60)
        .text(QStringLiteral("usuario_tarvicon"), 60)
        .text(QStringLiteral("password_tarvicon"), 120)
        .boolean(QStringLiteral("WebTelemetria")).defaultValue(false)
        .key({QStringLiteral("Registro")});

    schema.table(QStringLiteral("Ayudas"))
        .text(QStringLiteral("Codigo"), 20).required()
        .text(QStringLiteral("Titulo"), 120)
        .memo(QStringLiteral("Texto"))
        .key({QStringLiteral("Codigo")});

    // Notices written for the hand-held devices, waiting to go out with the device data.
    schema.table(QStringLiteral("NotificacionesDispositivo"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("Dispositivo"), 3).required()
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("Titulo"), 20)
        .text(QStringLiteral("Texto"), 50)
        .text(QStringLiteral("Usuario"), 30)
        .boolean(QStringLiteral("Enviada")).defaultValue(false)
        .key({QStringLiteral("Id")});

    // The control table's single row has to exist; a new database gets it here.
    schema.addSeed([](Database &db) {
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Perundal")).toInt() == 0)
            execute(db, QStringLiteral("INSERT INTO Perundal (Registro, ListNoRec, DiasNoRec, HopperAutomatico, "
                                       "IngresosConRecauda, FormatoLiq, OrdenLiqui, ImpLiquiPorEmpresa, PuertoBDTelemetria, "
                                       "Notificaciones, FTPDISPOSITIVOS, WebTelemetria) "
                                       "VALUES (1, 0, 30, 0, 0, 1, 0, 0, 3306, 0, 0, 0)"));
    });
}

} // namespace ravelmon::shell
