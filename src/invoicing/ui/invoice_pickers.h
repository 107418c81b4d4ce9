#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QWidget;

namespace ravelmon {
class Session;
class WindowRegistry;
namespace invoicing {

// The two buttons of an invoicing window's client edit: the left one opens the client
// multi-selection in `multiMode` (its codes go to `varios`, and a choice empties the edit), the
// right one the client search in `searchMode` (its code goes to the edit). Each waits for its
// window to be registered.
void bindClientPickers(Session &s, const WindowRegistry *windows, QLineEdit *edit, QWidget *owner, int searchMode, int multiMode,
                       QStringList *varios);

// The two buttons of an invoice dialog's `Nif`: the holders window on the left, the holder
// search in `searchMode` on the right, whose holder goes to `deliver` (Dni, name).
void bindHolderPickers(Session &s, const WindowRegistry *windows, QLineEdit *nif, QWidget *owner, int searchMode,
                       std::function<void(const QVariant &dni, const QVariant &titular)> deliver);

} // namespace invoicing
} // namespace ravelmon
