#include "device_staging.h"

#include "collections_tables.h"

#include "platform/database.h"
#include "platform/errors.h"
#include "platform/schema.h"
#include "platform/session.h"

#include <memory>
#include <mutex>

namespace ravelmon::collections {

namespace {

QString latin(const char *s) { return QString::fromLatin1(s); }

// A staging table with the columns, key and indexes of a main table.
TableDef &copyOf(Schema &staging, const QString &name, const TableDef &from)
{
    auto &t = staging.table(name);
    for (const auto &c : from.columns())
        t.add(c);
    if (!from.primaryKey().isEmpty())
        t.key(from.primaryKey());
    QStringList mayBeEmpty;
    for (const auto &c : from.columns())
        if (c.emptyKeyPart)
            mayBeEmpty << c.name;
    t.keyMayBeEmpty(mayBeEmpty);
    for (const auto &i : from.indexes())
        t.index(i.name, i.columns, i.unique);
    return t;
}

// The collection layout as a device writes it: a few columns narrower or of another type, and
// the device's export mark before Dispositivo.
void declareStagedCollections(Schema &staging, const QString &name)
{
    TableDef recauda(QStringLiteral("Recauda"));
    declareCollectionColumns(recauda, false);
    auto &t = staging.table(name);
    for (Column c : recauda.columns()) {
        if (c.name == QLatin1String("Factura"))
            c.size = 10;
        else if (c.name == QLatin1String("Modelo"))
            c.size = 20;
        else if (c.name == QLatin1String("EntradaAJ2") || c.name == QLatin1String("EntradaAJ3"))
            c.type = ColType::Float;
        else if (c.name == QLatin1String("Dispositivo"))
            t.boolean(QStringLiteral("ExportaPlus"));
        c.defaultValue = {};
        t.add(std::move(c));
    }
    t.key(recauda.primaryKey());
}

} // namespace

const QStringList &stagingDevices()
{
    static const QStringList devices = [] {
        QStringList d;
        for (int i = 1; i <= 10; ++i)
            d << QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        return d;
    }();
    return devices;
}

bool isStagingDevice(const QString &device) { return stagingDevices().contains(device); }

QString stagingTable(const char *prefix, const QString &device)
{
    if (!isStagingDevice(device))
        throw UserError(QStringLiteral("Dispositivo no válido: %1").arg(device));
    return latin(prefix) + device;
}

void declareStagingTables(Schema &staging, const Schema &main)
{
    for (const QString &d : stagingDevices()) {
        declareStagedCollections(staging, stagingTable("RecPDA", d));
        copyOf(staging, stagingTable("AvePDA", d), main.get(QStringLiteral("Averias")));
        copyOf(staging, stagingTable("PrePDA", d), main.get(QStringLiteral("PrestamosRec")));
        copyOf(staging, stagingTable("ValPDA", d), main.get(QStringLiteral("Vales")));
        copyOf(staging, stagingTable("CarPDA", d), main.get(QStringLiteral("ValesCarga")));
        auto &cargas = copyOf(staging, stagingTable("CarMaqPDA", d), main.get(QStringLiteral("CargasMaq")));
        // A device counts the load in every denomination, the large notes too.
        for (const char *e : {"E100", "E200"})
            if (cargas.columnIndex(latin(e)) < 0)
                cargas.money(latin(e));
        copyOf(staging, stagingTable("ArqPDA", d), main.get(QStringLiteral("Arqueos")));
        copyOf(staging, stagingTable("EvenPDA", d), main.get(QStringLiteral("Even")));
        copyOf(staging, stagingTable("CambiosPDA", d), main.get(QStringLiteral("Cambios")));
        copyOf(staging, stagingTable(kNotesPrefix, d), main.get(QStringLiteral("Avisos")));
    }
    staging.table(latin(kImportLog))
        .text(QStringLiteral("Fichero"), 120)
        .text(QStringLiteral("Resumen"), 64)
        .dateTime(QStringLiteral("Fecha"))
        .text(QStringLiteral("Dispositivo"), 3)
        .key({QStringLiteral("Resumen")});
    staging.table(latin(kTakenRows))
        .text(QStringLiteral("Huella"), 64)
        .text(QStringLiteral("Dispositivo"), 3)
        .text(QStringLiteral("Fichero"), 120)
        .integer(QStringLiteral("Linea"))
        .dateTime(QStringLiteral("Fecha"))
        .text(QStringLiteral("Contenido"), 64)
        .key({QStringLiteral("Huella")})
        .index(QStringLiteral("iContenido"), {QStringLiteral("Contenido")});
    // A row the import could not tell from one taken before, or one the posting found stored
    // already, as the device wrote it, until the user takes or leaves it in the review.
    staging.table(latin(kHeldRows))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("Dispositivo"), 3)
        .text(QStringLiteral("Tabla"), 20)
        .memo(QStringLiteral("Columnas"))
        .memo(QStringLiteral("Valores"))
        .text(QStringLiteral("Fichero"), 120)
        .integer(QStringLiteral("Linea"))
        .text(QStringLiteral("Contenido"), 64)
        .text(QStringLiteral("Motivo"), 255)
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iDispositivo"), {QStringLiteral("Dispositivo"), QStringLiteral("Fichero")});
    staging.table(latin(kPostingMark))
        .text(QStringLiteral("Dispositivo"), 3)
        .text(QStringLiteral("Lote"), 40)
        .key({QStringLiteral("Dispositivo")});
}

