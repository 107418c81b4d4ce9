/*
 * Builds the year-planning dialogs, the planning listing selector and the floating calendar. A
 * PlanningWindow lays out twelve PlanningCalendar months in a three-row grid inside a scroll area.
 * setYear gives every month today's date and the year, then loadMarks reads the year's marks once
 * and hands each month its own slice. A double click on a day goes to dayActivated, which chooses
 * the day editor, its mode and its presets by subject, or, for a client in marking mode, records
 * the day directly; after either path the marks are reloaded so colours follow the edits.
 * TFSelPlaning collects a period and filters for TFLisPlaning, and TFichaCalendario is a lasting
 * tool window that each opening toggles.
 */
#include "planning_windows.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/calendar_fit.h"
#include "platform/ui/heading.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_fit.h"
#include "platform/ui/window_registry.h"
#include "service/planning_listing.h"
#include "parties/ui/listing_controls.h"
#include "service/ui/listing_selector.h"
#include "service/ui/planning_calendar.h"

namespace ravelmon::service {

namespace {
// A scroll area that asks for its whole content, with no frame: the window is as large as the
// year when the screen has room and scrolls only when it has not.
class WholeScroll : public QScrollArea {
public:
    explicit WholeScroll(QWidget *parent) : QScrollArea(parent)
    {
        // Resizable content lets the year grow into a viewport larger than its hint instead of
        // staying at its hinted size in a corner.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
    }
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // Reports the content's own hint, raised to at least its minimum, instead of QScrollArea's
        // default, so the enclosing layout asks for the whole year.
        return widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
    }
    // A small floor lets the layout shrink the area far below the year, and the content then
    // scrolls.
    QSize minimumSizeHint() const override { return {200, 150}; }

protected:
    // Without updateGeometry the enclosing layout would keep the old sizeHint after the months
    // change their needs.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // The content's new needs reach the window's layout.
        if (watched == widget() && e->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, e);
    }
};

// Indexed by month minus one, so monthNames[0] is January's caption for calendar 1.
const char *monthNames[12] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                              "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
}

// code is the client or employee code, empty for the general planning. title becomes the heading
// label, while the window title is always the program name.
PlanningWindow::PlanningWindow(Session &s, const WindowRegistry *windows, PlanningSubject subject, const QString &code,
                               const QString &title, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), subject_(subject), code_(code)
{
    setWindowTitle(QStringLiteral("RAVELMON"));
    auto *lay = new QVBoxLayout(this);
    LabelTitulo = headingLabel(title, this);
    LabelTitulo->setObjectName(QStringLiteral("LabelTitulo"));
    lay->addWidget(LabelTitulo);

    auto *top = new QHBoxLayout;
    BotonAnterior = new QToolButton(this);
    BotonAnterior->setObjectName(QStringLiteral("BotonAnterior"));
    BotonAnterior->setArrowType(Qt::LeftArrow);
    BotonSiguiente = new QToolButton(this);
    BotonSiguiente->setObjectName(QStringLiteral("BotonSiguiente"));
    BotonSiguiente->setArrowType(Qt::RightArrow);
    top->addWidget(BotonAnterior);
    top->addWidget(BotonSiguiente);
    top->addStretch();
    // Only the client planning gets the options. Opciones stays null for every other subject, and
    // dayActivated reads it only in the Client case.
    if (subject == PlanningSubject::Client) {
        auto *opciones = new QGroupBox(QStringLiteral(" Opciones "), this);
        auto *ol = new QHBoxLayout(opciones);
        Opciones = new QButtonGroup(opciones);
        const char *choices[] = {"Abrir Eventos del día al hacer 2 click", "Marcar los dias de Recaudación",
                                 "Marcar los dias de Descanso"};
        // Button ids equal their index: 0 opens the day's events, 1 marks collection days and 2
        // marks rest days. dayActivated passes choice == 1 to tell collection from rest.
        for (int i = 0; i < 3; ++i) {
            auto *r = new QRadioButton(QString::fromUtf8(choices[i]), opciones);
            Opciones->addButton(r, i);
            ol->addWidget(r);
        }
        // Opening the day's events is the default, so a double click edits rather than marks until
        // the user picks otherwise.
        Opciones->button(0)->setChecked(true);
        top->addWidget(opciones);
    }
    lay->addLayout(top);

    // The year scrolls when the screen is too small for it, so the window fits the screen.
    auto *scroll = new WholeScroll(this);
    scroll->setObjectName(QStringLiteral("ScrollAnyo"));
    GrupoAnyo = new QGroupBox(scroll);
    GrupoAnyo->setObjectName(QStringLiteral("GrupoAnyo"));
    auto *g = new QGridLayout(GrupoAnyo);
    // Four months per row: month m goes to row (m-1)/4, column (m-1)%4. For example, July (m=7)
    // lands at row 1, column 2.
    for (int m = 1; m <= 12; ++m) {
        auto *cell = new QVBoxLayout;
        auto *name = new QLabel(QString::fromLatin1(monthNames[m - 1]), GrupoAnyo);
        name->setAlignment(Qt::AlignCenter);
        cell->addWidget(name);
        auto *c = new PlanningCalendar(m, subject, GrupoAnyo);
        c->setObjectName(QStringLiteral("Mes%1").arg(m));
        cell->addWidget(c);
        // The same month-minus-one index that calendar(month) reads back.
        calendars_[size_t(m - 1)] = c;
        g->addLayout(cell, (m - 1) / 4, (m - 1) % 4);
        // A day's activation (double click or Enter) on any month goes to the one dayActivated
        // handler with the full date.
        connect(c, &QCalendarWidget::activated, this, &PlanningWindow::dayActivated);
    }
    scroll->setWidget(GrupoAnyo);
    lay->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    BotonImprimir = new QPushButton(QStringLiteral("Imprimir"), this);
    BotonImprimir->setObjectName(QStringLiteral("BotonImprimir"));
    BotonCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    BotonCerrar->setObjectName(QStringLiteral("BotonCerrar"));
    bottom->addWidget(BotonImprimir);
    bottom->addStretch();
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    // Each arrow re-runs setYear, which also reloads the marks for the new year.
    connect(BotonAnterior, &QToolButton::clicked, this, [this] { setYear(year_ - 1); });
    connect(BotonSiguiente, &QToolButton::clicked, this, [this] { setYear(year_ + 1); });
    bindOpener(BotonImprimir, windows_, QStringLiteral("TFSelPlaning"), [this] { print(); });
}

