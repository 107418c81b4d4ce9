/*
 * Builds the prospects editor and its listing selector. TFClientesPotenciales binds the two
 * datasets of its Prospects logic, prospects and their visits, to edits through one DataBinder
 * each. Each dataset also gets its own navigator, and the visits get a grid. The salesperson lists
 * are filled and the logic opened in one guarded step, after which both binders are refreshed.
 * Closing goes through done, which settles pending edits of visits, then prospects, before closing
 * the logic, and cancels the close if either cannot be settled. TFSelClientesPotenciales gathers
 * four date ranges, text filters and a grouping into a ProspectSelection, checks it, then previews
 * or prints TFGC_LisLocales when it has rows.
 */
#include "potential_clients_windows.h"

#include "platform/ui/input_edits.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/heading.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/selector_button.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::service {

TFClientesPotenciales::TFClientesPotenciales(Session &s, QWidget *parent)
    : QDialog(parent), s_(s), logic_(std::make_unique<Prospects>(s))
{
    setObjectName(QStringLiteral("TFClientesPotenciales"));
    setWindowTitle(QStringLiteral("Clientes Potenciales"));
    Dataset &p = logic_->TClientes();
    Dataset &v = logic_->TVisitas();
    binder_ = new DataBinder(p, s_.msg(), this);
    visitBinder_ = new DataBinder(v, s_.msg(), this);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(QStringLiteral("CLIENTES POTENCIALES"), this));

    auto *local = new QGroupBox(QStringLiteral(" Local"), this);
    auto *fl = new QGridLayout(local);
    // Makes an edit through the prospect binder, named "Edit" plus the field, with a length cap
    // only when maxLength is above 0. For example, line("Poblacion", 40) gives EditPoblacion
    // capped at 40.
    auto line = [&](const char *field, int maxLength) {
        auto *e = binder_->newEdit(QString::fromLatin1(field), local);
        e->setObjectName(QStringLiteral("Edit") + QString::fromLatin1(field));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        binder_->bind(e, QString::fromLatin1(field));
        return e;
    };
    EditLocal = line("Local", 60);
    ComboComercial = new QComboBox(local);
    ComboComercial->setObjectName(QStringLiteral("ComboComercial"));
    binder_->bind(ComboComercial, QStringLiteral("Comercial"));
    auto *notas = new QPlainTextEdit(local);
    notas->setObjectName(QStringLiteral("Notas"));
    notas->setMaximumHeight(60);
    binder_->bind(notas, QStringLiteral("Notas"));
    // Two columns of label and edit.
    const struct {
        const char *label;
        QWidget *edit;
        int row, col;
    } cells[] = {
        {"Local ", EditLocal, 0, 0},
        {"Operadora ", line("EmpresaOperadora", 60), 0, 2},
        {"Dirección ", line("Direccion", 60), 1, 0},
        {"Población ", line("Poblacion", 40), 1, 2},
        {"Provincia ", line("Provincia", 40), 2, 0},
        {"Nº Máquinas ", line("NMaq", 0), 2, 2},
        {"F. Contrato ", line("FContrato", 0), 3, 0},
        {"Vto. Contrato ", line("FFinContrato", 0), 3, 2},
        {"F. Autorización ", line("FAutorizacion", 0), 4, 0},
        {"Vto. Autorización ", line("VtoAutorizacion", 0), 4, 2},
        {"Comercial ", ComboComercial, 5, 0},
        {"Próxima visita ", line("FProxVisita", 0), 5, 2},
    };
    // Labels sit in columns 0 and 2 and their edits one column to the right, making four grid
    // columns. Notas below spans columns 1 to 3.
    for (const auto &c : cells) {
        fl->addWidget(new QLabel(QString::fromUtf8(c.label), local), c.row, c.col);
        fl->addWidget(c.edit, c.row, c.col + 1);
    }
    fl->addWidget(new QLabel(QStringLiteral("Notas "), local), 6, 0);
    fl->addWidget(notas, 6, 1, 1, 3);
    lay->addWidget(local);

    auto *nav = new QHBoxLayout;
    Navega = new DbNavigator(s_.msg(), this);
    Navega->setObjectName(QStringLiteral("Navega"));
    Navega->setConfirmDelete(false);   // the deletion asks its own question
    Navega->setDataset(&p);
    nav->addWidget(Navega);
    nav->addStretch();
    lay->addLayout(nav);

    auto *visitas = new QGroupBox(QStringLiteral(" Visitas"), this);
    auto *vl = new QVBoxLayout(visitas);
    GridVisitas = new DbGrid(visitas);
    GridVisitas->setObjectName(QStringLiteral("GridVisitas"));
    GridVisitas->setMessageBox(&s_.msg());
    GridVisitas->setDataset(v, {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 90},
                                {QStringLiteral("Comercial"), QStringLiteral("Comercial"), 110},
                                {QStringLiteral("Notas"), QStringLiteral("Notas"), 0}});
    vl->addWidget(GridVisitas, 1);
    auto *vf = new QHBoxLayout;
    // The visit fields go through the visit binder, not the prospect one, so they edit the visits
    // dataset.
    auto *visitDate = visitBinder_->newEdit(QStringLiteral("Fecha"), visitas);
    visitDate->setObjectName(QStringLiteral("EditFechaVisita"));
    visitBinder_->bind(visitDate, QStringLiteral("Fecha"));
    auto *visitRep = new QComboBox(visitas);
    visitRep->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    visitRep->setObjectName(QStringLiteral("ComboComercialVisita"));
    visitBinder_->bind(visitRep, QStringLiteral("Comercial"));
    auto *visitNotes = new QLineEdit(visitas);
    visitNotes->setObjectName(QStringLiteral("EditNotasVisita"));
    visitBinder_->bind(visitNotes, QStringLiteral("Notas"));
    vf->addWidget(new QLabel(QStringLiteral("Fecha "), visitas));
    vf->addWidget(visitDate);
    vf->addWidget(new QLabel(QStringLiteral("Comercial "), visitas));
    vf->addWidget(visitRep, 1);
    vf->addWidget(new QLabel(QStringLiteral("Notas "), visitas));
    vf->addWidget(visitNotes, 2);
    vl->addLayout(vf);
    NavegaVisitas = new DbNavigator(s_.msg(), visitas);
    NavegaVisitas->setObjectName(QStringLiteral("NavegaVisitas"));
    NavegaVisitas->setDataset(&v);
    auto *vn = new QHBoxLayout;
    vn->addWidget(NavegaVisitas);
    vn->addStretch();
    BCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    vn->addWidget(BCerrar);
    vl->addLayout(vn);
    lay->addWidget(visitas, 1);

    connect(BCerrar, &QPushButton::clicked, this, &QDialog::close);
    binder_->followEditing();
    visitBinder_->followEditing();
    Navega->setSkinSet(navigatorSkinSet(s_));
    NavegaVisitas->setSkinSet(navigatorSkinSet(s_));
    // Both combos start with an empty entry, then the salesperson list. If reading the list fails,
    // the logic is not opened either, since both share one guard.
    guarded(s_.msg(), [&] {
        const QStringList reps = logic_->comerciales();
        for (QComboBox *c : {ComboComercial, visitRep}) {
            c->addItem(QString());
            c->addItems(reps);
        }
        logic_->open();
    });
    // Refreshed after the guarded open, so the edits show the opened data.
    binder_->refresh();
    visitBinder_->refresh();
    resize(760, 640);
}

