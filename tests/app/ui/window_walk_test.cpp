#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>

#include "app/ui/wiring.h"
#include "collections/collection_world.h"
#include "invoicing/invoice_world.h"
#include "invoicing/ui/invoice_maintenance_window.h"
#include "invoicing/ui/sundry_invoice_windows.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/money.h"
#include "platform/open_request.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/whole_spin_box.h"
#include "platform/ui/window_registry.h"
#include "shell/menu_entries.h"
#include "support/invariants.h"
#include "support/qt_print.h"
#include "support/slow_smtp.h"
#include "support/test_env.h"
#include "support/ui/box_menu.h"
#include "support/ui/progress_watch.h"
#include "support/ui/window_openings.h"

using namespace ravelmon;

inline namespace window_walk_test {

// A user with every right and a record in the tables the windows open on.
struct WalkWorld {
    const test::NoWindowLeft noneLeft;   // looks last
    test::TestEnv env;
    std::unique_ptr<Wiring> wiring;

    WalkWorld()
    {
        env.addUser(QStringLiteral("Ana"), 9);
        env.login(QStringLiteral("Ana"));
        test::seedWorld(env.db(), {.machine = {{"Tipo", "B"}, {"Modelo", "M1"}, {"Empresa", "A"}},
                                   .client = {{"Local", "BAR UNO"}, {"Empresa", "A"}},
                                   .history = {{.fecha = QDate(2026, 12, 3), .eurBruto = 100.0}},
                                   .vouchers = {{.fecha = QDate(2026, 12, 2), .hora = QTime(9, 0), .debe = 50.0}}});
        const char *const inserts[] = {
            "INSERT INTO Empresa (Control, Empresa, EmpresaPredeterminada) VALUES ('A', 'PRIMERA', 1)",
            "INSERT INTO Clientes (Codigo, Local, Empresa) VALUES ('00002', 'BAR DOS', 'A')",
            "INSERT INTO Fabricantes (Codigo, Fabricante) VALUES ('F1', 'FABRICA UNO')",
            "INSERT INTO Modelos (Codigo, Modelo, Fabricante) VALUES ('M1', 'MODELO UNO', 'FABRICA UNO')",
            "INSERT INTO Titulares (Dni, Titular) VALUES ('B111', 'TITULAR UNO')",
            "INSERT INTO Empleados (Codigo, Nombre) VALUES ('JUAN', 'JUAN GIL')",
            "INSERT INTO Zonas (Zona) VALUES ('NORTE')",
            "INSERT INTO TipoLocales (TipoCliente) VALUES ('BAR')",
            "INSERT INTO TiposEmpreVarias (Tipo) VALUES ('BANCO')",
            "INSERT INTO EmpresasVarias (Empresa, Fecha) VALUES ('TALLER', '2023-03-03')",
            "INSERT INTO Averias (Cliente, Maquina, Fecha, Hora, Estado) VALUES ('00001', 'M001', '2026-12-01', '08:00:00', 'ACTIVA')",
            "INSERT INTO Even (Fecha, Hora, Breve, Local) VALUES ('2026-12-13', '09:00:00', 'VISITA', '00001')",
            "INSERT INTO ClientesPotenciales (Local) VALUES ('BAR NUEVO')",
            "INSERT INTO ContadoresGPRS (Fecha, CodMaq, CodLocal, ContEnt050) VALUES ('2026-12-03', 'M001', '00001', 31)",
            "INSERT INTO Facturas (NumFra, Fecha, CodLocal, NomCliente, Control, FacturaVaria) VALUES "
            "('A/2026/1', '2026-12-01', '00001', 'BAR UNO', 'A', 0), ('V/2026/1', '2026-12-01', '00001', 'BAR UNO', 'A', 1)",
        };
        for (const char *sql : inserts)
            execute(env.db(), QString::fromLatin1(sql));
        wiring = std::make_unique<Wiring>(env.session());
    }
};

// How the program opens a window: each menu entry's request for it, and one that names the
// world's records by the shared presets (what other windows hand on).
std::vector<OpenRequest> requestsFor(const QString &window)
{
    return test::openingsOf(window, presets({{preset::Client, test::WorldClient},
                                             {preset::Machine, test::WorldMachine},
                                             {preset::Code, test::WorldMachine},
                                             {preset::Date, QDate(2026, 12, 3)},
                                             {preset::Invoice, QStringLiteral("V/2026/1")},
                                             {preset::InvoiceDate, QStringLiteral("12/01/2026")},
                                             {preset::Region, QStringLiteral("Comunidad de Castilla - La Mancha")}}));
}

void showPagesOf(QWidget *w);

// What a window left to run once it went (a timer of its own) goes with it.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Opens every window of the registry as the program does: with each request above, and from
// the buttons of the windows shown that open another (a window that works on another one's
// record opens there); runs `visit` on each window and mode the first time it shows. Returns
// the registered windows that never showed.
QStringList walkRegistry(WalkWorld &world, const std::function<void(QWidget &, const QString &)> &visit)
{
    std::set<QString> shown, visited;
    std::vector<std::pair<QString, int>> opening;   // what is being opened, innermost last
    std::vector<QWidget *> looking;                  // the windows being looked at, innermost last
    const WindowRegistry &windows = world.wiring->windows();
    std::function<void(QWidget &)> look;
    // A window that shows beside the others (not modal) is looked at as it stands, then put
    // away: the window looked at before stays the one the user works in.
    const auto besides = [&] {
        // Held by guards: a window put away by a walk nested in another's look may be gone.
        QList<QPointer<QWidget>> tops;
        for (QWidget *t : QApplication::topLevelWidgets())
            tops << t;
        for (const QPointer<QWidget> &t : tops)
            if (t && t->isVisible() && !qobject_cast<QDialog *>(t.data()) && !t->inherits("QMenu")
                && std::find(looking.begin(), looking.end(), t.data()) == looking.end()) {
                look(*t);
                if (t)
                    test::putAway(*t);
            }
        if (!looking.empty())
            QApplication::setActiveWindow(looking.back());
    };
    // The window shown for the innermost opening, visited, then the windows its buttons open.
    look = [&](QWidget &w) {
        const auto [name, mode] = opening.back();
        shown.insert(name);
        if (!visited.insert(name + QLatin1Char('/') + QString::number(mode)).second)
            return;
        looking.push_back(&w);
        visit(w, name);
        // The buttons and the boxes' icons that open a window not seen yet.
        const auto openFrom = [&](QObject *trigger, QWidget *on, const std::function<void()> &press) {
            const QString next = trigger->property("opensWindow").toString();
            if (next.isEmpty() || shown.count(next) || !windows.has(next) || !on)
                return;
            showPagesOf(on);
            if (!on->isVisible() || !trigger->property("enabled").toBool())
                return;
            opening.emplace_back(next, -1);
            world.env.msg().clear();
            press();
            settle();
            besides();
            opening.pop_back();
        };
        for (QAbstractButton *b : w.findChildren<QAbstractButton *>())
            openFrom(b, b, [b] { QTest::mouseClick(b, Qt::LeftButton); });
        for (QAction *a : w.findChildren<QAction *>()) {
            const auto on = a->associatedObjects();
            openFrom(a, on.isEmpty() ? nullptr : qobject_cast<QWidget *>(on.front()), [a] { a->trigger(); });
        }
        looking.pop_back();
    };
    int depth = 0;
    ModalRunnerOverride runner([&](QDialog &d) {
        return test::runAsModal(d, [&] {
            ++depth;
            d.show();
            QApplication::setActiveWindow(&d);
            // Only the window asked for: what it opens on its own is put away.
            if (size_t(depth) == opening.size())
                look(d);
            d.hide();
            --depth;
            return int(QDialog::Rejected);
        });
    });
    const test::RefuseOwnLoops closer;   // a search some entries open first
    const QStringList names = windows.names();
    for (int pass = 0; pass < 2; ++pass)
        for (const QString &name : names) {
            if (pass == 1 && shown.count(name))
                continue;
            for (const OpenRequest &r : requestsFor(name)) {
                opening = {{name, r.mode}};
                world.env.msg().clear();
                guarded(world.env.msg(), [&] { windows.open(name, r); });
                settle();
                besides();
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        test::putAway(*w);
                settle();
            }
        }
    QStringList never;
    for (const QString &name : names)
        if (!shown.count(name))
            never << name;
    return never;
}

// What `msg` said of the typing `quoted` (a window may say other things of its own).
QStringList saidOf(ScriptedMessageBox &msg, const QString &quoted)
{
    QStringList out;
    for (const QString &t : msg.texts())
        if (t.contains(quoted))
            out << t;
    return out;
}

// The pages that hold `w`, shown.
void showPagesOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
            if (tabs->indexOf(p) >= 0)
                tabs->setCurrentWidget(p);
    QApplication::processEvents();
}

QString nameOf(const QWidget *w, const QWidget &d)
{
    QString path = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    for (const QWidget *p = w->parentWidget(); p && p != &d; p = p->parentWidget())
        if (!p->objectName().isEmpty() && p->objectName().startsWith(QLatin1String("page")))
            path = p->objectName() + QLatin1Char('/') + path;
    return d.objectName() + QLatin1Char('.') + path;
}

Dataset *datasetOf(const QWidget *w) { return qobject_cast<Dataset *>(w->property("boundDataset").value<QObject *>()); }

DbNavigator *navigatorFor(QWidget &d, const Dataset *ds)
{
    for (DbNavigator *n : d.findChildren<DbNavigator *>())
        if (n->dataset() == ds && (n->visibleButtons() & (nav::Edit | nav::Insert)))
            return n;
    return nullptr;
}

void clickIfEnabled(DbNavigator *n, DbNavigator::Button b)
{
    if (n && n->button(b)->isEnabled() && n->button(b)->isVisible())
        QTest::mouseClick(n->button(b), Qt::LeftButton);
}

// What a box shows, without the blanks and separators its mask leaves after the last digit.
QString shownTyped(const QString &text)
{
    QString t = text;
    while (!t.isEmpty() && (t.back().isSpace() || t.back() == QLatin1Char(':') || t.back() == QLatin1Char('/')))
        t.chop(1);
    return t.trimmed();
}

// Types `digits` over what the box holds, as a user does, and leaves it with Tab.
void typeAndLeave(QWidget *box, const char *digits)
{
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QString::fromLatin1(digits));
    QTest::keyClick(box, Qt::Key_Tab);
    QCoreApplication::processEvents();
}

// `w` on show and switched on as a user would: its page shown, the tick, option or choice that
// switches it on clicked.
void switchOn(QWidget &d, QWidget *w)
{
    showPagesOf(w);
    for (QWidget *p = w; p && !w->isEnabled(); p = p->parentWidget())
        if (auto *g = qobject_cast<QGroupBox *>(p); g && g->isCheckable() && !g->isChecked())
            g->setChecked(true);
    for (QAbstractButton *o : d.findChildren<QAbstractButton *>()) {
        if (w->isEnabled() && w->isVisible())
            break;
        if (o->isCheckable() && o->isVisible() && o->isEnabled() && !datasetOf(o)) {
            showPagesOf(o);
            o->click();
            showPagesOf(w);
        }
    }
}

