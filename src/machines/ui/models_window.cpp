/*
 * Holds two dialogs. TFModelos maintains the models table through ModelsHub: a General page of
 * bound fields, and a chart page whose YearChartPanel asks the hub for a year's figures. prepare
 * picks the page, model and year from the opening mode, and done settles a pending edit before
 * closing the hub. TFModelSel moves models from the picker's list into a selection list; the
 * picker is opened in the constructor and closed in done. Both dialogs are shown modally by open
 * and then freed with deleteLater.
 */
#include "models_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "machines/models.h"
#include "machines/ui/table_window_parts.h"
#include "machines/ui/year_chart_panel.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/clickable_label.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::machines {

// The hub is opened before the binder, the chart and the navigator are built on its tables.
TFModelos::TFModelos(Session &s, QWidget *parent) : QDialog(parent), s_(s), hub_(std::make_unique<ModelsHub>(s))
{
    setObjectName(QStringLiteral("TFModelos"));
    setWindowTitle(QStringLiteral("Mantenimiento de Modelos"));
    guarded(s_.msg(), [this] { hub_->open(); });
    binder_ = new DataBinder(hub_->modelos(), s_.msg(), this);

    auto *v = new QVBoxLayout(this);
    v->addWidget(titleLabel(QStringLiteral("MODELOS"), this));
    pages_ = new QTabWidget(this);
    pages_->addTab(buildGeneral(), QStringLiteral("General"));
    // The panel offers the hub's chart years and gets each chart from the hub for a year and an
    // amount kind. It starts on today's year.
    chart_ = new YearChartPanel(s_.msg(), hub_->chartYears(), QStringLiteral("Ver Gráfico"),
                                [this](int year, ChartAmount amount) { return hub_->chart(year, amount); });
    chart_->setYear(s_.today().year());
    auto *chartPage = new QWidget;
    auto *cv = new QVBoxLayout(chartPage);
    auto *datos = new QGroupBox(QStringLiteral("Datos del gráfico"), chartPage);
    auto *dv = new QVBoxLayout(datos);
    dv->addWidget(chart_);
    cv->addWidget(datos);
    pages_->addTab(chartPage, QStringLiteral("Gráfico"));
    // The chart tab shows only when the hub's rights allow it.
    pages_->setTabVisible(Grafico, hub_->rights().chartVisible);
    v->addWidget(pages_, 1);

    nav_ = tableNavigator(s_, hub_->modelos(), hub_->rights().navigatorMask, this);
    binder_->setReadOnly(hub_->rights().browseOnly);
    v->addLayout(bottomRow(this, nav_));

    connect(pages_, &QTabWidget::currentChanged, this, &TFModelos::pageChanged);
    // Another model closes the chart until it is drawn again.
    connect(&hub_->modelos(), &Dataset::scrolled, this, [this] {
        chart_->reset();
        // The reading-method box is filled by hand, not by the binder, so each model change must
        // refresh it.
        showReadingMethod();
    });
    // A row change and a change of LEC refresh the box too. The field name is compared without
    // case, so "lec" matches as well.
    connect(&hub_->modelos(), &Dataset::rowsChanged, this, &TFModelos::showReadingMethod);
    connect(&hub_->modelos(), &Dataset::fieldChanged, this, [this](const QString &f) {
        if (f.compare(QLatin1String("LEC"), Qt::CaseInsensitive) == 0)
            showReadingMethod();
    });
    showReadingMethod();
    resize(720, 560);
}

TFModelos::~TFModelos() = default;

bool TFModelos::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first focus-in after a prefill selects the name. The flag is cleared at once, so
    // later clicks place the cursor normally.
    if (watched == nombre_ && event->type() == QEvent::FocusIn && namePrefilled_) {
        namePrefilled_ = false;
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, nombre_, [e = nombre_] { e->selectAll(); });
    }
    return QDialog::eventFilter(watched, event);
}

