/*
 * Builds and runs the clients maintenance dialog over the ClientsHub's tables: a top bar with
 * code, name, type, navigator and openers, then tabs for general data, ledger books, invoices,
 * agenda and empty pages, bound to TClientes or the agenda table through DataBinder. Each opening
 * runs prepare, which opens the tables, fills the lookups, shows the last client or the first and
 * applies rights, then the modal loop, then finish, which keeps the code and closes the hub's
 * tables. done and pageChanged keep the window or page until pending typing is stored. Other
 * windows open by name through the registry.
 */
#include "clients_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "parties/client_agenda.h"
#include "parties/client_mass_update.h"
#include "parties/client_record.h"
#include "parties/clients_hub.h"
#include "parties/holders.h"
#include "parties/ledger.h"
#include "parties/ui/ledger_grid.h"
#include "parties/ui/ledger_panel.h"
#include "platform/dataset.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/ui/clickable_label.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/title_label.h"
#include "platform/ui/hint_button.h"
#include "platform/ui/window_registry.h"
#include "platform/ui/skins.h"

namespace ravelmon::parties {

namespace {
QComboBox *combo(const QStringList &items, QWidget *parent, bool editable = false)
{
    auto *c = new QComboBox(parent);
    c->setEditable(editable);
    c->addItems(items);
    return c;
}
// The index k of a caption is also used as OwnerDocuments::Kind(k) in rebuildDocumentMenu and as
// the slot in BotonesDocumentos and documentMenus_.
const char *documentCaptions[4] = {"Word", "Excel", "Pdf", "Jpg"};
} // namespace

TFClientes::TFClientes(Session &s, ClientsHub &hub, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), hub_(hub), windows_(windows)
{
    setObjectName(QStringLiteral("TFClientes"));
    setWindowTitle(QStringLiteral("Mantenimiento de Clientes"));
    resize(1100, 760);

    // Created before any page is built, because every builder binds its edits through binder_.
    binder_ = new DataBinder(hub_.TClientes(), s_.msg(), this);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(buildTop());

    pages_ = new QTabWidget(this);
    // Page i goes into pageWidgets_[i] and becomes tab i, so a tab's index is its page constant;
    // applyRights, prepare and pageChanged rely on that.
    for (int i = 0; i < PageCount; ++i) {
        QWidget *page = nullptr;
        switch (i) {
        case PageGeneral: page = buildGeneral(); break;
        case PagePrestamos:
            page = buildLedgerPage({int(LedgerKind::Prestamos), int(LedgerKind::PrestamosRec), int(LedgerKind::PrestamosPer)});
            break;
        case PageVales: page = buildLedgerPage({int(LedgerKind::Vales), int(LedgerKind::ValesCarga)}); break;
        case PageFacturas: page = buildInvoices(); break;
        case PageAgenda: page = buildAgenda(); break;
        default:
            // Pages whose content other parts of the program bring; shown empty until then.
            page = new QWidget;
            break;
        }
        page->setObjectName(QStringLiteral("page%1").arg(i));
        pageWidgets_[size_t(i)] = page;
        pages_->addTab(page, clientsPageCaption(i));
    }
    lay->addWidget(pages_, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);

    // The three connections are made only after all pages exist; stateChanged uses agendaBinder_,
    // which buildAgenda creates, so it can only run from here on.
    connect(pages_, &QTabWidget::currentChanged, this, &TFClientes::pageChanged);
    connect(&hub_, &ClientsHub::clientChanged, this, &TFClientes::clientMoved);
    connect(&hub_.TClientes(), &Dataset::stateChanged, this, &TFClientes::stateChanged);
    // Sets the read-only state of the edits for the table's current state before the first
    // showing.
    stateChanged();
}

TFClientes::~TFClientes() = default;

QWidget *TFClientes::buildTop()
{
    auto *top = new QWidget(this);
    auto *rows = new QVBoxLayout(top);
    rows->setContentsMargins(0, 0, 0, 0);
    auto *lay = new QHBoxLayout;
    rows->addLayout(lay);

    lay->addWidget(new QLabel(QStringLiteral("Código "), top));
    EditCodigo = new QLineEdit(top);
    EditCodigo->setObjectName(QStringLiteral("EditCodigo"));
    EditCodigo->setFixedWidth(70);
    // The client code is bound with the Code rule; stateChanged leaves it editable only while a
    // client is being inserted.
    binder_->bind(EditCodigo, QStringLiteral("Codigo"), TextRule::Code);
    lay->addWidget(EditCodigo);

    auto *labelLocal = new ClickableLabel(QStringLiteral("Local "), top);
    lay->addWidget(labelLocal);
    EditNomLocal = new QLineEdit(top);
    EditNomLocal->setObjectName(QStringLiteral("EditNomLocal"));
    binder_->bind(EditNomLocal, QStringLiteral("Local"), TextRule::FreeTextStar);
    lay->addWidget(EditNomLocal, 2);

    auto *labelTipo = new ClickableLabel(QStringLiteral("Tipo "), top);
    lay->addWidget(labelTipo);
    ComboTipo = new QComboBox(top);
    ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
    ComboTipo->setMinimumWidth(140);
    binder_->bind(ComboTipo, QStringLiteral("TipoCliente"));
    lay->addWidget(ComboTipo, 1);
    BtnTipoLocal = new QPushButton(QStringLiteral("+"), top);
    BtnTipoLocal->setToolTip(QStringLiteral("Añadir nuevo tipo de local"));
    BtnTipoLocal->hide();
    lay->addWidget(BtnTipoLocal);
    // Clicking the "Tipo" label shows or hides the "+" button, which starts hidden.
    connect(labelTipo, &ClickableLabel::clicked, BtnTipoLocal, [this] { BtnTipoLocal->setVisible(!BtnTipoLocal->isVisible()); });
    // The types window runs modally, so fillLookups runs only after it closes and picks up the
    // types added there.
    bindOpener(BtnTipoLocal, windows_, QStringLiteral("TFTipoLocales"), [this] {
        openWindow(QStringLiteral("TFTipoLocales"), 0);
        guarded(s_.msg(), [&] { fillLookups(); });
    });

    lay = new QHBoxLayout;
    rows->addLayout(lay);
    Navega1 = new DbNavigator(s_.msg(), top);
    Navega1->setObjectName(QStringLiteral("Navega1"));
    Navega1->setConfirmDelete(false);   // the client's deletion asks its own questions
    Navega1->setDataset(&hub_.TClientes());
    lay->addWidget(Navega1);

    LupaClientes = hintButton(QString(), QStringLiteral("Buscar"), QStringLiteral("Buscar Cliente en lista "), top);
    bindOpener(LupaClientes, windows_, QStringLiteral("TFBuscaClientes"), [this] { openClientSearch(); });
    lay->addWidget(LupaClientes);

    BotonMapa = hintButton(QString(), QStringLiteral("Mapa"), QStringLiteral("Visualizar la ubicación del cliente"), top);
    // A client with either coordinate at 0 is treated as having no location, and the map window is
    // not opened.
    bindOpener(BotonMapa, windows_, QStringLiteral("TFLocalizacion"), [this] {
        Dataset &c = hub_.TClientes();
        if (!c.isActive() || c.field(QStringLiteral("Latitud")).asFloat() == 0 || c.field(QStringLiteral("Longitud")).asFloat() == 0)
            return;
        openWindow(QStringLiteral("TFLocalizacion"), 0);
    });
    lay->addWidget(BotonMapa);

    BtPlaning = hintButton(QString(), QStringLiteral("Planning"), QStringLiteral("Abrir Planning anual del Cliente"), top);
    bindOpener(BtPlaning, windows_, QStringLiteral("TFPlaningCli"), [this] { openWindow(QStringLiteral("TFPlaningCli"), 0); });
    lay->addWidget(BtPlaning);

    BBoletines = hintButton(QString(), QStringLiteral("Albarán"), QStringLiteral("Imprimir el albarán para Recaudación manual \ndel Cliente actual"), top);
    // With no current client code the button does nothing; otherwise the window opens in mode 1.
    bindOpener(BBoletines, windows_, QStringLiteral("TFSelBoletines"), [this] {
        if (hub_.codigo().isEmpty())
            return;
        openWindow(QStringLiteral("TFSelBoletines"), 1);
    });
    lay->addWidget(BBoletines);

    for (int k = 0; k < 4; ++k) {
        auto *b = hintButton(QString(), QString::fromLatin1(documentCaptions[k]), QString(), top);
        b->setObjectName(QStringLiteral("Boton") + QString::fromLatin1(documentCaptions[k]));
        auto *menu = new QMenu(b);
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
        // The filter lets eventFilter rebuild each document menu when the mouse enters its button.
        b->installEventFilter(this);
        BotonesDocumentos[size_t(k)] = b;
        documentMenus_[size_t(k)] = menu;
        lay->addWidget(b);
    }

    BImpresora = new QPushButton(QStringLiteral("&Imprimir"), top);
    BImpresora->setToolTip(QStringLiteral("Imprimir ficha Cliente"));
    BImpresora->hide();
    // Clicking the "Local" label shows or hides the hidden print button.
    connect(labelLocal, &ClickableLabel::clicked, BImpresora, [this] { BImpresora->setVisible(!BImpresora->isVisible()); });
    connect(BImpresora, &QPushButton::clicked, this, &TFClientes::printImage);
    lay->addWidget(BImpresora);

    BotonAyuda = new QPushButton(QStringLiteral("A&yuda"), top);
    BotonAyuda->setObjectName(QStringLiteral("BotonAyuda"));
    // Help opens on the "CLIENTES" topic.
    bindOpener(BotonAyuda, windows_, QStringLiteral("TFAyuda"),
               [this] { openWindow(QStringLiteral("TFAyuda"), 0, presets({{preset::Topic, QStringLiteral("CLIENTES")}})); });
    lay->addStretch();
    lay->addWidget(BotonAyuda);
    return top;
}

QWidget *TFClientes::buildGeneral()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);

    // Each edit is named after its field and bound to it; the default rule is FreeTextStar unless
    // another rule is passed.
    auto edit = [this](const QString &field, TextRule rule = TextRule::FreeTextStar) {
        auto *e = binder_->newEdit(field);
        e->setObjectName(field);
        binder_->bind(e, field, rule);
        return e;
    };
    // With two widgets the row is split 1 to 2 in width, as in postcode and town.
    auto row = [](QGridLayout *g, int r, QWidget *label, QWidget *w1, QWidget *w2 = nullptr) {
        g->addWidget(label, r, 0);
        if (w2) {
            auto *h = new QHBoxLayout;
            h->addWidget(w1, 1);
            h->addWidget(w2, 2);
            g->addLayout(h, r, 1);
        } else {
            g->addWidget(w1, r, 1);
        }
    };
    auto label = [](const QString &t) { return new QLabel(t); };

    // Datos del Local
    auto *local = new QGroupBox(QStringLiteral(" Datos del Local"), page);
    auto *gl = new QGridLayout(local);
    auto *nif2 = edit(QStringLiteral("Nif2"), TextRule::None);
    auto *titular2 = edit(QStringLiteral("Titular2"), TextRule::None);
    // The icon sits inside the Nif edit and opens the holders window; bindOpener also receives the
    // edit.
    auto *nif2Btn = nif2->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QLineEdit::TrailingPosition);
    bindOpener(nif2Btn, nif2, windows_, QStringLiteral("TFTitulares"), [this] { openWindow(QStringLiteral("TFTitulares"), 0); });
    auto *tit2Btn = titular2->addAction(style()->standardIcon(QStyle::SP_FileDialogInfoView), QLineEdit::TrailingPosition);
    bindOpener(tit2Btn, titular2, windows_, QStringLiteral("TFHistoTitu"), [this] { openWindow(QStringLiteral("TFHistoTitu"), 0); });
    auto *lupaTitu2 = hintButton(QString(), QStringLiteral("..."), QStringLiteral("Buscar Titular"), local);
    // The pick is delivered to the establishment holder fields (Nif2, Titular2) through
    // openHolderSearch.
    bindOpener(lupaTitu2, windows_, QStringLiteral("TFBuscaTitu"), [this] { openHolderSearch(int(HolderPick::Establishment)); });
    {
        auto *h = new QHBoxLayout;
        h->addWidget(nif2, 1);
        h->addWidget(label(QStringLiteral("Titular ")));
        h->addWidget(titular2, 3);
        h->addWidget(lupaTitu2);
        gl->addWidget(label(QStringLiteral("Nif ")), 0, 0);
        gl->addLayout(h, 0, 1);
    }
    row(gl, 1, label(QStringLiteral("Dirección ")), edit(QStringLiteral("Direccion")));
    row(gl, 2, label(QStringLiteral("C.Postal / Población ")), edit(QStringLiteral("CPostal"), TextRule::FreeText),
        edit(QStringLiteral("Poblacion")));
    row(gl, 3, label(QStringLiteral("Provincia ")), edit(QStringLiteral("Provincia")));
    row(gl, 4, label(QStringLiteral("Teléfono ")), edit(QStringLiteral("Telefono")));
    row(gl, 5, label(QStringLiteral("Móvil ")), edit(QStringLiteral("Movil")));
    auto *notas = new QPlainTextEdit(local);
    notas->setObjectName(QStringLiteral("Observaciones"));
    notas->setMaximumHeight(70);
    binder_->bind(notas, QStringLiteral("Observaciones"));
    row(gl, 6, label(QStringLiteral("Notas")), notas);
    row(gl, 7, label(QStringLiteral("Local en documentos ")), edit(QStringLiteral("LibC3")));
    row(gl, 8, label(QStringLiteral("Web / Email ")), edit(QStringLiteral("Web")), edit(QStringLiteral("Email")));
    row(gl, 9, label(QStringLiteral("Ref. Catastral ")), edit(QStringLiteral("Catastral")));
    auto *comunidad = combo(comunidades(), local);
    binder_->bind(comunidad, QStringLiteral("Comunidad"));
    row(gl, 10, label(QStringLiteral("Comunidad ")), comunidad);
    grid->addWidget(local, 0, 0, 3, 1);

    // Autorizaciones
    auto *auth = new QGroupBox(QStringLiteral(" Autorizaciones"), page);
    auto *ga = new QGridLayout(auth);
    editH_ = edit(QStringLiteral("H"), TextRule::FreeText);
    auto *hBtn = editH_->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    // The identification window opens only for a non-empty code that isReservedClient rejects;
    // otherwise a warning is shown instead.
    bindOpener(hBtn, editH_, windows_, QStringLiteral("TFId"), [this] {
        const QString c = hub_.codigo();
        if (c.isEmpty() || isReservedClient(c)) {
            s_.msg().warning(QStringLiteral("Seleccione un Cliente válido"));
            return;
        }
        openWindow(QStringLiteral("TFId"), 1);
    });
    row(ga, 0, label(QStringLiteral("Autorización ")), editH_);
    auto *contrato = edit(QStringLiteral("Contrato"));
    auto *fAutoriza = edit(QStringLiteral("FAutoriza"));
    // Slots 5 and 6 hold the contract and authorisation date icons; slots 0 to 4 are filled by the
    // agenda dates 11 to 15 in buildAgenda.
    IconosPlanning[5] = addPlanningIcon(contrato, AgendaDate::Contract, QStringLiteral("Contrato"), false);
    IconosPlanning[6] = addPlanningIcon(fAutoriza, AgendaDate::Authorisation, QStringLiteral("FAutoriza"), false);
    row(ga, 1, label(QStringLiteral("F. Contrato ")), contrato);
    row(ga, 2, label(QStringLiteral("F. Autorización ")), fAutoriza);
    row(ga, 3, label(QStringLiteral("Vto. Autoriz. ")), edit(QStringLiteral("FVto")));
    grid->addWidget(auth, 0, 1);

    // Datos de Recaudación
    auto *rec = new QGroupBox(QStringLiteral(" Datos de Recaudación"), page);
    auto *gr = new QGridLayout(rec);
    auto lookup = [&](const QString &field) {
        auto *c = new QComboBox(rec);
        c->setObjectName(field);
        binder_->bind(c, field);
        return c;
    };
    auto *labelRec = new ClickableLabel(QStringLiteral("Recaudador "), rec);
    auto *labelZona = new ClickableLabel(QStringLiteral("Zona "), rec);
    auto *labelCom = new ClickableLabel(QStringLiteral("Comercial "), rec);
    auto *cRec = lookup(QStringLiteral("Recaudador"));
    auto *cTec = lookup(QStringLiteral("Tecnico"));
    auto *cCom = lookup(QStringLiteral("Comercial"));
    // These three combos share the employee list and are refilled from it together in fillLookups.
    empleadoCombos_ = {cRec, cTec, cCom};
    comboEmpresa_ = new QComboBox(rec);
    comboEmpresa_->setObjectName(QStringLiteral("Empresa"));
    binder_->bindCode(comboEmpresa_, QStringLiteral("Empresa"));
    comboZona_ = lookup(QStringLiteral("Zona"));
    // The zone's collector and technician, set by the client's rules as the zone is written,
    // show at once.
    connect(comboZona_, &QComboBox::textActivated, this, [this] { binder_->refresh(); });
    // Each "Actualizar" button starts hidden, appears or hides when its label is clicked, and runs
    // massUpdate for its own field.
    auto massButton = [&](CollectionField f, ClickableLabel *l) {
        auto *b = new QPushButton(QStringLiteral("Actualizar"), rec);
        b->setToolTip(massUpdateHint(f));
        b->hide();
        connect(l, &ClickableLabel::clicked, b, [b] { b->setVisible(!b->isVisible()); });
        connect(b, &QPushButton::clicked, this, [this, f] { massUpdate(f); });
        return b;
    };
    BtnActualizaRecaudador = massButton(CollectionField::Recaudador, labelRec);
    BtnActualizaZona = massButton(CollectionField::Zona, labelZona);
    BtnActualizaComercial = massButton(CollectionField::Comercial, labelCom);
    auto withButton = [](QWidget *w, QWidget *b) {
        auto *box = new QWidget;
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(w, 1);
        h->addWidget(b);
        return box;
    };
    row(gr, 0, labelRec, withButton(cRec, BtnActualizaRecaudador));
    row(gr, 1, label(QStringLiteral("Técnico ")), cTec);
    row(gr, 2, label(QStringLiteral("Empresa ")), comboEmpresa_);
    row(gr, 3, labelZona, withButton(comboZona_, BtnActualizaZona));
    row(gr, 4, labelCom, withButton(cCom, BtnActualizaComercial));
    auto *recPlan = new QCheckBox(QStringLiteral(" Recaudar por Planing"), rec);
    binder_->bind(recPlan, QStringLiteral("RecPlan"));
    gr->addWidget(recPlan, 5, 1);
    grid->addWidget(rec, 1, 1);

    // Datos de Facturación
    auto *fac = new QGroupBox(QStringLiteral(" Datos de Facturación"), page);
    auto *gf = new QGridLayout(fac);
    auto *nif = edit(QStringLiteral("Nif"), TextRule::None);
    auto *titular = edit(QStringLiteral("Titular"), TextRule::None);
    auto *lupaTitu = hintButton(QString(), QStringLiteral("..."), QStringLiteral("Buscar Titular para Facturas"), fac);
    // Here the pick is delivered to the invoice holder fields (Nif, Titular) instead.
    bindOpener(lupaTitu, windows_, QStringLiteral("TFBuscaTitu"), [this] { openHolderSearch(int(HolderPick::Invoice)); });
    {
        auto *h = new QHBoxLayout;
        h->addWidget(nif, 1);
        h->addWidget(titular, 3);
        h->addWidget(lupaTitu);
        gf->addWidget(label(QStringLiteral("Titular de Factura ")), 0, 0);
        gf->addLayout(h, 0, 1);
    }
    // stateChanged reads this property and sets these edits read-only again after the binder has
    // changed read-only for all edits.
    for (QLineEdit *e : {nif2, titular2, nif, titular})
        e->setProperty("alwaysReadOnly", true);
    // The holders are chosen through their searches, never typed: the way to them from the
    // keyboard too, where Tab reaches them.
    for (QToolButton *b : {lupaTitu2, lupaTitu})
        b->setProperty("choosesBox", true);
    // A whole Nif ("50111222K") shows beside the button inside its box.
    for (QLineEdit *e : {nif2, nif}) {
        // The measured text is one character longer than a whole Nif. With 80 px of text and a 16
        // px icon the minimum width is 80 + 28 + 16 = 124 px; an edit with no action gets no icon
        // allowance.
        const int text = e->fontMetrics().horizontalAdvance(QStringLiteral("50111222KM"));
        const int button = e->actions().isEmpty() ? 0 : e->style()->pixelMetric(QStyle::PM_SmallIconSize) + 12;
        e->setMinimumWidth(text + button + 16);
    }
    row(gf, 1, label(QStringLiteral("Última Factura ")), edit(QStringLiteral("Factura")));
    // The series list is a blank entry followed by the letters A to Z, 27 entries in all.
    QStringList series{QString()};
    for (char c = 'A'; c <= 'Z'; ++c)
        series << QString(QChar::fromLatin1(c));
    auto *digito = combo(series, fac);
    binder_->bind(digito, QStringLiteral("Digito"));
    row(gf, 2, label(QStringLiteral("Serie Facturas ")), digito);
    auto *fallos = combo({QStringLiteral("S"), QStringLiteral("N")}, fac);
    binder_->bind(fallos, QStringLiteral("FactuFallos"));
    row(gf, 3, label(QStringLiteral("Facturar fallos ")), fallos);
    row(gf, 4, label(QStringLiteral("CCC ")), edit(QStringLiteral("CCC")));
    grid->addWidget(fac, 2, 1);

    // Outside the groups.
    auto *rest = new QWidget(page);
    auto *h = new QHBoxLayout(rest);
    auto *labelLat = new ClickableLabel(QStringLiteral(" Latitud "), rest);
    auto *labelLon = new ClickableLabel(QStringLiteral(" Longitud "), rest);
    auto *labelSub = new ClickableLabel(QStringLiteral(" Subcuenta Acreedor "), rest);
    h->addWidget(labelLat);
    h->addWidget(edit(QStringLiteral("Latitud")));
    h->addWidget(labelLon);
    h->addWidget(edit(QStringLiteral("Longitud")));
    h->addWidget(labelSub);
    h->addWidget(edit(QStringLiteral("SubctaCliente"), TextRule::FreeText));
    BtnSubCuentas = new QPushButton(QStringLiteral("Subcuentas"), rest);
    BtnSubCuentas->setToolTip(QStringLiteral("Añadir subcuentas enlace contable"));
    BtnSubCuentas->hide();
    for (ClickableLabel *l : {labelLat, labelLon, labelSub})
        connect(l, &ClickableLabel::clicked, BtnSubCuentas, [this] { BtnSubCuentas->setVisible(!BtnSubCuentas->isVisible()); });
    bindOpener(BtnSubCuentas, windows_, QStringLiteral("TFEnlaceContable"),
               [this] { openWindow(QStringLiteral("TFEnlaceContable"), 0); });
    h->addWidget(BtnSubCuentas);
    h->addWidget(new QLabel(QStringLiteral(" Estado")));
    // The state offers a blank, "A" and "I".
    auto *marca = combo({QStringLiteral(" "), QStringLiteral("A"), QStringLiteral("I")}, rest);
    binder_->bind(marca, QStringLiteral("Marca"));
    h->addWidget(marca);
    VerInactivos = new QCheckBox(QStringLiteral("Visible inactivos"), rest);
    VerInactivos->setObjectName(QStringLiteral("VerInactivos"));
    // The box changes the record's showInactive setting; openClientSearch also sets it from the
    // search's pick, which runs this handler too.
    connect(VerInactivos, &QCheckBox::toggled, this, [this](bool on) {
        guarded(s_.msg(), [&] { hub_.record().setShowInactive(on); });
    });
    h->addWidget(VerInactivos);
    h->addStretch();
    // The fields outside the groups span both columns on row 3, and stretching row 4 keeps the
    // groups at the top.
    grid->addWidget(rest, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget *TFClientes::buildLedgerPage(const QList<int> &kinds)
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    // Each panel is stored at the slot of its kind's value, not at its place on the page, so done
    // and pageChanged walk every slot and skip the empty ones.
    for (int k : kinds) {
        LedgerBook &book = hub_.ledger(LedgerKind(k));
        auto *panel = new LedgerPanel(book, s_.msg(), *binder_, {}, page);
        // The listing opens in the kind's reportMode with the current client as local and no
        // machine.
        bindOpener(panel->printButton(), windows_, QStringLiteral("TFSelFinanciero"), [this, k] {
            openWindow(QStringLiteral("TFSelFinanciero"), ledgerInfo(LedgerKind(k)).reportMode,
                       presets({{preset::EditLocal, hub_.codigo()}, {preset::EditMaquina, QString()}}));
        });
        ledgerPanels_[size_t(k)] = panel;
        lay->addWidget(panel, 1);
    }
    return page;
}