PlanningWindow::~PlanningWindow() = default;

// The request is ignored. The window starts on the session's current year, and deleteLater runs
// once the modal loop returns, so each window serves a single opening.
void PlanningWindow::open(const OpenRequest &)
{
    setYear(s_.today().year());
    fitOnScreen(*this);
    showModal(*this);
    deleteLater();
}

void PlanningWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The months ask for their last rows once their grids are laid out on screen: the window
    // takes that room too when the screen has it, still centred where it opened.
    QTimer::singleShot(0, this, [this] { refitOnScreen(*this); });
}

void PlanningWindow::setYear(int year)
{
    year_ = year;
    GrupoAnyo->setTitle(QString::number(year));
    for (PlanningCalendar *c : calendars_) {
        // Today is given before the year, so past days and the framed day are judged against the
        // session's date rather than the machine's.
        c->setToday(s_.today());
        c->setYear(year);
    }
    // Marks are read only after every month has its new date range.
    loadMarks();
}

void PlanningWindow::loadMarks()
{
    guarded(s_.msg(), [this] {
        // YearMarks holds twelve lists, index 0 being January. Each calendar replaces its colours
        // with its own month's list.
        const YearMarks marks = planningMarks(s_, subject_, code_, year_);
        for (int m = 0; m < 12; ++m)
            calendars_[size_t(m)]->setMarks(marks[size_t(m)]);
    });
}

void PlanningWindow::dayActivated(const QDate &day)
{
    // With no registry, nothing opens and the marks are not reloaded.
    if (!windows_)
        return;
    OpenRequest r;
    r.parent = this;
    r.setPreset(preset::Date, day);
    // TFEventos2 is the editor for operator, machine and client plannings. Only the general
    // planning opens TFEventos, with the month number as its mode.
    QString window = QStringLiteral("TFEventos2");
    switch (subject_) {
    case PlanningSubject::General:
        window = QStringLiteral("TFEventos");
        r.mode = day.month();
        break;
    case PlanningSubject::Operator:
        r.mode = 4;
        r.setPreset(preset::Code, code_);
        break;
    case PlanningSubject::Machine:
        r.mode = 3;
        r.setPreset(preset::Machine, code_);
        break;
    case PlanningSubject::Client: {
        const int choice = Opciones->checkedId();
        // Marking applies only to an unmarked day. For example, with choice 2 and 14 March
        // unmarked, a rest day is recorded, the marks are reloaded and no editor opens. A marked
        // day, or choice 0, falls through to open the editor.
        if (choice != 0 && !calendar(day.month())->marked(day.day())) {
            guarded(s_.msg(), [&] { markClientDay(s_, code_, day, choice == 1); });
            loadMarks();
            return;
        }
        r.mode = 0;
        r.setPreset(preset::Client, code_);
        break;
    }
    }
    // The marks are read again once open returns, so any change made in the editor shows.
    guarded(s_.msg(), [&] { windows_->open(window, r); });
    loadMarks();
}

