#pragma once

class QCoreApplication;

namespace ravelmon {

// Makes Qt's own texts Spanish: the translations of Qt's dialogs, context menus and buttons
// (from the system's translations folder) and the Spanish locale for month and day names,
// numbers and dates. Called once at start-up, before any window exists. False when Qt's
// Spanish translations are not installed (the texts then stay as Qt ships them).
bool useSpanish(QCoreApplication &app);

} // namespace ravelmon