// Brings the box `w` of window `d` where a user types into it: its page shown, the tick, option
// or choice that switches it on switched on, its record put in edit (a new one when there is
// none). Empty when it can be typed into; else why not, " (oculta)", " (desactivada)" or
// " (solo lectura)", its record left as it was.
QString reachToType(QWidget &d, QWidget *w, ScriptedMessageBox &msg)
{
    switchOn(d, w);
    Dataset *ds = datasetOf(w);
    DbNavigator *nav = ds ? navigatorFor(d, ds) : nullptr;
    if (ds && ds->isActive() && !ds->isEditing())
        clickIfEnabled(nav, ds->isEmpty() ? DbNavigator::Insert : DbNavigator::Edit);
    const auto *line = qobject_cast<QLineEdit *>(w);
    const auto *spin = qobject_cast<QAbstractSpinBox *>(w);
    if (w->isVisible() && w->isEnabled() && !(line && line->isReadOnly()) && !(spin && spin->isReadOnly()) && !(ds && !ds->isActive()))
        return {};
    if (ds && ds->isEditing())
        guarded(msg, [&] { ds->cancel(); });
    return QString::fromLatin1(!w->isVisible() ? " (oculta)" : !w->isEnabled() ? " (desactivada)" : " (solo lectura)");
}

} // namespace

// Every date and hour box of every window the program opens, on every page: it is one of the
// program's shared boxes, and what is typed into it is either what it then holds, or refused
// with one message and kept in it to be put right: a day that is not (31/04/2024), an hour that
// is not (25:00), a year the program cannot mean (0325).
TEST(WindowWalk, EveryDateAndHourBoxTakesWhatItShowsOrRefusesItOnce)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    std::map<QString, int> tested;   // box kind: how many
    QStringList untested;
    const QStringList never = walkRegistry(world, [&](QWidget &d, const QString &) {
        QList<QWidget *> boxes;
        for (QWidget *w : d.findChildren<QWidget *>()) {
            const bool masked = qobject_cast<QLineEdit *>(w) && !qobject_cast<QLineEdit *>(w)->inputMask().isEmpty();
            if (qobject_cast<QDateTimeEdit *>(w) || dynamic_cast<DateEdit *>(w) || dynamic_cast<TimeEdit *>(w) || masked)
                boxes << w;
        }
        for (QWidget *w : boxes) {
            const QString name = nameOf(w, d);
            auto *calendar = dynamic_cast<CalendarDateEdit *>(w);
            auto *date = dynamic_cast<DateEdit *>(w);
            auto *hour = dynamic_cast<TimeEdit *>(w);
            if (!calendar && !date && !hour) {
                ADD_FAILURE() << name.toStdString() << " is not one of the program's date or hour boxes";
                continue;
            }
            Dataset *ds = datasetOf(w);
            auto *line = qobject_cast<QLineEdit *>(w);
            if (const QString out = reachToType(d, w, msg); !out.isEmpty()) {
                untested << name + out;
                continue;
            }
            const QString kind = QString::fromLatin1(calendar ? "calendario" : date ? "fecha" : "hora")
                                 + QString::fromLatin1(ds ? " de registro" : "");
            ++tested[kind];
            const std::string where = name.toStdString();
            struct Typing {
                const char *typed;
                const char *refused;   // what it shows and says; null: taken
                QVariant value;
            };
            const std::vector<Typing> typings =
                hour ? std::vector<Typing>{{"2500", "25:00", {}}, {"1030", nullptr, QTime(10, 30)}}
                     : std::vector<Typing>{{"31042024", "31/04/2024", {}}, {"01020325", "01/02/0325", {}},
                                           {"15062025", nullptr, QDate(2025, 6, 15)}};
            const QString field = w->property("boundField").toString();
            const auto read = [&]() -> QVariant {
                if (calendar)
                    return calendar->date();
                if (date)
                    return date->date() ? QVariant(*date->date()) : QVariant(QStringLiteral("no es una fecha"));
                return hour->time() ? QVariant(*hour->time()) : QVariant(QStringLiteral("no es una hora"));
            };
            // What the window said of dates and hours (a window may say other things of its own
            // meanwhile, a server it did not reach).
            const auto refusals = [&] {
                QStringList out;
                for (const QString &t : msg.texts())
                    if (t.contains(QStringLiteral("no es una fecha válida")) || t.contains(QStringLiteral("no es una hora válida")))
                        out << t;
                return out;
            };
            for (const Typing &c : typings) {
                const QVariant heldBefore = calendar ? read() : QVariant();
                const QVariant storedBefore = ds ? ds->value(field) : QVariant();
                const QString textBefore = line ? line->text() : QString();
                msg.clear();
                typeAndLeave(w, c.typed);
                const QString shown = shownTyped(line ? line->text() : calendar->findChild<QLineEdit *>()->text());
                if (!c.refused) {
                    EXPECT_EQ(refusals(), QStringList{}) << where << " " << c.typed;
                    EXPECT_EQ(read(), c.value) << where << " " << c.typed;
                    // Shown as taken (a bound hour completed, 10:30:00), or as typed where it reads so.
                    EXPECT_TRUE(shown == (hour ? formatTime(c.value.toTime()) : formatDate(c.value.toDate()))
                                || (!ds && !calendar && shown == shownTyped(formatTime(c.value.toTime()).chopped(2))))
                        << where << " shows " << shown.toStdString();
                    if (ds) {
                        EXPECT_EQ(ds->value(field), c.value) << where << ": written to " << field.toStdString();
                    }
                    continue;
                }
                const QString refusal = hour ? notAnHour(QString::fromLatin1(c.refused)) : notADate(QString::fromLatin1(c.refused));
                // Kept as typed, to be put right.
                EXPECT_EQ(shown, QString::fromLatin1(c.refused)) << where;
                if (ds || calendar) {
                    // Said once, as the box is left (a calendar box named, as a filter is); what
                    // the record or the box held stays.
                    EXPECT_EQ(refusals(), QStringList{calendar ? refusedIn(captionBeside(w), refusal) : refusal}) << where << " " << c.typed;
                    EXPECT_TRUE(!calendar || !captionBeside(w).isEmpty()) << where << " is named by nothing";
                    if (calendar) {
                        EXPECT_EQ(read(), heldBefore) << where;
                    } else {
                        EXPECT_EQ(ds->value(field), storedBefore) << where;
                    }
                } else {
                    // A filter box says it when its window reads it: it reads as none.
                    EXPECT_LE(refusals().size(), 1) << where;
                    EXPECT_EQ(read().typeId(), QMetaType::QString) << where << " " << c.typed;
                }
                // Put back: Escape in a box that keeps a value (elsewhere it would close the window).
                if (ds || calendar)
                    QTest::keyClick(w, Qt::Key_Escape);
                else
                    line->setText(textBefore);
            }
            if (ds && ds->isEditing())
                guarded(msg, [&] { ds->cancel(); });
            msg.clear();
        }
    });
    // Every window was looked at but the device export of a breakdown, which sends, and shows
    // nothing of its own.
    EXPECT_EQ(never, QStringList{QStringLiteral("TFExportaAveria")});
    // Every box typed into but those only shown (read-only) or shown only for other choices.
    for (const QString &box : untested)
        EXPECT_TRUE(box.endsWith(QLatin1String("(solo lectura)")) || box.endsWith(QLatin1String("(oculta)"))) << box.toStdString();
    // The date and hour boxes the program has, each kind typed into somewhere.
    for (const char *kind : {"calendario", "fecha", "hora", "fecha de registro", "hora de registro"})
        EXPECT_GT(tested[QString::fromLatin1(kind)], 0) << kind;
}

inline namespace window_walk_test {

// A date box of a window, where a user types into it.
struct DateBox {
    CalendarDateEdit *calendar;
    DateEdit *date;
    Dataset *ds;     // the record it is bound to; null for a filter's or a calendar box
    QString field;   // the record's field
    QWidget *widget() const { return calendar ? static_cast<QWidget *>(calendar) : date; }
    QLineEdit *text() const { return calendar ? calendar->findChild<QLineEdit *>() : date; }
    // The date it reads: invalid when empty, 01/01/0001 when it holds no date.
    QDate read() const { return calendar ? calendar->date() : date->date().value_or(QDate(1, 1, 1)); }
};

// Runs `visit` on every date box of every window, calendar, a record's or a filter's, that a user
// can type into, then puts its record back; and every kind of them is met.
void walkDateBoxes(WalkWorld &world, const std::function<void(QWidget &, const DateBox &)> &visit)
{
    ScriptedMessageBox &msg = world.env.msg();
    std::set<QString> kinds;
    walkRegistry(world, [&](QWidget &d, const QString &) {
        for (QWidget *w : d.findChildren<QWidget *>()) {
            auto *calendar = dynamic_cast<CalendarDateEdit *>(w);
            auto *date = dynamic_cast<DateEdit *>(w);
            if ((!calendar && !date) || !reachToType(d, w, msg).isEmpty())
                continue;
            Dataset *ds = datasetOf(w);
            kinds.insert(QString::fromLatin1(calendar ? "calendario" : ds ? "registro" : "filtro"));
            visit(d, DateBox{calendar, date, ds, w->property("boundField").toString()});
            if (ds && ds->isEditing())
                guarded(msg, [&] { ds->cancel(); });
            msg.clear();
        }
    });
    EXPECT_EQ(kinds, (std::set<QString>{QStringLiteral("calendario"), QStringLiteral("filtro"), QStringLiteral("registro")}));
}

} // namespace

// Every date box of every window, calendar, a record's or a filter's: a short date typed with
// its separators or without means one day in all of them, the same century for the same two
// digits (00 to 49 this century, 50 to 99 the last), and each shows the date it read.
TEST(WindowWalk, EveryDateBoxReadsAShortDateAsEveryOtherDoes)
{
    const struct {
        const char *typed;
        QDate date;
    } shortDates[] = {
        {"17/06/60", QDate(1960, 6, 17)}, {"1/6/25", QDate(2025, 6, 1)},  {"15/06/25", QDate(2025, 6, 15)},
        {"311249", QDate(2049, 12, 31)},  {"010150", QDate(1950, 1, 1)},  {"29/2/00", QDate(2000, 2, 29)},
    };
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    walkDateBoxes(world, [&](QWidget &d, const DateBox &box) {
        QWidget *w = box.widget();
        const std::string where = nameOf(w, d).toStdString();
        for (const auto &c : shortDates) {
            msg.clear();
            typeAndLeave(w, c.typed);
            EXPECT_EQ(box.read(), c.date) << where << " " << c.typed;
            if (box.ds) {
                EXPECT_EQ(box.ds->value(box.field), QVariant(c.date)) << where << " " << c.typed;
            }
            EXPECT_EQ(box.text()->text(), formatDate(c.date)) << where << " " << c.typed;
            // Nothing said of it (a window may say other things of its own: a server it did not reach).
            for (const QString &t : msg.texts())
                EXPECT_FALSE(t.contains(QStringLiteral("fecha"), Qt::CaseInsensitive)) << where << " " << c.typed << ": " << t.toStdString();
        }
    });
}

