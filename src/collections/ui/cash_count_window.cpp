/*
 * Builds the cash count window of one collection and keeps it in step with the CashCount row it
 * edits. The constructor creates the CashCount, a Dataset over that count's rows and a DataBinder,
 * then lays out bound edits for the denominations, the other amounts and the note counters.
 * Buttons on the hopper and adjustment edits open other registered windows through WindowRegistry,
 * passing the machine, date and client. openFor picks the mode and where a stored count goes,
 * open() applies read-only rules and shows the dialog modally, and calculaTotal recomputes and
 * colours the total whenever the rows or an amount change.
 */
#include "cash_count_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "collections/new_collection.h"
#include "collections/ui/new_collection_window.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/open_request.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

#include <QSqlRecord>

namespace ravelmon::collections {

namespace {

const QString Hint = QStringLiteral(
    "Este importe disminuye el impurte Bruto,\ngenerando una diferencia por contadores.\n\nPuede poner aquí el importe de "
    "Hopper\nrecuperado por un Vale. \n\nPara acceder a Vales de carga pulse\nel botón izquierdo. ");

// Sets the palette colour and also records it in the "colorTexto" property, which amountColour
// reads back; any colour but Red is treated as black.
void setTextColour(QLineEdit *e, TotalColour c)
{
    QPalette p = e->palette();
    p.setColor(QPalette::Text, c == TotalColour::Red ? Qt::red : Qt::black);
    e->setPalette(p);
    e->setProperty("colorTexto", c == TotalColour::Red ? QStringLiteral("rojo") : QStringLiteral("negro"));
}

} // namespace

TFArqueos::TFArqueos(Session &s, const WindowRegistry *windows, CashCount::Mode mode, const QVariantMap &collection,
                     bool mayChange, Stored stored, QWidget *parent, Database *rows)
    : QDialog(parent), s_(s), windows_(windows), collection_(collection)
{
    setObjectName(QStringLiteral("TFArqueos"));
    setWindowTitle(QStringLiteral("Arqueo de Recaudación"));
    // The count must exist before the dataset, which is built over its rows, and attach must come
    // before the binder binds fields to that dataset.
    count_ = std::make_unique<CashCount>(s, mode, collection, mayChange, rows);
    arqueos_ = std::make_unique<Dataset>(count_->rows(), QStringLiteral("Arqueos"));
    count_->attach(*arqueos_, std::move(stored));
    binder_ = new DataBinder(*arqueos_, s.msg(), this);

    auto *lay = new QVBoxLayout(this);
    auto *head = new QFormLayout;
    const auto shown = [this](const QString &text) {
        auto *e = new QLineEdit(text, this);
        e->setReadOnly(true);
        return e;
    };
    // Header boxes are read-only copies of the collection's machine and date, the date shown as
    // dd/MM/yyyy.
    head->addRow(QStringLiteral("Máquina "), shown(collection.value(QStringLiteral("Maquina")).toString()));
    head->addRow(QStringLiteral("Fecha "), shown(collection.value(QStringLiteral("Fecha")).toDate().toString(QStringLiteral("dd/MM/yyyy"))));
    lay->addLayout(head);

    // Creates a bound amount edit and registers it in edits_ by field name, which is how edit(),
    // amountColour and open() find it later.
    const auto amount = [this](QFormLayout *f, const QString &caption, const QString &field) {
        auto *e = binder_->newEdit(field, this);
        e->setObjectName(QStringLiteral("Edit") + field);
        binder_->bind(e, field, TextRule::Amount);
        edits_.insert(field, e);
        f->addRow(caption, e);
        return e;
    };

    auto *middle = new QHBoxLayout;
    auto *desglose = new QGroupBox(QStringLiteral(" Desglose de Recaudación"), this);
    auto *df = new QFormLayout(desglose);
    const char *captions[] = {" Moneda de 0,10 ", " Moneda de 0,20 ", " Moneda de 0,50 ", " Moneda de 1 ", " Moneda de 2 ",
                              " Billete de 5 ",   " Billete de 10 ",  " Billete de 20 ",  " Billete de 50 ",
                              " Billete de 100 ", " Billete de 200 ", " Billete de 500 "};
    // Each denomination edit recomputes the total when editing ends and recolours its own text on
    // every change.
    for (size_t i = 0; i < kCashDenominations.size(); ++i) {
        QLineEdit *e = amount(df, QString::fromUtf8(captions[i]), QLatin1String(kCashDenominations[i]));
        connect(e, &QLineEdit::editingFinished, this, &TFArqueos::calculaTotal);
        connect(e, &QLineEdit::textChanged, this, [this, e] { colourAmount(e); });
    }
    EditTotal = new QLineEdit(desglose);
    EditTotal->setObjectName(QStringLiteral("EditTotal"));
    EditTotal->setReadOnly(true);
    // Shown only: Tab goes on to the boxes typed into.
    EditTotal->setFocusPolicy(Qt::ClickFocus);
    EditTotal->setAlignment(Qt::AlignRight);
    df->addRow(QStringLiteral(" Total "), EditTotal);
    middle->addWidget(desglose);

    auto *right = new QVBoxLayout;
    auto *rf = new QFormLayout;
    QLineEdit *hopper = amount(rf, QStringLiteral("Hopper "), QStringLiteral("Hopper"));
    amount(rf, QStringLiteral("Fallos "), QStringLiteral("Fallos"));
    amount(rf, QStringLiteral("Bote / otros "), QStringLiteral("Bote"));
    amount(rf, QStringLiteral("Varios "), QStringLiteral("Varios"));
    QLineEdit *ajuste = amount(rf, QStringLiteral("Ajuste "), QStringLiteral("Ajuste"));
    ajuste->setToolTip(Hint);
    // Only the adjustment, besides the denominations, recomputes the total on editingFinished;
    // other amounts reach the total through the dataset's rowsChanged.
    connect(ajuste, &QLineEdit::editingFinished, this, &TFArqueos::calculaTotal);
    amount(rf, QStringLiteral("Pagos manuales "), QStringLiteral("Picos"));
    auto *justificacion = new QLineEdit(this);
    binder_->bind(justificacion, QStringLiteral("Justificacion"));
    rf->addRow(QStringLiteral("Justificación "), justificacion);
    auto *notas = new QPlainTextEdit(this);
    binder_->bind(notas, QStringLiteral("Notas"));
    rf->addRow(QStringLiteral("Notas "), notas);
    right->addLayout(rf);

    auto *billetes = new QGroupBox(QStringLiteral(" Contadores de billetes"), this);
    auto *bf = new QFormLayout(billetes);
    const char *contCaptions[] = {"General ", "Billetes de 5 ", "Billetes de 10 ", "Billetes de 20 ", "Billetes de 50 "};
    // Cont1 to Cont5 are bound without the amount rule and are not registered in edits_.
    for (int i = 0; i < 5; ++i) {
        auto *e = binder_->newEdit(QStringLiteral("Cont%1").arg(i + 1), billetes);
        binder_->bind(e, QStringLiteral("Cont%1").arg(i + 1));
        bf->addRow(QString::fromUtf8(contCaptions[i]), e);
    }
    right->addWidget(billetes);
    middle->addLayout(right);
    lay->addLayout(middle);

    auto *bottom = new QHBoxLayout;
    nav_ = new DbNavigator(s.msg(), this);
    nav_->setDataset(arqueos_.get());
    // The count's own question replaces the navigator's.
    nav_->setConfirmDelete(false);
    bottom->addWidget(nav_);
    BotonContadores = new QPushButton(QStringLiteral("Contadores"), this);
    BotonContadores->setToolTip(QStringLiteral("Consultar contadores por cada tipo de moneda/billete"));
    bottom->addWidget(BotonContadores);
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);

