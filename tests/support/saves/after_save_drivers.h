#pragma once

// How the program saves a record of each table the schema declares with after-save rules
// (TableDef::hasAfterSaveRules): the rules built as its window builds them, what the user types,
// and what the save and its rules must leave stored. Shared by the tests of those saves and by
// the test worker, which stores records through them as a second workstation.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ravelmon {
class Database;
class Dataset;
class Session;
} // namespace ravelmon

namespace ravelmon::test {

// A table's rules built as the program builds them, and the cursor the user saves with.
struct Ruled {
    Dataset *ds = nullptr;
    // What the rules hang on, those they follow first: let go of in the opposite order.
    std::vector<std::shared_ptr<void>> keep;
    // Types record `i` of workstation `tag` (a new record, or a change of the one record both
    // workstations change) and stores it through the window's own save; a change another
    // workstation stored first is typed again over the record as stored now.
    std::function<void(int tag, int i)> store;

    Ruled() = default;
    Ruled(Ruled &&) = default;
    Ruled &operator=(Ruled &&other);
    ~Ruled();
};

struct SaveDriver {
    // Rows the table's saves build on, written once on the database (after seedWorld).
    std::function<void(Database &)> seed;
    // Rows the workstations' run of saves works on beside those (the record they both change).
    std::function<void(Database &)> seedRun;
    std::function<Ruled(Session &)> prepare;
    // One record typed, to be saved by the caller: what one save writes is `stored` read as
    // another workstation reads it, one text per row, and must be `expected`.
    std::function<void(Dataset &)> type;
    QString stored;
    QStringList expected;
    // What is wrong after workstations 1 and 2 each stored `each` records (Ruled::store): a
    // balance that is not the running sum in ledger order, a mirror or a total apart from what
    // it follows, a history entry missing or twice, a record stored twice or not at all.
    // Empty when every one is right.
    std::function<QStringList(Database &, int each)> faults;
};

// Every table's driver, by table name.
std::map<QString, SaveDriver> afterSaveDrivers();

// The client, machine, company and collection every driver's saves build on.
void seedWorld(Database &db);
// The world's machine's hopper of 100 as its ledger holds it: a first load of the year's start.
void seedFirstHopperLoad(Database &db);
// The user the workstations that store through the drivers log in as (every right).
void addSaver(Database &db);
void logInSaver(Session &s);

} // namespace ravelmon::test
