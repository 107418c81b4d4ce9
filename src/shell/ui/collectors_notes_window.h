#pragma once

#include <QDialog>
#include <memory>

#include "shell/collectors_notes.h"

class QPrinter;

namespace ravelmon {
struct OpenRequest;
class DbGrid;
class DbNavigator;
class Session;
namespace shell {

// "Avisos y notas pendientes".
class TFAvisos : public QDialog {
    Q_OBJECT
public:
    TFAvisos(Session &s, CollectorsNotes &notes, QWidget *parent = nullptr);

    DbGrid *grid() const { return grid_; }
    DbNavigator *navigator() const { return nav_; }
    // Shows the window modally.
    void open(const OpenRequest &request);
    void borrarTodas();
    // Prints on the printer currently chosen in the system; tests pass their own.
    void imprimir(QPrinter *printer = nullptr);

private:
    Session &s_;
    CollectorsNotes &notes_;
    DbGrid *grid_ = nullptr;
    DbNavigator *nav_ = nullptr;
};

// The start-up's step: shows the window modally when there are notes. False when the notes
// could not be read (the error has been shown); the start-up then skips its remaining steps.
bool showCollectorsNotes(Session &s, QWidget *parent);
// The menu's "   Notas pendientes de Recaudadores" (the registry's "TFAvisos"): the window,
// even when empty.
void openCollectorsNotes(Session &s, const OpenRequest &request);

} // namespace shell
} // namespace ravelmon