// Every date box of every window, calendar, a record's or a filter's, empty or holding a date:
// a date pasted by the keys or from the box's menu, wherever the cursor stands or over the date
// selected, replaces the whole box as if typed; what is no date (a word) is refused at once,
// naming the box, and the box keeps what it held, never emptied.
TEST(WindowWalk, EveryDateBoxTakesAPasteAsTypedOrRefusesItKeepingItsDate)
{
    enum Cursor { Middle, End, Selected };
    enum How { Keys, Menu };
    const struct {
        const char *pasted;
        QDate date;   // invalid: refused
    } pastes[] = {{"18-06-2025", QDate(2025, 6, 18)}, {"16/06/2025", QDate(2025, 6, 16)}, {"hola", {}}};
    const QDate held(2023, 2, 1);
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    walkDateBoxes(world, [&](QWidget &d, const DateBox &box) {
        QWidget *w = box.widget();
        QLineEdit *text = box.text();
        // A calendar box always holds a date.
        for (const bool empty : box.calendar ? std::vector<bool>{false} : std::vector<bool>{false, true})
            for (const Cursor cursor : {Middle, End, Selected})
                for (const How how : {Keys, Menu})
                    for (const auto &p : pastes) {
                        const std::string where = nameOf(w, d).toStdString() + " " + p.pasted + (empty ? " empty" : "") + " cursor "
                                                  + std::to_string(int(cursor)) + " how " + std::to_string(int(how));
                        // The box as the user left it: empty or holding a date.
                        if (box.calendar) {
                            box.calendar->setDate(held);
                        } else if (empty) {
                            w->setFocus(Qt::MouseFocusReason);
                            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                            QTest::keyClick(w, Qt::Key_Delete);
                            QTest::keyClick(w, Qt::Key_Tab);
                            QCoreApplication::processEvents();
                        } else {
                            typeAndLeave(w, "01022023");
                        }
                        const QString before = text->text();
                        const QDate readBefore = box.read();
                        ASSERT_EQ(readBefore, empty ? QDate() : held) << where;
                        msg.clear();
                        w->setFocus(Qt::MouseFocusReason);
                        if (cursor == Selected)
                            text->selectAll();
                        else
                            text->setCursorPosition(cursor == Middle ? 4 : int(text->text().size()));
                        QApplication::clipboard()->setText(QString::fromLatin1(p.pasted));
                        if (how == Keys) {
                            QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
                        } else {
                            test::pasteFromBoxMenu(w);
                            // Back in the window the menu lent the keyboard from.
                            QApplication::setActiveWindow(&d);
                        }
                        if (!p.date.isValid()) {
                            // Refused at once, naming the box; what it held kept.
                            EXPECT_EQ(msg.texts(), QStringList{refusedIn(captionBeside(w), notADate(QString::fromLatin1(p.pasted)))}) << where;
                            EXPECT_FALSE(captionBeside(w).isEmpty()) << where << " is named by nothing";
                            EXPECT_EQ(text->text(), before) << where;
                        }
                        msg.clear();
                        w->setFocus(Qt::MouseFocusReason);
                        QTest::keyClick(w, Qt::Key_Tab);
                        QCoreApplication::processEvents();
                        const QDate now = p.date.isValid() ? p.date : readBefore;
                        EXPECT_EQ(box.read(), now) << where;
                        EXPECT_EQ(text->text(), now.isValid() ? formatDate(now) : before) << where;
                        if (box.ds) {
                            EXPECT_EQ(box.ds->value(box.field).toDate(), now) << where << ": written to " << box.field.toStdString();
                        }
                        for (const QString &t : msg.texts())
                            EXPECT_FALSE(t.contains(QStringLiteral("fecha"), Qt::CaseInsensitive)) << where << ": " << t.toStdString();
                    }
    });
}

inline namespace window_walk_test {

// Whether a text column of the program's database holds `text`.
bool storedAnywhere(const Database &db, const QString &text)
{
    for (const auto &t : db.schema().tables())
        for (const Column &c : t->columns())
            if (c.isText() && db.tableExists(t->name())
                && scalar(db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 LIKE :t").arg(t->name(), db.dialect().quoteName(c.name)),
                          {{QStringLiteral(":t"), QStringLiteral("%") + text + QStringLiteral("%")}})
                           .toInt()
                       > 0)
                return true;
    return false;
}

} // namespace

// Every window the program opens, every box a user types a text into on any page: Return
// while typing (a new user's name, a record's field) keeps what was typed, in the box or stored;
// it never presses a button that empties the form ("Nuevo") or closes the window unasked.
TEST(WindowWalk, ReturnInABoxNeverThrowsAwayWhatIsTyped)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    int typedInto = 0;
    walkRegistry(world, [&](QWidget &d, const QString &) {
        // A button that closes the window leaves it to the walk, which shows it again.
        const bool deleteOnClose = d.testAttribute(Qt::WA_DeleteOnClose);
        d.setAttribute(Qt::WA_DeleteOnClose, false);
        const auto restore = qScopeGuard([&] { d.setAttribute(Qt::WA_DeleteOnClose, deleteOnClose); });
        QList<QPointer<QLineEdit>> boxes;
        for (QLineEdit *line : d.findChildren<QLineEdit *>())
            // A box of its own, not a list's or a number's with arrows (a box that takes no letters
            // is passed by below).
            if (!qobject_cast<QComboBox *>(line->parentWidget()) && !qobject_cast<QAbstractSpinBox *>(line->parentWidget()))
                boxes << line;
        for (const QPointer<QLineEdit> &box : boxes) {
            if (!box || !reachToType(d, box, msg).isEmpty() || box->property("recordFinder").toBool())
                continue;
            // Letters of its own, found again wherever they are stored.
            const QString mark = QStringLiteral("QZ") + QChar(u'A' + typedInto / 26 % 26) + QChar(u'A' + typedInto % 26);
            Dataset *ds = datasetOf(box);
            box->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(box, Qt::Key_End);
            QTest::keyClicks(box, mark);
            if (!box->text().contains(mark))
                continue;   // full, or a code the box refuses
            ++typedInto;
            const std::string where = nameOf(box, d).toStdString();
            msg.clear();
            const ModalRunnerOverride others([](QDialog &other) {
                other.hide();
                return int(QDialog::Rejected);
            });
            QTest::keyClick(box, Qt::Key_Return);
            settle();
            if (!d.isVisible())
                d.show();
            // Kept in the box, or stored (a save the Return asked for, or its window's question).
            if (!box || !box->text().contains(mark)) {
                EXPECT_TRUE(storedAnywhere(world.env.db(), mark))
                    << where << " shows " << (box ? box->text().toStdString() : std::string("(gone)")) << "; said "
                    << msg.texts().join(QLatin1Char('|')).toStdString();
            }
            if (ds && ds->isEditing())
                guarded(msg, [&] { ds->cancel(); });
            msg.clear();
        }
    });
    EXPECT_GT(typedInto, 100);
}

inline namespace window_walk_test {

// The buttons of `d` a user presses to act: those shown and enabled, not a tick, an option or a
// calendar's own (which turn its months).
QList<QPointer<QAbstractButton>> actionButtons(QWidget &d)
{
    QList<QPointer<QAbstractButton>> out;
    for (QAbstractButton *b : d.findChildren<QAbstractButton *>()) {
        bool calendars = false;
        for (QWidget *p = b->parentWidget(); p && !calendars; p = p->parentWidget())
            calendars = p->inherits("QCalendarWidget");
        if (b->isVisible() && b->isEnabled() && !b->isCheckable() && !calendars && b->window() == &d)
            out << b;
    }
    return out;
}

} // namespace

// Every date box a window reads to act (a filter's period, a date to work with) and no record
// holds: given a day that is not (31/04/2024) or a year the program cannot mean (2100), each
// button that reads it refuses once, naming the box and quoting what it holds, and does nothing
// else (no listing as if the box were empty, no other message, no window); and some button
// reads it.
TEST(WindowWalk, EveryDateFilterRefusesADateThatIsNoneNamingItsBox)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    std::set<QString> read, unread;   // the boxes some button reads, and those none reads
    walkRegistry(world, [&](QWidget &d, const QString &) {
        // A button that closes the window leaves it to the walk, which shows it again.
        const bool deleteOnClose = d.testAttribute(Qt::WA_DeleteOnClose);
        d.setAttribute(Qt::WA_DeleteOnClose, false);
        const auto restore = qScopeGuard([&] { d.setAttribute(Qt::WA_DeleteOnClose, deleteOnClose); });
        QList<QPointer<QLineEdit>> boxes;
        for (QLineEdit *line : d.findChildren<QLineEdit *>())
            if (dynamic_cast<DateEdit *>(line) && !datasetOf(line))
                boxes << line;
        for (const QPointer<QLineEdit> &box : boxes) {
            auto *w = dynamic_cast<DateEdit *>(box.data());
            if (!w || !reachToType(d, w, msg).isEmpty())
                continue;
            const QString name = nameOf(w, d);
            const QString caption = captionBeside(w);
            EXPECT_FALSE(caption.isEmpty()) << name.toStdString() << " is named by nothing";
            const QString was = w->text();
            bool readByOne = false;
            for (const char *typed : {"31042024", "01012100"})
                for (const QPointer<QAbstractButton> &b : actionButtons(d)) {
                    if (!box || !b || !w->isVisible() || !b->isVisible() || !b->isEnabled())
                        continue;
                    // What the window asks to be chosen before it lists (a listing's kind), chosen.
                    for (QButtonGroup *g : d.findChildren<QButtonGroup *>())
                        if (g->exclusive() && !g->checkedButton() && !g->buttons().isEmpty())
                            g->buttons().front()->click();
                    msg.clear();
                    w->clear();
                    typeAndLeave(w, typed);
                    const QString shown = w->text();
                    const QStringList left = msg.texts();
                    const QString button = QString(b->text()).remove(QLatin1Char('&')) + QLatin1Char('/') + b->objectName();
                    const std::string where = name.toStdString() + " " + typed + " " + button.toStdString();
                    msg.clear();
                    int windows = 0;   // shown by the program while the button ran
                    const ModalRunnerOverride counted([&](QDialog &other) {
                        ++windows;
                        other.hide();
                        return int(QDialog::Rejected);
                    });
                    b->setFocus(Qt::MouseFocusReason);
                    b->click();
                    settle();
                    // Closed by the button: back for the next one.
                    if (!d.isVisible())
                        d.show();
                    const QStringList clicked = msg.texts();
                    QStringList refusals;
                    for (const QString &t : left + clicked)
                        if (t.contains(shown))
                            refusals << t;
                    if (!box || refusals.isEmpty())
                        continue;
                    readByOne = true;
                    // Said once, as the box was left or by the button that reads it, naming the box.
                    ASSERT_EQ(refusals.size(), 1) << where << ": " << refusals.join(QStringLiteral(" | ")).toStdString();
                    EXPECT_TRUE(refusals.front().contains(caption + QStringLiteral(": ") + notADate(shown)))
                        << where << ": " << refusals.front().toStdString();
                    // A button that reads it does nothing more.
                    if (clicked.contains(refusals.front())) {
                        EXPECT_EQ(clicked.size(), 1) << where << ": " << clicked.join(QStringLiteral(" | ")).toStdString();
                        EXPECT_EQ(windows, 0) << where;
                    }
                    // Kept as typed, to be put right.
                    EXPECT_EQ(w->text(), shown) << where;
                }
            (readByOne ? read : unread).insert(name);
            if (box)
                w->setText(was);
        }
    });
    for (const QString &r : read)
        unread.erase(r);   // read in another of the window's modes
    EXPECT_GT(read.size(), 20u);
    // A record's box in a window that shows no record yet: the staged collection's date before a
    // device is read.
    EXPECT_EQ(unread, std::set<QString>{QStringLiteral("TFImporPDA.Fecha")});
}

inline namespace window_walk_test {

// A box of `ds` a user can type into as it stands.
bool typeable(QWidget *w)
{
    const auto *line = qobject_cast<QLineEdit *>(w);
    const auto *spin = qobject_cast<QAbstractSpinBox *>(w);
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !(line && line->isReadOnly())
           && !(spin && spin->isReadOnly());
}

// A box a user types or picks a value in (not a button, a list to find a record by, or a box
// that only shows), as it stands.
bool isInput(QWidget *w)
{
    if (!typeable(w) || w->property("recordFinder").toBool())
        return false;
    const auto *button = qobject_cast<QAbstractButton *>(w);
    return (button && button->isCheckable()) || qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
           || qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w);
}

