#pragma once

#include <QString>

namespace ravelmon {
class Session;
namespace machines {

// The rarely used bulk changes of the machine window, each one bound UPDATE in one
// transaction, so a failure leaves every row as it was.
enum class MassUpdate {
    CompanyOfCollections,   // every collection of the machine takes the machine's company
    ModelOfCollections,     // every collection of the machine takes the machine's model code
    ClearPendingTaxes,      // TasaPdte = 0 on every machine
    ClearReplaces,          // Sustituye and Sustituida emptied on every machine
};

QString massUpdateQuestion(MassUpdate what);
QString massUpdateDone(MassUpdate what);

// The level test (3 or more, else "Usuario no autorizado para este proceso"), the question,
// the change and the final message. `codigo` and `value` (the machine's company or model)
// serve the two collection rewrites. Returns the rows changed, or -1 when refused or not
// confirmed.
int runMassUpdate(Session &s, MassUpdate what, const QString &codigo, const QString &value);

inline constexpr const char *ClearDifferencesQuestion = "Borrar todas las Diferencias de Recaudaciones de la Máquina actual";

// "Borrar Diferencias en Recaudaciones de Máquina": after the question, Diferencia = 0 on every
// collection of the machine; no level test and no final message (the caller decides who may
// press it). Returns the rows changed, or -1 when not confirmed.
int clearCollectionDifferences(Session &s, const QString &maquina);

} // namespace machines
} // namespace ravelmon
