#pragma once

#include <QDialog>
#include <QMap>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "collections/cash_count.h"

class QAction;
class QLineEdit;
class QPushButton;

namespace ravelmon {
class DataBinder;
class Database;
class Dataset;
class DbNavigator;
class Session;
class WindowRegistry;
struct OpenRequest;

namespace collections {

class NewCollectionEntry;

// "Arqueo de Recaudación": the cash count of one collection. The rules are CashCount's; the
// window shows the count's table and forwards the buttons.
//
// Opened through the registry as "TFArqueos":
//  - mode 2 from the new-collection window (the request's parent), on the collection being
//    entered: the count is the entry's own (NewCollectionEntry::ownRows, as is the hopper check
//    it opens), stored with the collection by its "Grabar"; a stored count is written into that
//    entry at once;
//  - mode 0 from the collection history with preset::Client, preset::Machine, preset::Date
//    (the stored collection) and preset::Editable (false: view-only); when a count was stored
//    its onPick gets pick::AmountsChanged and pick::SplitPending (true) together with the
//    collection columns to put into the history row (Fijo, Picos, Bote, Ajuste, Varios,
//    PicosReal and, when the count rewrites it, EurBruto).
class TFArqueos : public QDialog {
    Q_OBJECT
public:
    // Where a stored count's collection columns go.
    using Stored = std::function<void(const QVariantMap &collectionColumns)>;

    // `rows`: where the count's row lives (a new collection's: the entry's own rows).
    TFArqueos(Session &s, const WindowRegistry *windows, CashCount::Mode mode, const QVariantMap &collection,
              bool mayChange, Stored stored, QWidget *parent = nullptr, Database *rows = nullptr);
    ~TFArqueos() override;

    // Builds the window for a request as described above and shows it modally; nothing when
    // the collection is not there (mode 0) or the opener is no new-collection window (mode 2).
    static void openFor(Session &s, const WindowRegistry *windows, const OpenRequest &request);
    // The columns of a stored collection that the count reads.
    static QVariantMap storedCollection(Session &s, const QString &codLocal, const QString &maquina, const QDate &fecha);
    // Writes a stored count's collection columns into the entry being collected.
    static void writeIntoEntry(NewCollectionEntry &entry, const QVariantMap &collectionColumns);

    void open(const OpenRequest &request);

    CashCount &count() { return *count_; }
    Dataset &arqueos() { return *arqueos_; }
    QLineEdit *edit(const QString &field) const { return edits_.value(field); }
    // The total shown and its colour (mode 0 colours it; mode 2 keeps it black).
    TotalColour totalColour() const { return totalColour_; }
    // The colour a denomination edit's text is shown in.
    TotalColour amountColour(const QString &field) const;

    QLineEdit *EditTotal = nullptr;
    QAction *BotonHopper = nullptr, *BotonAjuste = nullptr;
    QPushButton *BotonContadores = nullptr, *BotonCerrar = nullptr;
    DbNavigator *navigator() const { return nav_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    // Escape asks about what is being typed as closing does.
    void reject() override;

private:
    void calculaTotal();
    void showNavigator();
    void colourAmount(QLineEdit *e);

    Session &s_;
    const WindowRegistry *windows_;
    std::unique_ptr<CashCount> count_;
    std::unique_ptr<Dataset> arqueos_;
    QVariantMap collection_;
    bool readingFetched_ = false;
    DataBinder *binder_ = nullptr;
    DbNavigator *nav_ = nullptr;
    QMap<QString, QLineEdit *> edits_;
    TotalColour totalColour_ = TotalColour::Black;
};

} // namespace collections
} // namespace ravelmon
