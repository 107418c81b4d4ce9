#include "collections_tables.h"

#include "device_staging.h"

#include "machines/machine_ledgers.h"
#include "platform/schema.h"

#include <string_view>
#include <vector>

namespace ravelmon::collections {

namespace {

struct CollectionColumn {
    const char *name;
    ColType type;
    int size;
    QVariant newValue;   // value a collection entered on the PC starts with (working copy only)
};

// Stored order: exports and other tools that read these tables by position rely on it.
const std::vector<CollectionColumn> &collectionColumns()
{
    static const std::vector<CollectionColumn> cols = {
        {"Fecha", ColType::Date, 0, {}},            // 1
        {"CodLocal", ColType::Text, 5, {}},         // 2
        {"Maquina", ColType::Text, 4, {}},          // 3
        {"Hora", ColType::Time, 0, {}},             // 4
        {"Zona", ColType::Text, 15, {}},            // 5
        {"Recaudador", ColType::Text, 15, {}},      // 6
        {"Empresa", ColType::Text, 15, {}},         // 7
        {"Margen", ColType::Integer, 0, {}},        // 8
        {"Fijo", ColType::Money, 0, 0},             // 9
        {"Dias", ColType::Float, 0, {}},            // 10
        {"MediaDia", ColType::Money, 0, {}},        // 11
        {"Entrada", ColType::Float, 0, {}},         // 12
        {"Salida", ColType::Float, 0, {}},          // 13
        {"Diferencia", ColType::Money, 0, {}},      // 14
        {"Premios", ColType::Float, 0, {}},         // 15
        {"EurBruto", ColType::Money, 0, {}},        // 16
        {"EurEmpresa", ColType::Money, 0, {}},      // 17
        {"EurLocal", ColType::Money, 0, {}},        // 18
        {"EurTasas", ColType::Money, 0, {}},        // 19
        {"Factura", ColType::Text, 30, {}},         // 20
        {"Picos", ColType::Money, 0, 0},            // 21
        {"DiasMedias", ColType::Float, 0, {}},      // 22
        {"Comercial", ColType::Text, 15, {}},       // 23
        {"Pruebas", ColType::Money, 0, {}},         // 24
        {"Bote", ColType::Money, 0, 0},             // 25
        {"Ajuste", ColType::Money, 0, 0},           // 26
        {"Varios", ColType::Money, 0, 0},           // 27
        {"Tipo", ColType::Text, 1, {}},             // 28
        {"Modelo", ColType::Text, 30, {}},          // 29
        {"TPendiente", ColType::Money, 0, {}},      // 30
        {"CtrLec1", ColType::Float, 0, 5.0},        // 31  5 = read by hand on the PC
        {"CtrLec2", ColType::Float, 0, {}},         // 32
        {"CtrLec3", ColType::Float, 0, {}},         // 33
        {"CtrLec4", ColType::Float, 0, {}},         // 34
        {"CtrLec5", ColType::Date, 0, {}},          // 35
        {"CtrLec5t", ColType::Time, 0, {}},         // 36
        {"CtrLec6", ColType::Date, 0, {}},          // 37
        {"CtrLec6t", ColType::Time, 0, {}},         // 38
        {"CtrAcc1", ColType::Float, 0, 1.0},        // 39
        {"CtrAcc2", ColType::Date, 0, {}},          // 40
        {"CtrAcc2t", ColType::Time, 0, {}},         // 41
        {"CtrErr1", ColType::Float, 0, {}},         // 42
        {"TasaPdte", ColType::Money, 0, {}},        // 43
        {"Faltas", ColType::Money, 0, 0},           // 44
        {"Iva", ColType::Money, 0, 0},              // 45
        {"PicosReal", ColType::Money, 0, {}},       // 46
        {"EntradaAJ2", ColType::Integer, 0, {}},    // 47
        {"PasoAJ2", ColType::Money, 0, {}},         // 48
        {"EntradaAJ3", ColType::Integer, 0, {}},    // 49
        {"PasoAJ3", ColType::Money, 0, {}},         // 50
        {"GrupoModelo", ColType::Text, 250, {}},    // 51
        {"Play10", ColType::Money, 0, {}},          // 52
        {"Dispositivo", ColType::Text, 6, QString(QLatin1String(""))}, // 53
    };
    return cols;
}

} // namespace

void declareCollectionColumns(TableDef &t, bool newCollectionValues)
{
    for (const auto &c : collectionColumns()) {
        Column col{QString::fromLatin1(c.name), c.type, c.size};
        col.required = c.name == std::string_view("Fecha") || c.name == std::string_view("CodLocal")
                       || c.name == std::string_view("Maquina");
        // The days a collection stands for: a century at most.
        if (c.name == std::string_view("Dias") || c.name == std::string_view("DiasMedias"))
            col.limits = NumberLimits{0, 36600, QStringLiteral("días")};
        // The operator's share.
        if (c.name == std::string_view("Margen"))
            col.limits = percentageLimits();
        // The readings of the further counters, whole as they are.
        if (c.name == std::string_view("EntradaAJ2") || c.name == std::string_view("EntradaAJ3"))
            col.number = NumberKind::Amount;
        if (newCollectionValues)
            col.defaultValue = c.newValue;
        t.add(std::move(col));
    }
    t.key({QStringLiteral("Fecha"), QStringLiteral("CodLocal"), QStringLiteral("Maquina")});
}

TableDef &declarePlaceTable(Schema &schema, const QString &name)
{
    return schema.table(name)
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("CodLocal"), 5)
        .text(QStringLiteral("Maquina"), 4)
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .floating(QStringLiteral("Latitud")).defaultValue(0.0).rate()
        .floating(QStringLiteral("Longitud")).defaultValue(0.0).rate()
        .key({QStringLiteral("Id")});
}

