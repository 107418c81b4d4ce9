/*
 * Keeps five client ledgers of loans and vouchers. It holds a fixed table of settings indexed by
 * ledger kind and one ledger order: date, then time where kept, then id. Free functions read a
 * client's last balance, rewrite every running Saldo, and append a movement; the two that write do
 * so in a transaction under the client's ledger lock. LedgerBook wraps one ledger's Dataset,
 * slaved to the client dataset. Its hooks confirm deletions, walk the balances again after every
 * stored or deleted row, and report the shown balance through onBalance. The grid calls rowLeft
 * when the cursor leaves a row, which stores or drops that row.
 */
#include "ledger.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"

namespace ravelmon::parties {

const QList<LedgerKind> &allLedgers()
{
    // Listed in enum order, which is also the order of the infos array in ledgerInfo.
    static const QList<LedgerKind> all{LedgerKind::Prestamos, LedgerKind::PrestamosRec, LedgerKind::PrestamosPer,
                                       LedgerKind::Vales, LedgerKind::ValesCarga};
    return all;
}

const LedgerInfo &ledgerInfo(LedgerKind kind)
{
    static const QString loanQ = QStringLiteral("¿ Desea BORRAR el Préstamo seleccionado ?");
    static const QString voucherQ = QStringLiteral("¿ Desea BORRAR el Vale seleccionado ?");
    // Indexed by int(kind) below, so the entries must stay in the enum's order; reportMode runs 0
    // to 4 in that same order. Only Vales has hasTime set, and only Prestamos, Vales and
    // ValesCarga name a sub-account field.
    static const LedgerInfo infos[] = {
        {LedgerKind::Prestamos, QStringLiteral("Prestamos"), QStringLiteral("  Préstamos de Empresa"),
         {QStringLiteral("PRESTAMO "), QStringLiteral("PRESTAMO INICIAL"), QStringLiteral("DEVOLUCION"),
          QStringLiteral("DEVOLUCION PRESTAMO")},
         false, loanQ, QStringLiteral("Imprimir Préstamos del Cliente "), 0, QStringLiteral("PrestDebe")},
        {LedgerKind::PrestamosRec, QStringLiteral("PrestamosRec"), QStringLiteral("  Préstamos de Recaudación"),
         {QStringLiteral("PRESTAMO "), QStringLiteral("PRESTAMO DE RECAUDACION"), QStringLiteral("DEVOLUCION"),
          QStringLiteral("DEVOLUCION DE RECAUDACION")},
         false, loanQ, QStringLiteral("Imprimir Préstamos del Cliente "), 1, QString()},
        {LedgerKind::PrestamosPer, QStringLiteral("PrestamosPer"), QStringLiteral("  Préstamos Varios"),
         {QStringLiteral("PRESTAMO COMERCIAL"), QStringLiteral("PRESTAMO INICIAL"), QStringLiteral("PRESTAMO A FONDO PERDIDO")},
         false, loanQ, QStringLiteral("Imprimir Préstamos del Cliente "), 2, QString()},
        {LedgerKind::Vales, QStringLiteral("Vales"), QStringLiteral("  Vales de cambio"),
         {QStringLiteral("VALE"), QStringLiteral("VALE DE CAMBIO"), QStringLiteral("DEVOLUCION VALE"),
          QStringLiteral("DEVOLUCION VALE CAMBIO")},
         true, voucherQ, QStringLiteral("Imprimir Vales de cambio del Cliente "), 3, QStringLiteral("ValesDebe")},
        {LedgerKind::ValesCarga, QStringLiteral("ValesCarga"), QStringLiteral("  Vales varios"),
         {QStringLiteral("ENTREGA"), QStringLiteral("DEVOLUCION"), QStringLiteral("VALE DE CARGA"),
          QStringLiteral("DEVOLUCION VALE CARGA"), QStringLiteral("PENDIENTE TASAS"), QStringLiteral("DEVOLUCION TASAS"),
          QStringLiteral("ATENCION COMERCIAL"), QStringLiteral("PAGO HDA"), QStringLiteral("PAGO SGAE"),
          QStringLiteral("PAGO SS"), QStringLiteral("PAGO TPV"), QStringLiteral("SABANAS"), QStringLiteral("EMBARGO")},
         false, voucherQ, QStringLiteral("Imprimir Otros vales del Cliente "), 4, QStringLiteral("ValesVariosDebe")},
    };
    return infos[int(kind)];
}

QStringList ledgerOrder(LedgerKind kind)
{
    // Hora is named only where hasTime is set, since only those ledgers get a Hora column in the
    // inserts here.
    if (ledgerInfo(kind).hasTime)
        return {QStringLiteral("Fecha"), QStringLiteral("Hora"), QStringLiteral("Id")};
    return {QStringLiteral("Fecha"), QStringLiteral("Id")};
}

QString ledgerIndex() { return QStringLiteral("iCliente"); }

namespace {
// Builds the ORDER BY from ledgerOrder, each name quoted by the dialect. Descending puts DESC on
// every column, not just the first, so it gives exactly the reverse order. Example for Vales,
// descending: Fecha DESC, Hora DESC, Id DESC, each quoted.
QString orderSql(const Database &db, LedgerKind kind, bool descending)
{
    QStringList cols;
    for (const QString &c : ledgerOrder(kind))
        cols << db.dialect().quoteName(c) + (descending ? QStringLiteral(" DESC") : QString());
    return QStringLiteral(" ORDER BY ") + cols.join(QStringLiteral(", "));
}

} // namespace

Money lastBalance(Database &db, LedgerKind kind, const QString &cliente)
{
    const QString table = db.dialect().quoteName(ledgerInfo(kind).table);
    // Sorting descending and taking one row picks the last row in ledger order. Its stored Saldo
    // is only the current balance once the balances have been walked.
    SqlQuery q(db, QStringLiteral("SELECT Saldo FROM %1 WHERE Cliente = :c").arg(table) + orderSql(db, kind, true)
                       + db.dialect().limit(1));
    q.bind(QStringLiteral(":c"), cliente).exec(QStringLiteral("leyendo el saldo de %1").arg(ledgerInfo(kind).table));
    // A client with no rows gets Money(), a zero balance.
    return q.next() ? Money::fromDb(q.value(0)) : Money();
}

Money recomputeBalances(Database &db, LedgerKind kind, const QString &cliente)
{
    const QString table = db.dialect().quoteName(ledgerInfo(kind).table);
    // saldo stays a raw QVariant so that a stored null can be told apart from zero and is always
    // rewritten.
    struct Row { qlonglong id; Money debe, haber; QVariant saldo; };
    std::vector<Row> rows;
    Transaction tx(db);
    // The lock is held to the end of the transaction, so no other append or walk for this client
    // can run between the read and the updates.
    db.lockUntilEnd(lockName(ledgerInfo(kind).table, cliente));
    {
        // Every row is copied into memory inside this scope, so the reading query is gone before
        // the UPDATEs run on the same connection.
        SqlQuery q(db, QStringLiteral("SELECT Id, Debe, Haber, Saldo FROM %1 WHERE Cliente = :c").arg(table) + orderSql(db, kind, false));
        q.bind(QStringLiteral(":c"), cliente).exec(QStringLiteral("leyendo %1").arg(ledgerInfo(kind).table));
        while (q.next())
            rows.push_back({q.value(0).toLongLong(), Money::fromDb(q.value(1)), Money::fromDb(q.value(2)), q.value(3)});
    }
    Money running;
    SqlQuery upd(db, QStringLiteral("UPDATE %1 SET Saldo = :s WHERE Id = :id").arg(table));
    for (const Row &r : rows) {
        // Example: rows (Debe 100, Haber 0) and then (Debe 0, Haber 30) give a running balance of
        // 100, then 70.
        running = balanceAfter(running, r.debe, r.haber);
        // Rows whose stored balance already matches are skipped, so walking a ledger that is
        // already correct writes nothing.
        if (!r.saldo.isNull() && Money::fromDb(r.saldo) == running)
            continue;
        upd.bind(QStringLiteral(":s"), running.toDouble())
            .bind(QStringLiteral(":id"), r.id)
            .exec(QStringLiteral("guardando el saldo de %1").arg(ledgerInfo(kind).table));
    }
    // With no rows the loop does nothing, and the balance returned is zero.
    tx.commit();
    return running;
}

Money appendMovement(Database &db, LedgerKind kind, const QString &cliente, const LedgerMovement &m)
{
    const LedgerInfo &info = ledgerInfo(kind);
    const QString table = db.dialect().quoteName(info.table);
    // The last balance is read and the new row written while no other workstation writes to
    // this client's ledger, so two appends never build on the same balance.
    Transaction tx(db);
    db.lockUntilEnd(lockName(info.table, cliente));
    // The balance is computed as if the new row were last in ledger order; the check after the
    // insert corrects it when it is not.
    Money saldo = balanceAfter(lastBalance(db, kind, cliente), m.debe, m.haber);
    // Hora and its placeholder are added together only for hasTime ledgers, so the column list and
    // VALUES always match.
    QString sql = QStringLiteral("INSERT INTO %1 (Cliente, Fecha, Concepto, Debe, Haber, Saldo%2) VALUES (:c, :f, :k, :d, :h, :s%3)")
                      .arg(table, info.hasTime ? QStringLiteral(", Hora") : QString(), info.hasTime ? QStringLiteral(", :t") : QString());
    SqlQuery ins(db, sql);
    // An invalid date or time is bound as a null value rather than as an invalid QDate or QTime.
    ins.bind(QStringLiteral(":c"), cliente)
        .bind(QStringLiteral(":f"), SqlQuery::toDb(m.fecha.isValid() ? QVariant(m.fecha) : QVariant()))
        .bind(QStringLiteral(":k"), m.concepto)
        .bind(QStringLiteral(":d"), m.debe.toDouble())
        .bind(QStringLiteral(":h"), m.haber.toDouble())
        .bind(QStringLiteral(":s"), saldo.toDouble());
    if (info.hasTime)
        ins.bind(QStringLiteral(":t"), SqlQuery::toDb(m.hora.isValid() ? QVariant(m.hora) : QVariant()));
    ins.exec(QStringLiteral("guardando en %1").arg(info.table));
    // The new row's id, compared below with the id of the last row in ledger order.
    const qlonglong id = ins.lastInsertId().toLongLong();
    // A movement dated before rows already written lands among them: its balance and every
    // later one follow from the rows before each, so the client's ledger is walked again.
    SqlQuery last(db, QStringLiteral("SELECT Id FROM %1 WHERE Cliente = :c").arg(table) + orderSql(db, kind, true)
                          + db.dialect().limit(1));
    last.bind(QStringLiteral(":c"), cliente).exec(QStringLiteral("leyendo %1").arg(info.table));
    // Example: the last row, dated the 10th, holds Saldo 50, and a movement of the 5th with Debe
    // 20 is appended. It first gets 70, but it is not the last row, so the walk rewrites it and
    // every later row, and its Saldo is then read back.
    if (last.next() && last.value(0).toLongLong() != id) {
        recomputeBalances(db, kind, cliente);
        saldo = Money::fromDb(scalar(db, QStringLiteral("SELECT Saldo FROM %1 WHERE Id = :id").arg(table), {{QStringLiteral(":id"), id}}));
    }
    // The insert and any walk are committed together.
    tx.commit();
    return saldo;
}

// ---------------------------------------------------------------- LedgerBook

LedgerBook::LedgerBook(Database &db, MessageBox &msg, LedgerKind kind, Dataset &clientes)
    : db_(db), msg_(msg), kind_(kind), clientes_(clientes), ds_(std::make_unique<Dataset>(db, ledgerInfo(kind).table))
{
    ds_->setIndexName(ledgerIndex());
    // Ties the book to the client dataset: only rows whose Cliente equals the current client's
    // Codigo are shown.
    ds_->setMaster(&clientes_, {QStringLiteral("Codigo")}, {QStringLiteral("Cliente")});
    // A row begun with "+" and left empty goes, whichever way it is left.
    ds_->setDropUntypedNewOnLeave(true);
    // If the user declines, Abort is thrown out of the hook before anything is deleted.
    ds_->beforeDelete.push_back([this](Dataset &) {
        if (!msg_.confirm(info().deleteQuestion))
            throw Abort();
    });
    // A stored or deleted row and the balances it changes are one unit: a failure (or a
    // power cut) between the two leaves neither.
    ds_->setPostInTransaction(true);
    // Both hooks walk the whole client ledger again, because a changed amount or date alters every
    // later Saldo.
    ds_->addAfterSaveRule([this](Dataset &) { recompute(); });
    ds_->afterDelete.push_back([this](Dataset &) { recompute(); });
    // A row dropped (one another workstation deleted, its balances walked there) shows the
    // balance as stored.
    ds_->afterCancel.push_back([this](Dataset &ds) {
        // An empty row dropped as the client is left changed nothing: the balance shown goes
        // with the client.
        if (isOpen() && !ds.droppingUntypedNew())
            showLastBalance();
    });
    // ds_ is the connection's context, so the connection ends when this book's dataset is
    // destroyed. Moving to another client rereads the balance only while the book is open.
    QObject::connect(&clientes_, &Dataset::scrolled, ds_.get(), [this] {
        if (isOpen())
            showLastBalance();
    });
}

LedgerBook::~LedgerBook() = default;

QString LedgerBook::cliente() const
{
    // Empty while the client dataset is closed or has no rows.
    return clientes_.isActive() && !clientes_.isEmpty() ? clientes_.field(QStringLiteral("Codigo")).asString() : QString();
}

void LedgerBook::open()
{
    ds_->open();
    // The balance is read after opening, so it belongs to the client that is current at that
    // moment.
    showLastBalance();
}

void LedgerBook::close()
{
    ds_->close();
    // What it showed belongs to the client it read then: a page opened later, on another client,
    // shows nothing of it should its own read fail.
    setBalance(std::nullopt);
}

bool LedgerBook::isOpen() const { return ds_->isActive(); }

void LedgerBook::setBalance(std::optional<Money> m)
{
    // The value is stored even when no onBalance callback is set.
    balance_ = m;
    if (onBalance)
        onBalance(m);
}

void LedgerBook::showLastBalance()
{
    // Empty until read: a read that fails never leaves the previous client's balance shown.
    setBalance(std::nullopt);
    // With the client dataset closed, no query runs and zero is shown. Otherwise, if lastBalance
    // throws, the balance stays empty from the line above.
    setBalance(cliente().isEmpty() && !clientes_.isActive() ? Money() : lastBalance(db_, kind_, cliente()));
}

void LedgerBook::recompute()
{
    // walking_ stops a nested call, made while one walk is refreshing the dataset, from starting a
    // second walk; a closed book has nothing to walk.
    if (walking_ || !isOpen())
        return;
    walking_ = true;
    try {
        ds_->checkBrowseMode();
        // The current row's key is kept so the cursor returns to the same row by Id after the
        // refresh; an empty dataset keeps no key.
        const QVariantList key = ds_->isEmpty() ? QVariantList() : ds_->currentKey();
        const Money total = recomputeBalances(db_, kind_, cliente());
        // Rereads the rows so the grid shows the Saldo values just written.
        ds_->refresh();
        if (!key.isEmpty())
            ds_->locate(QStringList{QStringLiteral("Id")}, key, {});
        setBalance(total);
    } catch (...) {
        walking_ = false;
        throw;
    }
    walking_ = false;
}

void LedgerBook::rowLeft()
{
    // Nothing is stored while the row is only being browsed.
    if (!ds_->isEditing())
        return;
    // A new row left without anything typed in it is dropped, not stored blank.
    if (ds_->state() == DsState::Insert) {
        bool typed = false;
        for (const QString &f : gridFields())
            if (f != QLatin1String("Saldo")) {
                const QVariant v = ds_->value(f);
                // A field counts as typed when it holds a valid, non-null value that is not an
                // empty string.
                if (v.isValid() && !v.isNull() && !(v.userType() == QMetaType::QString && v.toString().isEmpty()))
                    typed = true;
            }
        if (!typed) {
            ds_->cancel();
            return;
        }
    }
    if (ds_->isEditing())
        ds_->post();   // the stored row walks the balances
}

QStringList LedgerBook::gridFields() const
{
    // Example: Vales gives Fecha, Hora, Concepto, Debe, Haber, Saldo; the other ledgers lack Hora.
    QStringList f{QStringLiteral("Fecha")};
    if (info().hasTime)
        f << QStringLiteral("Hora");
    f << QStringLiteral("Concepto") << QStringLiteral("Debe") << QStringLiteral("Haber") << QStringLiteral("Saldo");
    return f;
}

} // namespace ravelmon::parties