    // Copied out once so the button lambdas capture the collection's key by value.
    const QString maquina = collection.value(QStringLiteral("Maquina")).toString();
    const QDate fecha = collection.value(QStringLiteral("Fecha")).toDate();
    const QString codLocal = collection.value(QStringLiteral("CodLocal")).toString();

    // Left button of the hopper amount: the hopper check breakdown, editable or view-only.
    BotonHopper = hopper->addAction(QIcon::fromTheme(QStringLiteral("view-list-details")), QLineEdit::LeadingPosition);
    BotonHopper->setToolTip(QStringLiteral("Desglose de Hopper"));
    bindOpener(BotonHopper, this, windows, QStringLiteral("TFDesgloseHopper"), [this, maquina, fecha, codLocal] {
        OpenRequest r;
        // Mode 2 lets the hopper check be edited and 0 shows it only, as CashCount decides from
        // whether the reading was fetched.
        r.mode = count_->hopperCheckEditable(readingFetched_) ? 2 : 0;
        r.parent = this;
        r.presets = presets({{preset::Machine, maquina}, {preset::Date, fecha}, {preset::Client, codLocal},
                             {preset::StoresMachine, count_->mode() == CashCount::Mode::History}});
        // In a new collection the hopper check works on the count's own rows, so it is stored with
        // the collection, not separately.
        if (count_->mode() == CashCount::Mode::NewCollection)
            r.setPreset(preset::Rows, QVariant::fromValue(&count_->rows()));
        // The check's total becomes the count's hopper; the count stores it.
        r.onPick = [this](const QVariantMap &p) {
            guarded(s_.msg(), [&] {
                // Before writing the hopper the row must be in edit: a count with no row yet gets
                // one appended, an existing one is edited.
                if (!arqueos_->isEditing())
                    arqueos_->isEmpty() ? arqueos_->append() : arqueos_->edit();
                arqueos_->setValue(QStringLiteral("Hopper"), p.value(QString::fromUtf8(pick::HopperTotal)));
            });
        };
        windows_->open(QStringLiteral("TFDesgloseHopper"), r);
    });
    // Left button of the adjustment: the machine's hopper management, once something is counted.
    BotonAjuste = ajuste->addAction(QIcon::fromTheme(QStringLiteral("go-previous")), QLineEdit::LeadingPosition);
    BotonAjuste->setToolTip(QStringLiteral("Vales de carga"));
    bindOpener(BotonAjuste, this, windows, QStringLiteral("TFMaquinas"), [this, maquina] {
        // The total is refreshed first so the check below sees the amounts just typed, not the
        // last computed ones.
        calculaTotal();
        if (!CashCount::adjustmentOpensMachine(CashCount::total(arqueos_->currentRecord())))
            return;
        windows_->open(QStringLiteral("TFMaquinas"), OpenRequest{7, presets({{preset::Machine, maquina}}), this});
    });
    bindOpener(BotonContadores, windows, QStringLiteral("TFDesgloseContadores"), [this, maquina, fecha, codLocal] {
        // What goes wrong there is told there and stays there: the count goes on.
        guarded(s_.msg(), [&] {
            // History opens the counters window in mode 0 and any other mode in 2, though open()
            // shows this button only in history.
            windows_->open(QStringLiteral("TFDesgloseContadores"),
                           OpenRequest{count_->mode() == CashCount::Mode::History ? 0 : 2,
                                       presets({{preset::Machine, maquina}, {preset::Date, fecha}, {preset::Client, codLocal}}),
                                       this});
        });
    });
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    // A state change may turn an empty count into one with a row, which switches the navigator
    // between insert and edit.
    connect(arqueos_.get(), &Dataset::stateChanged, this, &TFArqueos::showNavigator);
    // Any change to the count's rows recomputes the shown total.
    connect(arqueos_.get(), &Dataset::rowsChanged, this, &TFArqueos::calculaTotal);
}