QWidget *TFModelos::buildGeneral()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    const auto edit = [&](const QString &field, TextRule rule = TextRule::FreeText) {
        auto *e = binder_->newEdit(field, page);
        e->setObjectName(QStringLiteral("Edit") + field);
        binder_->bind(e, field, rule);
        return e;
    };
    auto *codeRow = new QHBoxLayout;
    QLineEdit *codigo = edit(QStringLiteral("Codigo"), TextRule::FreeTextStar);
    connect(codigo, &QLineEdit::editingFinished, this, [this] {
        // Example: Modelo is "" before codeLeft and "ABC" after, so namePrefilled_ becomes true.
        // If the user had already typed a name, it stays false.
        guarded(s_.msg(), [this] {
            const bool empty = hub_->modelos().field(QStringLiteral("Modelo")).asString().isEmpty();
            hub_->codeLeft();
            // The name copied from the code is a proposal: the user's typing replaces it.
            namePrefilled_ = empty && !hub_->modelos().field(QStringLiteral("Modelo")).asString().isEmpty();
        });
    });
    codeRow->addWidget(codigo);
    codeButton_ = codeDropDown(page, s_.msg(), [this] { return hub_->codes(); }, [this](const QString &c) { hub_->moveTo(c); });
    codeRow->addWidget(codeButton_);
    codeRow->addStretch(1);
    form->addRow(QStringLiteral("Abreviado "), codeRow);
    nombre_ = edit(QStringLiteral("Modelo"), TextRule::FreeTextStar);
    nombre_->installEventFilter(this);
    form->addRow(QStringLiteral("Nombre de Modelo"), nombre_);
    form->addRow(QStringLiteral("Homologación"), edit(QStringLiteral("Homologacion")));
    fabricante_ = new QComboBox(page);
    fabricante_->setObjectName(QStringLiteral("EditFabricante"));
    // The leading empty item lets the box show no manufacturer. Each manufacturer's number is kept
    // in the item's ToolTipRole.
    fabricante_->addItem(QString());
    guarded(s_.msg(), [this] {
        for (const auto &m : hub_->manufacturers()) {
            fabricante_->addItem(m.fabricante);
            fabricante_->setItemData(fabricante_->count() - 1, m.numero, Qt::ToolTipRole);
        }
    });
    // The manufacturer's number beside its name.
    auto *numero = new QLabel(page);
    numero->setObjectName(QStringLiteral("LabelNumero"));
    // Shows the number stored with the chosen item; the empty item gives an empty label.
    connect(fabricante_, &QComboBox::currentIndexChanged, numero,
            [this, numero](int i) { numero->setText(fabricante_->itemData(i, Qt::ToolTipRole).toString()); });
    // Bound after the label's connection, so index changes made by the binder also update the
    // number.
    binder_->bind(fabricante_, QStringLiteral("Fabricante"));
    auto *makerRow = new QHBoxLayout;
    makerRow->addWidget(fabricante_);
    makerRow->addWidget(numero);
    makerRow->addStretch(1);
    form->addRow(QStringLiteral("Fabricante "), makerRow);

    auto *familyLabel = new ClickableLabel(QStringLiteral("Familia (opcional)"), page);
    form->addRow(familyLabel, edit(QStringLiteral("GrupoModelo")));
    // Hidden until a click on the "Familia" label; each click toggles it.
    family_ = new QPushButton(QStringLiteral("Actualizar totas las Recaudaciones de este Modelo con el Grupo actual."), page);
    family_->setObjectName(QStringLiteral("BotonActualizaGrupo"));
    family_->setAutoDefault(false);
    family_->hide();
    form->addRow(family_);
    connect(familyLabel, &ClickableLabel::clicked, this, [this] {
        family_->setVisible(family_->isHidden());
    });
    connect(family_, &QPushButton::clicked, this, [this] {
        guarded(s_.msg(), [this] {
            // Nothing is written unless the user confirms. The wait cursor lasts for the whole of
            // writeFamily.
            if (!hub_->confirmFamilyUpdate())
                return;
            const WaitCursor wait;
            hub_->writeFamily();
        });
    });
    // Enabled only when the hub's rights allow the family update.
    family_->setEnabled(hub_->rights().familyUpdate);

    auto *steps = new QHBoxLayout;
    // Adds one group with two amount edits, e.g. Paso1 and Paso2 for mechanical machines, PasoE1
    // and PasoE2 for electronic ones.
    const auto stepGroup = [&](const QString &title, const QString &in, const QString &out) {
        auto *g = new QGroupBox(title, page);
        auto *f = new QFormLayout(g);
        auto *e1 = binder_->newEdit(in, g);
        e1->setObjectName(QStringLiteral("Edit") + in);
        binder_->bind(e1, in, TextRule::Amount);
        auto *e2 = binder_->newEdit(out, g);
        e2->setObjectName(QStringLiteral("Edit") + out);
        binder_->bind(e2, out, TextRule::Amount);
        f->addRow(QStringLiteral("Valor paso entrada "), e1);
        f->addRow(QStringLiteral("Valor paso salida "), e2);
        steps->addWidget(g);
    };
    stepGroup(QStringLiteral(" Mecánicos "), QStringLiteral("Paso1"), QStringLiteral("Paso2"));
    stepGroup(QStringLiteral(" Electrónicos "), QStringLiteral("PasoE1"), QStringLiteral("PasoE2"));
    form->addRow(steps);

    lectura_ = new QComboBox(page);
    lectura_->setObjectName(QStringLiteral("EditLectura"));
    lectura_->addItems(ModelsHub::readingMethods());
    // Stored 1 to 4; the box counts from 0.
    connect(lectura_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        // activated fires only on a user's choice, so setCurrentIndex in showReadingMethod never
        // writes back. The choice is ignored when the form is read-only or the table is not open.
        // Otherwise the table is put into edit first. Example: the third item (i = 2) stores LEC
        // 3.
        guarded(s_.msg(), [&] {
            Dataset &m = hub_->modelos();
            if (binder_->isReadOnly() || !m.isActive())
                return;
            if (!m.isEditing())
                m.edit();
            m.setValue(QStringLiteral("LEC"), i + 1);
        });
    });
    form->addRow(QStringLiteral("Lectura de contadores "), lectura_);
    auto *activar = new QComboBox(page);
    activar->setObjectName(QStringLiteral("EditActivar"));
    activar->addItems({QStringLiteral("SI"), QStringLiteral("NO")});
    // Bound directly, so the field holds the text "SI" or "NO".
    binder_->bind(activar, QStringLiteral("Activar"));
    form->addRow(QStringLiteral("Lectura de contadores activa "), activar);
    form->addRow(QStringLiteral("Modelo en documentos "), edit(QStringLiteral("ModDocu")));
    auto *notas = new QPlainTextEdit(page);
    notas->setObjectName(QStringLiteral("EditNotas"));
    binder_->bind(notas, QStringLiteral("Notas"));
    form->addRow(QStringLiteral("Observaciones"), notas);
    return page;
}