// The boxes of `ds` in `window`'s Tab order.
QList<QWidget *> boxesOf(QWidget &window, const Dataset *ds)
{
    QList<QWidget *> out;
    for (QWidget *w = window.nextInFocusChain(); w && w != &window; w = w->nextInFocusChain())
        if (datasetOf(w) == ds && !out.contains(w))
            out << w;
    return out;
}

// Box `a` stands before box `b` on screen: where their containers part, the part holding `a`
// stands wholly above the one holding `b`, or beside it (at any height) on its left.
bool standsBefore(const QWidget *a, const QWidget *b)
{
    const auto lineage = [](const QWidget *w) {
        QList<const QWidget *> up;
        for (; w; w = w->parentWidget())
            up.prepend(w);
        return up;
    };
    const QList<const QWidget *> upA = lineage(a), upB = lineage(b);
    qsizetype i = 0;
    while (i < upA.size() && i < upB.size() && upA[i] == upB[i])
        ++i;
    if (i == upA.size() || i == upB.size())
        return i == upA.size() && i < upB.size();   // a group before what it holds
    const QRect ra = upA[i]->geometry(), rb = upB[i]->geometry();
    if (ra.bottom() < rb.top())
        return true;
    if (rb.bottom() < ra.top())
        return false;
    return ra.left() < rb.left();
}

} // namespace

// Every record window the program opens, each record it adds with "+": the cursor starts in
// the new record's first box (its key's, where the window starts there), whatever box was used
// last, and Tab goes from box to box in the order they stand on screen (row by row from the
// top, each row from the left, a group whole where it stands), without stopping on a button or
// a list beside them.
TEST(WindowWalk, ANewRecordStartsInItsFirstBoxAndTabGoesThroughItsBoxes)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    int begun = 0;
    QStringList notBegun;
    walkRegistry(world, [&](QWidget &d, const QString &window) {
        for (DbNavigator *n : d.findChildren<DbNavigator *>()) {
            Dataset *ds = n->dataset();
            if (!ds || !ds->isActive() || !(n->visibleButtons() & nav::Insert))
                continue;
            showPagesOf(n);
            QList<QWidget *> boxes = boxesOf(d, ds);
            boxes.removeIf([](QWidget *w) { return !w->isVisible(); });
            const std::string where = window.toStdString() + " " + ds->tableName().toStdString();
            if (boxes.isEmpty())
                continue;   // a grid's rows
            if (!n->isVisible() || !n->button(DbNavigator::Insert)->isEnabled()) {
                notBegun << QString::fromStdString(where);
                continue;
            }
            // The cursor where the user last was.
            boxes.back()->setFocus(Qt::MouseFocusReason);
            msg.clear();
            QTest::mouseClick(n->button(DbNavigator::Insert), Qt::LeftButton);
            if (ds->state() != DsState::Insert) {
                notBegun << QString::fromStdString(where) + QStringLiteral(": ") + msg.texts().join(QLatin1Char('|'));
                continue;
            }
            ++begun;
            QList<QWidget *> open = boxesOf(d, ds);
            open.removeIf([](QWidget *w) { return !typeable(w); });
            ASSERT_FALSE(open.isEmpty()) << where;
            // The first box: its key's where the window starts there, else the one no other
            // stands before (the topmost of those).
            QWidget *first = nullptr;
            for (QWidget *w : open)
                if (w->property("startsRecord").toBool()) {
                    first = w;
                    break;
                }
            for (QWidget *w : open)
                if (!first && std::none_of(open.begin(), open.end(), [w](QWidget *o) { return standsBefore(o, w); }))
                    first = w;
            ASSERT_NE(first, nullptr) << where;
            EXPECT_EQ(QApplication::focusWidget(), first)
                << where << ": starts in " << (QApplication::focusWidget() ? nameOf(QApplication::focusWidget(), d).toStdString() : "nothing")
                << ", not in " << nameOf(first, d).toStdString();
            // Tab from the first box on: every box that does not stand before it, past only boxes
            // the window fills in for it (a model chosen from its list), each once, in the order
            // they stand on screen.
            QList<QWidget *> ahead = open;
            ahead.removeIf([first](QWidget *w) { return w == first || standsBefore(w, first); });
            first->setFocus(Qt::TabFocusReason);
            QWidget *from = first;
            QList<QWidget *> reached{first};
            for (qsizetype steps = 0; !ahead.isEmpty() && steps < 200; ++steps) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *now = QApplication::focusWidget();
                if (open.contains(now) && !reached.contains(now)) {
                    ahead.removeOne(now);
                    reached << now;
                    from = now;
                    continue;
                }
                // Also the pages' tabs on the way into a page, and a chooser of a box.
                if (now && now != from && !open.contains(now)
                    && ((!datasetOf(now) && isInput(now)) || qobject_cast<QTabBar *>(now) || now->property("choosesBox").toBool())) {
                    from = now;
                    continue;
                }
                ADD_FAILURE() << where << ": Tab from " << nameOf(from, d).toStdString() << " lands on "
                              << (now ? nameOf(now, d).toStdString() : "nothing") << ", not on " << nameOf(ahead.front(), d).toStdString();
                break;
            }
            // Told once per record: the first box reached before one standing before it.
            bool inOrder = true;
            for (qsizetype i = 0; i < reached.size() && inOrder; ++i)
                for (qsizetype j = i + 1; j < reached.size() && inOrder; ++j)
                    if (standsBefore(reached[j], reached[i])) {
                        inOrder = false;
                        ADD_FAILURE() << where << ": Tab reaches " << nameOf(reached[i], d).toStdString() << " before "
                                      << nameOf(reached[j], d).toStdString() << ", which stands before it";
                    }
            guarded(msg, [&] {
                if (ds->isEditing())
                    ds->cancel();
            });
        }
    });
    EXPECT_GT(begun, 10);
    std::cout << "Not begun: " << notBegun.join(QStringLiteral(", ")).toStdString() << std::endl;
}

// Every window the program opens: each button a click presses (a search, a mass update, the
// navigators', a help) and each list to find a record by is reached by the keyboard too, as
// before Tab went from box to box: Tab stops on it (after the record's boxes, where it stands
// among them). Qt's own parts of a box (a calendar's month arrows, a table's corner) and the
// options of a group, reached by the arrow keys, aside.
TEST(WindowWalk, EveryButtonAndFinderIsReachedByTheKeyboard)
{
    WalkWorld world;
    int looked = 0;
    walkRegistry(world, [&](QWidget &d, const QString &window) {
        for (QWidget *w : d.findChildren<QWidget *>()) {
            auto *b = qobject_cast<QAbstractButton *>(w);
            if (!(b && !b->isCheckable()) && !w->property("recordFinder").toBool())
                continue;
            bool qtsOwn = w->objectName().startsWith(QLatin1String("qt_"));
            for (QWidget *p = w->parentWidget(); p && p != &d && !qtsOwn; p = p->parentWidget())
                qtsOwn = qobject_cast<QLineEdit *>(p) || qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QTabBar *>(p)
                         || qobject_cast<QAbstractItemView *>(p) || p->inherits("QCalendarWidget");
            if (qtsOwn || !w->isEnabled())
                continue;
            ++looked;
            EXPECT_TRUE(w->focusPolicy() & Qt::TabFocus)
                << window.toStdString() << ": " << nameOf(w, d).toStdString() << (b ? " \"" + b->text().toStdString() + "\"" : std::string())
                << " is out of the keyboard's reach";
        }
    });
    EXPECT_GT(looked, 100);
}

inline namespace window_walk_test {

// What Qt warned of while a test listened, every other message going on as before.
QStringList *qtWarnings = nullptr;
QtMessageHandler passedOn = nullptr;
void keepQtWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (qtWarnings && type == QtWarningMsg)
        *qtWarnings << text;
    if (passedOn)
        passedOn(type, context, text);
}

struct ListenToQt {
    QStringList warnings;
    ListenToQt()
    {
        qtWarnings = &warnings;
        passedOn = qInstallMessageHandler(keepQtWarnings);
    }
    ~ListenToQt()
    {
        qInstallMessageHandler(passedOn);
        qtWarnings = nullptr;
    }
};

// The grids of `d` typed into in place, with their models.
std::vector<std::pair<QAbstractItemView *, DatasetModel *>> gridsTypedIn(QWidget &d)
{
    std::vector<std::pair<QAbstractItemView *, DatasetModel *>> grids;
    for (QAbstractItemView *v : d.findChildren<QAbstractItemView *>())
        if (auto *model = dynamic_cast<DatasetModel *>(v->model());
            model && v->editTriggers() != QAbstractItemView::NoEditTriggers && !qobject_cast<QHeaderView *>(v))
            grids.emplace_back(v, model);
    return grids;
}

} // namespace

// Every grid the program types rows into (the types of client, a client's ledgers), each new
// row begun with "+" (or by the grid itself, as a ledger does once a row is stored): the cursor
// is in the new row at once, the second row's as the first's, what is typed goes into it, and
// storing a row leaves Qt nothing to warn of.
TEST(WindowWalk, EveryNewRowOfAGridTakesTheTypingAtOnce)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    ListenToQt qt;
    QStringList grids;
    walkRegistry(world, [&](QWidget &d, const QString &) {
        for (const auto &[grid, gridModel] : gridsTypedIn(d)) {
            QAbstractItemView *v = grid;
            DatasetModel *model = gridModel;
            Dataset &ds = model->dataset();
            DbNavigator *n = navigatorFor(d, &ds);
            const std::string where = nameOf(v, d).toStdString();
            showPagesOf(v);
            if (!n || !(n->visibleButtons() & nav::Insert) || !ds.isActive() || !v->isVisible()) {
                ADD_FAILURE() << where << ": a grid typed into without a \"+\" to begin its rows";
                continue;
            }
            grids << nameOf(v, d);
            for (int round = 0; round < 2; ++round) {
                const std::string which = where + (round ? " (second row)" : " (first row)");
                msg.clear();
                if (ds.state() != DsState::Insert) {
                    ASSERT_TRUE(n->button(DbNavigator::Insert)->isEnabled()) << which;
                    QTest::mouseClick(n->button(DbNavigator::Insert), Qt::LeftButton);
                }
                ASSERT_EQ(ds.state(), DsState::Insert) << which << ": " << msg.texts().join(QLatin1Char('|')).toStdString();
                const int rows = ds.recordCount();
                QWidget *focus = QApplication::focusWidget();
                EXPECT_TRUE(focus && (focus == v || v->isAncestorOf(focus)))
                    << which << ": the cursor is in " << (focus ? nameOf(focus, d).toStdString() : "nothing");
                EXPECT_EQ(v->currentIndex().row(), model->rowCount() - 1) << which;
                // Typed as a user types into the cell's field: a date, an amount or a text, each
                // key where the cursor then is (the cell's field, once the first key opened it).
                const QString field = model->columns().value(v->currentIndex().column()).field;
                const Column *col = ds.def().column(field);
                ASSERT_NE(col, nullptr) << which << " " << field.toStdString();
                const bool date = col->type == ColType::Date;
                const bool amount = col->type == ColType::Money;
                const QString typed = date     ? QString::number(15 + round) + QStringLiteral("062025")
                                      : amount ? QString::number(10 + round) + QStringLiteral(",5")
                                               : QStringLiteral("FILA %1").arg(round + 1);
                const QVariant meant = date ? QVariant(QDate(2025, 6, 15 + round)) : amount ? QVariant::fromValue(*Money::parse(typed)) : QVariant(typed);
                for (const QChar ch : typed)
                    QTest::keyClicks(QApplication::focusWidget(), QString(ch));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                QCoreApplication::processEvents();
                EXPECT_EQ(msg.texts(), QStringList{}) << which;
                EXPECT_EQ(ds.value(field).toString(), meant.toString()) << which << ": " << field.toStdString();
                // The row stored as the grid stores it: on Return, or on Tab past its last cell.
                for (int tabs = 0; ds.recordCount() == rows && tabs < 10; ++tabs)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                EXPECT_EQ(ds.recordCount(), rows + 1) << which << ": " << msg.texts().join(QLatin1Char('|')).toStdString();
            }
            guarded(msg, [&] {
                if (ds.isEditing())
                    ds.cancel();
            });
        }
    });
    EXPECT_EQ(qt.warnings.filter(QStringLiteral("QAbstractItemView")), QStringList{});
    EXPECT_GE(grids.size(), 2) << grids.join(QStringLiteral(", ")).toStdString();
}

