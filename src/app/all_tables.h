#pragma once

namespace ravelmon {
class Schema;
// Every table of the main database, each declared by the subsystem that owns it, and the
// program's write level.
void declareAllTables(Schema &schema);

// The write level of this version of the program (platform/write_level.h). Raised whenever a
// version changes what the main database holds (a table, a column, an index, the form of a stored
// value) or the name of a lock workstations wait on, so that a workstation still on the earlier
// version refuses to open the database instead of writing beside this one. 1: the ledgers' locks
// named after their database, empty key parts stored null; earlier versions recorded none.
// 2: every writer of one machine's collections, hopper, vouchers and expenses waits on all of
// that machine's locks (a workstation of level 1 would read and write them beside it).
// 3: a hopper check row sets the hopper ledger's running balance to its count instead of adding
// to it (a workstation of level 2 would recompute a machine's hopper doubling its first load), and
// a new collection's cancel decides under the machine's locks which rows are its own.
// 4: every writer of the hopper ledger stores every row's balance, a device's rows follow their
// hours, and every save checks the level (a workstation of level 3 would leave balances empty or
// add checks again); its opening re-derives every hopper ledger (machines::HopperLedger).
// The device import records every row it takes (FilasPDA of the staging database) and knows a
// file sent again by them (a workstation of level 3 would stage its rows twice); a new
// collection's board counters and cash count stay the entry's own until its save stores them with
// the collection (a workstation of level 3 writes them into the shared tables as it fetches and
// counts, and its "Cancelar" would delete a level-4 collection's rows equal to its own).
// A breakdown carries its identity (`Averias.Identidad`) and the cost it posts to the machine's
// expenses names it (`GastosMaq.Averia`): an earlier workstation would post costs no breakdown
// knows as its own.
// A save whose commit can go unanswered writes a token of its own with its rows (the table
// SellosGrabacion), and after a lost answer knows by it alone whether it was stored (a workstation
// of level 3 would still take another's collection or invoice stored under its key for its own).
// Level 5: a staged collection's companions name the device that brought them (a workstation of
// level 4 would take, delete and post every device's companions of a machine, day and client).
// The hopper ledger's rows carry their hour and are read by date and hour (a workstation of level
// 4 would read a day's rows in the order they were written, and write rows without an hour).
// What an upgrade puts right is kept in the database until a user has seen it (the table
// AvisosActualizacion), and every write outside a transaction checks the level too (a workstation
// of level 4 writes through such statements after a later version's upgrade).
inline constexpr int ProgramWriteLevel = 5;
} // namespace ravelmon
