#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace ravelmon {
class Database;
class Dataset;
namespace parties {

// The two records of "ConfigAge": 1 names the thirty fields of the client agenda, 2 the
// fields of the agenda of other companies (T1 to T26) and that agenda's title (T31).
enum class AgendaBook { Clients = 1, Companies = 2 };

// "T" + n.
QString agendaLabelField(int n);
// Characters a label may hold: 25 for the long fields (1 to 15), 15 for the short ones, 100
// for the title (31).
int agendaLabelLimit(int n);
// The note the one-label editor shows under its edit (" Máximo 25 carácteres"...).
QString agendaLabelLimitNote(int n);

// The labels T1 to T31 of a record, index 0 for T1; empty texts when the record is missing.
QStringList readAgendaLabels(const Database &db, AgendaBook book);

// The record of a book, open and positioned, for a label editor to put in edit.
std::unique_ptr<Dataset> agendaLabelsRecord(Database &db, AgendaBook book);

// The title the agenda of other companies takes while the user gave none.
inline constexpr const char *DefaultCompaniesTitle = "AGENDA DE EMPRESAS";
// The agenda's title, storing the default first when it is empty.
QString companiesAgendaTitle(Database &db);
// Its window caption: the title, or "Agenda de Empresas" for the default one.
QString companiesAgendaCaption(const QString &title);

} // namespace parties
} // namespace ravelmon