inline namespace window_walk_test {

// A ledger of a window: rows with a running balance (`Saldo`), under the record of a master,
// whose amount is typed into a cell of a grid (in place) or into a box of the row.
struct Ledger {
    QString name;                         // "window.table"
    Dataset *ds = nullptr;
    DbNavigator *nav = nullptr;           // its own, with "+"
    DbNavigator *masterNav = nullptr;     // the master's
    QAbstractItemView *grid = nullptr;    // its rows
    DatasetModel *model = nullptr;
    int column = -1;                      // the amount's column, typed in place
    QLineEdit *box = nullptr;             // else the amount's box
    QString caption;                      // what a refusal names the amount by
    QWidget *input() const { return box ? static_cast<QWidget *>(box) : grid; }
};

// The ledgers of `d`: every grid typed in place and every record's amount box over a table that
// keeps a running balance under a master.
std::vector<Ledger> ledgersOf(QWidget &d)
{
    std::vector<Ledger> out;
    const auto withBalance = [](const Dataset *ds) { return ds && ds->hasField(QStringLiteral("Saldo")) && ds->master(); };
    for (const auto &[v, model] : gridsTypedIn(d)) {
        Dataset &ds = model->dataset();
        for (int c = 0; c < model->columns().size() && withBalance(&ds); ++c)
            if (const Column *col = ds.def().column(model->columns()[c].field); col && col->type == ColType::Money) {
                out.push_back({d.objectName() + QLatin1Char('.') + ds.tableName(), &ds, navigatorFor(d, &ds),
                               navigatorFor(d, ds.master()), v, model, c, nullptr, model->columns()[c].caption});
                break;
            }
    }
    for (QLineEdit *box : d.findChildren<QLineEdit *>()) {
        Dataset *ds = datasetOf(box);
        if (!withBalance(ds) || box->property("boundField").toString() != QLatin1String("Debe"))
            continue;
        Ledger l{d.objectName() + QLatin1Char('.') + ds->tableName(), ds, navigatorFor(d, ds), navigatorFor(d, ds->master())};
        l.box = box;
        l.caption = ds->captionOf(QStringLiteral("Debe"));
        for (QTableView *v : d.findChildren<QTableView *>())
            if (auto *m = dynamic_cast<DatasetModel *>(v->model()); m && &m->dataset() == ds)
                l.grid = v;
        out.push_back(l);
    }
    return out;
}

// `typed` typed into a new row of `l` begun with "+"; returns what then holds it (the cell's
// field, which the first key opened), the cursor in it.
QPointer<QLineEdit> typeIntoNewRow(const Ledger &l, const QString &typed)
{
    if (l.ds->state() != DsState::Insert)
        QTest::mouseClick(l.nav->button(DbNavigator::Insert), Qt::LeftButton);
    if (l.box) {
        l.box->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(l.box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(l.box, typed);
        return l.box;
    }
    l.grid->setCurrentIndex(l.model->index(l.model->rowCount() - 1, l.column));
    l.grid->setFocus();
    for (const QChar ch : typed)
        QTest::keyClicks(QApplication::focusWidget(), QString(ch));
    return qobject_cast<QLineEdit *>(QApplication::focusWidget());
}

// The window's own pages (the outermost page control) around `w`.
QTabWidget *pagesAround(QWidget *w)
{
    QTabWidget *pages = nullptr;
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(p))
            pages = tabs;
    return pages;
}

// The ways a user leaves what is typed in a row of a ledger.
enum class Leave { Tab, Enter, Escape, OtherCell, OtherRow, OtherPage, MasterNavigator, Cerrar, TitleBar };

const char *nameOf(Leave how)
{
    static const char *const names[] = {"Tab",         "Enter",  "Escape", "otra celda", "otra fila", "otra página", "navegador del maestro",
                                        "Cerrar",      "barra de título"};
    return names[int(how)];
}

void leaveBy(Leave how, const Ledger &l, QWidget &d, QLineEdit *in)
{
    QTabWidget *pages = pagesAround(l.input());
    switch (how) {
    case Leave::Tab: QTest::keyClick(in, Qt::Key_Tab); break;
    case Leave::Enter: QTest::keyClick(in, Qt::Key_Return); break;
    case Leave::Escape: QTest::keyClick(in, Qt::Key_Escape); break;
    case Leave::OtherCell:
        // The row's first cell, or its other amount's box.
        if (!l.box) {
            QTest::mouseClick(l.grid->viewport(), Qt::LeftButton, {},
                              l.grid->visualRect(l.grid->model()->index(l.grid->currentIndex().row(), 0)).center());
            break;
        }
        for (QLineEdit *other : d.findChildren<QLineEdit *>())
            if (datasetOf(other) == l.ds && other->property("boundField").toString() == QLatin1String("Haber"))
                QTest::mouseClick(other, Qt::LeftButton);
        break;
    case Leave::OtherRow:
        QTest::mouseClick(l.grid->viewport(), Qt::LeftButton, {}, l.grid->visualRect(l.grid->model()->index(0, 0)).center());
        break;
    case Leave::OtherPage:
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(pages->currentIndex() == 0 ? 1 : 0).center());
        break;
    case Leave::MasterNavigator:
        QTest::mouseClick(l.masterNav->button(l.ds->master()->recNo() == 0 ? DbNavigator::Next : DbNavigator::Prior), Qt::LeftButton);
        break;
    case Leave::Cerrar:
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("Cerrar") && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
        break;
    case Leave::TitleBar: d.close(); break;
    }
    QCoreApplication::processEvents();
}

// The amount of the row last stored under `master`.
QVariant lastStoredAmount(Dataset &ds, const QVariant &master)
{
    const QVariant debe = scalar(ds.database(),
                                 QStringLiteral("SELECT Debe FROM %1 WHERE %2 = :m ORDER BY Id DESC").arg(ds.tableName(), ds.detailFields().value(0))
                                     + ds.database().dialect().limit(1),
                                 {{QStringLiteral(":m"), master}});
    return debe.isNull() ? QVariant() : QVariant(Money::fromDb(debe).toDouble());
}

} // namespace

// Every ledger of every window (the grids a client's loans and vouchers are typed in, the boxes
// of a machine's expenses and load vouchers), an amount typed and still in its cell or box, left
// as a user leaves it: Tab, Enter, another cell of the row, another row, another page, the
// master's navigator, "Cerrar", the title bar. An amount that reads is held by the row while
// the cursor stays in it, and stored as it shows when the row is left, the office sound (every
// balance walked); one the cell or box refuses (more decimals than it takes, beyond the limits) is
// said once per action, even with the user's click on the message in between, and stays as
// typed with the cursor in it, the row, the page, the master's record and the window kept;
// nothing is stored meanwhile. Escape puts back what the cell or box held.
TEST(WindowWalk, EveryLedgerStoresTheAmountItShowsOrRefusesItOnceHoweverItIsLeft)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    // A second machine to move to, and a row before the new one in every ledger.
    execute(world.env.db(), QStringLiteral("INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa) VALUES ('M002', 'B', '00001', 'M1', 'A')"));
    for (const char *table : {"Prestamos", "PrestamosRec", "PrestamosPer", "Vales", "ValesCarga"})
        execute(world.env.db(), QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Saldo) VALUES ('00001', '2026-12-01', 'PRIMERO', 100, 100)")
                                    .arg(QLatin1String(table)));
    execute(world.env.db(), QStringLiteral("INSERT INTO GastosMaq (Maquina, Fecha, Concepto, Debe, Saldo) VALUES ('M001', '2026-12-01', 'OTROS', 100, 100)"));
    // A message on screen is answered by the user's click on it: the next action begins there.
    msg.onShow = [](const ScriptedMessageBox::Shown &) {
        QObject button;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
    };
    const auto answered = qScopeGuard([&msg] { msg.onShow = nullptr; });
    const auto dropRow = [&msg](Dataset &ds) {
        guarded(msg, [&] {
            if (ds.isEditing())
                ds.cancel();
        });
        msg.clear();
    };
    const auto held = [](Dataset &ds) { return ds.isNull(QStringLiteral("Debe")) ? QVariant() : QVariant(ds.field(QStringLiteral("Debe")).asMoney().toDouble()); };
    std::map<QString, QString> walked;   // ledger: its window
    walkRegistry(world, [&](QWidget &d, const QString &window) {
        for (const Ledger &l : ledgersOf(d)) {
            if (!walked.emplace(l.name, window).second)
                continue;
            const std::string where = l.name.toStdString();
            showPagesOf(l.input());
            ASSERT_TRUE(l.nav && l.masterNav && l.grid && l.ds->isActive() && l.input()->isVisible()) << where;
            Dataset &ds = *l.ds;
            QTabWidget *pages = pagesAround(l.input());
            ASSERT_NE(pages, nullptr) << where;
            const int page = pages->currentIndex();
            const struct {
                const char *typed, *fault;
            } refusals[] = {
                {"0,005", "tiene 3 decimales y el campo admite 2"},
                {"1000000,01", "está fuera de lo admitido para importes (de -1.000.000 € a 1.000.000 €)"},
            };
            for (const auto &r : refusals)
                for (const Leave how : {Leave::Tab, Leave::Enter, Leave::OtherCell, Leave::OtherRow, Leave::OtherPage, Leave::MasterNavigator,
                                        Leave::Cerrar, Leave::TitleBar, Leave::Escape}) {
                    const std::string which = where + " " + r.typed + ", " + nameOf(how);
                    const QString typed = QString::fromLatin1(r.typed);
                    const QVariantList under = ds.master()->currentKey();
                    const QPointer<QLineEdit> in = typeIntoNewRow(l, typed);
                    ASSERT_TRUE(in && ds.state() == DsState::Insert) << which;
                    const int rows = ds.recordCount();
                    msg.clear();
                    leaveBy(how, l, d, in);
                    if (how == Leave::Escape) {
                        // What it held, nothing said (the cell closed); the row still being typed.
                        settle();
                        EXPECT_EQ(msg.texts(), QStringList{}) << which;
                        EXPECT_TRUE(l.box ? in && in->text().isEmpty() : !in) << which;
                        EXPECT_EQ(ds.state(), DsState::Insert) << which;
                        EXPECT_EQ(held(ds), QVariant()) << which;
                        dropRow(ds);
                        continue;
                    }
                    EXPECT_EQ(msg.texts().join(QLatin1Char('|')), QStringLiteral("%1: '%2' %3.").arg(l.caption, typed, QString::fromUtf8(r.fault)))
                        << which;
                    ASSERT_TRUE(in) << which << ": the cell was closed";
                    EXPECT_EQ(in->text(), typed) << which;
                    EXPECT_EQ(QApplication::focusWidget(), in.data()) << which;
                    EXPECT_TRUE(d.isVisible()) << which;
                    EXPECT_EQ(pages->currentIndex(), page) << which;
                    EXPECT_EQ(ds.master()->currentKey(), under) << which;
                    EXPECT_EQ(ds.state(), DsState::Insert) << which;
                    EXPECT_EQ(ds.recordCount(), rows) << which << ": a row was stored";
                    EXPECT_EQ(held(ds), QVariant()) << which;
                    QTest::keyClick(in, Qt::Key_Escape);
                    dropRow(ds);
                }
            // A valid amount, the window left open (its closing is taken below).
            for (const Leave how :
                 {Leave::Tab, Leave::Enter, Leave::Escape, Leave::OtherCell, Leave::OtherRow, Leave::OtherPage, Leave::MasterNavigator}) {
                const std::string which = where + " 12,5, " + nameOf(how);
                const QPointer<QLineEdit> in = typeIntoNewRow(l, QStringLiteral("12,5"));
                ASSERT_TRUE(in && ds.state() == DsState::Insert) << which;
                const QVariant under = ds.value(ds.detailFields().value(0));
                msg.clear();
                leaveBy(how, l, d, in);
                EXPECT_EQ(msg.texts(), QStringList{}) << which;
                if (how == Leave::Tab || how == Leave::Enter || how == Leave::Escape || how == Leave::OtherCell) {
                    EXPECT_EQ(ds.state(), DsState::Insert) << which;
                    EXPECT_EQ(held(ds), how == Leave::Escape ? QVariant() : QVariant(12.5)) << which;
                    dropRow(ds);
                    continue;
                }
                EXPECT_FALSE(ds.isEditing()) << which;
                EXPECT_EQ(lastStoredAmount(ds, under), QVariant(12.5)) << which;
                EXPECT_EQ(test::brokenInvariants(world.env.db()), QStringList()) << which;
                if (how == Leave::OtherPage) {
                    EXPECT_NE(pages->currentIndex(), page) << which;
                    showPagesOf(l.input());
                } else if (how == Leave::MasterNavigator) {
                    EXPECT_NE(ds.master()->value(QStringLiteral("Codigo")), under) << which;
                    leaveBy(Leave::MasterNavigator, l, d, nullptr);
                    ASSERT_EQ(ds.master()->value(QStringLiteral("Codigo")), under) << which;
                }
                dropRow(ds);
            }
        }
    });
    std::map<QString, QString> expected;
    for (const char *table : {"Prestamos", "PrestamosRec", "PrestamosPer", "Vales", "ValesCarga"})
        expected.emplace(QStringLiteral("TFClientes.") + QLatin1String(table), QStringLiteral("TFClientes"));
    for (const char *table : {"GastosMaq", "CargasMaq"})
        expected.emplace(QStringLiteral("TFMaquinas.") + QLatin1String(table), QStringLiteral("TFMaquinas"));
    EXPECT_EQ(walked, expected);
    // A valid amount left by closing its window, by "Cerrar" and by the title bar in turn.
    int closings = 0;
    for (const auto &[ledger, window] : walked) {
        const Leave how = closings++ % 2 ? Leave::TitleBar : Leave::Cerrar;
        const std::string which = ledger.toStdString() + " 12,5, " + nameOf(how);
        const bool shown = test::openOnce(world.wiring->windows(), msg, window, requestsFor(window).back(), [&](QDialog &d) {
            for (const Ledger &l : ledgersOf(d)) {
                if (l.name != ledger)
                    continue;
                showPagesOf(l.input());
                const QPointer<QLineEdit> in = typeIntoNewRow(l, QStringLiteral("12,5"));
                ASSERT_TRUE(in && l.ds->state() == DsState::Insert) << which;
                const QVariant under = l.ds->value(l.ds->detailFields().value(0));
                msg.clear();
                leaveBy(how, l, d, in);
                EXPECT_EQ(msg.texts(), QStringList{}) << which;
                EXPECT_FALSE(d.isVisible()) << which;
                EXPECT_EQ(lastStoredAmount(*l.ds, under), QVariant(12.5)) << which;
                EXPECT_EQ(test::brokenInvariants(world.env.db()), QStringList()) << which;
                return;
            }
            ADD_FAILURE() << which << ": not in its window";
        });
        EXPECT_TRUE(shown) << which;
    }
}

