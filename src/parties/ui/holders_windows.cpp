#include "holders_windows.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "parties/holders.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/pending_edit.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/skins.h"
#include "platform/ui/title_label.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::parties {

// ------------------------------------------------------------------ holders

TFTitulares::TFTitulares(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), hub_(std::make_unique<HoldersHub>(s))
{
    setObjectName(QStringLiteral("TFTitulares"));
    setWindowTitle(QStringLiteral("Mantenimiento de Titulares"));
    resize(720, 520);
    binder_ = new DataBinder(hub_->TTitulares(), s_.msg(), this);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(titleLabel(QStringLiteral("TITULARES"), this));

    auto *top = new QHBoxLayout;
    Navi = new DbNavigator(s_.msg(), this);
    Navi->setObjectName(QStringLiteral("Navi"));
    Navi->setConfirmDelete(false);   // the table asks its own question
    Navi->setDataset(&hub_->TTitulares());
    top->addWidget(Navi);
    LupaTitu = new QToolButton(this);
    LupaTitu->setObjectName(QStringLiteral("LupaTitu"));
    LupaTitu->setText(QStringLiteral("..."));
    LupaTitu->setToolTip(QStringLiteral("Buscar Titular en lista "));
    bindOpener(LupaTitu, windows_, QStringLiteral("TFBuscaTitu"), [this] {
        OpenRequest r;
        r.mode = 0;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) { hub_->locate(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaTitu"), r); });
    });
    top->addWidget(LupaTitu);
    top->addStretch();
    lay->addLayout(top);

    auto *body = new QGroupBox(this);
    auto *grid = new QGridLayout(body);
    struct Row { const char *field; const char *caption; };
    static const Row rows[] = {
        {"Dni", "Nif / Cif "},          {"Titular", "Titular "},       {"Domicilio", "Dirección "},
        {"CPostal", "C. Postal "},      {"Poblacion", "Población "},   {"Provincia", "Provincia "},
        {"Telefono", "Teléfono "},      {"Movil", "Móvil "},           {"NomRepre", "Representante "},
        {"NifRepre", "Nif del representante "}, {"SubctaCliente", " Subcuenta Acreedor "},
    };
    int r = 0;
    for (const Row &row : rows) {
        const QString field = QString::fromLatin1(row.field);
        auto *e = binder_->newEdit(field, body);
        e->setObjectName(field);
        // Postcode and sub-account are codes typed as they are.
        const bool plainCode = field == QLatin1String("CPostal") || field == QLatin1String("SubctaCliente");
        binder_->bind(e, field, plainCode ? TextRule::None : TextRule::FreeTextStar);
        grid->addWidget(new QLabel(QString::fromUtf8(row.caption), body), r, 0);
        grid->addWidget(e, r, 1);
        ++r;
    }
    grid->addWidget(new QLabel(QStringLiteral("Notas "), body), r, 0);
    auto *notas = new QPlainTextEdit(body);
    notas->setObjectName(QStringLiteral("Notas"));
    binder_->bind(notas, QStringLiteral("Notas"));
    grid->addWidget(notas, r, 1);
    lay->addWidget(body, 1);
    // Editing starts from the navigator only: typing in a browsed holder changes nothing.
    binder_->followEditing();

    auto *bottom = new QHBoxLayout;
    BtnWord = new QPushButton(QStringLiteral("&Word"), this);
    BtnWord->setObjectName(QStringLiteral("BtnWord"));
    BtnWord->setToolTip(QStringLiteral("Abre el documento Word asociado al Titular"));
    BtnExcel = new QPushButton(QStringLiteral("&Excel"), this);
    BtnExcel->setObjectName(QStringLiteral("BtnExcel"));
    BtnExcel->setToolTip(QStringLiteral("Abre el documento Excel asociado al Titular"));
    connect(BtnWord, &QPushButton::clicked, this,
            [this] { guarded(s_.msg(), [&] { hub_->openDocument(HoldersHub::Document::Word, s_.msg()); }); });
    connect(BtnExcel, &QPushButton::clicked, this,
            [this] { guarded(s_.msg(), [&] { hub_->openDocument(HoldersHub::Document::Excel, s_.msg()); }); });
    bottom->addWidget(BtnWord);
    bottom->addWidget(BtnExcel);
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);
}

