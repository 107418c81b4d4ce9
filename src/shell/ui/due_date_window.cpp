/*
 * Shows four read-only lists of what falls due soon (machines, clients, authorisations and today's
 * planning events), read through DueDateWarnings. load first sets the two days fields to the
 * company's horizons while loading_ holds back their change handlers, then reads every list. After
 * that, a change in either field re-reads only its own lists, and the Planning button re-reads
 * today's events after opening the planning. Every read goes through guardedRead, whose
 * errorShown_ flag shows one database error per showing rather than one per failed list. The
 * start-up step shows the window only when some list has rows; the menu opening always shows it.
 */
#include "due_date_window.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/report/report.h"
#include "platform/session.h"
#include "platform/guarded.h"
#include "platform/ui/calendar_fit.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::shell {

// ------------------------------------------------------------------ window

namespace {

struct GridCol {
    const char *field;
    const char *heading;
};

// Each column's field name is kept in the table's "fields" property, in column order, so fill can
// look values up without knowing which list the table belongs to.
QTableWidget *makeGrid(std::initializer_list<GridCol> cols, QWidget *parent)
{
    auto *g = new QTableWidget(parent);
    g->setColumnCount(int(cols.size()));
    QStringList headings, fields;
    for (const GridCol &c : cols) {
        headings << QString::fromUtf8(c.heading);
        fields << QString::fromUtf8(c.field);
    }
    g->setHorizontalHeaderLabels(headings);
    g->setProperty("fields", fields);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// Replaces the whole content: the row count is set to the list's size, so rows left from an
// earlier reading disappear, and each cell is rebuilt from the row's value for its column's field.
// Example: the events table has the fields Hora, Tipo and Breve. Cell 0 shows the Hora value
// formatted as a time when that value is a string, and Auto formatting otherwise; cells 1 and 2
// use Auto.
void fill(QTableWidget *g, const DueDateWarnings::Rows &rows)
{
    const QStringList fields = g->property("fields").toStringList();
    g->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < fields.size(); ++c) {
            const QVariant v = rows[size_t(r)].value(fields[c]);
            const QString text = v.typeId() == QMetaType::QString && fields[c] == QLatin1String("Hora")
                                     ? report::formatValue(v, report::Format::Time)
                                     : report::formatValue(v, report::Format::Auto);
            g->setItem(r, c, new QTableWidgetItem(text));
        }
}

// Days run from 1 to 1000. Without keyboard tracking, valueChanged fires when the typed number is
// committed, not for each digit, so typing 250 reads the lists once instead of for 2, 25 and 250.
WholeSpinBox *daysField(MessageBox &msg, QWidget *parent)
{
    auto *s = new WholeSpinBox(msg, parent);
    s->setRange(1, 1000);
    s->setKeyboardTracking(false);
    s->setToolTip(QStringLiteral("Si desea fijar los días en un número deiferente, \npuede hacerlo desde Mantenimiento "
                                 "de Empresa,\napartado Configuración."));
    return s;
}

} // namespace