inline namespace window_walk_test {

// How a number box reads what is typed: an amount (money), another number of amounts and
// counters (steps, readings, days), a whole counter, a rate or a coordinate, a whole number.
enum class Reads { Amount, Number, Counter, Rate, Whole, None };

Reads readsOf(const Column &c, NumberKind kind)
{
    switch (kind) {
    case NumberKind::Amount:
        return c.type == ColType::Money ? Reads::Amount : c.type == ColType::Integer ? Reads::Counter : Reads::Number;
    case NumberKind::Rate: return c.type == ColType::Float ? Reads::Rate : Reads::None;
    case NumberKind::Whole: return Reads::Whole;
    }
    return Reads::None;
}

const char *readsName(Reads r)
{
    static const char *const names[] = {"importe", "número", "contador", "tasa", "entero", "?"};
    return names[int(r)];
}

} // namespace

// Every number box of every window the program opens, on every page (a record's amount, counter,
// rate, coordinate or whole number; an amount or a number no record holds): one of the program's
// number boxes, of the kind its column or its box declares, and what is typed or pasted into it
// is what it then holds and shows, read as that kind reads it, or is refused with one message
// that names the box and the value and is kept in the box, what the record or the box held kept.
// A dot typed three digits before the end is the thousands' in amounts and counters only; a
// rate's or a coordinate's is always its decimal comma; a whole number takes neither a dot nor
// a comma.
TEST(WindowWalk, EveryAmountBoxTakesWhatItShowsOrRefusesItOnce)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    std::map<QString, int> tested;   // box kind: how many
    std::set<QString> fields;        // "table.field" of the record boxes typed into, "window.box" of the others
    std::set<QString> writtenOut;    // those of the number boxes shown a number below 0,0001
    QStringList untested;
    walkRegistry(world, [&](QWidget &d, const QString &) {
        for (QLineEdit *w : d.findChildren<QLineEdit *>()) {
            const QString name = nameOf(w, d);
            Dataset *ds = datasetOf(w);
            const Column *bound = ds ? ds->def().column(w->property("boundField").toString()) : nullptr;
            auto *numberBox = dynamic_cast<NumberEdit *>(w);
            const bool amount = w->property("amountBox").toBool();
            if (bound && (bound->type == ColType::Money || bound->type == ColType::Float || bound->type == ColType::Integer) && !amount)
                ADD_FAILURE() << name.toStdString() << " holds a number and is not one of the program's number boxes";
            if (!amount)
                continue;
            if (!bound && !numberBox) {
                ADD_FAILURE() << name.toStdString() << " is a number box that neither a record nor a number box reads";
                continue;
            }
            const Column &column = bound ? *bound : numberBox->column();
            // The kind the box was made with is its column's, declared once.
            const auto kind = NumberKind(w->property("numberKind").toInt());
            EXPECT_EQ(int(kind), int(column.numberKind())) << name.toStdString();
            const Reads reads = readsOf(column, kind);
            switchOn(d, w);
            DbNavigator *nav = ds ? navigatorFor(d, ds) : nullptr;
            if (ds && ds->isActive() && !ds->isEditing())
                clickIfEnabled(nav, ds->isEmpty() ? DbNavigator::Insert : DbNavigator::Edit);
            if (!w->isVisible() || !w->isEnabled() || w->isReadOnly() || (ds && !ds->isActive())) {
                untested << name + QString::fromLatin1(!w->isVisible() ? " (oculta)" : !w->isEnabled() ? " (desactivada)" : " (solo lectura)");
                if (ds && ds->isEditing())
                    guarded(msg, [&] { ds->cancel(); });
                continue;
            }
            if (reads == Reads::None) {
                ADD_FAILURE() << name.toStdString() << ": no typings for a box of its kind";
                if (ds && ds->isEditing())
                    guarded(msg, [&] { ds->cancel(); });
                continue;
            }
            const bool money = column.type == ColType::Money;
            ++tested[QString::fromLatin1(bound ? "registro " : "") + QString::fromUtf8(readsName(reads))];
            fields.insert(bound ? ds->tableName() + QLatin1Char('.') + bound->name : name);
            const auto held = [&]() -> QVariant {
                const QVariant v = bound ? ds->value(bound->name) : numberBox->value();
                if (money)
                    return Money::fromDb(v).toDouble();
                return v.isNull() ? QVariant() : QVariant(v.toDouble());
            };
            struct Read {
                QVariant value;      // null: refused
                const char *shown;   // taken, as the box then shows it
            };
            const QVariant no;
            struct Typing {
                bool pasted;
                const char *text;
                // As the box shows the typing: a box of amounts and counters, another (null: as
                // the text).
                const char *amountKeys, *otherKeys;
                Read amount, number, counter, rate, whole;
            };
            const Typing typings[] = {
                {false, "1.234,56", nullptr, "1,234,56", {1234.56, "1234,56"}, {1234.56, "1234,56"}, {no, ""}, {no, ""}, {no, ""}},
                {true, "1.234,56", nullptr, nullptr, {1234.56, "1234,56"}, {1234.56, "1234,56"}, {no, ""}, {1234.56, "1234,56"}, {no, ""}},
                {true, " 12,50 ", nullptr, nullptr, {12.5, "12,50"}, {12.5, "12,5"}, {no, ""}, {12.5, "12,5"}, {no, ""}},
                {false, "1,2345", nullptr, nullptr, {no, ""}, {1.2345, "1,2345"}, {no, ""}, {1.2345, "1,2345"}, {no, ""}},
                {true, "1,234.56", nullptr, nullptr, {no, ""}, {no, ""}, {no, ""}, {no, ""}, {no, ""}},
                {true, "1,234,56", nullptr, nullptr, {no, ""}, {no, ""}, {no, ""}, {no, ""}, {no, ""}},
                {false, "5.000.000", nullptr, "5,000.000", {no, ""}, {5000000.0, "5000000"}, {5000000.0, "5000000"}, {no, ""}, {no, ""}},
                // Three digits typed after the dot: its thousands in amounts and counters; a
                // rate's or a coordinate's decimals.
                {false, "25.000", nullptr, "25,000", {25000.0, "25000,00"}, {25000.0, "25000"}, {25000.0, "25000"}, {25.0, "25"}, {no, ""}},
                {false, "1.000", nullptr, "1,000", {1000.0, "1000,00"}, {1000.0, "1000"}, {1000.0, "1000"}, {1.0, "1"}, {no, ""}},
                {false, "12.345", nullptr, "12,345", {12345.0, "12345,00"}, {12345.0, "12345"}, {12345.0, "12345"}, {12.345, "12,345"}, {no, ""}},
                {false, "-3.703", nullptr, "-3,703", {-3703.0, "-3703,00"}, {-3703.0, "-3703"}, {-3703.0, "-3703"}, {-3.703, "-3,703"}, {no, ""}},
                {false, "0.125", "0,125", "0,125", {no, ""}, {0.125, "0,125"}, {no, ""}, {0.125, "0,125"}, {no, ""}},
                {false, "12.5", "12,5", "12,5", {12.5, "12,50"}, {12.5, "12,5"}, {no, ""}, {12.5, "12,5"}, {no, ""}},
                // A letter is not typed.
                {false, "1e3", "13", "13", {13.0, "13,00"}, {13.0, "13"}, {13.0, "13"}, {13.0, "13"}, {13.0, "13"}},
            };
            const std::string where = name.toStdString();
            for (const Typing &c : typings) {
                const Read *const byKind[] = {&c.amount, &c.number, &c.counter, &c.rate, &c.whole};
                const Read &r = *byKind[int(reads)];
                QVariant expected = r.value;
                if (!expected.isNull() && beyondLimits(column, expected))
                    expected = QVariant();   // a number of a narrower kind (days, a level)
                const QString text = QString::fromUtf8(c.text);
                const char *keys = kind == NumberKind::Amount ? c.amountKeys : c.otherKeys;
                const QString typed = keys ? QString::fromUtf8(keys) : text;
                const QString quoted = QLatin1Char('\'') + typed.trimmed() + QLatin1Char('\'');
                // What the window said of this value (it may say other things of its own).
                const auto refusals = [&] { return saidOf(msg, quoted); };
                const QVariant before = held();
                msg.clear();
                QApplication::setActiveWindow(&d);
                // A box left empty that keeps the cursor for its value (a breakdown's final
                // counters) takes it once more as it is left.
                for (int tries = 0; tries < 3 && !w->hasFocus(); ++tries)
                    w->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                if (c.pasted) {
                    QApplication::clipboard()->setText(text);
                    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
                } else {
                    QTest::keyClicks(w, text);
                }
                QTest::keyClick(w, Qt::Key_Tab);
                QCoreApplication::processEvents();
                if (!expected.isNull()) {
                    EXPECT_EQ(refusals(), QStringList{}) << where << " " << c.text;
                    EXPECT_EQ(held(), expected) << where << " " << c.text;
                    EXPECT_EQ(w->text(), QString::fromUtf8(r.shown)) << where << " " << c.text;
                    continue;
                }
                // Said once, naming the box, and kept as it came to be put right.
                const QStringList said = refusals();
                ASSERT_EQ(said.size(), 1) << where << " " << c.text << ": " << msg.texts().join(QLatin1Char('|')).toStdString();
                const QString box = bound ? ds->captionOf(bound->name) : captionBeside(w);
                EXPECT_TRUE(said.front().startsWith(box + QStringLiteral(": "))) << where << ": " << said.front().toStdString();
                EXPECT_EQ(w->text().trimmed(), typed.trimmed()) << where;
                EXPECT_EQ(held(), before) << where << " " << c.text;
                QTest::keyClick(w, Qt::Key_Escape);
            }
            // A number below a ten-thousandth shows written out, and what it shows, edited, is
            // taken as it is.
            const bool decimals = column.type == ColType::Float;
            if (bound && decimals && ds->isActive() && !ds->isEditing())
                clickIfEnabled(nav, ds->isEmpty() ? DbNavigator::Insert : DbNavigator::Edit);
            if (decimals && (!bound || ds->isEditing()))
                for (const auto &[value, shown] : {std::pair{1e-05, "0,00001"}, std::pair{2.5e-07, "0,00000025"}}) {
                    if (beyondLimits(column, value))
                        continue;
                    if (bound)
                        guarded(msg, [&] { ds->setValue(bound->name, value); });
                    else
                        numberBox->setValue(value);
                    msg.clear();
                    EXPECT_EQ(w->text(), QString::fromLatin1(shown)) << where;
                    for (int tries = 0; tries < 3 && !w->hasFocus(); ++tries)
                        w->setFocus(Qt::MouseFocusReason);
                    QTest::keyClick(w, Qt::Key_End);
                    QTest::keyClick(w, Qt::Key_Backspace);
                    QTest::keyClicks(w, QString(QLatin1Char(shown[std::strlen(shown) - 1])));
                    QTest::keyClick(w, Qt::Key_Tab);
                    QCoreApplication::processEvents();
                    EXPECT_EQ(msg.texts(), QStringList{}) << where << " " << shown;
                    EXPECT_EQ(held(), QVariant(value)) << where << " " << shown;
                    EXPECT_EQ(w->text(), QString::fromLatin1(shown)) << where;
                    writtenOut.insert(bound ? ds->tableName() + QLatin1Char('.') + bound->name : name);
                }
            if (ds && ds->isEditing())
                guarded(msg, [&] { ds->cancel(); });
            msg.clear();
        }
    });
    // Every box typed into but those only shown, and the new hopper of an installation, which
    // only a machine with vouchers has (the world's has none).
    for (const QString &box : untested)
        EXPECT_TRUE(box.endsWith(QLatin1String("(solo lectura)")) || box.endsWith(QLatin1String("(oculta)"))
                    || box.startsWith(QLatin1String("TFInstala.EditInicial")) || box.startsWith(QLatin1String("TFInstala.EditVale")))
            << box.toStdString();
    for (const char *kind : {"registro importe", "registro número", "registro contador", "registro tasa", "registro entero", "importe",
                             "tasa", "entero"})
        EXPECT_GT(tested[QString::fromUtf8(kind)], 0) << kind;
    // The boxes the walk of the program was refused in, and the rates, coordinates and whole
    // numbers that read the dot another way.
    for (const char *field : {"Averias.Gasto", "MAQUINAS.ImporteTasa", "Modelos.Paso1", "Recauda.EurBruto", "Empresa.IvaS", "Empresa.IvaR",
                              "Clientes.Latitud", "Clientes.Longitud", "MAQUINAS.Margen", "FEmifacVarias.eTipoIva"})
        EXPECT_TRUE(fields.count(QString::fromLatin1(field))) << field;
    for (const char *field : {"MAQUINAS.Entrada1", "MAQUINAS.Salida1", "Clientes.Latitud", "FEmifacVarias.eTipoIva"})
        EXPECT_TRUE(writtenOut.count(QString::fromLatin1(field))) << field;
}

