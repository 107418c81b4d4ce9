/*
 * Declares the shell's tables on a Schema: users, rights per process, the single
 * installation-settings row, help texts and device notices. It also registers seeds that fill a
 * new database. The notes tables come first through declareNotesTables. The level columns of
 * Usuarios and Descri share one NumberLimits, so the MinNivel..MaxNivel range createUser enforces
 * also bounds stored rights. Each seed inserts only while its table is empty, so running it on a
 * filled database changes nothing; names marks the text columns sorted in Spanish order.
 */
#include "shell_tables.h"

#include "shell/collectors_notes.h"

#include "platform/database.h"
#include "platform/rights.h"
#include "platform/schema.h"

namespace ravelmon::shell {

void declareTables(Schema &schema)
{
    declareNotesTables(schema);
    // A user's level and the levels the rights ask for, as the users window takes them.
    const NumberLimits levels{MinNivel, MaxNivel, QStringLiteral("niveles")};
    auto &u = schema.table(QStringLiteral("Usuarios"));
    // Usuario is 30 wide, the same cap createUser puts on names; Pass holds the hash, not the
    // typed password.
    u.text(QStringLiteral("Usuario"), 30).required()
        .text(QStringLiteral("Pass"), 255)
        .integer(QStringLiteral("Nivel")).limits(levels)
        .integer(QStringLiteral("Aspecto"))
        .integer(QStringLiteral("FondoPrincipal")).defaultValue(0)
        .boolean(QStringLiteral("MostrarAccesosRapidos")).defaultValue(false);
    // Boton1..Boton11 must agree with QuickAccessButtons; each holds a stored quick-access name of
    // at most 60 characters.
    for (int i = 1; i <= 11; ++i)
        u.text(QStringLiteral("Boton%1").arg(i), 60);
    // The key is the exact name, which is why login and createUser match names case by case.
    u.key({QStringLiteral("Usuario")});

    // One row per process PR, holding two levels bounded like a user's level.
    schema.table(QStringLiteral("Descri"))
        .integer(QStringLiteral("PR")).required()
        .integer(QStringLiteral("Ex1")).limits(levels)
        .integer(QStringLiteral("Ex2")).limits(levels)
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
        // The mail account the program sends invoices and breakdowns from.
        .text(QStringLiteral("SmtpServidor"), 120)
        .integer(QStringLiteral("SmtpPuerto")).defaultValue(25)
        .text(QStringLiteral("SmtpRemitente"), 120)
        .text(QStringLiteral("SmtpUsuario"), 120)
        .text(QStringLiteral("SmtpPassword"), 120)
        .key({QStringLiteral("Registro")});

    // Keyed by Codigo, the topic code the Ayuda menu entries pass as their Topic preset.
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

    // A new installation starts with a short text for each help topic of the menu; the
    // installer's own texts replace them.
    schema.addSeed([](Database &db) {
        // Any existing help row, seeded or written later, stops the whole seed, so no text is
        // overwritten.
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Ayudas")).toInt() > 0)
            return;
        // Each row is code, title and HTML text, in that order, matching the three columns of the
        // INSERT below.
        const char *topics[][3] = {
            {"MENU", "Procesos iniciales",
             "<h3>Procesos iniciales</h3><p>Antes de empezar a trabajar:</p><ol>"
             "<li>Complete la ficha de la empresa en <b>Archivo / Configuración de Empresa</b> (código y CIF son "
             "necesarios para facturar).</li><li>Dé de alta los usuarios y sus niveles en <b>Archivo / Mantenimiento "
             "de Usuarios</b>, y el nivel de acceso de cada proceso en su página <i>Procesos</i>.</li>"
             "<li>Dé de alta zonas, operarios, fabricantes y modelos en el menú <b>Ficheros</b>.</li>"
             "<li>Dé de alta los clientes y las máquinas, e instale cada máquina en su cliente.</li></ol>"},
            {"CLIENTES", "Mantenimiento de Clientes",
             "<h3>Mantenimiento de Clientes</h3><p>Cada cliente es un establecimiento con su titular, "
             "autorizaciones, máquinas instaladas, préstamos, vales, facturas y agenda. Use el navegador para "
             "moverse entre clientes y las páginas para ver cada apartado.</p>"},
            {"MAQUINAS", "Mantenimiento de Máquinas",
             "<h3>Mantenimiento de Máquinas</h3><p>Cada máquina tiene su modelo, permisos, contadores, hopper y "
             "documentos. Las máquinas retiradas quedan en el almacén (cliente 99999) o en el desguace (99998).</p>"},
            {"RECAUDACIONES", "Recaudaciones",
             "<h3>Recaudaciones</h3><p>Una recaudación recoge lo que produjo una máquina en un cliente en una fecha. "
             "Introduzca los contadores; el programa calcula el bruto, las tasas, la diferencia y el reparto entre "
             "empresa y establecimiento.</p>"},
            {"PDAIN", "Importación de datos de Dispositivos",
             "<h3>Importación de datos de Dispositivos</h3><p>Revise los datos traídos por cada dispositivo, "
             "corríjalos si hace falta y grábelos para pasarlos a las tablas del programa.</p>"},
            {"PDAOUT", "Exportación de datos para Dispositivos",
             "<h3>Exportación de datos para Dispositivos</h3><p>Elija los clientes y máquinas de la ruta de cada "
             "dispositivo y envíe sus datos.</p>"},
        };
        for (const auto &t : topics)
            execute(db, QStringLiteral("INSERT INTO Ayudas (Codigo, Titulo, Texto) VALUES (:c, :t, :x)"),
                    {{QStringLiteral(":c"), QString::fromUtf8(t[0])}, {QStringLiteral(":t"), QString::fromUtf8(t[1])},
                     {QStringLiteral(":x"), QString::fromUtf8(t[2])}});
    });

    // The control table's single row has to exist; a new database gets it here.
    schema.addSeed([](Database &db) {
        // Inserts Registro 1 with the same values the column defaults give, e.g. DiasNoRec 30,
        // FormatoLiq 1 and PuertoBDTelemetria 3306; SmtpPuerto and the text columns are not named
        // here.
        if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM Perundal")).toInt() == 0)
            execute(db, QStringLiteral("INSERT INTO Perundal (Registro, ListNoRec, DiasNoRec, HopperAutomatico, "
                                       "IngresosConRecauda, FormatoLiq, OrdenLiqui, ImpLiquiPorEmpresa, PuertoBDTelemetria, "
                                       "Notificaciones, FTPDISPOSITIVOS, WebTelemetria) "
                                       "VALUES (1, 0, 30, 0, 0, 1, 0, 0, 3306, 0, 0, 0)"));
    });
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"Ayudas", "Titulo Texto"},
        {"NotificacionesDispositivo", "Titulo Texto"},
    });
}

} // namespace ravelmon::shell
