#pragma once

// The staging tables of the hand-held devices. What a device brings back lands first in a set
// of tables of its own in the "AuxPDAs" database (RecPDA001, AvePDA001 ... for device "001"),
// where the office reviews it before it is posted into the main tables. A collection's board
// memo, coin counters and place wait beside it in the main database (AuxPlacaAux,
// ContadoresAux, RecaudaVariosAux), each row naming its collection by Dispositivo, Maquina,
// Fecha, CodLocal: two devices' collections of one machine, day and client keep their own.

#include <QString>
#include <QStringList>
#include <array>

namespace ravelmon {
class Database;
class Schema;
class Session;
}

namespace ravelmon::collections {

// The devices that have staging tables. Table names are only ever built from this list.
const QStringList &stagingDevices();
bool isStagingDevice(const QString &device);

// The nine staging tables of a device, by prefix.
inline constexpr std::array<const char *, 9> kStagingPrefixes{"RecPDA", "AvePDA", "PrePDA", "ValPDA", "CarPDA",
                                                             "CarMaqPDA", "ArqPDA", "EvenPDA", "CambiosPDA"};
// The collectors' notes a device brought, waiting beside the staged tables to go to Avisos.
inline constexpr const char *kNotesPrefix = "AviPDA";
// The device files already staged (name and content digest), so one file is never staged twice.
inline constexpr const char *kImportLog = "ImpPDA";

// Every device row taken into the staging (Huella: its identity, Dispositivo, Fichero, Linea,
// Fecha, Contenido: what the row says), written with it: a file that brings it again is known
// by its rows, whatever its header.
inline constexpr const char *kTakenRows = "FilasPDA";
// The rows waiting for the user's decision in the review (Dispositivo, Tabla, Columnas and
// Valores as the device wrote them, Fichero, Linea, Contenido, Motivo).
inline constexpr const char *kHeldRows = "DudasPDA";

// Picks a device's companions (":d" the device). Those an earlier version staged name no device:
// they go with whichever device's collection has their key.
inline constexpr const char *kCompanionsOfDevice = "(Dispositivo = :d OR Dispositivo IS NULL)";

// The posting under way of each device (Dispositivo, Lote), written before the main database's
// transaction starts and removed with the staged rows once it committed.
inline constexpr const char *kPostingMark = "GrabPDA";

// Prefix + device; a device outside the list is refused (UserError).
QString stagingTable(const char *prefix, const QString &device);

// Declares every device's staging tables into `staging`, taking the layouts they share with the
// main tables (breakdowns, events, cash counts, coin changes, ledgers, load vouchers) from `main`.
void declareStagingTables(Schema &staging, const Schema &main);
// The staging database of the session, its tables made when missing.
Database &stagingDatabase(Session &s);

// The main-database companions of the staged collections, and the log of the postings
// ("LotesPDA": each posting's batch, written in the posting's own transaction).
void declareStagingCompanions(Schema &schema);
inline constexpr const char *kPostedBatches = "LotesPDA";

} // namespace ravelmon::collections
