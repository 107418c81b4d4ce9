#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "collections/coin_counters.h"
#include "collections/collection_save.h"
#include "platform/money.h"

namespace ravelmon {
class Database;
class Dataset;
class SaveSettle;
class Session;
namespace telemetry {
class TelemetryConnection;
}
}

namespace ravelmon::collections {

class CashCount;
class CollectionArithmetic;
class SqlCollectionQueries;

// Which counter panel the entry shows for the picked machine.
enum class CounterPanel { B, J1, J2, J3 };
// Where the entry puts the focus after a pick or a fetch.
enum class EntryFocus { None, NewEntrada, FirstJCounter, ImporteBruto };

// The rules of the new-collection window: the client's machines come from the clients window's
// tables; each picked machine gets one collection in the working table Reca, computed by the
// collection arithmetic and saved by CollectionSave. The window shows what this class holds
// and forwards its buttons and the fields the user leaves.
//
// The board counters a fetch takes (ContadoresGPRS), the hopper check typed on them and the
// cash count (Arqueos) are the entry's own until "Grabar" stores them with the collection, in
// its transaction: they live in the entry's own rows (ownRows, a database in memory that
// nothing else reaches), never in the shared tables where another entry, a Cancel or the
// deletion of a stored collection of the same machine and day would reach them. "Cancelar"
// and a new pick drop them.
class NewCollectionEntry {
public:
    static inline const QString Existing = QStringLiteral("RECAUDACION EXISTENTE");
    static inline const QString AskFetch = QStringLiteral("¿Desea obtener los contadores vía GPRS?");
    static inline const QString NoBoard = QStringLiteral("La máquina seleccionada no dispone de dispositivo GPRS");
    static inline const QString NoReading = QStringLiteral("No existen contadores GPRS de esta fecha y hora");
    static inline const QString CountersOfAnotherClient = CollectionSave::CountersOfAnotherClient;
    // The GPRS button finds a collection stored under the entry's machine, date and client since
    // the pick (another workstation's, or this entry's own whose save went unanswered).
    static inline const QString CountersOfAStoredCollection = QStringLiteral(
        "Desde que se eligió la máquina se ha guardado una recaudación de esta máquina, fecha y local: sus "
        "contadores GPRS se quedan como están, y no se han grabado los obtenidos ahora.\n\n"
        "Pulse Cancelar (la recaudación guardada se queda como está, con sus contadores y su arqueo) y, si hace "
        "falta, corríjala en la página Recaudaciones del cliente.");
    static inline const QString Unfinished =
        QStringLiteral("Recaudación sin terminar, pulse Grabar o Cancelar para finalizarla.");
    // "Grabar" again after a save whose commit went unanswered, that save found stored.
    static inline const QString StoredAlready = QStringLiteral("La recaudación ya estaba guardada: no se ha guardado de nuevo.");
    static inline const QString StoredOtherwise = QStringLiteral("La recaudación ya estaba guardada, con otros valores:");
    // "Grabar" finds the machine changed since the pick (another workstation stored or corrected
    // a collection of it): the figures it would store are not those shown.
    static inline const QString FiguresChanged = QStringLiteral(
        "Otro puesto ha cambiado entretanto las recaudaciones de esta máquina, y esta recaudación sale ahora con otros importes:");
    static inline const QString FiguresChangedEnd = QStringLiteral(
        "No se ha guardado nada. La recaudación muestra ahora los importes nuevos: revíselos y pulse Grabar para guardarla.");
    static inline const QString StoredOtherwiseEnd = QStringLiteral(
        "No se ha guardado lo escrito después. Pulse Cancelar (la recaudación guardada se queda como está, con sus "
        "contadores y su arqueo) y corríjala en la página Recaudaciones del cliente.");
    // ... found stored, and deleted since by another workstation: it is not stored again, nor is
    // the repayment typed with it booked again (a deletion leaves the client's loan as it was).
    static inline const QString DeletedSince = QStringLiteral(
        "La recaudación ya estaba guardada, y otro puesto la ha borrado después: no se ha guardado de nuevo.");
    static QString repaymentKept(Money repayment);
    // ... found stored as it was typed, and changed since by another workstation: what differs follows.
    static inline const QString ChangedSince = QStringLiteral("Otro puesto la ha cambiado después:");
    // ... the commit did not arrive, and another workstation has stored its own collection under
    // the entry's machine, date and client.
    static inline const QString StoredByAnother =
        QStringLiteral("Otro puesto ha guardado una recaudación de esta máquina, fecha y local");
    static inline const QString StoredByAnotherEnd = QStringLiteral(
        "No se ha guardado lo escrito. Pulse Cancelar (la recaudación guardada se queda como está, con sus contadores y "
        "su arqueo) y, si hace falta, corríjala en la página Recaudaciones del cliente.");

    // The board reading at or before a moment; nullopt when the server has none. Throws
    // UserError (a connection or statement failure, in words for the user).
    using ReadingSource = std::function<std::optional<CoinReading>(const QString &machine, const QDate &, const QTime &)>;

    // `clientes` and `maquinas` are the clients window's tables, standing on the current client
    // and, in `maquinas`, on the machine the grid shows as current.
    NewCollectionEntry(Session &s, Dataset &clientes, Dataset &maquinas);
    ~NewCollectionEntry();
    NewCollectionEntry(const NewCollectionEntry &) = delete;
    NewCollectionEntry &operator=(const NewCollectionEntry &) = delete;

