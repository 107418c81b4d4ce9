#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "platform/money.h"
#include "platform/owner_documents.h"

namespace ravelmon {
class Database;
class Dataset;
class Session;

namespace parties {

// The company table's rules and the rights watch, hung on the session's shared tables so
// they hold whichever window saves: new-company defaults, the deletion confirmation, one
// default company after every save or deletion, and the warning on rights rows whose
// modify level is below their access level. Installing twice does nothing.
void installCompanyRules(Session &s);

// Values a new company record starts with.
void applyNewCompanyDefaults(Dataset &empresa);

// Leaves exactly one default company: `savedControl` when it was saved as the default,
// otherwise the one already marked, otherwise the first company in code order. Runs inside
// the caller's transaction when there is one.
void keepOneDefaultCompany(Database &db, const QString &savedControl, bool savedIsDefault);

// Saves the company being edited (and the default rule with it) in one transaction; the
// company table's rules must be installed. Nothing to do when it is not being edited.
void saveCompany(Session &s);
// Appends a company with the new-company values; the caller saves it once typed.
void newCompany(Session &s);
// Deletes the current company after the confirmation; false when refused or there is none.
bool deleteCompany(Session &s);

// The rights watch: true (and the warning shown, pending changes dropped) when the rights
// table's current row asks a lower level to modify than to open.
bool checkRightsRow(Session &s);

// What the rights table allows in the company window.
struct CompanyPageRights {
    // The configuration page, which shows the servers' accounts and passwords.
    static constexpr int ConfigurationProcess = 35;
    static constexpr int FullNavigator = 463;   // first..last, edit, post, cancel: no insert, no delete
    int companyNavigator = FullNavigator;       // process 15
    bool companyEditable = true;                // process 15, Ex2
    bool chartsVisible = true;                  // process 20
    bool accountingVisible = true;              // process 25, Ex1
    bool accountingEnabled = true;              // process 25, Ex2
    bool percentageAllowed = true;              // process 30
    bool configurationVisible = true;           // process 35, Ex1
    bool configurationEditable = true;          // process 35, Ex2: the settings are only shown
    bool utilitiesVisible = true;               // process 40

    // Reads the rights of the logged-in user; leaves the rights table on its first row.
    static CompanyPageRights read(Session &s);
};

// One step of the collection percentage table.
struct PercentageStep {
    Money hasta;
    int reparto = 0;   // the operator's share in percent; empty reads as 0
};

// The steps in ascending Hasta, whatever order the rows were stored in.
std::vector<PercentageStep> readPercentageTable(Database &db);
// The step that applies to a gross amount: the first, in ascending Hasta, whose Hasta is not
// below the gross; none when the gross is above every step.
std::optional<PercentageStep> percentageStepFor(Database &db, Money gross);

// A company's documents: "EMP_" + its `Control` padded with "#" to 15 characters.
OwnerDocuments companyDocuments(const QString &folder, const QString &control);

} // namespace parties
} // namespace ravelmon