TFAlarmas::TFAlarmas(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), logic_(s)
{
    setWindowTitle(QStringLiteral("Aviso de próximos vencimientos"));
    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("PRÓXIMOS VENCIMIENTOS"), this);
    QFont f = title->font();
    f.setPointSize(16);
    f.setBold(true);
    title->setFont(f);
    top->addWidget(title, 1);
    auto *calendar = new QCalendarWidget(this);
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setSelectedDate(s.today());
    keepMonthWhole(calendar);
    top->addWidget(calendar);
    main->addLayout(top);

    // Builds one titled box: an optional note above, the grid taking the spare width, and an
    // optional side widget to its right.
    auto group = [&](const QString &caption, const QString &note, QTableWidget *grid, QWidget *side) {
        auto *box = new QGroupBox(caption, this);
        auto *l = new QVBoxLayout(box);
        if (!note.isEmpty())
            l->addWidget(new QLabel(note, box));
        auto *row = new QHBoxLayout;
        row->addWidget(grid, 1);
        if (side)
            row->addWidget(side);
        l->addLayout(row);
        main->addWidget(box);
    };

    grids_[0] = makeGrid({{"Codigo", "Máquina"}, {"Modelo", "Modelo"}, {"Guia", "Guía"}, {"Permiso", "Permiso"},
                          {"ConFProxima", "F. Revisión"}, {"VtoPermiso", "Vto. Permiso"}, {"Vto", "Vto. Aut. Instal."}},
                         this);
    grids_[1] = makeGrid({{"Codigo", "Codigo"}, {"Local", "Local"}, {"FVto", "Vto. Autorización"}}, this);
    grids_[2] = makeGrid({{"Local", "Código"}, {"Local_1", "Local"}, {"Id", "Autorización"}, {"Vto", "Vencimiento"}}, this);
    grids_[3] = makeGrid({{"Hora", "Hora"}, {"Tipo", "Tipo"}, {"Breve", "Evento"}}, this);

    diasMaquinas_ = daysField(s_.msg(), this);
    diasMaquinas_->setObjectName(QStringLiteral("Diasmaquinas"));
    diasClientes_ = daysField(s_.msg(), this);
    diasClientes_->setObjectName(QStringLiteral("DiasClientes"));
    auto *machineSide = new QWidget(this);
    {
        auto *l = new QVBoxLayout(machineSide);
        l->addWidget(new QLabel(QStringLiteral("Días"), machineSide));
        l->addWidget(diasMaquinas_);
        l->addStretch();
        auto *close = new QPushButton(QStringLiteral("&Cerrar"), machineSide);
        connect(close, &QPushButton::clicked, this, &QDialog::accept);
        l->addWidget(close);
    }
    auto *clientSide = new QWidget(this);
    {
        auto *l = new QVBoxLayout(clientSide);
        l->addWidget(new QLabel(QStringLiteral("Días"), clientSide));
        l->addWidget(diasClientes_);
        l->addStretch();
    }
    auto *planning = new QPushButton(QStringLiteral("Planning"), this);
    planning->setObjectName(QStringLiteral("BotonPlanning"));
    planning->setToolTip(QStringLiteral("Abrir cuadro de planning general"));
    planning_ = planning;
    // The planning opens with this dialog as its parent. An error while opening it goes to guarded
    // and does not stop the events from being re-read.
    bindOpener(planning, windows_, QStringLiteral("TFPlaning"), [this] {
        OpenRequest r;
        r.parent = this;
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFPlaning"), r); });
        // Today's events may have changed in the planning.
        errorShown_ = false;
        reloadEvents();
    });

    group(QStringLiteral(" Máquinas"), {}, grids_[0], machineSide);
    group(QStringLiteral(" Clientes"), QStringLiteral("(Sistema  de único número de Autorización de Instalación)"), grids_[1],
          clientSide);
    group(QStringLiteral(" Autorizaciones"), QStringLiteral("(Sistema de diferentes núm. de Autorizaciones de Instalación) "),
          grids_[2], nullptr);
    group(QStringLiteral(" Planning de hoy"), {}, grids_[3], planning);

    // A new number of days re-reads its lists for this showing only; nothing is stored.
    connect(diasMaquinas_, &QSpinBox::valueChanged, this, [this] {
        // load sets both fields itself and reads every list afterwards, so skipping the handler
        // then keeps each list from being read twice. A change by the user clears errorShown_ so
        // that a new failure is shown again.
        if (!loading_) {
            errorShown_ = false;
            reloadMachines();
        }
    });
    connect(diasClientes_, &QSpinBox::valueChanged, this, [this] {
        if (!loading_) {
            errorShown_ = false;
            reloadClients();
        }
    });
    resize(900, 760);
}

// Only UserError is caught; any other exception leaves the method.
bool TFAlarmas::guardedRead(const std::function<void()> &read)
{
    try {
        read();
        return true;
    } catch (const UserError &e) {
        // A broken database would fail every list: say it once per showing.
        if (!errorShown_)
            s_.msg().error(e.message());
        errorShown_ = true;
        return false;
    }
}

bool TFAlarmas::reloadMachines()
{
    return guardedRead([this] { fill(grids_[0], logic_.machines(diasMaquinas_->value())); });
}

bool TFAlarmas::reloadClients()
{
    return guardedRead([this] {
        fill(grids_[1], logic_.clients(diasClientes_->value()));
        fill(grids_[2], logic_.authorisations(diasClientes_->value()));
    });
}

bool TFAlarmas::reloadEvents()
{
    return guardedRead([this] { fill(grids_[3], logic_.todaysEvents()); });
}

bool TFAlarmas::load()
{
    // Each load is a new showing, so an error already shown in an earlier one is reported again.
    errorShown_ = false;
    loading_ = true;
    bool ok = guardedRead([this] {
        const auto h = logic_.horizons();
        diasMaquinas_->setValue(h.machineDays);
        diasClientes_->setValue(h.clientDays);
    });
    loading_ = false;
    // One failed list does not stop the others from showing.
    ok = reloadMachines() && ok;
    ok = reloadClients() && ok;
    ok = reloadEvents() && ok;
    return ok;
}

int TFAlarmas::rowCount(int group) const { return group >= 0 && group < 4 ? grids_[group]->rowCount() : 0; }

bool TFAlarmas::hasAnything() const
{
    for (QTableWidget *g : grids_)
        if (g->rowCount() > 0)
            return true;
    return false;
}

bool showDueDateWarnings(Session &s, QWidget *parent, const WindowRegistry *windows)
{
    TFAlarmas w(s, windows, parent);
    // When nothing is due the window is never shown, yet a failed read still gives false; its
    // error has already been shown by guardedRead.
    const bool ok = w.load();
    if (w.hasAnything())
        showModal(w);
    return ok;
}

void TFAlarmas::open(const OpenRequest &)
{
    // Reloads on every opening, so the lists and days fields start again from the company's
    // horizons.
    load();
    showModal(*this);
}

} // namespace ravelmon::shell