QWidget *TFClientes::buildAgenda()
{
    ClientAgenda &agenda = hub_.agenda();
    // A second binder over the agenda table; stateChanged makes it read-only while a client is
    // being inserted.
    agendaBinder_ = new DataBinder(agenda.TAgenda(), s_.msg(), this);
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    auto *title = titleLabel(QStringLiteral("AGENDA CLIENTE"), page);
    top->addWidget(title);
    top->addStretch();
    BtnEtiquetasAgenda = new QPushButton(QStringLiteral("Consultar / Modificar"), page);
    BtnEtiquetasAgenda->setObjectName(QStringLiteral("BtnEtiquetasAgenda"));
    BtnEtiquetasAgenda->setToolTip(QStringLiteral("Cambiar el texto de las etiquetas de la Agenda"));
    // The labels are reloaded after the configuration window closes, so renamed labels show at
    // once.
    bindOpener(BtnEtiquetasAgenda, windows_, QStringLiteral("TFConfigAge"), [this] {
        openWindow(QStringLiteral("TFConfigAge"), 0);
        showAgendaLabels();
    });
    top->addWidget(BtnEtiquetasAgenda);
    lay->addLayout(top);

    // Long texts and dates on the left, short texts on the right.
    auto *grid = new QGridLayout;
    lay->addLayout(grid);
    // Fields 1 to 15 go to columns 0 and 1, fields 16 to 30 to columns 2 and 3, each on rows 0 to
    // 14: field 16 lands on row 0, column 2, and field 30 on row 14.
    for (int n = 1; n <= 30; ++n) {
        const QString field = clientAgendaField(n);
        auto *label = new QLabel(page);
        auto *edit = agendaBinder_->newEdit(field, page);
        edit->setObjectName(field);
        agendaBinder_->bind(edit, field, TextRule::FreeText);
        // Fields 11 to 15 are the agenda dates: narrower edits, each with a planning icon stored
        // at IconosPlanning[n - 11], that is slots 0 to 4.
        if (n >= 11 && n <= 15) {
            edit->setToolTip(QStringLiteral("Fecha de Agenda de Clientes configurable\npor el usuario.\n\n"
                                            "Puede insertar un evento en el Planning del\nCliente pulsando el icono de la izquierda."));
            edit->setMaximumWidth(130);
            IconosPlanning[size_t(n - 11)] = addPlanningIcon(edit, AgendaDate::Agenda, field, true);
        }
        EtiquetasAgenda[size_t(n - 1)] = label;
        CamposAgenda[size_t(n - 1)] = edit;
        const int row = n <= 15 ? n - 1 : n - 16;
        const int col = n <= 15 ? 0 : 2;
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1);
    }
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);
    lay->addStretch();
    return page;
}