void TFModelos::showReadingMethod()
{
    Dataset &m = hub_->modelos();
    // LEC is read only when the table is open and has rows; otherwise it is 0.
    const int lec = m.isActive() && !m.isEmpty() ? int(m.field(QStringLiteral("LEC")).asInt()) : 0;
    // A value outside 1..4, including 0, blanks the box (index -1). Example: LEC 4 selects index
    // 3.
    lectura_->setCurrentIndex(lec >= 1 && lec <= 4 ? lec - 1 : -1);
    lectura_->setEnabled(!binder_->isReadOnly());
}

// keepYear_ is set only by prepare in mode 2. It stops the switch to the chart page from
// overwriting the year that prepare sets next.
void TFModelos::pageChanged(int index)
{
    // The chart page opens on this year, unless the opener chose the year.
    if (index == Grafico && !keepYear_)
        chart_->setYear(s_.today().year());
}

void TFModelos::prepare(const OpenRequest &request)
{
    guarded(s_.msg(), [&] {
        // Mode 2 goes to the preset model and the preset year, today's year if none is given. Mode
        // 3 charts the current model for this year. Every other mode opens on General.
        switch (request.mode) {
        case 2: {
            hub_->moveTo(request.preset(preset::Model).toString());
            keepYear_ = true;
            pages_->setCurrentIndex(Grafico);
            chart_->setYear(request.preset(preset::Year, s_.today().year()).toInt());
            // Cleared right after the page switch, so later switches by the user reset the year as
            // usual.
            keepYear_ = false;
            chart_->draw();
            break;
        }
        case 3:
            pages_->setCurrentIndex(Grafico);
            chart_->setYear(s_.today().year());
            chart_->draw();
            break;
        default:
            pages_->setCurrentIndex(General);
            break;
        }
    });
}

