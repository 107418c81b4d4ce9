#pragma once

#include "platform/money.h"

#include <QDate>
#include <QString>
#include <QVariantMap>
#include <array>
#include <optional>

#include <functional>

namespace ravelmon {
class Database;
class Dataset;
class Session;
}

namespace ravelmon::collections {

// The twelve denomination columns of a cash count, coins first.
inline constexpr std::array<const char *, 12> kCashDenominations{
    "10cts", "20cts", "50cts", "1Euro", "2Euros", "5Euros", "10Euros", "20Euros", "50Euros", "100Euros", "200Euros", "500Euros"};

enum class TotalColour { Black, Red };

// The cash count (Arqueos) of one collection: what the count window shows, whether it may be
// changed, and what storing it writes into the database and back into the collection.
class CashCount {
public:
    // History: a stored collection of the clients window. NewCollection: the entry (Reca) of
    // the new-collection window.
    enum class Mode { History = 0, NewCollection = 2 };

    static inline const QString MustCheckHopper = QStringLiteral("Obligatorio chequear hopper si hay una recuperación");
    static inline const QString Invoiced = QStringLiteral("Imposible editar una recaudación ya facturada.");
    static inline const QString LaterCollections =
        QStringLiteral("Imposible editar la recaudación. Existen recaudaciones posteriores.");
    static inline const QString OtherClientsCount =
        QStringLiteral("El arqueo de esta máquina y fecha pertenece a la recaudación de otro cliente. No se ha grabado.");
    // History, at the store: another workstation stored a later collection of the machine since
    // the count opened, and the hopper amount was changed.
    static inline const QString HopperOfAnEarlierCollection =
        QStringLiteral("Imposible cambiar el hopper de la recaudación. Existen recaudaciones posteriores.");
    // History, at the store: another workstation deleted the collection since the count opened.
    static inline const QString CollectionGone = QStringLiteral("El registro de Recauda ha sido borrado por otro usuario");

    // Sum of the denominations above 0; empty and negative amounts stay out.
    static Money total(const QVariantMap &count);
    // History colour of the total against the collection's gross plus the adjustment.
    static TotalColour colour(Money total, Money eurBruto, const QVariantMap &count, const QString &factuFallos);
    // Colour of a denomination edit's text ("-5,00 €"): read without its last two characters
    // (the space and the currency sign); nullopt when that is not a number (colour unchanged).
    static std::optional<TotalColour> amountColour(const QString &editText);
    // The adjustment's button opens the machine's hopper management only with something counted.
    static bool adjustmentOpensMachine(Money total) { return !total.isZero(); }
    // The collection columns storing the count sets (Fijo, Picos, Bote, Ajuste, Varios,
    // PicosReal and, by the client's way of invoicing faults, EurBruto). `collection` is the
    // collection's row as it stands before this store.
    static QVariantMap writeBack(Mode mode, const QVariantMap &count, const QVariantMap &collection,
                                 const QString &factuFallos);

    // `collection` holds at least Maquina, Fecha, CodLocal (and, for History, Factura, CtrLec1).
    // `mayChange`: the user's right to correct the history (History only). `rows`: where the
    // count's row lives: for a new collection, the entry's own rows (NewCollectionEntry::ownRows),
    // stored with the collection by its save; otherwise the main database.
    CashCount(Session &s, Mode mode, QVariantMap collection, bool mayChange = true, Database *rows = nullptr);

    Mode mode() const { return mode_; }
    Database &rows() const { return rows_; }
    const QString &factuFallos() const { return factuFallos_; }
    bool hasBoard() const { return hasBoard_; }
    bool hasLaterCollection() const { return later_; }
    // History only: the count is shown view-only; the reason is empty for a missing right.
    bool readOnly() const { return readOnly_.has_value(); }
    QString readOnlyReason() const { return readOnly_.value_or(QString()); }
    // The hopper amount may be typed in.
    bool hopperEditable() const;
    // The hopper check breakdown opens editable (otherwise view-only). `readingFetched` is the
    // new collection's board reading (NewCollection only).
    bool hopperCheckEditable(bool readingFetched = false) const;

    // The stored count; empty when the collection has none.
    const QVariantMap &stored() const { return stored_; }
    bool exists() const { return !stored_.isEmpty(); }
    // Another client's collection of the same machine and date holds the row (for a new
    // collection: the stored row its save would need).
    bool heldByOtherClient() const { return heldByOther_; }
    // What a new count starts with.
    QVariantMap newCount() const;

    // Stores `count` (edited columns over the stored ones) and, in History, the machine's
    // hopper and its check row when the hopper amount changed, all in one transaction. Returns
    // the collection columns for the caller's row in edit; nullopt when refused (the message
    // was shown and nothing was written). In History, what the count decided when it opened is
    // decided again holding the machine: a collection deleted or invoiced since, a device's
    // collection with a later one stored since, or a hopper changed once a later collection is
    // stored, are refused.
    std::optional<QVariantMap> store(const QVariantMap &count);
    // Removes the count of this collection; another client's row stays. In History, decided
    // holding the machine as store() decides (a collection invoiced since keeps its count).
    bool remove();

    // Makes `arqueos` (a cursor on Arqueos, closed) the count window's table of this count: it
    // shows this collection's row only; a new record starts as newCount(); a post is refused
    // as store() refuses (message shown, the record stays in edit) and writes, in its own
    // transaction, what store() writes; a delete asks first, spares another client's row and is
    // refused, in its transaction, as remove() refuses.
    // `stored` gets the collection columns once a post is committed.
    void attach(Dataset &arqueos, std::function<void(const QVariantMap &collectionColumns)> stored);
    static inline const QString AskDelete = QStringLiteral("¿DESEA BORRAR EL REGISTRO ACTUAL?");
    // Removes the count of a machine and date written for `codLocal` (the deletion of a stored
    // collection).
    static void removeFor(Database &db, const QString &maquina, const QDate &fecha, const QString &codLocal);

private:
    void load();
    // The reason a change is refused, its message shown; false when it may go on.
    bool refuseChange();
    bool refuseStore(const QVariantMap &count);
    // History, holding the machine's locks: the reason the store is refused now, by the
    // collection as stored now; none when it may go on.
    std::optional<QString> refusedAsStoredNow(const QVariantMap &count);
    // In History, a changed hopper amount goes to the machine's HopperAut and to the collection's
    // own check row (HopperLedger::collectionCheck), whose balances and Hopper follow it.
    void storeHopper(Money hopper);

    Session &s_;
    Mode mode_;
    Database &rows_;
    QVariantMap collection_;
    QString maquina_, codLocal_;
    QDate fecha_;
    QString factuFallos_;
    bool hasBoard_ = false;
    bool later_ = false;
    std::optional<QString> readOnly_;
    QVariantMap stored_;
    Money hopperShown_;
    bool heldByOther_ = false;
};

} // namespace ravelmon::collections