QAction *TFClientes::addPlanningIcon(QLineEdit *edit, AgendaDate kind, const QString &field, bool agendaRow)
{
    // The icon sits at the start of the edit, so the edit keeps focus while the icon is clicked.
    auto *icon = edit->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), QLineEdit::LeadingPosition);
    icon->setToolTip(QStringLiteral("Insertar evento en el Planning del Cliente"));
    connect(icon, &QAction::triggered, this, [this, edit, kind, field, agendaRow] {
        // A date still being typed counts: the icon sits in the edit, which keeps the focus. One
        // that is no date was said, and stays typed: no event for the date stored before it.
        if (edit->isModified()) {
            // Emitting editingFinished lets the binder take the typed text; if the edit is still
            // marked modified afterwards, the text was not accepted and nothing is added.
            emit edit->editingFinished();
            if (edit->isModified())
                return;
        }
        guarded(s_.msg(), [&] {
            Dataset &ds = agendaRow ? hub_.agenda().TAgenda() : hub_.TClientes();
            // With the table closed, or empty with nothing being typed, there is no date to read.
            if (!ds.isActive() || (ds.isEmpty() && !ds.isEditing()))
                return;
            const QDate fecha = ds.field(field).asDate();
            // The events window opens only when the agenda reports AddedOpenEditor, preset to the
            // agenda's planning date; any other result opens nothing.
            if (hub_.agenda().insertarEventoPlanning(kind, fecha) == Reminder::AddedOpenEditor)
                openWindow(QStringLiteral("TFEventos2"), 1, presets({{preset::Date, hub_.agenda().fechaPlaning()}}));
        });
    });
    return icon;
}