TFClientesPotenciales::~TFClientesPotenciales() = default;

void TFClientesPotenciales::open(const OpenRequest &)
{
    // Modal, then freed once the loop returns. Each dialog serves one opening.
    showModal(*this);
    deleteLater();
}

void TFClientesPotenciales::done(int result)
{
    // Visits are settled before prospects. If either fails, the dialog stays open and the logic
    // stays open, and the short-circuit skips prospects when visits fail.
    if (!settlePendingEdit(s_.msg(), logic_->TVisitas()) || !settlePendingEdit(s_.msg(), logic_->TClientes()))
        return;
    // An error on close is reported, but the dialog still closes.
    guarded(s_.msg(), [this] { logic_->close(); });
    QDialog::done(result);
}

// ------------------------------------------------------------------ selection

TFSelClientesPotenciales::TFSelClientesPotenciales(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFSelClientesPotenciales"));
    setWindowTitle(QStringLiteral("Listados de Clientes Potenciales"));
    auto *lay = new QVBoxLayout(this);

    auto *fechas = new QGroupBox(QStringLiteral(" Fechas"), this);
    auto *fg = new QGridLayout(fechas);
    // Every date edit reports through the session's messages and gets the given object name.
    auto dateEdit = [&](const char *name) {
        return new DateEdit(s_.msg(), fechas, QString::fromLatin1(name));
    };
    const struct {
        const char *caption;
        DateEdit **from, **to;
        const char *fromName, *toName;
    } ranges[] = {
        {"Fecha visita ", &EditVisitaDesde, &EditVisitaHasta, "EditVisitaDesde", "EditVisitaHasta"},
        {"Vto. contrato ", &EditContratoDesde, &EditContratoHasta, "EditContratoDesde", "EditContratoHasta"},
        {"Vto. autorización ", &EditAutorizDesde, &EditAutorizHasta, "EditAutorizDesde", "EditAutorizHasta"},
        {"Próxima visita ", &EditProxDesde, &EditProxHasta, "EditProxDesde", "EditProxHasta"},
    };
    int row = 0;
    // Each row writes both date edits through member addresses, so the loop fills eight members.
    // For example, the second row creates EditContratoDesde and EditContratoHasta at grid row 1.
    for (const auto &r : ranges) {
        *r.from = dateEdit(r.fromName);
        *r.to = dateEdit(r.toName);
        // Named whole in what is said of them: "Desde" alone is one of four.
        (*r.from)->setAccessibleName(QString::fromUtf8(r.caption) + QStringLiteral("desde"));
        (*r.to)->setAccessibleName(QString::fromUtf8(r.caption) + QStringLiteral("hasta"));
        fg->addWidget(new QLabel(QString::fromUtf8(r.caption), fechas), row, 0);
        fg->addWidget(new QLabel(QStringLiteral("Desde "), fechas), row, 1);
        fg->addWidget(*r.from, row, 2);
        fg->addWidget(new QLabel(QStringLiteral("Hasta "), fechas), row, 3);
        fg->addWidget(*r.to, row, 4);
        ++row;
    }
    lay->addWidget(fechas);

    auto *filtros = new QGroupBox(QStringLiteral(" Filtros"), this);
    auto *ff = new QFormLayout(filtros);
    EditComercial = new QComboBox(filtros);
    EditComercial->setObjectName(QStringLiteral("EditComercial"));
    ff->addRow(QStringLiteral("Comercial "), EditComercial);
    // Adds a plain text filter row with the given object name and caption.
    auto text = [&](const char *name, const char *caption) {
        auto *e = new QLineEdit(filtros);
        e->setObjectName(QString::fromLatin1(name));
        ff->addRow(QString::fromUtf8(caption), e);
        return e;
    };
    EditLocal = text("EditLocal", "Local ");
    EditPoblacion = text("EditPoblacion", "Población ");
    EditProvincia = text("EditProvincia", "Provincia ");
    lay->addWidget(filtros);

    auto *agrupar = new QGroupBox(QStringLiteral(" Agrupar por"), this);
    auto *ag = new QGridLayout(agrupar);
    RadioAgrupar = new QButtonGroup(this);
    const QStringList &captions = prospectGroupingCaptions();
    // Radio ids equal the caption index, three per row: i=4 goes to row 1, column 1. selection
    // casts the id to ProspectGrouping, so caption order must follow the enum's values.
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QRadioButton(captions[i], agrupar);
        RadioAgrupar->addButton(b, i);
        ag->addWidget(b, i / 3, i % 3);
    }
    // A checked first button means checkedId is not -1 unless the group is changed. selection
    // still clamps it.
    RadioAgrupar->button(0)->setChecked(true);
    lay->addWidget(agrupar);

    auto *buttons = new QHBoxLayout;
    Pantalla = selectorButton(this, buttons, "Pantalla", QStringLiteral("Pantalla"), QStringLiteral("Visualizar el Listado"), QStyle::SP_FileDialogContentsView);
    BImpresora = selectorButton(this, buttons, "BImpresora", QStringLiteral("Impresora"), QStringLiteral("Imprimir el Listado"), QStyle::SP_DialogSaveButton);
    buttons->addStretch();
    BotonNo = selectorButton(this, buttons, "BotonNo", QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton);
    lay->addLayout(buttons);
    connect(Pantalla, &QToolButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QToolButton::clicked, this, [this] { run(1); });
    connect(BotonNo, &QToolButton::clicked, this, &QDialog::reject);

    guarded(s_.msg(), [&] {
        // A short-lived Prospects is made only to read the salesperson list.
        Prospects p(s_);
        EditComercial->addItem(QString());
        EditComercial->addItems(p.comerciales());
    });
}