TFArqueos::~TFArqueos() = default;

// Returns an empty map when no collection matches the client, machine and date, which openFor
// takes as nothing to open.
QVariantMap TFArqueos::storedCollection(Session &s, const QString &codLocal, const QString &maquina, const QDate &fecha)
{
    SqlQuery q(s.db(), QStringLiteral("SELECT Maquina, CodLocal, Fecha, EurBruto, Factura, CtrLec1, Picos, PicosReal "
                                      "FROM Recauda WHERE Fecha = :f AND CodLocal = :l AND Maquina = :m"));
    q.bind(QStringLiteral(":f"), fecha).bind(QStringLiteral(":l"), codLocal).bind(QStringLiteral(":m"), maquina);
    q.exec(QStringLiteral("leyendo la recaudación"));
    QVariantMap row;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        const char *names[] = {"Maquina", "CodLocal", "Fecha", "EurBruto", "Factura", "CtrLec1", "Picos", "PicosReal"};
        // Columns come back in SELECT order, so each value takes the name at the same position in
        // names.
        for (int i = 0; i < rec.count(); ++i)
            row.insert(QLatin1String(names[i]), q.value(i));
        // Replaces the read Fecha with the QDate passed in, so the map's Fecha is always a QDate.
        row.insert(QStringLiteral("Fecha"), fecha);
    }
    return row;
}

void TFArqueos::writeIntoEntry(NewCollectionEntry &entry, const QVariantMap &collectionColumns)
{
    Dataset &reca = entry.reca();
    // Nothing is written when the entry's dataset is not open, or has no row and is not already
    // editing.
    if (!reca.isActive() || (!reca.isEditing() && reca.isEmpty()))
        return;
    if (!reca.isEditing())
        reca.edit();
    for (auto it = collectionColumns.begin(); it != collectionColumns.end(); ++it)
        reca.setValue(it.key(), it.value());
}