void TFClientes::showAgendaLabels()
{
    guarded(s_.msg(), [&] {
        ClientAgenda &agenda = hub_.agenda();
        agenda.reloadLabels();
        // A label missing from the reloaded list comes back as an empty string from value(i), so
        // its caption is blanked.
        for (int i = 0; i < 30; ++i)
            EtiquetasAgenda[size_t(i)]->setText(agenda.labels().value(i));
    });
}

QWidget *TFClientes::buildInvoices()
{
    auto *page = new QWidget;
    auto *lay = new QVBoxLayout(page);
    auto *inner = new QTabWidget(page);
    lay->addWidget(inner);
    Dataset *fact = hub_.TFacturas();
    Dataset *varias = hub_.TFacturasVarias();
    // Without an invoices table the page keeps an empty inner tab widget and both Consult buttons
    // stay null, which applyRights checks for.
    if (!fact)
        return page;

    // Each invoice page gets a grid, a browse-only navigator and a Consult button; a double click
    // on the grid runs the same action, but only while the button is enabled by rights.
    auto makePage = [&](const QString &caption, const QString &group, Dataset &ds, QList<GridColumn> cols, DbGrid *&grid,
                        DbNavigator *&nav, QPushButton *&consult, const QString &window, std::function<void()> onConsult) {
        auto *p = new QWidget;
        auto *pl = new QVBoxLayout(p);
        auto *box = new QGroupBox(group, p);
        auto *bl = new QVBoxLayout(box);
        grid = new DbGrid(box);
        grid->setDataset(ds, std::move(cols));
        bl->addWidget(grid);
        auto *h = new QHBoxLayout;
        nav = new DbNavigator(s_.msg(), box);
        nav->setVisibleButtons(nav::BrowseSet);
        nav->setDataset(&ds);
        h->addWidget(nav);
        h->addStretch();
        consult = new QPushButton(QStringLiteral("Consultar"), box);
        h->addWidget(consult);
        bl->addLayout(h);
        pl->addWidget(box);
        bindOpener(consult, windows_, window, onConsult);
        connect(grid, &QAbstractItemView::doubleClicked, this, [consult, onConsult] {
            if (consult->isEnabled())
                onConsult();
        });
        inner->addTab(p, caption);
    };
    makePage(QStringLiteral(" Facturas "), QStringLiteral(" Histórico de Facturas"), *fact,
             {{QStringLiteral("NumFra"), QStringLiteral("Factura"), 110},
              {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
              {QStringLiteral("NomCliente"), QStringLiteral("Local"), 200},
              {QStringLiteral("RecaudaB"), QStringLiteral("Recaud. - B -"), 90},
              {QStringLiteral("RecaudaA"), QStringLiteral("Recaud. - A -"), 90},
              {QStringLiteral("RecaudaJ"), QStringLiteral("Recaud. - J -"), 90},
              {QStringLiteral("FechaEnvio"), QStringLiteral("Fec. Envio"), 80}},
             gridFacturas_, navFacturas_, BConsultarFactura, QStringLiteral("TFModiFac"), [this] {
                 // Consulting needs the hub's invoice right and at least one invoice row.
                 if (!hub_.mayConsultInvoice() || hub_.TFacturas()->isEmpty())
                     return;
                 openWindow(QStringLiteral("TFModiFac"), 2,
                            presets({{preset::Invoice, hub_.TFacturas()->field(QStringLiteral("NumFra")).asString()}}));
             });
    makePage(QStringLiteral(" Facturas varias (Gastos)"), QStringLiteral(" Histórico de Facturas varias (Gastos)"), *varias,
             {{QStringLiteral("NumFra"), QStringLiteral("Factura"), 110},
              {QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
              {QStringLiteral("NomCliente"), QStringLiteral("Local"), 200},
              {QStringLiteral("ServicioB"), QStringLiteral("Base"), 90},
              {QStringLiteral("IvaB"), QStringLiteral("I.V.A."), 90},
              {QStringLiteral("TotalB"), QStringLiteral("Total"), 90}},
             gridFacturasVarias_, navFacturasVarias_, BConsultarFacturaVaria, QStringLiteral("TFModiFacVarias"), [this] {
                 Dataset *v = hub_.TFacturasVarias();
                 if (!hub_.mayConsultInvoice() || v->isEmpty())
                     return;
                 // The invoice date is passed as text in MM/dd/yyyy form.
                 openWindow(QStringLiteral("TFModiFacVarias"), 0,
                            presets({{preset::Invoice, v->field(QStringLiteral("NumFra")).asString()},
                                     {preset::InvoiceDate,
                                      v->field(QStringLiteral("Fecha")).asDate().toString(QStringLiteral("MM/dd/yyyy"))}}));
                 // The dialog writes through its own cursor: the page reads again to show it.
                 guarded(s_.msg(), [v] { v->refresh(); });
             });
    return page;
}

void TFClientes::fillLookups()
{
    auto refill = [](QComboBox *c, const QStringList &items) {
        // Change signals are blocked while the combo is cleared and refilled; the blank first
        // entry stands for no value, and binder_->refresh at the end shows the record's values
        // again.
        const QSignalBlocker block(c);
        c->clear();
        c->addItem(QString());
        c->addItems(items);
    };
    refill(ComboTipo, hub_.tiposCliente());
    const QStringList emp = hub_.empleados();
    for (QComboBox *c : empleadoCombos_)
        refill(c, emp);
    refill(comboZona_, hub_.zonas());
    fillCodeCombo(comboEmpresa_, hub_.empresas());
    binder_->refresh();
}

void TFClientes::openWindow(const QString &name, int mode, const QVariantMap &presets)
{
    // An unknown name or a missing registry does nothing and shows no message.
    if (!windows_ || !windows_->has(name))
        return;
    OpenRequest r;
    r.mode = mode;
    r.presets = presets;
    // The client code is set after the presets are copied, so it replaces any Client preset passed
    // in.
    r.setPreset(preset::Client, hub_.codigo());
    r.parent = this;
    guarded(s_.msg(), [&] { windows_->open(name, r); });
}

void TFClientes::openHolderSearch(int to)
{
    if (!windows_ || !windows_->has(QStringLiteral("TFBuscaTitu")))
        return;
    OpenRequest r;
    r.mode = to;
    r.parent = this;
    // The holder goes to the client only while it is being edited or inserted.
    r.setPreset(preset::WhileEditing, QVariant::fromValue<QObject *>(&hub_.TClientes()));
    // The picked code and name go into TClientes as the holder kind this search was opened for.
    r.onPick = [this, to](const QVariantMap &p) {
        deliverHolderPick(hub_.TClientes(), HolderPick(to), p.value(QString::fromUtf8(pick::Code)).toString(),
                          p.value(QString::fromUtf8(pick::Name)).toString());
    };
    guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaTitu"), r); });
}

void TFClientes::openClientSearch()
{
    if (!windows_ || !windows_->has(QStringLiteral("TFBuscaClientes")))
        return;
    OpenRequest r;
    r.parent = this;
    // The search's "Visible inactivos" comes along, so an inactive client picked there can
    // be shown here.
    r.onPick = [this](const QVariantMap &p) {
        VerInactivos->setChecked(p.value(QString::fromUtf8(pick::ShowInactive)).toBool());
        hub_.locateClient(p.value(QString::fromUtf8(pick::Code)).toString());
    };
    guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
}

void TFClientes::prepare(const OpenRequest &request)
{
    guarded(s_.msg(), [&] {
        // The documents folder comes from the control table, opened here if it is closed; it is
        // empty when that table has no rows.
        Dataset &control = s_.perundal();
        if (!control.isActive())
            control.open();
        carpetaDocumentos_ = control.isEmpty() ? QString() : control.field(QStringLiteral("RutaDocumentos")).asString();

        // Every navigator in the window gets the session's skin set, including those on the
        // invoice pages.
        const int skin = navigatorSkinSet(s_);
        for (DbNavigator *n : findChildren<DbNavigator *>())
            n->setSkinSet(skin);

        hub_.openMainTables();
        fillLookups();
        // lastCodigo_ is the code finish kept at the end of the previous showing.
        hub_.showClientOrFirst(lastCodigo_);

        {
            // Signals are blocked so pageChanged does not run during setup; the hub is told about
            // the page directly on the next line.
            const QSignalBlocker block(pages_);
            pages_->setCurrentIndex(PageGeneral);
        }
        hub_.showPage(PageGeneral);
        const ClientsOpening opening = clientsOpening(request.mode);
        // Mode 7 with a Client preset moves to that client before any search or page change.
        if (request.mode == 7 && request.presets.contains(QString::fromUtf8(preset::Client)))
            hub_.locateClient(request.preset(preset::Client).toString());
        if (opening.searchFirst)
            openClientSearch();
        if (opening.page != PageGeneral) {
            const QSignalBlocker block(pages_);
            pages_->setCurrentIndex(opening.page);
            hub_.showPage(opening.page);
        }
        applyRights();
        clientMoved();
        stateChanged();
    });
    // Emitted even when the steps above failed and guarded reported the error.
    emit opened(request.mode, request.presets);
}

void TFClientes::open(const OpenRequest &request)
{
    prepare(request);
    // showing_ is true only while the modal loop runs.
    showing_ = true;
    showModal(*this);
    showing_ = false;
    finish();
}

void TFClientes::finish()
{
    // The code is kept before the tables close, so the next prepare can show the same client
    // again.
    lastCodigo_ = hub_.codigo();
    guarded(s_.msg(), [&] { hub_.closeAll(); });
}

void TFClientes::closeEvent(QCloseEvent *e)
{
    // QDialog::closeEvent rejects the dialog, which passes through done, so the checks in done
    // decide whether the window really closes.
    e->accept();
    QDialog::closeEvent(e);
}

void TFClientes::done(int result)
{
    // A new client is asked about first: the answer stores or drops with it what was typed under
    // it on the pages (a breakdown, a ledger row), which is never stored before it.
    if (hub_.TClientes().state() == DsState::Insert) {
        // For a new client, open ledger cell editors are committed first, then typed fields, then
        // the insert is settled; any refusal keeps the window.
        for (LedgerPanel *p : ledgerPanels_)
            if (p && p->isVisible() && !p->grid()->commitEditor())
                return;
        if (!binder_->commitTyping() || !settlePendingEdit(s_.msg(), hub_.TClientes()))
            return;
    }
    // Ledger rows are stored as the cursor leaves them; closing leaves them too. A cell holding
    // what it refuses keeps the window.
    for (LedgerPanel *p : ledgerPanels_)
        if (p && p->isVisible() && !p->grid()->commitPending())
            return;
    // A client being typed is neither stored nor dropped without asking; a date still in its
    // edit is part of what was typed.
    if (!binder_->commitTyping())
        return;
    // So is what is typed on the page shown (an agenda row, a breakdown), stored as the page
    // goes: refused, it stays there.
    if (!guarded(s_.msg(), [&] { hub_.storePageRecords(); }))
        return;
    // Last, a client edit or insert still open is settled, and a refusal keeps the window.
    if (!settlePendingEdit(s_.msg(), hub_.TClientes()))
        return;
    QDialog::done(result);
}

void TFClientes::applyRights()
{
    const ClientsRights r = hub_.rights();
    Navega1->setVisibleButtons(r.navigatorMask);
    // Only the Word and Excel document buttons are governed by recordButtons here, together with
    // planning and map.
    for (QWidget *w : {static_cast<QWidget *>(BtPlaning), static_cast<QWidget *>(BotonMapa),
                       static_cast<QWidget *>(BotonesDocumentos[0]), static_cast<QWidget *>(BotonesDocumentos[1])})
        allowOpener(w, r.recordButtons);
    allowOpener(BBoletines, r.bulletins);
    for (int p = 0; p < PageCount; ++p) {
        const Access a = r.pages[size_t(p)];
        pages_->setTabVisible(p, a != Access::Hidden);
        // A visible page is enabled only with Full access, except the history and breakdown pages,
        // which stay enabled whatever access they have.
        pageWidgets_[size_t(p)]->setEnabled(a == Access::Full || p == PageHistorico || p == PageAverias);
    }
    allowOpener(BtnEtiquetasAgenda, r.agendaLabels);
    // The Consult buttons exist only when buildInvoices found an invoices table.
    if (BConsultarFactura) {
        allowOpener(BConsultarFactura, r.invoiceConsult);
        allowOpener(BConsultarFacturaVaria, r.invoiceConsult);
    }
}

void TFClientes::stateChanged()
{
    Dataset &c = hub_.TClientes();
    // Typing does not start an edit: the client changes only after the navigator's edit or
    // insert button.
    binder_->setReadOnly(!c.isEditing());
    // Applied after the binder's change, because setReadOnly above would otherwise make the holder
    // fields editable during an edit.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (e->property("alwaysReadOnly").toBool())
            e->setReadOnly(true);
    // The code can be typed only while a new client is inserted.
    EditCodigo->setReadOnly(c.state() != DsState::Insert);
    // The agenda row belongs to a stored client.
    agendaBinder_->setReadOnly(c.state() == DsState::Insert);
    if (c.state() == DsState::Insert && isVisible())
        EditCodigo->setFocus();
}

void TFClientes::clientMoved()
{
    // Balances follow the client through the ledger books; the type and lookups through the binder.
}

void TFClientes::pageChanged(int page)
{
    // What is being typed on the page left (an agenda row, a breakdown, a ledger row) is stored
    // as the page goes; refused (a date that is none, a field left empty), the page stays, with
    // the typing to be put right.
    if (const int left = hub_.page(); left != page && left >= 0 && left < pages_->count()) {
        {
            const QSignalBlocker stays(pages_);
            pages_->setCurrentIndex(left);
        }
        for (LedgerPanel *p : ledgerPanels_)
            if (p && p->isVisible() && !p->grid()->commitPending())
                return;
        if (!guarded(s_.msg(), [&] { hub_.storePageRecords(); }))
            return;
        const QSignalBlocker goes(pages_);
        pages_->setCurrentIndex(page);
    }
    // The hub is told about the new page in every case, including the first time, when no valid
    // page was left.
    guarded(s_.msg(), [&] { hub_.showPage(page); });
    if (page == PageAgenda)
        showAgendaLabels();
}

void TFClientes::massUpdate(CollectionField field)
{
    guarded(s_.msg(), [&] {
        // Any field other than Comercial or Zona is taken as Recaudador.
        const QString column = field == CollectionField::Comercial ? QStringLiteral("Comercial")
                               : field == CollectionField::Zona    ? QStringLiteral("Zona")
                                                                   : QStringLiteral("Recaudador");
        const QString codigo = hub_.codigo();
        if (codigo.isEmpty())
            return;
        // The current client's own value in that column is the one passed on.
        updateClientCollections(s_, field, codigo, hub_.TClientes().value(column));
    });
}

bool TFClientes::eventFilter(QObject *watched, QEvent *event)
{
    // The menus are rebuilt as the mouse enters their button, so they list the folder's documents
    // at that moment, but not while a client is being edited.
    if (event->type() == QEvent::Enter)
        for (int k = 0; k < 4; ++k)
            if (watched == BotonesDocumentos[size_t(k)] && !hub_.TClientes().isEditing())
                rebuildDocumentMenu(k);
    return QDialog::eventFilter(watched, event);
}

void TFClientes::rebuildDocumentMenu(int kind)
{
    const auto k = OwnerDocuments::Kind(kind);
    // The menu lists this client's documents in the documents folder; its attach action opens the
    // attach window for the same client.
    fillDocumentMenu(documentMenus_[size_t(kind)], clientDocuments(carpetaDocumentos_, hub_.codigo()), k, s_.msg(), [this, k] {
        if (windows_)
            openAttachWindow(*windows_, k, OwnerDocuments::Owner::Client, carpetaDocumentos_, hub_.codigo(), this);
    });
}

void TFClientes::printImage()
{
    if (!s_.msg().confirm(QStringLiteral("¿Desea imprimir esta ficha")))
        return;
    const QPixmap image = grab();
    QPrinter printer(QPrinter::HighResolution);
    QPainter p;
    if (!p.begin(&printer)) {
        s_.msg().error(QStringLiteral("No se puede imprimir"));
        return;
    }
    const QRect area = p.viewport();
    // The grab is scaled to fit the printer page while keeping its proportions: a 1100 x 760
    // window on a 4800 x 6800 viewport prints at about 4800 x 3316.
    const QSize size = image.size().scaled(area.size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(area.topLeft(), size), image);
    p.end();
}

} // namespace ravelmon::parties