Database &stagingDatabase(Session &s)
{
    // One staging layout for the whole run, taken from the program's own tables.
    static std::unique_ptr<Schema> staging;
    static std::once_flag once;
    std::call_once(once, [&s] {
        staging = std::make_unique<Schema>();
        declareStagingTables(*staging, s.schema());
    });
    Database &aux = s.auxDb();
    if (!aux.hasSchema() || &aux.schema() != staging.get()) {
        aux.setSchema(staging.get());
        aux.ensureSchema();
    }
    return aux;
}

void declareStagingCompanions(Schema &schema)
{
    // The board's memo of a staged collection.
    schema.table(QStringLiteral("AuxPlacaAux"))
        .autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("Maquina"), 4)
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("CodLocal"), 5)
        .memo(QStringLiteral("Notas"))
        .text(QStringLiteral("Dispositivo"), 3)
        .key({QStringLiteral("Id")})
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha"), QStringLiteral("CodLocal")});

    // The coin and note counters of a staged collection, in the layout of ContadoresGPRS.
    auto &c = schema.table(QStringLiteral("ContadoresAux"));
    c.autoInc(QStringLiteral("Id"))
        .text(QStringLiteral("Maquina"), 4)
        .date(QStringLiteral("Fecha"))
        .text(QStringLiteral("CodLocal"), 5)
        .time(QStringLiteral("Hora"));
    for (const char *d : {"100", "50", "20", "10", "5", "2", "1", "050", "020", "010"})
        c.integer(QStringLiteral("ContEnt") + latin(d)).integer(QStringLiteral("ContSal") + latin(d));
    for (const char *d : {"50", "20", "10", "5", "2", "1", "050", "020", "010", "100", "200"})
        c.money(QStringLiteral("Hopper") + latin(d));
    c.text(QStringLiteral("Dispositivo"), 3);
    c.key({QStringLiteral("Id")})
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha"), QStringLiteral("CodLocal")});

    // Every posting of a device's staged data, by the batch its staging named.
    schema.table(latin(kPostedBatches))
        .text(QStringLiteral("Lote"), 40)
        .text(QStringLiteral("Dispositivo"), 3)
        .dateTime(QStringLiteral("Fecha"))
        .key({QStringLiteral("Lote")});

    // Where a device took a staged collection.
    declarePlaceTable(schema, QStringLiteral("RecaudaVariosAux"))
        .text(QStringLiteral("Dispositivo"), 3)
        .index(QStringLiteral("iMaquina"), {QStringLiteral("Maquina"), QStringLiteral("Fecha"), QStringLiteral("CodLocal")});
}

} // namespace ravelmon::collections