void PlanningWindow::print()
{
    // Without process right 147, printing does nothing and gives no message here.
    if (!s_.rights().ComprobarProceso(147))
        return;
    OpenRequest r;
    r.parent = this;
    // Client planning sends mode 1 with the client and operator planning sends mode 2 with the
    // employee, which TFSelPlaning::prepare turns into prefilled filters. General and machine
    // plannings send no preset.
    switch (subject_) {
    case PlanningSubject::Client:
        r.mode = 1;
        r.setPreset(preset::Client, code_);
        break;
    case PlanningSubject::Operator:
        r.mode = 2;
        r.setPreset(preset::Code, code_);
        break;
    default: break;
    }
    guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFSelPlaning"), r); });
}

TFPlaning::TFPlaning(Session &s, const WindowRegistry *windows, QWidget *parent)
    : PlanningWindow(s, windows, PlanningSubject::General, QString(), QStringLiteral("PLANNING GENERAL"), parent)
{
    setObjectName(QStringLiteral("FPlaning"));
}

namespace {
// On a failed query the message goes to the session and the name stays empty, so the title reads
// just "PLANNING ".
QString clientName(Session &s, const QString &cliente)
{
    QString name;
    guarded(s.msg(), [&] {
        name = scalar(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), cliente}})
                   .toString();
    });
    return name;
}
} // namespace

TFPlaningCli::TFPlaningCli(Session &s, const WindowRegistry *windows, const QString &cliente, QWidget *parent)
    : PlanningWindow(s, windows, PlanningSubject::Client, cliente, QStringLiteral("PLANNING ") + clientName(s, cliente), parent)
{
    setObjectName(QStringLiteral("FPlaningCli"));
}

TFPlaningResto::TFPlaningResto(Session &s, const WindowRegistry *windows, const QString &operario, QWidget *parent)
    : PlanningWindow(s, windows, PlanningSubject::Operator, operario, QStringLiteral("PLANNING ") + operario, parent)
{
    setObjectName(QStringLiteral("FPlaningResto"));
}

// ------------------------------------------------------------------ listing selector

TFSelPlaning::TFSelPlaning(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("FSelPlaning"));
    setWindowTitle(QStringLiteral("Listados de planing"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // addPeriodRows creates DesdeFecha and HastaFecha through the references it is given. They
    // must exist before run or the listing filter reads them.
    addPeriodRows(s_.msg(), form, this, DesdeFecha, HastaFecha);
    form->addRow(QStringLiteral("Cliente "),
                 codeFilter(this, s_, windows_, {"EditLocal", 5, QStringLiteral("TFBuscaClientes"), 26}, EditLocal, LupaLocal));
    EditRecador = new QComboBox(this);
    EditRecador->setObjectName(QStringLiteral("EditRecador"));
    EditRecador->setToolTip(QStringLiteral("Filtro para un Recaudador (opcional)"));
    // The empty first entry means no employee filter. It is also what prepare falls back to when
    // the code is not found.
    EditRecador->addItem(QString());
    guarded(s_.msg(), [this] {
        EditRecador->addItems(columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Empleados ORDER BY Codigo")));
    });
    form->addRow(QStringLiteral("Operario "), EditRecador);
    lay->addLayout(form);

    lay->addLayout(parties::listingButtons(this, Pantalla, BImpresora, BotonNo));
    Pantalla->setObjectName(QStringLiteral("Pantalla"));
    BImpresora->setObjectName(QStringLiteral("BImpresora"));
    BotonNo->setObjectName(QStringLiteral("BotonNo"));
    // Tag 0 sends the listing to the screen and tag 1 to the printer, through runListing.
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { run(1); });
}

void TFSelPlaning::prepare(const OpenRequest &request)
{
    // Any mode other than 1 clears the client field, so a previous client never leaks into an
    // unfiltered listing.
    EditLocal->setText(request.mode == 1 ? request.preset(preset::Client).toString() : QString());
    if (request.mode == 2) {
        const int i = EditRecador->findText(request.preset(preset::Code).toString());
        // findText gives -1 for an unknown code, and std::max turns that into 0, the empty entry.
        EditRecador->setCurrentIndex(std::max(0, i));
    }
}

void TFSelPlaning::open(const OpenRequest &request)
{
    prepare(request);
    showModal(*this);
    deleteLater();
}

void TFSelPlaning::run(int tag)
{
    // Both dates must be accepted before anything runs.
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}))
        return;
    guarded(s_.msg(), [&] {
        // The factory reads the fields only when called, so the listing uses their values at the
        // click. The client text is trimmed; the employee is taken as the combo shows it.
        parties::runListing(s_, tag, this, [this] {
            return std::make_unique<TFLisPlaning>(s_, PlanningListingFilter{DesdeFecha->text(), HastaFecha->text(),
                                                                            EditLocal->text().trimmed(),
                                                                            EditRecador->currentText()});
        });
    });
}

