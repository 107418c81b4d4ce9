/*
 * Maps event kinds to colour groups and builds the planning views of table `Even`: a year of day
 * marks, a client's quick collection or rest day, the day editor's filtered dataset and the
 * listing query. The table kindGroups is the one source for eventKinds, generalEventKinds and
 * eventGroup. DayEvents keeps one dataset whose filter setDay rewrites. Its hooks fill a new row,
 * keep `Grupo` in step with `Tipo` and confirm deletes. The newRecord_ flag stops the kind hook
 * from overwriting the values the new-row hook is still setting.
 */
#include "planning.h"

#include <QScopeGuard>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/session.h"
#include "platform/sql_condition.h"

namespace ravelmon::service {

namespace {
struct KindGroup {
    const char *tipo;
    int grupo;
};
// The order matters: eventKinds returns the kinds in this order, and generalEventKinds takes the
// first five, AGENDA through SMS. The number is what a row's `Grupo` column is given.
constexpr KindGroup kindGroups[] = {{"AGENDA", 0},      {"FELICITACION", 0}, {"RECORDATORIO", 0}, {"VENCIMIENTO", 1},
                                    {"SMS", 2},         {"RECAUDACION", 4},  {"DESCANSO", 3}};

// Drops the milliseconds, so 10:15:30.427 becomes 10:15:30.
QTime wholeSeconds(const QTime &t) { return QTime(t.hour(), t.minute(), t.second()); }
} // namespace

const QStringList &eventKinds()
{
    // Built once, on the first call, from kindGroups, so it follows that table's order.
    static const QStringList kinds = [] {
        QStringList out;
        for (const KindGroup &k : kindGroups)
            out << QString::fromLatin1(k.tipo);
        return out;
    }();
    return kinds;
}

const QStringList &generalEventKinds()
{
    static const QStringList kinds = eventKinds().mid(0, 5);
    return kinds;
}

int eventGroup(const QString &tipo)
{
    for (const KindGroup &k : kindGroups)
        if (tipo == QLatin1String(k.tipo))
            return k.grupo;
    // An unknown or empty kind falls into group 0.
    return 0;
}

MarkColour groupColour(int grupo, PlanningSubject planning)
{
    const bool general = planning == PlanningSubject::General;
    switch (grupo) {
    case 0: return MarkColour::Desktop;
    case 1: return MarkColour::Teal;
    case 2: return MarkColour::Fuchsia;
    // Groups 3, 4 and any other number give a colour only in a subject's planning; in the general
    // one they give None.
    case 3: return general ? MarkColour::None : MarkColour::Red;
    case 4: return general ? MarkColour::None : MarkColour::Purple;
    default: return general ? MarkColour::None : MarkColour::Special;
    }
}

YearMarks planningMarks(Session &s, PlanningSubject planning, const QString &code, int year)
{
    QString sql;
    switch (planning) {
    case PlanningSubject::General:
        // DISTINCT over date and group gives one mark per group per day. The general planning
        // leaves out groups 3 and up.
        sql = QStringLiteral("SELECT DISTINCT Fecha, Grupo FROM Even WHERE Fecha >= :param1 AND Fecha <= :param2 "
                             "AND Grupo < 3 ORDER BY Fecha");
        break;
    case PlanningSubject::Client:
        sql = QStringLiteral("SELECT DISTINCT Fecha, Grupo, Local FROM Even WHERE Fecha >= :param1 AND Fecha <= :param2 "
                             "AND Local = :param3");
        break;
    case PlanningSubject::Machine:
        sql = QStringLiteral("SELECT DISTINCT Fecha, Grupo, Maquina FROM Even WHERE Fecha >= :param1 AND Fecha <= :param2 "
                             "AND Maquina = :param3");
        break;
    case PlanningSubject::Operator:
        // The extra columns make rows distinct per client and machine too, so one day may carry
        // the same group more than once. shownGroup takes only the highest, so the colour is the
        // same.
        sql = QStringLiteral("SELECT DISTINCT Fecha, Grupo, Local, Maquina, Operario FROM Even WHERE Fecha >= :param1 "
                             "AND Fecha <= :param2 AND Operario = :param3");
        break;
    }
    YearMarks marks;
    SqlQuery q(s.db(), sql);
    // The query runs once per month, with that month's first and last day bound; in a leap-year
    // February that is the 1st to the 29th. marks[m-1] collects that month's rows.
    for (int m = 1; m <= 12; ++m) {
        const QDate first(year, m, 1);
        q.bind(QStringLiteral(":param1"), first).bind(QStringLiteral(":param2"), QDate(year, m, first.daysInMonth()));
        // Only the subject plannings' queries have a :param3 to bind.
        if (planning != PlanningSubject::General)
            q.bind(QStringLiteral(":param3"), code);
        q.exec(QStringLiteral("leyendo los eventos del planning"));
        while (q.next()) {
            // Only the first ten characters are parsed, so a value stored with a time part still
            // gives its date. A row whose date does not parse adds no mark.
            const QDate d = dateFromIso(q.value(0).toString().left(10));
            if (d.isValid())
                marks[size_t(m - 1)].push_back({d.day(), q.value(1).toInt()});
        }
    }
    return marks;
}

// Returns -1 when the day has no mark, which is below every group. For example, marks of groups 0
// and 4 on one day give 4, so a collection day shows over an agenda entry.
int shownGroup(const std::vector<DayMark> &month, int day)
{
    int best = -1;
    for (const DayMark &m : month)
        if (m.day == day)
            best = std::max(best, m.grupo);
    return best;
}

void markClientDay(Session &s, const QString &cliente, const QDate &day, bool collection)
{
    // The client's name, read for the short text, which becomes for example "RECAUDACION "
    // followed by that name.
    const QString name = scalar(s.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"),
                                {{QStringLiteral(":c"), cliente}}).toString();
    const QString tipo = collection ? QStringLiteral("RECAUDACION") : QStringLiteral("DESCANSO");
    // Notice, alarm, automatic SMS and finished are all stored as 0, and the operator is the
    // current user. `Grupo` is 4 for a collection and 3 for a rest day, matching kindGroups.
    execute(s.db(),
            QStringLiteral("INSERT INTO Even (Fecha, Hora, Tipo, Breve, Aviso, Alarma, SMSAuto, Terminado, Operador, Local, Grupo) "
                           "VALUES (:f, :h, :t, :b, 0, 0, 0, 0, :o, :l, :g)"),
            {{QStringLiteral(":f"), day},
             {QStringLiteral(":h"), QTime(20, 0)},
             {QStringLiteral(":t"), tipo},
             {QStringLiteral(":b"), tipo + QLatin1Char(' ') + name},
             {QStringLiteral(":o"), s.usuarioActual()},
             {QStringLiteral(":l"), cliente},
             {QStringLiteral(":g"), collection ? 4 : 3}});
}

// ------------------------------------------------------------------ day events

DayEvents::DayEvents(Session &s, PlanningSubject subject, const QString &code)
    : s_(s), subject_(subject), code_(code), ds_(std::make_unique<Dataset>(s.db(), QStringLiteral("Even")))
{
    ds_->setOrderBy({QStringLiteral("Fecha"), QStringLiteral("Hora")});
    // Defaults of a new event: the editor's day, the current time to the second, the current user
    // and the notice on. The kind is RECORDATORIO in the general editor and AGENDA in a subject's,
    // whose row also gets the subject's code.
    ds_->onNewRecord.push_back([this](Dataset &d) {
        newRecord_ = true;
        // The guard lowers the flag when the hook ends, even if a setValue throws. While it is up,
        // the `Tipo` set below does not run kindChosen.
        const auto done = qScopeGuard([this] { newRecord_ = false; });
        d.setValue(QStringLiteral("Fecha"), day_);
        d.setValue(QStringLiteral("Hora"), wholeSeconds(s_.clock().now().time()));
        d.setValue(QStringLiteral("Operador"), s_.usuarioActual());
        d.setValue(QStringLiteral("Aviso"), true);
        for (const char *f : {"Alarma", "SMSAuto", "Terminado"})
            d.setValue(QString::fromLatin1(f), false);
        d.setValue(QStringLiteral("Tipo"), subject_ == PlanningSubject::General ? QStringLiteral("RECORDATORIO")
                                                                                 : QStringLiteral("AGENDA"));
        // Group 0 is what kindGroups gives both default kinds.
        d.setValue(QStringLiteral("Grupo"), 0);
        if (subject_ != PlanningSubject::General)
            d.setValue(subjectColumn(), code_);
    });
    // What follows a kind is written where the kind is, so the box and the record never part.
    ds_->onFieldChange.push_back([this](Dataset &d, const QString &field) {
        // Any change of `Tipo` made outside the new-row hook runs kindChosen.
        if (field == QLatin1String("Tipo") && !newRecord_)
            kindChosen(d.field(QStringLiteral("Tipo")).asString());
    });
    ds_->beforeDelete.push_back([this](Dataset &) {
        if (!s_.msg().confirm(QString::fromUtf8(AskDelete)))
            throw Abort();
    });
}

DayEvents::~DayEvents() = default;

const QStringList &DayEvents::kinds() const
{
    return subject_ == PlanningSubject::General ? generalEventKinds() : eventKinds();
}

QString DayEvents::subjectColumn() const
{
    switch (subject_) {
    case PlanningSubject::Client: return QStringLiteral("Local");
    case PlanningSubject::Machine: return QStringLiteral("Maquina");
    case PlanningSubject::Operator: return QStringLiteral("Operario");
    case PlanningSubject::General: break;
    }
    // General has no subject column; it is only asked for when the subject is not General.
    return {};
}

// The filter is rebuilt for each day. An open dataset is refreshed and a closed one opened, so the
// editor can move between days without closing.
void DayEvents::setDay(const QDate &day)
{
    day_ = day;
    QVariantMap binds{{QStringLiteral(":dia"), day}};
    QString where = QStringLiteral("Fecha = :dia");
    if (subject_ != PlanningSubject::General) {
        where += QStringLiteral(" AND %1 = :sujeto").arg(subjectColumn());
        binds.insert(QStringLiteral(":sujeto"), code_);
    }
    ds_->setFilter(where, binds);
    if (ds_->isActive())
        ds_->refresh();
    else
        ds_->open();
}

void DayEvents::close()
{
    if (ds_->isEditing())
        ds_->cancel();
    ds_->close();
}

QString DayEvents::clientName() const
{
    return scalar(s_.db(), QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), code_}})
        .toString();
}