TFSelClientesPotenciales::~TFSelClientesPotenciales() = default;

void TFSelClientesPotenciales::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

std::optional<ProspectSelection> TFSelClientesPotenciales::selection()
{
    // All eight edits must be accepted; otherwise no selection is returned and run stops.
    if (!datesTaken(s_.msg(), {EditVisitaDesde, EditVisitaHasta, EditContratoDesde, EditContratoHasta, EditAutorizDesde,
                               EditAutorizHasta, EditProxDesde, EditProxHasta}))
        return std::nullopt;
    ProspectSelection sel;
    const std::pair<DateEdit *, QDate *> dates[] = {
        {EditVisitaDesde, &sel.visita.from},          {EditVisitaHasta, &sel.visita.to},
        {EditContratoDesde, &sel.vtoContrato.from},   {EditContratoHasta, &sel.vtoContrato.to},
        {EditAutorizDesde, &sel.vtoAutorizacion.from}, {EditAutorizHasta, &sel.vtoAutorizacion.to},
        {EditProxDesde, &sel.proximaVisita.from},     {EditProxHasta, &sel.proximaVisita.to},
    };
    // Each date is read through its edit only after datesTaken accepted it.
    for (const auto &[edit, date] : dates)
        *date = *edit->date();
    sel.comercial = EditComercial->currentText().trimmed();
    sel.local = EditLocal->text().trimmed();
    sel.poblacion = EditPoblacion->text().trimmed();
    sel.provincia = EditProvincia->text().trimmed();
    // Clamps -1 (nothing checked) to the first grouping.
    sel.grouping = ProspectGrouping(std::max(0, RadioAgrupar->checkedId()));
    return sel;
}

void TFSelClientesPotenciales::run(int tag)
{
    guarded(s_.msg(), [&] {
        const auto sel = selection();
        if (!sel)
            return;
        // A non-empty problem text is shown as a warning and nothing is listed.
        if (const QString problem = prospectSelectionProblem(*sel); !problem.isEmpty()) {
            s_.msg().warning(problem);
            return;
        }
        TFGC_LisLocales listing(s_, *sel);
        bool any = false;
        {
            // The block limits the wait cursor to the row check, so the messages and the preview
            // that follow show the normal cursor.
            WaitCursor wait;
            any = listing.hasRows();
        }
        if (!any) {
            report::showNoDataForListing(s_);
            return;
        }
        // Tag 0 previews on screen and tag 1 prints, as the two buttons pass it.
        report::printOrPreview(s_, listing.layout(), tag, this);
    });
}

} // namespace ravelmon::service