// Every spin box of every window the program opens, on every page (copies, a year, a level, days,
// a page): one of the program's whole-number spin boxes. A whole number typed is what it then
// holds and shows; a dot or a comma typed or pasted is never dropped nor read as the thousands'
// dot (12.5 is not 125), and a digit that takes it beyond its range is never dropped (12 in a box
// of 0 to 9 is not 1): either is refused with one message naming the box and the typing, as every
// whole-number box says it, and kept in the box to be put right, the number the box or its record
// held kept (Escape puts it back). A letter is not typed.
TEST(WindowWalk, EverySpinBoxTakesAWholeNumberOrRefusesADotOrACommaOnce)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    std::set<QString> tested;
    QStringList untested;
    walkRegistry(world, [&](QWidget &d, const QString &) {
        for (QAbstractSpinBox *w : d.findChildren<QAbstractSpinBox *>()) {
            // A date box (the date boxes' walk), or the year of a calendar's own heading.
            bool ofCalendar = false;
            for (QWidget *p = w->parentWidget(); p && !ofCalendar; p = p->parentWidget())
                ofCalendar = qobject_cast<QCalendarWidget *>(p) != nullptr;
            if (qobject_cast<QDateTimeEdit *>(w) || ofCalendar)
                continue;
            const QString name = nameOf(w, d);
            const std::string where = name.toStdString();
            if (!dynamic_cast<WholeSpinBox *>(w))
                ADD_FAILURE() << where << " is not one of the program's whole-number spin boxes";
            auto *spin = qobject_cast<QSpinBox *>(w);
            if (!spin)
                continue;
            if (const QString out = reachToType(d, w, msg); !out.isEmpty()) {
                untested << name + out;
                continue;
            }
            tested.insert(name);
            Dataset *ds = datasetOf(w);
            const QString field = w->property("boundField").toString();
            // The typings are made of a whole number the box takes (12 where it can), so that its
            // range keeps none of their digits out.
            int n = std::clamp(12, spin->minimum(), spin->maximum());
            if (n == spin->minimum() && !spin->specialValueText().isEmpty() && n < spin->maximum())
                ++n;
            const QString whole = QString::number(n);
            // One past the range, typed key by key.
            const QString over = QString::number(qlonglong(spin->maximum()) + 1);
            const QString notWhole = QStringLiteral(" no es un número entero.");
            const QString beyond = QStringLiteral(" está fuera de lo admitido (de %1 a %2).").arg(spin->minimum()).arg(spin->maximum());
            struct Typing {
                bool pasted;
                QString text;
                QString shown;   // what the box shows of it
                bool taken;
                QString why = {};  // what is said of it, after the box and the typing
            };
            const Typing typings[] = {
                {false, whole + QStringLiteral(".5"), whole + QStringLiteral(",5"), false, notWhole},
                {false, whole + QStringLiteral(",5"), whole + QStringLiteral(",5"), false, notWhole},
                {false, whole + QStringLiteral(".000"), whole + QStringLiteral(",000"), false, notWhole},
                {true, whole + QStringLiteral(".5"), whole + QStringLiteral(".5"), false, notWhole},
                {false, over, over, false, beyond},
                {false, over + QStringLiteral(".5"), over + QStringLiteral(",5"), false, notWhole},
                {false, whole.left(1) + QLatin1Char('e') + whole.mid(1), whole, true},
                {false, whole, whole, true},
            };
            for (const Typing &c : typings) {
                const int before = spin->value();
                const QVariant storedBefore = ds ? ds->value(field) : QVariant();
                const QString quoted = QLatin1Char('\'') + c.shown + QLatin1Char('\'');
                const auto refusals = [&] { return saidOf(msg, quoted); };
                msg.clear();
                QApplication::setActiveWindow(&d);
                for (int tries = 0; tries < 3 && !w->hasFocus(); ++tries)
                    w->setFocus(Qt::MouseFocusReason);
                QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
                if (c.pasted) {
                    QApplication::clipboard()->setText(c.text);
                    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
                } else {
                    QTest::keyClicks(w, c.text);
                }
                QTest::keyClick(w, Qt::Key_Tab);
                QCoreApplication::processEvents();
                const std::string typed = c.text.toStdString();
                if (c.taken) {
                    EXPECT_EQ(refusals(), QStringList{}) << where << " " << typed;
                    EXPECT_EQ(spin->value(), n) << where << " " << typed;
                    EXPECT_EQ(spin->cleanText(), whole) << where << " " << typed;
                    if (ds) {
                        EXPECT_EQ(ds->value(field).toInt(), n) << where << " " << typed;
                    }
                    continue;
                }
                // Said once, naming the box (by its caption, or its prefix where it has none).
                QString box = captionBeside(w);
                if (box.isEmpty())
                    box = spin->prefix().trimmed();
                EXPECT_FALSE(box.isEmpty()) << where << " is named by nothing";
                EXPECT_EQ(refusals(), QStringList{box + QStringLiteral(": ") + quoted + c.why})
                    << where << " " << typed << ": " << msg.texts().join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(spin->cleanText(), c.shown) << where << " " << typed;
                EXPECT_EQ(spin->value(), before) << where << " " << typed;
                if (ds) {
                    EXPECT_EQ(ds->value(field), storedBefore) << where << " " << typed;
                }
                QTest::keyClick(w, Qt::Key_Escape);
                EXPECT_EQ(spin->cleanText(), spin->value() == spin->minimum() && !spin->specialValueText().isEmpty()
                                                 ? QString()
                                                 : QString::number(before))
                    << where << " " << typed;
            }
            if (ds && ds->isEditing())
                guarded(msg, [&] { ds->cancel(); });
            msg.clear();
        }
    });
    // Every box typed into but those only shown or shown only for other choices.
    for (const QString &box : untested)
        EXPECT_TRUE(box.endsWith(QLatin1String("(solo lectura)")) || box.endsWith(QLatin1String("(oculta)"))) << box.toStdString();
    // Some of them: copies, a year (a record's too, blank at its lowest), players, a page.
    for (const char *box : {"TFSelBoletines.EditCopias", "TFSelMancha2.Copias", "TFSelTasas.EditEjercicio", "TFDocumentosTasas.EditEjercicio",
                            "TFTarifasTasas.Ejercicio", "TFTarifasTasas.Jugadores", "TFSelRecauda.Nmaq", "TFSelRemotas.PaginaJuego"})
        EXPECT_TRUE(tested.count(QString::fromLatin1(box))) << box;
}

