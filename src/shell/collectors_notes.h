#pragma once

#include <QDialog>
#include <memory>

#include "platform/report/report.h"

class QPrinter;

namespace ravelmon {
class Dataset;
class DbGrid;
class DbNavigator;
class Schema;
class Session;
namespace shell {

// Declares "Avisos", the notes that collectors write on their devices.
void declareNotesTables(Schema &schema);

// The notes waiting to be read: list, delete one or all, print.
class CollectorsNotes {
public:
    explicit CollectorsNotes(Session &s);
    ~CollectorsNotes();

    Dataset &avisos() { return *avisos_; }
    void open();                 // throws DbError
    bool hasNotes() const;
    // Removes the current note at once (no question).
    void deleteCurrent();
    // Asks "¿Desea borrar todas las Notas pendientes?"; true when every note was removed.
    bool deleteAll();

private:
    Session &s_;
    std::unique_ptr<Dataset> avisos_;
};

// The notes listing: company name, "Listado de Notas de Operarios ", one line per note.
class TFLisNotas {
public:
    TFLisNotas(Session &s, Dataset &avisos);
    report::Layout &layout() { return lay_; }
    std::shared_ptr<report::Document> render();
    // Prints straight on a printer (the window has no preview).
    bool print(QPrinter &printer);

private:
    Session &s_;
    report::DatasetSource rows_;
    report::Layout lay_;
};

// "Avisos y notas pendientes".
class TFAvisos : public QDialog {
    Q_OBJECT
public:
    TFAvisos(Session &s, CollectorsNotes &notes, QWidget *parent = nullptr);

    DbGrid *grid() const { return grid_; }
    DbNavigator *navigator() const { return nav_; }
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
// The menu's "   Notas pendientes de Recaudadores": the window, even when empty.
void openCollectorsNotes(Session &s, QWidget *parent);

} // namespace shell
} // namespace ravelmon
