/*
 * Maps a machine's type letter, active flag, board, protocol and margin to the parts of the
 * machine window that can be edited. The types helpers compare exact letters, and enablingFor
 * combines them into one MachineEnabling.
 */
#include "machine_types.h"

namespace ravelmon::machines {

namespace types {

QStringList offered()
{
    return {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("E"), QStringLiteral("J"), QStringLiteral("X")};
}

bool threeCounters(const QString &tipo)
{
    // Comparisons are exact and case-sensitive, so "a" is not A.
    return tipo == QLatin1String("A") || tipo == QLatin1String("J");
}

bool entryExit(const QString &tipo)
{
    return tipo == QLatin1String("B") || tipo == QLatin1String("E") || tipo == QLatin1String("C")
           || tipo == QLatin1String("R");
}

bool hopperLedger(const QString &tipo)
{
    return entryExit(tipo) || tipo == QLatin1String("X");
}

bool keepsGame(const QString &tipo)
{
    return tipo == QLatin1String("E");
}

} // namespace types

MachineEnabling enablingFor(const MachineState &m)
{
    MachineEnabling e;
    // Only the exact text "SI" counts as active.
    const bool active = m.activo == QLatin1String("SI");
    const bool withExit = types::entryExit(m.tipo);
    e.threeCounterPanel = types::threeCounters(m.tipo);
    // Counters that are not read at collections are not typed either.
    e.entryCounter = active;
    e.exitCounter = active && withExit;
    e.ajCounters = active;
    e.hopperFields = withExit;
    e.loadVouchers = withExit;
    e.game = types::keepsGame(m.tipo);
    // The ID is trimmed and compared as text, so " 82" also enables the breakdown.
    e.coinBreakdown = m.id.trimmed() == QLatin1String("82");
    const bool board = !m.imei.trimmed().isEmpty();
    e.hopperCheckEditable = !board;
    e.hopperControlShown = !board;
    const QString margen = m.margen.trimmed();
    // An empty margin, or one that reads as 0, enables the switch; toInt also gives 0 for text
    // that is not a number.
    e.repartoEnabled = margen.isEmpty() || margen.toInt() == 0;
    return e;
}

} // namespace ravelmon::machines