void TFArqueos::openFor(Session &s, const WindowRegistry *windows, const OpenRequest &request)
{
    // In new-collection mode the opener must be the new-collection window with a collection being
    // entered; otherwise nothing opens.
    if (request.mode == int(CashCount::Mode::NewCollection)) {
        auto *nueva = qobject_cast<TFNuevaRec *>(request.parent);
        if (!nueva || !nueva->entry().entering())
            return;
        NewCollectionEntry *entry = &nueva->entry();
        // The count starts from the entry's current row, may always change, writes a stored count
        // straight into the entry and keeps its rows in the entry's own database.
        auto *w = new TFArqueos(s, windows, CashCount::Mode::NewCollection, entry->reca().currentRecord(), true,
                                [entry](const QVariantMap &columns) { writeIntoEntry(*entry, columns); }, request.parent,
                                &entry->ownRows());
        // Whether the entry's reading was fetched decides later whether the hopper check may be
        // edited.
        w->readingFetched_ = entry->reading().fetched();
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->open(request);
        return;
    }
    const QVariantMap collection = storedCollection(s, request.preset(preset::Client).toString(),
                                                    request.preset(preset::Machine).toString(),
                                                    request.preset(preset::Date).toDate());
    // No stored collection for the presets means no window and no message.
    if (collection.isEmpty())
        return;
    // The callback is copied out so the stored-count lambda does not depend on the request after
    // openFor returns.
    const auto onPick = request.onPick;
    auto *w = new TFArqueos(s, windows, CashCount::Mode::History, collection,
                            request.preset(preset::Editable, true).toBool(), [onPick](const QVariantMap &columns) {
                                QVariantMap p = columns;
                                // Both flags travel with the collection columns so the history
                                // side knows the amounts changed and a split is pending.
                                p.insert(QString::fromUtf8(pick::AmountsChanged), true);
                                p.insert(QString::fromUtf8(pick::SplitPending), true);
                                if (onPick)
                                    onPick(p);
                            },
                            request.parent);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->open(request);
}

void TFArqueos::open(const OpenRequest &)
{
    // The dataset is opened here, before showNavigator and calculaTotal read whether it is empty
    // and its current row.
    nav_->setSkinSet(navigatorSkinSet(s_));
    arqueos_->open();
    const bool history = count_->mode() == CashCount::Mode::History;
    // Only a history count can be read-only: the binder stops edits, the navigator is hidden and
    // the reason, if any, is warned once.
    if (history && count_->readOnly()) {
        binder_->setReadOnly(true);
        nav_->hide();
        if (!count_->readOnlyReason().isEmpty())
            s_.msg().warning(count_->readOnlyReason());
    }
    // The hopper edit is always registered by the constructor, so this lookup is never null.
    edits_.value(QStringLiteral("Hopper"))->setReadOnly(!count_->hopperEditable());
    // The counters button shows only for a history count whose machine has a board.
    BotonContadores->setVisible(history && count_->hasBoard());
    showNavigator();
    calculaTotal();
    showModal(*this);
}

// For example an empty count shows Insert, Delete, Post and Cancel; once it has a row Edit
// replaces Insert.
void TFArqueos::showNavigator()
{
    // Edit on a count that exists; a collection without one starts it with insert.
    const int change = arqueos_->isEmpty() ? nav::Insert : nav::Edit;
    nav_->setVisibleButtons(change | nav::Delete | nav::Post | nav::Cancel);
}

TotalColour TFArqueos::amountColour(const QString &field) const
{
    // A field with no registered edit, or one never coloured red, reports black.
    const QLineEdit *e = edits_.value(field);
    return e && e->property("colorTexto").toString() == QLatin1String("rojo") ? TotalColour::Red : TotalColour::Black;
}

void TFArqueos::colourAmount(QLineEdit *e)
{
    // An emptied edit keeps the colour it had.
    if (e->text().isEmpty())
        return;
    // The edit shows the bare amount; the rule reads it as the currency text it is shown as.
    if (const auto c = CashCount::amountColour(e->text() + QStringLiteral(" €")))
        setTextColour(e, *c);
}

void TFArqueos::calculaTotal()
{
    // A closed dataset yields an empty row, so the total is computed over no values.
    const QVariantMap row = arqueos_->isActive() ? arqueos_->currentRecord() : QVariantMap();
    const Money total = CashCount::total(row);
    EditTotal->setText(total.toString(true));
    // Only a history count colours the total, comparing it with the collection's gross amount, the
    // row and the failures setting; a new collection's total stays black.
    totalColour_ = count_->mode() == CashCount::Mode::History
                       ? CashCount::colour(total, Money::fromDb(collection_.value(QStringLiteral("EurBruto"))), row,
                                           count_->factuFallos())
                       : TotalColour::Black;
    setTextColour(EditTotal, totalColour_);
}

void TFArqueos::closeEvent(QCloseEvent *e)
{
    // When the user does not confirm what is pending the close is refused and the window stays.
    if (!ConfirmaCambios(s_.msg(), *arqueos_)) {
        e->ignore();
        return;
    }
    // The dataset is closed only after the user agreed to leave.
    arqueos_->close();
    QDialog::closeEvent(e);
}

void TFArqueos::reject()
{
    // Escape closes only after the same confirmation as closing the window.
    if (ConfirmaCambios(s_.msg(), *arqueos_))
        QDialog::reject();
}

} // namespace ravelmon::collections