TFTitulares::~TFTitulares() = default;

bool TFTitulares::prepare()
{
    if (!s_.rights().ComprobarProceso(310))
        return false;
    return guarded(s_.msg(), [&] {
        hub_->begin();
        Navi->setSkinSet(navigatorSkinSet(s_));
        Navi->setVisibleButtons(hub_->navigatorMask());
        BtnWord->setEnabled(hub_->documentsEnabled());
        BtnExcel->setEnabled(hub_->documentsEnabled());
        binder_->refresh();
    });
}

void TFTitulares::open(const OpenRequest &)
{
    if (prepare())
        showModal(*this);
    deleteLater();
}

void TFTitulares::done(int result)
{
    // A holder being typed is stored or dropped as the user says, never lost without a word.
    if (!settlePendingEdit(s_.msg(), hub_->TTitulares()))
        return;
    guarded(s_.msg(), [&] { hub_->finish(); });
    QDialog::done(result);
}

// ------------------------------------------------------------------ history

TFHistoTitu::TFHistoTitu(Session &s, Dataset &clientes, QWidget *parent)
    : QDialog(parent), s_(s), clientes_(clientes), hub_(std::make_unique<HolderHistoryHub>(s))
{
    setObjectName(QStringLiteral("TFHistoTitu"));
    setWindowTitle(QStringLiteral("Histórico de Titulares"));
    resize(720, 420);
    auto *lay = new QVBoxLayout(this);
    Grid = new DbGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setMessageBox(&s_.msg());
    Grid->setDataset(hub_->THisTitu(), {{QStringLiteral("Local"), QStringLiteral("Local"), 50},
                                        {QStringLiteral("Dni"), QStringLiteral("Dni"), 90},
                                        {QStringLiteral("Titular"), QStringLiteral("Titular"), 240},
                                        {QStringLiteral("FAlta"), QStringLiteral("Alta"), 80},
                                        {QStringLiteral("FBaja"), QStringLiteral("Baja"), 80}});
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lay->addWidget(Grid, 1);

    // The current row's fields, for the navigator's edit and insert.
    binder_ = new DataBinder(hub_->THisTitu(), s_.msg(), this);
    auto *row = new QHBoxLayout;
    const std::pair<const char *, const char *> fields[] = {
        {"Dni", "Dni "}, {"Titular", "Titular "}, {"FAlta", "Alta "}, {"FBaja", "Baja "}};
    for (const auto &[field, caption] : fields) {
        auto *e = binder_->newEdit(QString::fromLatin1(field), this);
        e->setObjectName(QString::fromLatin1(field));
        binder_->bind(e, QString::fromLatin1(field), TextRule::FreeTextStar);
        row->addWidget(new QLabel(QString::fromUtf8(caption), this));
        row->addWidget(e, QLatin1String(field) == QLatin1String("Titular") ? 3 : 1);
    }
    lay->addLayout(row);

    auto *bottom = new QHBoxLayout;
    Navegador = new DbNavigator(s_.msg(), this);
    Navegador->setObjectName(QStringLiteral("Navegador"));
    Navegador->setConfirmDelete(false);   // the history asks its own question
    Navegador->setDataset(&hub_->THisTitu());
    bottom->addWidget(Navegador);
    bottom->addStretch();
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    // Return while typing does not close the window, which keeps nothing typed.
    cerrar->setAutoDefault(false);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cerrar);
    lay->addLayout(bottom);
    connect(&hub_->THisTitu(), &Dataset::stateChanged, this,
            [this] { binder_->setReadOnly(!hub_->THisTitu().isEditing()); });
}

TFHistoTitu::~TFHistoTitu() = default;