void TFModelos::open(const OpenRequest &request)
{
    // The page, model and year are set before the dialog appears.
    prepare(request);
    showModal(*this);
    deleteLater();
}

void TFModelos::done(int r)
{
    // A model being typed is not dropped without the user saying so.
    if (hub_->modelos().isActive() && !settlePendingEdit(s_.msg(), hub_->modelos()))
        return;
    // Reached only once no edit is pending. If settlePendingEdit returns false, done returns early
    // and both the dialog and the hub stay open.
    guarded(s_.msg(), [this] { hub_->close(); });
    QDialog::done(r);
}

// The picker is built with the given type, which narrows the models listed; its groupTitle
// captions the left list.
TFModelSel::TFModelSel(Session &s, const QString &tipo, QWidget *parent)
    : QDialog(parent), s_(s), picker_(std::make_unique<ModelPicker>(s, tipo))
{
    setObjectName(QStringLiteral("TFModelSel"));
    setWindowTitle(QStringLiteral("Selección de modelos"));
    guarded(s_.msg(), [this] { picker_->open(); });
    auto *v = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    auto *left = new QGroupBox(picker_->groupTitle(), this);
    left->setObjectName(QStringLiteral("GrupoModelos"));
    auto *lv = new QVBoxLayout(left);
    models_ = new DbGrid(left);
    models_->setObjectName(QStringLiteral("GridModelos"));
    models_->setDataset(picker_->models(), {{QStringLiteral("Codigo"), QStringLiteral("Modelo"), 160}});
    lv->addWidget(models_);
    lists->addWidget(left);

    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    select_ = new QPushButton(QStringLiteral(">"), this);
    select_->setObjectName(QStringLiteral("BotonSelecciona"));
    select_->setToolTip(QStringLiteral("Traspasa a la lista el cliente seleccionado"));
    clear_ = new QPushButton(QStringLiteral("X"), this);
    clear_->setObjectName(QStringLiteral("BotonBorra"));
    clear_->setToolTip(QStringLiteral("Borra la lista de selección"));
    for (auto *b : {select_, clear_}) {
        b->setAutoDefault(false);
        middle->addWidget(b);
    }
    middle->addStretch(1);
    lists->addLayout(middle);

    auto *right = new QGroupBox(QStringLiteral(" Selección"), this);
    auto *rv = new QVBoxLayout(right);
    chosen_ = new DbGrid(right);
    chosen_->setObjectName(QStringLiteral("GridSeleccion"));
    // Both grids show the picker's datasets, so choose and clear show up in them without further
    // code.
    chosen_->setDataset(picker_->chosen(), {{QStringLiteral("Codigo"), QStringLiteral("Modelo"), 160}});
    // The list is only shown: the focus stays with the models.
    chosen_->setFocusPolicy(Qt::NoFocus);
    rv->addWidget(chosen_);
    lists->addWidget(right);
    v->addLayout(lists, 1);

    // Only the bottom buttons; there is no navigator in this dialog.
    v->addLayout(bottomRow(this, nullptr));

    // ">" hands the choice to the picker's choose and "X" to its clear. Errors are reported
    // through the session's messages.
    connect(select_, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [this] { picker_->choose(); }); });
    connect(clear_, &QPushButton::clicked, this, [this] { guarded(s_.msg(), [this] { picker_->clear(); }); });
}

TFModelSel::~TFModelSel() = default;

void TFModelSel::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

void TFModelSel::done(int r)
{
    // Closed here, so every way of ending the dialog closes the picker.
    guarded(s_.msg(), [this] { picker_->close(); });
    QDialog::done(r);
}

} // namespace ravelmon::machines
