/*
 * Declares to the schema the machine table, the model, manufacturer and installation tables, and
 * the per-machine ledgers of expenses, load vouchers, changes and hopper, with their columns,
 * defaults, keys and indexes. declareTables is the single entry point: it calls the four declaring
 * helpers in turn and then lists the text columns that sort as names. Three of the ledgers
 * register after-save rules from machineSaveLocks on their Maquina column. The hopper block also
 * adds two schema upgrades.
 */
#include "machines_tables.h"

#include "hopper_ledger.h"
#include "machine_ledgers.h"
#include "platform/schema.h"

namespace ravelmon::machines {

namespace {

// Declares MAQUINAS, keyed by its 4-character Codigo, with secondary indexes on Local, Guia and
// Permiso. Chained calls add the columns, broken up by loops for families of like-named columns.
void declareMaquinas(Schema &schema)
{
    // The table reference is held in t so each loop can add columns to the same table between the
    // chained runs.
    auto &t = schema.table(QStringLiteral("MAQUINAS"));
    // New rows start with Local "99999", Activo "SI", Reparto "N" and RetenAQuien "Bruto". Margen
    // starts at 50 and is held within percentageLimits().
    t.text(QStringLiteral("Codigo"), 4).required()
        .text(QStringLiteral("Tipo"), 1)
        .text(QStringLiteral("Local"), 5).defaultValue(QStringLiteral("99999"))
        .text(QStringLiteral("Modelo"), 15)
        .text(QStringLiteral("Permiso"), 10)
        .date(QStringLiteral("FechaInsta"))   // today: set by the window, the clock is the session's
        .text(QStringLiteral("Activo"), 2).defaultValue(QStringLiteral("SI"))
        .floating(QStringLiteral("Entrada1")).defaultValue(0.0)
        .floating(QStringLiteral("Salida1")).defaultValue(0.0)
        .date(QStringLiteral("Vto"))
        .money(QStringLiteral("Paso")).defaultValue(0.2)
        .money(QStringLiteral("Retencion"))
        .text(QStringLiteral("Guia"), 10)
        .integer(QStringLiteral("Margen")).defaultValue(50).limits(percentageLimits())
        .date(QStringLiteral("VtoPermiso"))
        .text(QStringLiteral("Autorizacion"), 15)
        .money(QStringLiteral("TasaSemana"))
        .money(QStringLiteral("TasaPdte")).defaultValue(0)
        .money(QStringLiteral("Hopper")).defaultValue(0)
        .money(QStringLiteral("HopperAut")).defaultValue(0)
        .date(QStringLiteral("FechaRevisado"))
        .text(QStringLiteral("Serie"), 10)
        .text(QStringLiteral("Reparto"), 1).defaultValue(QStringLiteral("N"))
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("Marca"), 20)
        .text(QStringLiteral("RetenAQuien"), 7).defaultValue(QStringLiteral("Bruto"))
        .money(QStringLiteral("Fijo")).defaultValue(0)
        .money(QStringLiteral("Compra"))
        .text(QStringLiteral("GastosDebe"), 10)
        .integer(QStringLiteral("ID"))
        .text(QStringLiteral("Sustituye"), 4)
        .text(QStringLiteral("Sustituida"), 4)
        .text(QStringLiteral("Nota"), 30)
        .text(QStringLiteral("LibC1"), 10)
        .text(QStringLiteral("LibC2"), 15)
        .text(QStringLiteral("LibC3"), 20)
        .integer(QStringLiteral("LibN1")).defaultValue(1)
        .floating(QStringLiteral("LibN2"))
        .money(QStringLiteral("LibN3")).defaultValue(0.2)
        .date(QStringLiteral("LibD1"))
        .memo(QStringLiteral("LibM"))
        .integer(QStringLiteral("ForPDA")).defaultValue(0)
        .date(QStringLiteral("FVenta"))
        .money(QStringLiteral("PVenta"));
    for (const char *f : {"Not1", "Not2", "Not3", "Not4"})
        t.text(QString::fromLatin1(f), 30);
    // Iva is a floating column marked rate(), as PorcenJack is further down. Inactivo is a boolean
    // defaulting to false, separate from the two-character text column Activo.
    t.money(QStringLiteral("HopperStandar"))
        .text(QStringLiteral("Empresa"), 15)
        .money(QStringLiteral("Varios"))
        .text(QStringLiteral("ConModelo"), 20)
        .text(QStringLiteral("ConSerie"), 20)
        .text(QStringLiteral("ConNumero"), 20)
        .date(QStringLiteral("ConFUltima"))
        .date(QStringLiteral("ConFProxima"))
        .text(QStringLiteral("ConNotas"), 30)
        .text(QStringLiteral("Tag1"), 20)
        .text(QStringLiteral("Tag2"), 20)
        .date(QStringLiteral("FFabrica"))
        .date(QStringLiteral("FGuia"))
        .floating(QStringLiteral("Iva")).defaultValue(0.0).rate()
        .date(QStringLiteral("FSustituida"))
        .boolean(QStringLiteral("Inactivo")).defaultValue(false)
        .integer(QStringLiteral("Cajon"));
    // The board's counters, and the machine's further ones.
    for (const char *f : {"M010", "M020", "M050", "M1", "M2", "B5", "B10", "B20", "B50", "B100", "HorasF", "Aperturas"})
        t.integer(QString::fromLatin1(f)).counter();
    // EntradaAJ2 and EntradaAJ3 are counters like the board's, each followed by its own money
    // column PasoAJ2 or PasoAJ3 starting at 0. NContadores starts at 0 and LeerArqueo at true.
    t.integer(QStringLiteral("EntradaAJ2")).counter()
        .money(QStringLiteral("PasoAJ2")).defaultValue(0)
        .integer(QStringLiteral("EntradaAJ3")).counter()
        .money(QStringLiteral("PasoAJ3")).defaultValue(0)
        .integer(QStringLiteral("NContadores")).defaultValue(0)
        .money(QStringLiteral("PorcenJack")).rate()
        .boolean(QStringLiteral("LeerArqueo")).defaultValue(true)
        .text(QStringLiteral("IMEI"), 20);
    // Ten of the twelve counter names above get a SAL partner; HorasF and Aperturas have none.
    for (const char *f : {"M010SAL", "M020SAL", "M050SAL", "M1SAL", "M2SAL", "B5SAL", "B10SAL", "B20SAL", "B50SAL", "B100SAL"})
        t.integer(QString::fromLatin1(f)).counter();
    // TipoTasa defaults to "Diaria" with ImporteTasa at 0. HoraUltChequeo is a time-only column.
    t.text(QStringLiteral("TipoTasa"), 10).defaultValue(QStringLiteral("Diaria"))
        .money(QStringLiteral("ImporteTasa")).defaultValue(0)
        .time(QStringLiteral("HoraUltChequeo"))
        .money(QStringLiteral("RecaudaAviso")).defaultValue(0);
    // There are nine ImpAviso columns, from 010 to 50, each starting at 0. With RecaudaAviso and
    // TotalAviso also at 0, a new row has every Aviso amount at zero.
    for (const char *f : {"ImpAviso010", "ImpAviso020", "ImpAviso050", "ImpAviso1", "ImpAviso2", "ImpAviso5", "ImpAviso10",
                          "ImpAviso20", "ImpAviso50"})
        t.money(QString::fromLatin1(f)).defaultValue(0);
    // The key and indexes close the chain after the last column. Codigo is both required and the
    // sole key, so a machine code can appear only once.
    t.text(QStringLiteral("Juego"), 50)
        .text(QStringLiteral("Clave"), 5)
        .money(QStringLiteral("TotalAviso")).defaultValue(0)
        .integer(QStringLiteral("DesactivarAlarmas")).defaultValue(0)
        .text(QStringLiteral("Tipo_Sas"), 1)
        .key({QStringLiteral("Codigo")})
        .index(QStringLiteral("iLocal"), {QStringLiteral("Local")})
        .index(QStringLiteral("iGuia"), {QStringLiteral("Guia")})
        .index(QStringLiteral("iPermiso"), {QStringLiteral("Permiso")});
}

// Declares three tables, each keyed by a required Codigo: the models (15 characters), the ModelAux
// selection (15) and the manufacturers (10).
void declareModelos(Schema &schema)
{
    // A model's Codigo is 15 characters, the same width as MAQUINAS.Modelo. Activar defaults to
    // "SI".
    schema.table(QStringLiteral("Modelos"))
        .text(QStringLiteral("Codigo"), 15).required()
        .text(QStringLiteral("Modelo"), 40)
        .text(QStringLiteral("Homologacion"), 30)
        .text(QStringLiteral("Fabricante"), 20)
        .text(QStringLiteral("GrupoModelo"), 50)
        .money(QStringLiteral("Paso1"))
        .money(QStringLiteral("Paso2"))
        .money(QStringLiteral("PasoE1"))
        .money(QStringLiteral("PasoE2"))
        .integer(QStringLiteral("LEC"))
        .integer(QStringLiteral("ID"))
        .text(QStringLiteral("Activar"), 2).defaultValue(QStringLiteral("SI"))
        .memo(QStringLiteral("Notas"))
        .text(QStringLiteral("ModDocu"), 40)
        .key({QStringLiteral("Codigo")});

    // Models chosen for the collection listings.
    schema.table(QStringLiteral("ModelAux"))
        .text(QStringLiteral("Codigo"), 15).required()
        .key({QStringLiteral("Codigo")});

    // Among Fabricantes' columns, only the name and address columns and Notas are listed for
    // Spanish sorting in declareTables; the phone numbers, Cif and CPostal sort as codes.
    schema.table(QStringLiteral("Fabricantes"))
        .text(QStringLiteral("Codigo"), 10).required()
        .text(QStringLiteral("Numero"), 10)
        .text(QStringLiteral("Fabricante"), 20)
        .text(QStringLiteral("Cif"), 20)
        .text(QStringLiteral("Persona"), 40)
        .text(QStringLiteral("Domicilio"), 60)
        .text(QStringLiteral("CPostal"), 10)
        .text(QStringLiteral("Poblacion"), 40)
        .text(QStringLiteral("Provincia"), 40)
        .text(QStringLiteral("Telefono1"), 20)
        .text(QStringLiteral("Telefono2"), 20)
        .text(QStringLiteral("Movil"), 20)
        .text(QStringLiteral("Fax"), 20)
        .memo(QStringLiteral("Notas"))
        .key({QStringLiteral("Codigo")});
}

// Declares the installation history, keyed on machine and date together, so a second row for the
// same machine and date collides with the first.
void declareInstala(Schema &schema)
{
    // Maquina is 4 characters like MAQUINAS.Codigo. CodLocal and CodOrigen are 5 characters like
    // MAQUINAS.Local, each beside a 40-character name column. iCodLocal indexes rows by CodLocal.
    schema.table(QStringLiteral("Instala"))
        .text(QStringLiteral("Maquina"), 4).required()
        .date(QStringLiteral("Fecha")).required()
        .text(QStringLiteral("CodLocal"), 5)
        .text(QStringLiteral("Local"), 40)
        .text(QStringLiteral("CodOrigen"), 5)
        .text(QStringLiteral("LocalOrigen"), 40)
        .text(QStringLiteral("Modelo"), 15)
        .text(QStringLiteral("Tipo"), 1)
        .floating(QStringLiteral("Entrada"))
        .floating(QStringLiteral("Salida"))
        .key({QStringLiteral("Maquina"), QStringLiteral("Fecha")})
        .index(QStringLiteral("iCodLocal"), {QStringLiteral("CodLocal")});
}

// Per-machine ledgers. Each carries an Id so that rows of one machine and date keep the
// order in which they were written; the running balances walk them in that order.
void declareLedgers(Schema &schema)
{
    // A breakdown posts its cost as "GASTO AVERIA " followed by its type (30 characters).
    schema.table(QStringLiteral("GastosMaq"))
        .text(QStringLiteral("Maquina"), 4)
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("Concepto"), 13 + 30)
        .money(QStringLiteral("Debe"))
        .money(QStringLiteral("Haber"))
        .money(QStringLiteral("Saldo"))
        .autoInc(QStringLiteral("Id"))
        // The breakdown whose cost the row is (its `Identidad`); empty for any other expense.
        .text(QStringLiteral("Averia"), 38)
        .key({QStringLiteral("Id")})
        .afterSaveRules(machineSaveLocks(QStringLiteral("Maquina")))   // the balances walked
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha"), QStringLiteral("Id")});

