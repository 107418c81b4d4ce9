#pragma once

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace ravelmon {
class Session;
class WindowRegistry;
namespace parties {
class ClientsResident;
class TFClientes;
}

namespace collections {

// Runs `run` whenever `watched` receives an event of `type` (a showing, a click), for as long
// as `owner` lives; the event goes on to its normal handling.
void whenEvent(QObject &watched, int type, QObject *owner, std::function<void()> run);

// Puts the entry panel "INTRODUCCIÓN MANUAL DE RECAUDACIONES" into the clients window's
// collections page: the collection date and time and the button that opens the new collection.
// (The registration also brings the history page and the day consult, see HistoryPage.)
void plugCollectionPages(parties::TFClientes &w, Session &s, const WindowRegistry &windows);

// The new-collection window, opened from the clients window on its current client; the read
// report and the board notes of a stored collection, opened from its history page.
void registerWindows(WindowRegistry &windows, Session &s, const std::shared_ptr<parties::ClientsResident> &clients);

} // namespace collections
} // namespace ravelmon