// ------------------------------------------------------------------ floating calendar

namespace {
// An analogue clock, repainted each second.
class AnalogClock : public QWidget {
public:
    AnalogClock(Session &s, QWidget *parent) : QWidget(parent), s_(s)
    {
        setObjectName(QStringLiteral("Reloj"));
        setMinimumSize(120, 120);
        // The timer is the clock's child, so it stops with the widget. It triggers a full repaint
        // every 1000 ms.
        auto *t = new QTimer(this);
        connect(t, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        t->start(1000);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawing uses a 200-unit square centred on the widget and scaled to its shorter side. For
        // example, a 300×240 widget gives a scale of 1.2, so the rim radius of 95 becomes 114
        // pixels.
        const int side = std::min(width(), height());
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(side / 200.0, side / 200.0);
        p.setPen(QPen(palette().color(QPalette::WindowText), 3));
        p.drawEllipse(QPointF(0, 0), 95, 95);
        // Twelve 30° turns add up to a full 360°, so the hands afterwards start from twelve
        // o'clock.
        for (int i = 0; i < 12; ++i) {
            p.drawLine(0, -85, 0, -95);
            p.rotate(30);
        }
        const QTime now = s_.clock().now().time();
        // Each hand keeps the current pen's colour, so the hour and minute hands use the window
        // text colour and the second hand red after setPen. Each line starts 10 units behind the
        // centre.
        auto hand = [&p](double degrees, double length, double width) {
            p.save();
            p.rotate(degrees);
            p.setPen(QPen(p.pen().color(), width, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, 10), QPointF(0, -length));
            p.restore();
        };
        // The hour hand moves 30° per hour plus the minute's fraction: 15:30 gives 30 × (3 + 0.5)
        // = 105°. The minute hand moves 6° per minute: 20 min 30 s gives 123°.
        hand(30.0 * ((now.hour() % 12) + now.minute() / 60.0), 50, 6);
        hand(6.0 * (now.minute() + now.second() / 60.0), 75, 4);
        p.setPen(Qt::red);
        hand(6.0 * now.second(), 85, 1.5);
    }

private:
    Session &s_;
};
} // namespace

TFichaCalendario::TFichaCalendario(Session &s, const WindowRegistry *windows, QWidget *mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), main_(mainWindow)
{
    setObjectName(QStringLiteral("FichaCalendario"));
    auto *lay = new QVBoxLayout(this);
    auto *calendar = new QCalendarWidget(this);
    calendar->setObjectName(QStringLiteral("Calendario"));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setSelectedDate(s.today());
    keepMonthWhole(calendar);
    lay->addWidget(calendar);
    lay->addWidget(new AnalogClock(s, this), 1);
    BotonPlanning = new QPushButton(QStringLiteral("Ver Planning"), this);
    BotonPlanning->setObjectName(QStringLiteral("BotonPlanning"));
    BotonPlanning->setToolTip(QStringLiteral("Abrir cuadro de planning general"));
    lay->addWidget(BotonPlanning);
    bindOpener(BotonPlanning, windows, QStringLiteral("TFPlaning"), [this, &s, windows] {
        OpenRequest r;
        r.parent = this;
        guarded(s.msg(), [&] { windows->open(QStringLiteral("TFPlaning"), r); });
    });
    hide();
}

void TFichaCalendario::open(const OpenRequest &r)
{
    // A request with preset::Prepare only creates the window and leaves it hidden.
    if (r.preset(preset::Prepare).toBool())
        return;
    if (isVisible()) {
        hide();
        return;
    }
    // Placement happens only on the first showing. Later showings keep wherever the window was
    // left.
    if (!placed_) {
        adjustSize();
        // First shown at the centre of the main window.
        const QWidget *over = main_ ? main_->window() : nullptr;
        if (over)
            move(over->geometry().center() - rect().center());
        placed_ = true;
    }
    show();
    raise();
}

} // namespace ravelmon::service