void declareTables(Schema &schema)
{
    // Equal index values are read in key order: a machine's collections come by date, then
    // client; a client's by date, then machine. The day and tax arithmetic relies on it.
    auto &recauda = schema.table(QStringLiteral("Recauda"));
    declareCollectionColumns(recauda, false);
    // A correction's follow-up: the next collection of the machine, the machine's counters.
    recauda.afterSaveRules(machines::machineSaveLocks(QStringLiteral("Maquina")));
    recauda.index(QStringLiteral("iCodLocal"), {QStringLiteral("CodLocal"), QStringLiteral("Fecha"), QStringLiteral("Maquina")})
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha"), QStringLiteral("CodLocal")});

    // The collection being entered: one row at most.
    auto &reca = schema.table(QStringLiteral("Reca"));
    declareCollectionColumns(reca, true);

    // A day's collections of one client, copied for the consult in client format, with the
    // machine's model and permit beside each. It lives in the workstation's listings database:
    // two workstations consulting at once never empty each other's copy.
    auto &recaux = schema.table(QStringLiteral("Recaux"));
    declareCollectionColumns(recaux, false);
    recaux.text(QStringLiteral("vModelo"), 30).text(QStringLiteral("vPermiso"), 10);

    // Who changed or deleted which collection, and when. Only written.
    schema.table(QStringLiteral("Log"))
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("Usuario"), 30)
        .text(QStringLiteral("Concepto"), 120)
        .autoInc(QStringLiteral("Id"))
        .key({QStringLiteral("Id")});

    // Free notes a machine's board sent with a collection.
    schema.table(QStringLiteral("AuxPlaca"))
        .date(QStringLiteral("Fecha")).required()
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("CodLocal"), 5)
        .text(QStringLiteral("Maquina"), 4).required()
        .memo(QStringLiteral("memo1"))
        .autoInc(QStringLiteral("Id"))
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iRecaudacion"), {QStringLiteral("Fecha"), QStringLiteral("Maquina"), QStringLiteral("CodLocal")});

    // The board's coin and note counters of a collection: one row per machine and date.
    auto &c = schema.table(QStringLiteral("ContadoresGPRS"));
    c.date(QStringLiteral("Fecha")).required()
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("CodMaq"), 4).required()
        .text(QStringLiteral("CodLocal"), 5);
    for (const char *d : {"100", "50", "20", "10", "5", "2", "1", "050", "020", "010"})
        c.integer(QStringLiteral("ContEnt") + QLatin1String(d)).integer(QStringLiteral("ContSal") + QLatin1String(d));
    for (const char *d : {"50", "20", "10", "5", "2", "1", "050", "020", "010", "100", "200"})
        c.money(QStringLiteral("Hopper") + QLatin1String(d));
    c.date(QStringLiteral("FUltArqHopper"))
        .key({QStringLiteral("Fecha"), QStringLiteral("CodMaq")});

    // The cash count of a collection: one row per machine and date. CodLocal names the client
    // whose collection wrote it, so another client's collection of the same day never changes it.
    auto &a = schema.table(QStringLiteral("Arqueos"));
    a.text(QStringLiteral("CodMaquina"), 4).required()
        .date(QStringLiteral("Fecha")).required()
        .text(QStringLiteral("CodLocal"), 5);
    for (const char *d : {"10cts", "20cts", "50cts", "1Euro", "2Euros", "5Euros", "10Euros", "20Euros", "50Euros",
                          "100Euros", "200Euros", "500Euros"})
        a.money(QLatin1String(d));
    for (const char *m : {"Hopper", "Fallos", "Bote", "Varios", "Ajuste", "Picos"})
        a.money(QLatin1String(m));
    a.text(QStringLiteral("Justificacion"), 100).memo(QStringLiteral("Notas"));
    for (int i = 1; i <= 5; ++i)
        a.integer(QStringLiteral("Cont%1").arg(i)).counter();
    // The machine's hopper, and the day's check in its hopper ledger.
    a.key({QStringLiteral("CodMaquina"), QStringLiteral("Fecha")}).afterSaveRules(machines::machineSaveLocks(QStringLiteral("CodMaquina")));

    // Where a device took a collection; a 0 latitude or longitude means no position.
    declarePlaceTable(schema, QStringLiteral("RecaudaVarios"))
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha")});

    // RAVELMON files taken in, by the checksum of their content: the same file is never taken twice.
    schema.table(QStringLiteral("Importaciones"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("Suma"), 64).required()
        .text(QStringLiteral("Origen"), 20)
        .text(QStringLiteral("Fichero"), 255)
        .date(QStringLiteral("Fecha"))
        .time(QStringLiteral("Hora"))
        .text(QStringLiteral("Usuario"), 30)
        .integer(QStringLiteral("Filas"))
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iSuma"), {QStringLiteral("Suma")});

    declareStagingCompanions(schema);
    // Columns that hold names sort in Spanish order; every other text is a code.
    schema.names({
        {"Log", "Concepto"},
        {"Arqueos", "Justificacion Notas"},
    });
}

} // namespace ravelmon::collections