inline namespace window_walk_test {

// Every window the program opens with a record's amount box: an amount the box refuses
// ("0,005", more decimals than it takes) is said once and only once by each way out of the
// window, "Cerrar" and the title bar, however many times the user tries, and before anything is
// asked: no save question over it, nothing stored, the window, the record being typed and the
// typing kept.
TEST(WindowWalk, ARefusedAmountIsSaidOnceByEveryWayOutBeforeAnyQuestion)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    // A message on screen is answered by the user's click on it: the next action begins there.
    msg.onShow = [](const ScriptedMessageBox::Shown &) {
        QObject button;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&button, &press);
    };
    const auto answered = qScopeGuard([&msg] { msg.onShow = nullptr; });
    std::set<QString> walked;
    walkRegistry(world, [&](QWidget &d, const QString &window) {
        if (!qobject_cast<QDialog *>(&d) || walked.count(window))
            return;
        for (QLineEdit *w : d.findChildren<QLineEdit *>()) {
            Dataset *ds = datasetOf(w);
            const Column *bound = ds ? ds->def().column(w->property("boundField").toString()) : nullptr;
            if (!bound || bound->type != ColType::Money || !w->property("amountBox").toBool() || ds->master())
                continue;
            if (!reachToType(d, w, msg).isEmpty() || !ds->isEditing())
                continue;
            walked.insert(window);
            const QPointer<QWidget> guard(&d);
            const std::string where = nameOf(w, d).toStdString();
            const QVariant before = ds->value(bound->name);
            w->setFocus(Qt::MouseFocusReason);
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(w, QStringLiteral("0,005"));
            const QString refusal = QStringLiteral("'0,005' tiene 3 decimales y el campo admite 2");
            for (const char *how : {"Cerrar", "Cerrar", "barra de título", "barra de título"}) {
                const std::string which = where + ", " + how;
                msg.clear();
                if (std::strcmp(how, "Cerrar") == 0) {
                    QPushButton *cerrar = nullptr;
                    for (QPushButton *b : d.findChildren<QPushButton *>())
                        if (b->text().remove(QLatin1Char('&')) == QLatin1String("Cerrar") && b->isVisible())
                            cerrar = b;
                    if (!cerrar)
                        continue;
                    QTest::mouseClick(cerrar, Qt::LeftButton);
                } else {
                    d.close();
                }
                settle();
                ASSERT_TRUE(guard && d.isVisible()) << which << ": the window closed";
                EXPECT_EQ(msg.texts().size(), 1) << which << ": " << msg.texts().join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(saidOf(msg, refusal).size(), 1) << which << ": " << msg.texts().join(QLatin1Char('|')).toStdString();
                EXPECT_TRUE(ds->isEditing()) << which;
                EXPECT_EQ(w->text(), QStringLiteral("0,005")) << which;
                EXPECT_EQ(ds->value(bound->name), before) << which;
            }
            guarded(msg, [&] { ds->cancel(); });
            msg.clear();
            return;
        }
    });
    // Some of them: the cash count, a machine's, its hopper alarms, a model's.
    for (const char *window : {"TFArqueos", "TFMaquinas", "TFAlarmaHopper", "TFModelos"})
        EXPECT_TRUE(walked.count(QString::fromLatin1(window))) << window;
}

} // namespace window_walk_test

inline namespace window_walk_test {

// Rows of ledger `l` stored under its master's current record.
int storedRows(const Ledger &l)
{
    return scalar(l.ds->database(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :m").arg(l.ds->tableName(), l.ds->detailFields().value(0)),
                  {{QStringLiteral(":m"), l.ds->master()->value(QStringLiteral("Codigo"))}})
        .toInt();
}

// Every ledger typed in a grid (a client's loans and vouchers): a row begun with "+" and left with
// nothing typed is dropped, never stored blank, whichever way it is left (the master's navigator,
// "Cerrar", the title bar); and Escape in a row still typed (its concept typed, the cell left)
// cancels the row, the window kept, never closed over it storing half a row.
TEST(WindowWalk, AnEmptyNewLedgerRowIsDroppedByEveryWayOutAndEscapeCancelsARow)
{
    WalkWorld world;
    ScriptedMessageBox &msg = world.env.msg();
    std::map<QString, QString> walked;   // ledger: its window
    walkRegistry(world, [&](QWidget &d, const QString &window) {
        for (const Ledger &l : ledgersOf(d)) {
            if (l.box || !walked.emplace(l.name, window).second)
                continue;
            const std::string where = l.name.toStdString();
            showPagesOf(l.input());
            ASSERT_TRUE(l.nav && l.masterNav && l.grid && l.ds->isActive()) << where;
            // Left by the master's navigator, there and back.
            const int before = storedRows(l);
            QTest::mouseClick(l.nav->button(DbNavigator::Insert), Qt::LeftButton);
            ASSERT_EQ(l.ds->state(), DsState::Insert) << where;
            leaveBy(Leave::MasterNavigator, l, d, nullptr);
            leaveBy(Leave::MasterNavigator, l, d, nullptr);
            EXPECT_EQ(storedRows(l), before) << where << ": the empty row was stored";
            EXPECT_EQ(msg.texts(), QStringList{}) << where;
            // A concept typed, its cell left, then Escape.
            int concepto = -1;
            for (int c = 0; c < l.model->columns().size(); ++c)
                if (l.model->columns()[c].field == QLatin1String("Concepto"))
                    concepto = c;
            ASSERT_GE(concepto, 0) << where;
            QTest::mouseClick(l.nav->button(DbNavigator::Insert), Qt::LeftButton);
            l.grid->setCurrentIndex(l.model->index(l.model->rowCount() - 1, concepto));
            l.grid->setFocus();
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("VARIOS"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(l.ds->state(), DsState::Insert) << where;
            const QPointer<QWidget> guard(&d);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
            ASSERT_TRUE(guard && d.isVisible()) << where << ": Escape closed the window";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            settle();
            ASSERT_TRUE(guard && d.isVisible()) << where << ": Escape closed the window";
            EXPECT_FALSE(l.ds->isEditing()) << where;
            EXPECT_EQ(storedRows(l), before) << where << ": half a row was stored";
            EXPECT_EQ(msg.texts(), QStringList{}) << where;
        }
    });
    for (const char *table : {"Prestamos", "Vales"})
        EXPECT_TRUE(walked.count(QStringLiteral("TFClientes.") + QLatin1String(table))) << table;
    // Left by closing the window, "Cerrar" and the title bar in turn.
    int closings = 0;
    for (const auto &[ledger, window] : walked) {
        const Leave how = closings++ % 2 ? Leave::TitleBar : Leave::Cerrar;
        const std::string which = ledger.toStdString() + ", " + nameOf(how);
        const bool shown = test::openOnce(world.wiring->windows(), msg, window, requestsFor(window).back(), [&](QDialog &d) {
            for (const Ledger &l : ledgersOf(d)) {
                if (l.name != ledger)
                    continue;
                showPagesOf(l.input());
                const int before = storedRows(l);
                QTest::mouseClick(l.nav->button(DbNavigator::Insert), Qt::LeftButton);
                ASSERT_EQ(l.ds->state(), DsState::Insert) << which;
                msg.clear();
                leaveBy(how, l, d, nullptr);
                EXPECT_FALSE(d.isVisible()) << which;
                EXPECT_EQ(storedRows(l), before) << which << ": the empty row was stored";
                EXPECT_EQ(msg.texts(), QStringList{}) << which;
                return;
            }
            ADD_FAILURE() << which << ": not in its window";
        });
        EXPECT_TRUE(shown) << which;
    }
}

} // namespace window_walk_test

// Every batch that mails its items one by one ("Enviar todas": "Enviando facturas") stops at its
// "Cancelar", pressed while a mail waits for the server: the batch ends after that mail and says
// how many went and which did not. The walk finds each window that holds one; a new one fails
// here until it is said how its list is made.
TEST(WindowWalk, EveryBatchThatMailsStopsAtCancelarAfterTheMailUnderWay)
{
    WalkWorld world;
    const test::SlowSmtp server(100);
    execute(world.env.db(), QStringLiteral("UPDATE Perundal SET SmtpServidor = '127.0.0.1', SmtpPuerto = :p, SmtpRemitente = 'operadora@una.es'"),
            {{QStringLiteral(":p"), server.port()}});
    execute(world.env.db(), QStringLiteral("UPDATE Clientes SET Email = 'bar@x.es'"));
    test::addInvoice(world.env.db(), QStringLiteral("A/2026/2"), QDate(2026, 12, 1), QStringLiteral("00002"), QStringLiteral("TotalB=50,RecaudaB=80"));
    for (const char *n : {"A/2026/1", "A/2026/2"})
        test::addLine(world.env.db(), QString::fromLatin1(n), QDate(2026, 12, 1), QStringLiteral("0001"), QStringLiteral("B"), QStringLiteral("60"), QStringLiteral("30"));
    // How each window makes the list its batch sends.
    const std::map<QString, std::function<void(QWidget &)>> listMade = {
        {QStringLiteral("TFSelModiFac"),
         [](QWidget &d) {
             auto &w = dynamic_cast<invoicing::TFSelModiFac &>(d);
             w.DesdeFecha->setDate(QDate(2026, 12, 1));
             w.HastaFecha->setDate(QDate(2026, 12, 1));
             w.EditControl->setCurrentIndex(w.EditControl->findData(QStringLiteral("A")));
             emit w.EditControl->activated(w.EditControl->currentIndex());
             w.BotonGenerar->click();
         }},
        {QStringLiteral("TFEmifacVarias"),
         [&world](QWidget &d) {
             auto &w = dynamic_cast<invoicing::TFEmifacVarias &>(d);
             for (int i = 0; i < 2; ++i)
                 w.hub().save(test::sundryEntry(invoicing::SundryType::Gastos, test::WorldClient, QStringLiteral("A"), QDate(2026, 12, 2)));
             w.Paginas->setCurrentIndex(1);
             w.BotonConsular->click();
             (void)world;
         }},
    };
    QStringList reached;
    walkRegistry(world, [&](QWidget &d, const QString &window) {
        auto *sendAll = d.findChild<QPushButton *>(QStringLiteral("BtnEnviarTodas"));
        if (!sendAll || reached.contains(window))
            return;
        reached << window;
        const auto made = listMade.find(window);
        if (made == listMade.end()) {
            ADD_FAILURE() << window.toStdString() << " mails a batch: say how its list is made";
            return;
        }
        SCOPED_TRACE(window.toStdString());
        made->second(d);
        world.env.msg().clear();
        const int before = server.taken();
        {
            const test::CancelDuringWait cancel;
            QTest::mouseClick(sendAll, Qt::LeftButton);
            EXPECT_TRUE(cancel.pressed);
        }
        EXPECT_EQ(server.taken() - before, 1);
        ASSERT_EQ(world.env.msg().texts().size(), 1);
        const QString said = world.env.msg().texts().first();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Envío cancelado: se han enviado 1 de ")) && said.contains(QStringLiteral("\r\nSin enviar: ")))
            << said.toStdString();
        EXPECT_EQ(test::ProgressWatch::progressBoxesLeft(), 0);
    });
    reached.sort();
    EXPECT_EQ(reached, (QStringList{QStringLiteral("TFEmifacVarias"), QStringLiteral("TFSelModiFac")}));
}
