#pragma once

#include <memory>

#include "platform/report/report.h"

namespace ravelmon {
class Dataset;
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

private:
    Session &s_;
    report::DatasetSource rows_;
    report::Layout lay_;
};

} // namespace shell
} // namespace ravelmon