void TFHistoTitu::prepare()
{
    guarded(s_.msg(), [&] {
        const bool browsing = clientes_.isActive() && !clientes_.isEditing() && !clientes_.isEmpty();
        hub_->begin(clientes_.isActive() && !clientes_.isEmpty() ? clientes_.field(QStringLiteral("Codigo")).asString() : QString(),
                    clientes_.isActive() ? clientes_.field(QStringLiteral("Nif2")).asString() : QString(),
                    clientes_.isActive() ? clientes_.field(QStringLiteral("Titular2")).asString() : QString(), browsing);
        Navegador->setSkinSet(navigatorSkinSet(s_));
        Navegador->setVisibleButtons(hub_->navigatorMask());
        binder_->setReadOnly(true);
        binder_->refresh();
    });
}

void TFHistoTitu::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

void TFHistoTitu::done(int result)
{
    guarded(s_.msg(), [&] { hub_->finish(); });
    QDialog::done(result);
}

// ------------------------------------------------------------------ listing selector

TFSelTitulares::TFSelTitulares(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("TFSelTitulares"));
    setWindowTitle(QStringLiteral("Listados de Titulares"));
    auto *lay = new QVBoxLayout(this);
    auto *orderBox = new QGroupBox(QStringLiteral(" Ordenado"), this);
    auto *ol = new QVBoxLayout(orderBox);
    RadioOrden = new QButtonGroup(this);
    const QStringList orders{QStringLiteral("Nif / Cif"), QStringLiteral("Titular"), QStringLiteral("Cód. Postal"),
                             QStringLiteral("Población")};
    for (int i = 0; i < orders.size(); ++i) {
        auto *r = new QRadioButton(orders[i], orderBox);
        RadioOrden->addButton(r, i);
        ol->addWidget(r);
    }
    RadioOrden->button(0)->setChecked(true);
    lay->addWidget(orderBox);

    auto *histBox = new QGroupBox(QStringLiteral(" Histórico de titulares"), this);
    auto *hl = new QHBoxLayout(histBox);
    hl->addWidget(new QLabel(QStringLiteral("Cliente "), histBox));
    EditLocal = new QLineEdit(histBox);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setMaxLength(5);
    EditLocal->setToolTip(QStringLiteral("Filtro para un Cliente (opcional)"));
    hl->addWidget(EditLocal);
    LupaLocal = new QToolButton(histBox);
    LupaLocal->setText(QStringLiteral("..."));
    bindOpener(LupaLocal, windows_, QStringLiteral("TFBuscaClientes"), [this] {
        OpenRequest r;
        r.mode = 39;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) {
            EditLocal->setText(p.value(QString::fromUtf8(pick::Code)).toString());
            clearOrder();
        };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
    });
    hl->addWidget(LupaLocal);
    lay->addWidget(histBox);
    // The order and the client exclude each other.
    connect(EditLocal, &QLineEdit::textEdited, this, [this] { clearOrder(); });
    connect(RadioOrden, &QButtonGroup::idClicked, this, [this] { EditLocal->clear(); });

    auto *buttons = new QHBoxLayout;
    Pantalla = new QPushButton(QStringLiteral("&Pantalla"), this);
    Imprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    BotonCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(Imprimir, &QPushButton::clicked, this, [this] { run(1); });
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(Pantalla);
    buttons->addWidget(Imprimir);
    buttons->addStretch();
    buttons->addWidget(BotonCerrar);
    lay->addLayout(buttons);
}

TFSelTitulares::~TFSelTitulares() = default;

void TFSelTitulares::clearOrder()
{
    // An exclusive group keeps one button checked unless exclusivity is lifted for a moment.
    RadioOrden->setExclusive(false);
    for (QAbstractButton *b : RadioOrden->buttons())
        b->setChecked(false);
    RadioOrden->setExclusive(true);
}

void TFSelTitulares::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

void TFSelTitulares::run(int tag)
{
    guarded(s_.msg(), [&] {
        HolderListingChoice choice{RadioOrden->checkedId(), EditLocal->text().trimmed()};
        std::unique_ptr<TFLisTitulares> listing;
        {
            WaitCursor wait;
            listing = std::make_unique<TFLisTitulares>(s_, choice);
        }
        if (!listing->hasRows()) {
            report::showNoDataForListing(s_);
            return;
        }
        report::printOrPreview(s_, listing->layout(), tag, this);
    });
}

} // namespace ravelmon::parties