    // The telemetry server through the entry's own connection (default), or a test's.
    void setReadingSource(ReadingSource source) { source_ = std::move(source); }
    // The connection of the default source, configured at each fetch; the window gives it its
    // reads, so the server is read off the interface thread.
    telemetry::TelemetryConnection &server() { return *server_; }
    // The server's reading through `server`, configured for it as the board-counter reads are
    // and closed afterwards. Through a window's reads a server out of reach is Abort (its
    // outage told by them).
    static std::optional<CoinReading> readFromServer(telemetry::TelemetryConnection &server, const QString &machine,
                                                     const QDate &, const QTime &);

    Dataset &reca() { return *reca_; }
    // Entering (Activo): a collection is open. Idle (Reposo) otherwise.
    bool entering() const;
    int windowTag() const { return windowTag_; }
    CounterPanel panel() const { return panel_; }
    // "Cont. " + the step of each counter of the J panel shown.
    QStringList panelCaptions() const { return captions_; }
    EntryFocus focus() const { return focus_; }
    bool jackpotShown() const { return jackpotShown_; }
    QString jackpotText() const { return jackpotText_; }
    bool repaymentShown() const { return repaymentShown_; }
    Money repayment() const { return repayment_; }
    void setRepayment(Money m) { repayment_ = m; }
    bool roundTaxes() const { return roundTaxes_; }
    void setRoundTaxes(bool on) { roundTaxes_ = on; }
    const CoinReading &reading() const { return reading_; }
    // The entry's own rows: its board counters and its cash count (the count window and the
    // hopper check it opens work on them), until the save stores them with the collection.
    Database &ownRows() { return *own_; }

    // Picks the machine current in `maquinas` for the date and the typed time (an empty time is
    // the time of the pick, a half-typed one is completed). False when refused (the key
    // exists, or the time is not an hour: said with a warning).
    bool pick(const QDate &fecha, const QString &horaText);
    // Leaving a new reading of the two-counter panel, of a J panel, or the gross, taxes or faults.
    void readingLeft();
    void jReadingLeft();
    void amountsLeft();
    // The GPRS button: the board's reading kept as the entry's own counters row and typed in. A
    // row of another client's collection, or a collection stored meanwhile under the entry's
    // key, holds the place the row would take: said, nothing taken, the entry as it was.
    bool fetch();
    // Save: false when it failed (the message was shown, the entry stays). Saved again after a
    // commit that went unanswered, a collection found stored (its token there) is never saved again:
    // typed as it was sent, that is told (StoredAlready, with what another workstation changed
    // in it since) and the entry goes idle; typed otherwise since, the entry stays as typed and
    // the fields stored otherwise are named (false), for the user to cancel and correct the
    // stored one. Another workstation's collection found under the key is told so, with its
    // values, and the entry stays (false). Not found, the collection is saved, with the entry's
    // own board counters and cash count. Only what the user typed is set against what is stored
    // (CollectionSave::typedColumns).
    bool save();
    // Cancel: drops the entry with its own counters and count, and goes idle. Nothing shared is
    // written: what is stored (another workstation's rows, this entry's collection stored by a
    // save whose commit went unanswered) stays as it is.
    void cancel();
    // "Cerrar": false (with the message) while a collection is being entered.
    bool requestClose();
    // Closing the window any way: a pending entry is dropped and Reca emptied.
    void closing();
    // Clicking the caption "Local ": the jackpot pair and the repayment pair together.
    void toggleLocalCaption();

private:
    void goIdle();
    void computeDays();
    // The machine the entry counts from: as picked, while a collection is entered (a save found
    // stored after an unanswered commit brings the clients window's machine up to it meanwhile).
    QVariantMap machineRecord() const;
    // The key of the collection being entered: what makes a save the same one.
    QVariantMap collectionKey() const;
    // The rest of what the user typed, as the window shows it, set against a save found stored.
    QVariantMap typedValues() const;
    // The save's figures, computed holding the machine, where they differ from the entry's: the
    // entry takes them, and when any the window shows changes, the save is refused naming them.
    void figuresNow(const QVariantMap &computed, int windowTag, const QStringList &warnings);
    // The entry's own row of `table` (empty when none), and dropping them all.
    QVariantMap ownRow(const QString &table) const;
    void dropOwnRows();

    Session &s_;
    Dataset &clientes_;
    Dataset &maquinas_;
    std::unique_ptr<Dataset> reca_;
    std::unique_ptr<SqlCollectionQueries> queries_;
    std::unique_ptr<CollectionArithmetic> calc_;
    std::unique_ptr<telemetry::TelemetryConnection> server_;
    std::unique_ptr<SaveSettle> settle_;
    std::unique_ptr<Database> own_;
    ReadingSource source_;
    int windowTag_ = 0;
    CounterPanel panel_ = CounterPanel::B;
    QStringList captions_;
    EntryFocus focus_ = EntryFocus::None;
    bool jackpotShown_ = false;
    QString jackpotText_ = QStringLiteral("0");
    bool repaymentShown_ = false;
    Money repayment_;
    bool roundTaxes_ = true;
    bool pickRoundedTaxes_ = true;   // as the day step of the pick ran
    CoinReading reading_;
    QDate pickDate_;
    QVariantMap pickedMachine_;
};

} // namespace ravelmon::collections
