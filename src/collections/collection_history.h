#pragma once

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "platform/money.h"

namespace ravelmon {
class Dataset;
class Session;
}

namespace ravelmon::collections {

// The recomputations a correction of a stored collection asks for. The history's rules call
// them at the moments below; what they write is theirs. The two that follow a post run inside
// its transaction and store at once; what they have to say is shown after the commit.
class CorrectionRecomputations {
public:
    virtual ~CorrectionRecomputations() = default;
    // The corrected row's difference, from its counters and the preceding collection.
    virtual void NuevaDifer() = 0;
    // The corrected row's split between the operator and the establishment.
    virtual void CalcuReparto() = 0;
    // After the post (or a deletion), with the reference collection as the current row: the next
    // collection of the machine at this client. False when it stopped early; the follow-up is
    // then left for the next edit.
    virtual bool DiferSiguiente() = 0;
    // After the post of the machine's latest collection (or the deletion of the latest): the
    // current row's counters into the machine. Returns the message to show once stored.
    virtual QString ModiContadores() = 0;
};

// The fields of the detail whose leaving may recompute something.
enum class HistoryField { Bruto, Recaudador, Entrada, Salida, Tasas, Empresa, Local, Dias, Faltas };

// The rules of correcting a stored collection on the history page of the clients window:
// when an edit is refused, what entering it prepares (the preceding collection, the lock of
// the amounts of an older collection of a board-fitted machine), the marks, the recomputations
// a field's exit asks for, and the post, whose audit row, stamps and follow-up (the next
// collection or the machine's counters) are written in the same transaction as the row. The
// post takes the locks the table declares for a collection's save before its first read, and
// decides there, not when the edit began, whether the row is still the machine's latest; a row
// invoiced meanwhile (on another workstation) is refused once written, nothing stored.
// `historico` is the clients window's THistoricoRec; the rules hang on
// its events, so every way into an edit (the navigator, the cash count, the notes) meets them.
class HistoryCorrections : public QObject {
    Q_OBJECT
public:
    static inline const QString LaterCollections =
        QStringLiteral("Imposible editar la recaudación. Existen recaudaciones posteriores.");
    static inline const QString Invoiced = QStringLiteral("Imposible editar una recaudación ya facturada.");
    static inline const QString HopperAfterNext =
        QStringLiteral("No se modificará el control de hopper, modifíquelo manualmente si fuera necesario.");
    static inline const QString HopperAfterLatest =
        QStringLiteral("No se modificará el control de hopper. Deberá modificarlo manualmente si fuera necesario.\r"
                       "Si desea que se recalcule automaticamente, deberá borrar la recaudación y crearla de nuevo.");
    static QString noEarlierMessage(const QString &client);
    // The refusal of a correction's save once the collection's invoice (`factura`: its
    // Recauda.Factura) has been issued since the edit began: nothing stored, the row stays as
    // typed.
    static QString invoicedMeanwhileMessage(const QString &factura);
    // The refusal of an edit begun on a collection whose invoice was issued after the window
    // read it: the row shows no invoice, the stored one has.
    static QString invoicedBeforeMessage(const QString &factura);
    static QString logConcept(const QString &machine, const QDate &fecha);

    HistoryCorrections(Session &s, Dataset &historico, QObject *parent = nullptr);
    ~HistoryCorrections() override;

    Dataset &historico() { return historico_; }
    // Every collection of the edited machine, at any client, in date order; during an edit it
    // stands on the collection before the edited one (closed when there is none at this client).
    Dataset &TAntesRec() { return *antes_; }

    // Until set, a post runs no follow-up and an exit recomputes nothing.
    void setRecomputations(CorrectionRecomputations *r) { recomp_ = r; }
    CorrectionRecomputations *recomputations() const { return recomp_; }

    // Opens TAntesRec on the machine's collections, sets TienePosterior when the machine's last
    // collection is not (fecha, client), and leaves it on the collection before that one. False,
    // and TAntesRec closed, when there is none or it is at another client.
    bool openPreceding(const QString &machine, const QDate &fecha, const QString &client);
    // After a deletion: both marks cleared, TAntesRec closed.
    void clearMarks();

    // The user's right to correct the history (the modify level of its process).
    bool mayEdit() const;
    // The guard of the Edit button without its messages: the right, not invoiced, and not a
    // device-read collection with later collections of its machine.
    bool editAllowed() const;
    // Puts the current row into edit through the guard; false when refused (the message shown).
    bool startEdit();

    bool importesCambiados() const { return importesCambiados_; }
    bool tienePosterior() const { return tienePosterior_; }
    bool repartoPendiente() const { return repartoPendiente_; }
    // During an edit: the edited row is its machine's latest collection.
    bool isLatest() const { return latest_; }
    // During an edit: gross, taxes, shortfall, days and counters are read-only.
    bool locked() const { return locked_; }

    // Leaving a field of the detail while the row is in edit.
    void fieldLeft(HistoryField f);

    // "Sólo la seleccionada" (true) or "Todas las Máquinas": cancels an edit, closes the
    // preceding collections, filters the history to the current row's machine or not.
    void setViewOne(bool one);
    bool viewOne() const { return viewOne_; }
    // The editing navigator is offered in the unfiltered view only.
    bool navigatorEnabled() const { return mayEdit() && !viewOne_; }

    // Gross the counters give since the preceding collection at this client, or since the
    // machine's installation here; nothing without an installation row.
    std::optional<Money> theoretical();

    // The cash count of the current row stored a count: `pick` holds the marks it asks for
    // (pick::AmountsChanged, pick::SplitPending) and the collection columns the count sets,
    // which go into the row, put into edit through the guard.
    void cashCountReturned(const QVariantMap &pick);
    // The board notes closed: with the right, the row goes into edit through the guard.
    void notesReturned();

    // "Acumulado Bruto " and "Acumulado Empresa " of a client.
    static std::pair<Money, Money> clientTotals(Session &s, const QString &client);

signals:
    // A mark, the lock or the edit changed: the page shows them again.
    void changed();

private:
    void guardEdit();
    void enterEdit();
    void beforePost();
    void refuseInvoiced();
    // The collection's `Factura` as stored now, trimmed.
    QString storedInvoice();
    void followUp();
    void afterCommit();
    bool laterCollectionExists(const QString &machine, const QDate &fecha) const;
    void recompute(void (CorrectionRecomputations::*what)());

    Session &s_;
    Dataset &historico_;
    std::unique_ptr<Dataset> antes_;
    CorrectionRecomputations *recomp_ = nullptr;
    bool importesCambiados_ = false;
    bool tienePosterior_ = false;
    bool repartoPendiente_ = false;
    bool latest_ = false;
    bool locked_ = false;
    bool viewOne_ = false;
    // The post's follow-up: stopped early (the marks stay), and what it has to say.
    bool followUpStopped_ = false;
    bool nextRecomputed_ = false;
    QStringList followUpMessages_;
};

// The collection was read by a device (bluetooth or the board's telemetry): CtrLec1 1 or 4.
bool readByDevice(const QVariant &ctrLec1);

// Texts of the read report: how the collection was read ("Tipo de lectura realizada") and the
// error or kind of access ("Tipo de Error / Acceso"); an unlisted code shows nothing.
QString readingTypeText(const QVariant &ctrLec1);
QString accessErrorText(const QVariant &ctrErr1);

} // namespace ravelmon::collections
