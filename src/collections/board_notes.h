#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
}

namespace ravelmon::collections {

// The board notes (AuxPlaca) of one collection: its own rows only, chosen by date, machine
// and client, so another client's collection of the same machine and day keeps its notes.
class BoardNotes {
public:
    static inline const QString AskDelete = QStringLiteral("¿DESEA BORRAR EL REGISTRO ACTUAL?");
    static inline const QString AskSave = QStringLiteral("¿Desea guardar los cambios realizados?");

    BoardNotes(Session &s, const QDate &fecha, const QString &maquina, const QString &codLocal);
    ~BoardNotes();

    // Opens the notes; `Delete` asks first.
    void open();
    Dataset &notes() { return *notes_; }
    // Changing notes needs the right to correct the history.
    bool mayEdit() const;
    QString clientName() const { return clientName_; }
    QString machineModel() const { return machineModel_; }

    // Closing the window: unsaved notes are posted on Yes, dropped otherwise; the notes close.
    void closing();

private:
    Session &s_;
    QDate fecha_;
    QString maquina_, codLocal_;
    QString clientName_, machineModel_;
    std::unique_ptr<Dataset> notes_;
};

} // namespace ravelmon::collections