void DayEvents::kindChosen(const QString &tipo)
{
    // Outside an edit or insert nothing is written.
    if (!ds_->isEditing())
        return;
    ds_->setValue(QStringLiteral("Grupo"), eventGroup(tipo));
    // An existing event, and any event in the general editor, keeps its notice and text; only its
    // group follows the new kind.
    if (subject_ == PlanningSubject::General || ds_->state() != DsState::Insert)
        return;
    // RECAUDACION and DESCANSO mark a whole day: they turn the notice off, and every other kind
    // turns it on.
    const bool day = tipo == QLatin1String("RECAUDACION") || tipo == QLatin1String("DESCANSO");
    ds_->setValue(QStringLiteral("Aviso"), !day);
    // For a client, the text becomes for example "DESCANSO " and the client's name, or just the
    // name for other kinds. This overwrites whatever text the record held.
    if (subject_ == PlanningSubject::Client)
        ds_->setValue(QStringLiteral("Breve"), day ? tipo + QLatin1Char(' ') + clientName() : clientName());
}

QString planningListingSql(const QDate &desde, const QDate &hasta, const QString &local, const QString &operario,
                           QVariantMap &binds)
{
    // Each bound that is given adds a condition, so with none the query reads every event. The
    // values come back through binds, in the order of their '?' placeholders.
    SqlCondition c;
    if (desde.isValid())
        c.add(QStringLiteral("Fecha >= ?"), {desde});
    if (hasta.isValid())
        c.add(QStringLiteral("Fecha <= ?"), {hasta});
    if (!local.isEmpty())
        c.add(QStringLiteral("Local = ?"), {local});
    if (!operario.isEmpty())
        c.add(QStringLiteral("Operario = ?"), {operario});
    binds = c.binds();
    return QStringLiteral("SELECT * FROM Even") + c.where() + QStringLiteral(" ORDER BY Fecha, Hora");
}

} // namespace ravelmon::service