    // CargasMaq is held in c so the loop of money columns can sit between Saldo and Id.
    auto &c = schema.table(QStringLiteral("CargasMaq"));
    c.text(QStringLiteral("Maquina"), 4)
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("Concepto"), 30)
        .text(QStringLiteral("Local"), 5)
        .money(QStringLiteral("Debe"))
        .money(QStringLiteral("Haber"))
        .money(QStringLiteral("Saldo"));
    // These are nine money columns, E010 to E50, declared without defaults, unlike the Cambios
    // amounts below.
    for (const char *f : {"E010", "E020", "E050", "E1", "E2", "E5", "E10", "E20", "E50"})
        c.money(QString::fromLatin1(f));
    // Its iMaquina index puts Hora between Fecha and Id, unlike GastosMaq, so vouchers of one
    // machine and day sort by hour before write order.
    c.autoInc(QStringLiteral("Id"))
        .key({QStringLiteral("Id")})
        // the hopper's mirror row and the balances walked
        .afterSaveRules(machineSaveLocks(QStringLiteral("Maquina")))
        .index(QStringLiteral("iMaquina"),
               {QStringLiteral("Maquina"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Id")});

    // Cambios names its machine column CODMAQ rather than Maquina and registers no after-save
    // rules, unlike the other three ledgers.
    auto &ch = schema.table(QStringLiteral("Cambios"));
    ch.text(QStringLiteral("CODMAQ"), 4)
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"));
    // A new change starts at 0 in every amount that has an edit; the 100 and 200 notes have none.
    for (const char *f : {"IMP5R", "IMP10R", "IMP20R", "IMP50R"})
        ch.money(QString::fromLatin1(f)).defaultValue(0);
    ch.money(QStringLiteral("IMP100R")).money(QStringLiteral("IMP200R"));
    for (const char *f : {"IMP020C", "IMP050C", "IMP1C", "IMP2C"})
        ch.money(QString::fromLatin1(f)).defaultValue(0);
    // Dispositivo sits between the amount groups. The next loop adds ten more amounts, all
    // starting at 0, so only IMP100R and IMP200R start without a value.
    ch.text(QStringLiteral("Dispositivo"), 6);
    for (const char *f : {"IMP010R", "IMP020R", "IMP050R", "IMP1R", "IMP2R", "IMP5C", "IMP10C", "IMP20C", "IMP50C", "IMP010C"})
        ch.money(QString::fromLatin1(f)).defaultValue(0);
    // Rows of one machine are indexed by date, hour and Id, the same ordering CargasMaq uses.
    ch.autoInc(QStringLiteral("Id"))
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iCODMAQ"),
               {QStringLiteral("CODMAQ"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Id")});

    // Hopper ledger. Rows of one machine are read in the order of date and hour, then the order
    // they were written (Id; hopper::ledgerOrder). Hora is the hour of the movement a row records;
    // IdCarga links a load-voucher mirror row to its CargasMaq row (empty for every other row).
    // Usuario holds who wrote the row: a user's name (as long as Usuarios.Usuario), a
    // collector's code or "PC".
    schema.table(QStringLiteral("Hopper"))
        .text(QStringLiteral("Maquina"), 4)
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("Concepto"), 30)
        .money(QStringLiteral("Importe"))
        .text(QStringLiteral("Local"), 5)
        .text(QStringLiteral("Usuario"), 30)
        .money(QStringLiteral("Saldo"))
        .autoInc(QStringLiteral("Id"))
        .integer(QStringLiteral("IdCarga"))
        .time(QStringLiteral("Hora"))
        .key({QStringLiteral("Id")})
        // a check's closing and the machine's last check, the balances walked
        .afterSaveRules(machineSaveLocks(QStringLiteral("Maquina")))
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Id")})
        .index(QStringLiteral("iIdCarga"), {QStringLiteral("IdCarga")});
    // Registers two hopper-ledger upgrades with the schema, each under its own level constant, in
    // the order shown.
    schema.addUpgrade(HopperLedgersRederivedAtLevel, rederiveHopperLedgersOnUpgrade);
    schema.addUpgrade(HopperLedgersByHourAtLevel, orderHopperLedgersByHourOnUpgrade);
}

} // namespace

// Declares every table of this module in one call. The name list is given only after the four
// helpers have declared the tables it refers to.
void declareTables(Schema &schema)
{
    declareMaquinas(schema);
    declareModelos(schema);
    declareInstala(schema);
    // Each entry pairs a table with its space-separated name columns. The three ledgers listed
    // name only Concepto. MAQUINAS, ModelAux and Cambios are absent, so all their text sorts as
    // codes.
    declareLedgers(schema);
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"Modelos", "Modelo Fabricante GrupoModelo Notas"},
        {"Fabricantes", "Fabricante Persona Domicilio Poblacion Provincia Notas"},
        {"Instala", "Local LocalOrigen"},
        {"GastosMaq", "Concepto"},
        {"CargasMaq", "Concepto"},
        {"Hopper", "Concepto"},
    });
}

} // namespace ravelmon::machines
