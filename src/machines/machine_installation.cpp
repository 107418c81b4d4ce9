/*
 * Moves a machine to a client, the warehouse or the scrapyard, and settles its vouchers, pending
 * tax, hopper and installation history along the way. sheet, options and defaults prepare what the
 * dialog shows. install and withdraw then follow one order: check whether this move was already
 * stored, read the machine, and validate the choices in prepare, which also asks about the
 * destination of a voucher transfer. After that, inside one transaction, they lock every ledger
 * involved, read the machine again and write transfer, hopper, history, vouchers, tax, fields and
 * authorisation. settle_ marks the move and commits with afterMove's callback.
 */
#include "machine_installation.h"

#include <QHash>

#include "hopper_ledger.h"
#include "machine_ledgers.h"
#include "machine_record.h"
#include "parties/ledger.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/schema.h"
#include "platform/session.h"

namespace ravelmon::machines {

namespace {

// This is the machine voucher ledger table, passed to the ledger-balance helpers.
const QString Cargas = QStringLiteral("CargasMaq");
// Midnight is the time given to the hopper rows and the last-check time written by a move.
const QTime Medianoche(0, 0, 0);

// Null and blank text both count as empty, so a column holding only spaces falls back like a
// missing one.
bool isEmptyText(const QVariant &v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

// A signed amount as a ledger row takes it: a credit goes into the other column as a positive
// amount, so the row's balance is always the previous one plus the amount.
struct Sides {
    Money debe;
    Money haber;
};
// Example: 25 gives debe 25 and haber 0, and -25 gives haber 25. Zero takes the second branch, so
// both sides are zero.
Sides sides(Money a)
{
    if (a > Money())
        return {a, Money()};
    return {Money(), -a};
}

// The warehouse and the scrapyard fall back to fixed names when their client row has no name; any
// other code is taken as stored, with no fallback.
QString placeName(Database &db, const QString &codigo)
{
    if (codigo == Almacen || codigo == Desguace) {
        const QVariant v = scalar(db, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), codigo}});
        if (!isEmptyText(v))
            return v.toString();
        return codigo == Almacen ? place::AlmacenNombre : place::DesguaceNombre;
    }
    return scalar(db, QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), {{QStringLiteral(":c"), codigo}}).toString();
}

qlonglong appendVoucher(Database &db, const QString &maquina, const QDate &fecha, const QVariant &hora, const QString &concepto,
                        const QString &local, Sides s, Money saldo)
{
    SqlQuery q(db, QStringLiteral("INSERT INTO CargasMaq (Maquina, Fecha, Hora, Concepto, Local, Debe, Haber, Saldo)"
                                  " VALUES (:m, :f, :h, :c, :l, :d, :a, :s)"));
    q.bind(QStringLiteral(":m"), maquina)
        .bind(QStringLiteral(":f"), fecha)
        .bind(QStringLiteral(":h"), hora)
        .bind(QStringLiteral(":c"), concepto)
        .bind(QStringLiteral(":l"), local)
        .bind(QStringLiteral(":d"), s.debe.isZero() ? QVariant() : QVariant(s.debe.toDouble()))
        .bind(QStringLiteral(":a"), s.haber.isZero() && !s.debe.isZero() ? QVariant() : QVariant(s.haber.toDouble()))
        .bind(QStringLiteral(":s"), saldo.toDouble())
        .exec(QStringLiteral("guardando el vale de carga"));
    // The new id is passed to walkAfterInsert for this machine's ledger and returned, and
    // newHopper uses it to write the voucher's mirror.
    const qlonglong id = q.lastInsertId().toLongLong();
    walkAfterInsert(db, QStringLiteral("CargasMaq"), maquina, id);
    return id;
}

// The machine's tax amount as its box reads it (typedAmount); none, with why in `fault`, when it
// is empty or no amount of the column.
std::optional<Money> taxAmount(Database &db, const QString &typed, QString *fault)
{
    const std::optional<QVariant> v = typedAmount(*db.schema().get(QStringLiteral("MAQUINAS")).column(QStringLiteral("ImporteTasa")), typed, fault);
    // A value read as null is refused with its own fault text; a missing value is refused with
    // whatever fault typedAmount left.
    if (v && v->isNull())
        *fault = QStringLiteral("falta el importe");
    return v && !v->isNull() ? std::optional<Money>(Money::fromDb(*v)) : std::nullopt;
}

} // namespace

InstallOptions optionStates(InstallMode mode, const QString &tipo, const QString &origen, Money pendienteVales,
                            Money pendienteTasas)
{
    InstallOptions o;
    // A type without vouchers switches off the voucher and hopper boxes and returns before the
    // pending amounts are set; the tax box keeps its initial state.
    if (!hopper::tipoConVales(tipo)) {
        o.saldoVales = o.saldoVales2 = o.borrarVales = o.borrarHopper = OptionBox{false, false};
        return o;
    }
    o.pendienteVales = pendienteVales;
    o.pendienteTasas = pendienteTasas;
    // Only an installation at a client looks at the origin. A withdrawal counts as coming from
    // nowhere, so it keeps the initial states.
    const QString from = mode == InstallMode::Cliente ? origen : QString();
    if (from == Almacen) {
        o.saldoVales = {false, false};
        o.saldoVales2 = {true, true};
        o.saldoTasas = {false, false};
        o.borrarVales = {false, true};
        o.borrarHopper = {true, true};
    }
    // An ordinary client and the scrapyard keep the initial states.
    if (pendienteVales.isZero())
        o.saldoVales = o.saldoVales2 = OptionBox{false, false};
    if (pendienteTasas.isZero())
        o.saldoTasas = {false, false};
    return o;
}

struct MachineInstallation::Machine {
    QString codigo, tipo, local, modelo, autorizacion, imei;
    QVariant entrada, salida, margen, tipoTasa, importeTasa;
    Money tasaPdte;
};

// The counters the user corrected are the ones the history keeps.
MachineInstallation::Machine MachineInstallation::corrected(Machine m, const QVariantMap &correcciones)
{
    // A correction map without the key keeps the value that was read.
    m.entrada = correcciones.value(QStringLiteral("Entrada1"), m.entrada);
    m.salida = correcciones.value(QStringLiteral("Salida1"), m.salida);
    return m;
}

// A voucher balance moved to another machine, decided before anything is written.
struct MachineInstallation::Transfer {
    // This says whether a balance goes to destino. prepare sets it, and the user's answer there
    // may clear it again.
    bool run = false;
    QString destino;
    // This says whether the destination's own voucher rows are deleted before the balance arrives.
    bool borrarDestino = false;
};

MachineInstallation::MachineInstallation(Session &s, Dataset *maquinas) : s_(s), maquinas_(maquinas), settle_(s.db()) {}

MachineInstallation::Machine MachineInstallation::readMachine(const QString &codigo) const
{
    SqlQuery q(s_.db(), QStringLiteral("SELECT Codigo, Tipo, Local, Modelo, Entrada1, Salida1, TasaPdte, Autorizacion, IMEI,"
                                       " Margen, TipoTasa, ImporteTasa FROM MAQUINAS WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), codigo).exec(QStringLiteral("leyendo la máquina"));
    Machine r;
    // An unknown code returns a Machine with an empty codigo, which install and withdraw treat as
    // failure.
    if (!q.next())
        return r;
    r.codigo = q.value(0).toString();
    r.tipo = q.value(1).toString();
    r.local = q.value(2).toString();
    r.modelo = q.value(3).toString();
    r.entrada = q.value(4);
    r.salida = q.value(5);
    r.tasaPdte = Money::fromDb(q.value(6));
    // The authorisation and the IMEI are trimmed, so blank text counts as none for
    // freeAuthorisation and for the telemetry update.
    r.autorizacion = q.value(7).toString().trimmed();
    r.imei = q.value(8).toString().trimmed();
    r.margen = q.value(9);
    r.tipoTasa = q.value(10);
    r.importeTasa = q.value(11);
    return r;
}

InstallOptions MachineInstallation::options(InstallMode mode, const QString &maquina) const
{
    Database &db = s_.db();
    const Machine m = readMachine(maquina);
    // Only voucher types read the ledger balance; other types pass zero, and optionStates returns
    // early for them anyway.
    const Money vales = hopper::tipoConVales(m.tipo) ? lastLedgerBalance(db, Cargas, maquina) : Money();
    return optionStates(mode, m.tipo, m.local, vales, m.tasaPdte);
}

InstallDefaults MachineInstallation::defaults(const QString &maquina, const QString &cliente) const
{
    Database &db = s_.db();
    const Machine m = readMachine(maquina);
    SqlQuery q(db, QStringLiteral("SELECT Margen, LibN2, TipoTasa FROM Clientes WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), cliente).exec(QStringLiteral("leyendo el cliente"));
    const bool hayCliente = q.next();
    InstallDefaults d;
    // The client's margin wins over the machine's; with neither, margen stays as InstallDefaults
    // starts it.
    if (hayCliente && !isEmptyText(q.value(0)))
        d.margen = QString::number(q.value(0).toLongLong());
    else if (!isEmptyText(m.margen))
        d.margen = QString::number(m.margen.toLongLong());
    if (hopper::tipoConVales(m.tipo)) {
        // The tax defaults come from the client only when it exists and has LibN2 filled in, and
        // then its TipoTasa comes with them. Otherwise both come from the machine, and an empty
        // amount is shown as 0.
        if (!hayCliente || isEmptyText(q.value(1))) {
            d.tipoTasa = m.tipoTasa.toString();
            d.importeTasa = isEmptyText(m.importeTasa) ? QStringLiteral("0") : Money::fromDb(m.importeTasa).toString();
        } else {
            d.tipoTasa = q.value(2).toString();
            d.importeTasa = Money::fromDb(q.value(1)).toString();
        }
    }
    return d;
}

InstallSheet MachineInstallation::sheet(InstallMode mode, const QString &maquina, const QString &cliente) const
{
    Database &db = s_.db();
    const Machine m = readMachine(maquina);
    InstallSheet sh;
    sh.conVales = hopper::tipoConVales(m.tipo);
    sh.options = options(mode, maquina);
    const auto label = [](const char *prefix, const QString &codigo, const QString &nombre) {
        return QString::fromUtf8(prefix) + codigo + QStringLiteral(" ") + nombre;
    };
    // In a client installation the origin is where the machine stands now. For the warehouse and
    // the scrapyard, the cliente argument is taken as the origin and no defaults are filled.
    switch (mode) {
    case InstallMode::Cliente:
        sh.titulo = QStringLiteral("Datos de instalación en Cliente");
        sh.codOrigen = m.local;
        sh.destino = label("Destino: ", cliente, placeName(db, cliente));
        sh.defaults = defaults(maquina, cliente);
        break;
    case InstallMode::Almacen:
        sh.titulo = QStringLiteral("Datos de instalación en Almacén");
        sh.codOrigen = cliente;
        sh.destino = label("Destino: ", Almacen, place::AlmacenNombre);
        break;
    case InstallMode::Desguace:
        sh.titulo = QStringLiteral("Datos de instalación en Desguace");
        sh.codOrigen = cliente;
        sh.destino = label("Destino: ", Desguace, place::DesguaceNombre);
        break;
    }
    sh.origen = label("Origen:   ", sh.codOrigen, placeName(db, sh.codOrigen));
    return sh;
}

bool MachineInstallation::prepare(const Machine &m, const InstallChoices &c, bool checkCollectionData, Transfer &t)
{
    MessageBox &msg = s_.msg();
    const bool vales = hopper::tipoConVales(m.tipo);
    // A transfer to another machine with no destination is refused before any other check.
    if (vales && c.saldoVales2 && c.maquinaDestino.trimmed().isEmpty()) {
        msg.warning(QString::fromUtf8(NoDestino));
        return false;
    }
    // Only installations check the margin and the tax, because withdrawals pass false.
    if (checkCollectionData) {
        bool ok = false;
        // The margin must first parse as a whole number and then fit the Margen column.
        c.margen.trimmed().toInt(&ok);
        if (!ok) {
            msg.error(QStringLiteral("'%1' no es un número entero válido para el margen.").arg(c.margen));
            return false;
        }
        // The operator's share within what its column holds, as every box of it.
        if (QString fault; !typedAmount(*s_.db().schema().get(QStringLiteral("MAQUINAS")).column(QStringLiteral("Margen")),
                                        c.margen.trimmed(), &fault)) {
            msg.error(amountRefusal(QStringLiteral("Margen Empresa"), fault));
            return false;
        }
        // The tax amount must be present and fit the ImporteTasa column, so an empty box is
        // refused.
        if (QString fault; !taxAmount(s_.db(), c.importeTasa, &fault)) {
            msg.error(amountRefusal(QStringLiteral("Importe Tasa"), fault));
            return false;
        }
    }
    // Without a voucher transfer, t keeps run false and no question is asked.
    if (!vales || !c.saldoVales2)
        return true;
    // The questions about the destination machine's own vouchers come before any write.
    Database &db = s_.db();
    const QString destino = c.maquinaDestino.trimmed();
    const bool tieneFilas = scalar(db, QStringLiteral("SELECT COUNT(*) FROM CargasMaq WHERE Maquina = :m"), {{QStringLiteral(":m"), destino}}).toInt() > 0;
    t.run = true;
    t.destino = destino;
    // A destination with no voucher rows takes the balance with no question.
    if (!tieneFilas)
        return true;
    const Money saldo = lastLedgerBalance(db, Cargas, destino);
    // If the destination has a balance, declining cancels the transfer. If its balance is zero,
    // the transfer goes ahead and the only question is whether to delete its old rows.
    if (!saldo.isZero()) {
        t.run = msg.confirm(QString::fromUtf8(DestinoConSaldo));
    } else {
        t.borrarDestino = msg.confirm(QString::fromUtf8(DestinoSinSaldo));
    }
    return true;
}

// The installed or withdrawn machine's balance goes to another machine; its own ledger is
// left as it is (deleting it is an option of its own).
void MachineInstallation::writeTransfer(const Machine &m, const Transfer &t)
{
    if (!t.run)
        return;
    Database &db = s_.db();
    // The destination's old rows are deleted first, so the balance read below no longer includes
    // them.
    if (t.borrarDestino)
        execute(db, QStringLiteral("DELETE FROM CargasMaq WHERE Maquina = :m"), {{QStringLiteral(":m"), t.destino}});
    const Money a = lastLedgerBalance(db, Cargas, m.codigo);
    // The destination's balance as stored now, under its locks: a voucher stored there since the
    // question counts.
    const Money saldoDestino = lastLedgerBalance(db, Cargas, t.destino);
    const QString local = scalar(db, QStringLiteral("SELECT Local FROM MAQUINAS WHERE Codigo = :c"), {{QStringLiteral(":c"), t.destino}}).toString();
    // Example: a source balance of 30 and a destination balance of 10 append a row with debe 30
    // and balance 40, stamped with the current time and the destination's Local.
    appendVoucher(db, t.destino, s_.today(), QVariant(s_.clock().now().time()), QStringLiteral("SALDO VALES CARGA MÁQ. ") + m.codigo, local,
                  sides(a), saldoDestino + a);
}

void MachineInstallation::lockMove(const Machine &m, const Transfer &t)
{
    // The machine's hopper, vouchers and counters, those of the machine its voucher balance goes
    // to, and the client's voucher ledger, all at once before the move writes any.
    QStringList locks = machineLocks(m.codigo);
    if (t.run)
        locks += machineLocks(t.destino);
    // The origin client's voucher ledger is locked under the machine's Local, the ledger that
    // moveVouchers and moveTax write to.
    locks << lockName(parties::ledgerInfo(parties::LedgerKind::ValesCarga).table, m.local);
    s_.db().lockAllUntilEnd(locks);
}

void MachineInstallation::resetHopper(const Machine &m, const QDate &fecha)
{
    Database &db = s_.db();
    // The machine's hopper rows are deleted and the ledger is rederived over them; the last check
    // then becomes the given date at midnight.
    execute(db, QStringLiteral("DELETE FROM Hopper WHERE Maquina = :m"), {{QStringLiteral(":m"), m.codigo}});
    HopperLedger(db).rederive(m.codigo, {}, maquinas_);
    storeMachineFields(db, maquinas_, m.codigo,
                       {{QStringLiteral("HopperAut"), 0.0},
                        {QStringLiteral("FechaRevisado"), SqlQuery::toDb(fecha)},
                        {QStringLiteral("HoraUltChequeo"), SqlQuery::toDb(Medianoche)}});
}

void MachineInstallation::moveVouchers(const Machine &m, const QString &origen, const InstallChoices &c)
{
    Database &db = s_.db();
    const bool hayFilas = scalar(db, QStringLiteral("SELECT COUNT(*) FROM CargasMaq WHERE Maquina = :m"), {{QStringLiteral(":m"), m.codigo}}).toInt() > 0;
    // A machine with no voucher rows skips both the balance transfer and the delete.
    if (!hayFilas)
        return;
    const Money a = lastLedgerBalance(db, Cargas, m.codigo);
    const QDate hoy = s_.today();
    // The machine row takes the sides swapped to bring its balance to zero, while the client
    // ledger takes them as they are. Example: a balance of 20 writes haber 20 and balance 0 on the
    // machine, and debe 20 at the client.
    if (!a.isZero() && c.saldoVales) {
        const Sides s = sides(a);
        // No time: the row comes first among the day's, before a new voucher of the same day.
        appendVoucher(db, m.codigo, hoy, QVariant(), QStringLiteral("SALDO A VALES CLIENTE ") + origen, origen,
                      {s.haber, s.debe}, Money());
        parties::appendMovement(db, parties::LedgerKind::ValesCarga, origen,
                                {hoy, QStringLiteral("SALDO VALES CARGA MÁQ. ") + m.codigo, s.debe, s.haber, {}});
    }
    // The delete runs after the balance row, so the row just written goes along with the history.
    if (c.borrarVales)
        execute(db, QStringLiteral("DELETE FROM CargasMaq WHERE Maquina = :m"), {{QStringLiteral(":m"), m.codigo}});
}

void MachineInstallation::moveTax(const Machine &m, const QString &origen, const InstallChoices &c)
{
    // Nothing moves unless tax is pending and its box is checked. Then the machine's pending tax
    // is set to zero and the same amount goes to the origin client's ledger.
    if (m.tasaPdte.isZero() || !c.saldoTasas)
        return;
    Database &db = s_.db();
    storeMachineFields(db, maquinas_, m.codigo, {{QStringLiteral("TasaPdte"), 0.0}});
    const Sides s = sides(m.tasaPdte);
    parties::appendMovement(db, parties::LedgerKind::ValesCarga, origen,
                            {s_.today(), QStringLiteral("TASAS PENDIENTES MÁQ. ") + m.codigo, s.debe, s.haber, {}});
}

bool MachineInstallation::writeHistory(const Machine &m, const QDate &fecha, const QString &destino, const QString &destinoNombre,
                                       const QString &origen, const QString &origenNombre)
{
    Database &db = s_.db();
    const QVariantMap key{{QStringLiteral(":m"), m.codigo}, {QStringLiteral(":f"), SqlQuery::toDb(fecha)}};
    SqlQuery q(db, QStringLiteral("SELECT CodOrigen, LocalOrigen FROM Instala WHERE Maquina = :m AND Fecha = :f"));
    q.bindAll(key).exec(QStringLiteral("leyendo el historial de instalaciones"));
    QString codOrigen = origen;
    QString localOrigen = origenNombre;
    if (q.next()) {
        // A machine moved twice on one day keeps one row, from the day's first origin. A row
        // without an origin stays as it is.
        if (isEmptyText(q.value(0)))
            return false;
        codOrigen = q.value(0).toString();
        localOrigen = q.value(1).toString();
        // The old row is deleted and written again with this move's destination and readings,
        // keeping the day's first origin.
        execute(db, QStringLiteral("DELETE FROM Instala WHERE Maquina = :m AND Fecha = :f"), key);
    }
    SqlQuery ins(db, QStringLiteral("INSERT INTO Instala (Maquina, Fecha, CodLocal, Local, CodOrigen, LocalOrigen, Modelo, Tipo, Entrada, Salida)"
                                    " VALUES (:m, :f, :cl, :l, :co, :lo, :mo, :t, :e, :s)"));
    ins.bindAll(key)
        .bind(QStringLiteral(":cl"), destino)
        .bind(QStringLiteral(":l"), destinoNombre)
        .bind(QStringLiteral(":co"), codOrigen)
        .bind(QStringLiteral(":lo"), localOrigen)
        .bind(QStringLiteral(":mo"), m.modelo)
        .bind(QStringLiteral(":t"), m.tipo)
        .bind(QStringLiteral(":e"), m.entrada.isNull() ? QVariant() : QVariant(m.entrada.toDouble()))
        .bind(QStringLiteral(":s"), m.salida.isNull() ? QVariant() : QVariant(m.salida.toDouble()))
        .exec(QStringLiteral("guardando el historial de instalaciones"));
    return true;
}

void MachineInstallation::freeAuthorisation(const Machine &m)
{
    if (m.autorizacion.isEmpty())
        return;
    Database &db = s_.db();
    // Only the lowest-numbered Id row of the machine is released, while the machine's Autorizacion
    // is cleared in any case.
    const QVariant registro = scalar(db, QStringLiteral("SELECT MIN(Registro) FROM Id WHERE Maquina = :m"), {{QStringLiteral(":m"), m.codigo}});
    if (!registro.isNull())
        execute(db, QStringLiteral("UPDATE Id SET Maquina = NULL, Modelo = NULL WHERE Registro = :r"), {{QStringLiteral(":r"), registro}});
    storeMachineFields(db, maquinas_, m.codigo, {{QStringLiteral("Autorizacion"), QVariant()}});
}

// The new hopper of an installation: its initial load i and the voucher v to recover, counted
// as the machine's last check. The caller derives the balances once its check row is written.
void MachineInstallation::newHopper(const Machine &m, const QString &destino, const InstallChoices &c)
{
    Database &db = s_.db();
    const Money i = c.cargaInicial;
    const Money v = c.valeRecuperar;
    // The load and the voucher are each written only when non-zero, and the machine fields are
    // updated when either is. For example, a load of 100 and a voucher of 50 set HopperAut to 150.
    if (!i.isZero())
        HopperLedger(db).appendRow(m.codigo, c.fecha, hopper::CargaInicial, i, destino, s_.usuarioActual(), Medianoche);
    if (!v.isZero()) {
        const Money p = lastLedgerBalance(db, Cargas, m.codigo);
        // The voucher row's balance is the machine's last balance plus v, so 20 + 50 gives 70.
        const qlonglong voucher = appendVoucher(db, m.codigo, c.fecha, QVariant(Medianoche), hopper::CargaHopper, destino, sides(v), p + v);
        // The mirror is written at the machine's Local: the machine is already at its destination.
        mirrorLoadVoucher(db, maquinas_, voucher, s_.usuarioActual());
    }
    if (!i.isZero() || !v.isZero())
        storeMachineFields(db, maquinas_, m.codigo,
                           {{QStringLiteral("HopperAut"), (i + v).toDouble()},
                            {QStringLiteral("FechaRevisado"), SqlQuery::toDb(c.fecha)},
                            {QStringLiteral("HoraUltChequeo"), SqlQuery::toDb(Medianoche)}});
}

bool MachineInstallation::storedBefore(InstallMode mode, const QString &maquina, const QVariantMap &typed, const InstallChoices &c)
{
    // What the dialog holds, by its captions, set against a move found stored.
    QVariantMap values{{QStringLiteral("Fecha de instalación"), formatDate(c.fecha)},
                       {QStringLiteral("Margen Empresa"), c.margen.trimmed()},
                       {QStringLiteral("Importe Tasa"), c.importeTasa.trimmed()},
                       {QStringLiteral("Tipo Tasa"), c.tipoTasa},
                       {QStringLiteral("Carga inicial"), c.cargaInicial.toString()},
                       {QStringLiteral("Vale a recuperar"), c.valeRecuperar.toString()},
                       {QStringLiteral("Traspasar saldo pendiente de Vales de carga al Cliente de origen como Vales varios"), c.saldoVales},
                       {QStringLiteral("Traspasar saldo pdte. de Vales de carga a la máquina"), c.saldoVales2},
                       {QStringLiteral("Máquina de destino"), c.maquinaDestino},
                       {QStringLiteral("Traspasar importe pendiente de Tasas al Cliente de origen como Vales varios"), c.saldoTasas},
                       {QStringLiteral("Borrar los Vales de carga históricos de la Máquina"), c.borrarVales},
                       {QStringLiteral("Borrar los movimientos históricos del Control de Hopper"), c.borrarHopper}};
    // Field corrections are renamed to their dialog captions, and a field not listed keeps its own
    // name.
    const QHash<QString, QString> corrections{{QStringLiteral("VtoPermiso"), QStringLiteral("Vto. de Permiso")},
                                              {QStringLiteral("Vto"), QStringLiteral("Vto. Autorización inst.")},
                                              {QStringLiteral("Activo"), QStringLiteral("Activar contadores")},
                                              {QStringLiteral("Entrada1"), QStringLiteral("Contador de Entrada")},
                                              {QStringLiteral("Salida1"), QStringLiteral("Contador de Salida")}};
    for (auto it = c.correcciones.begin(); it != c.correcciones.end(); ++it)
        values.insert(corrections.value(it.key(), it.key()), it.value().toString());
    // Nothing found means this move was not stored before, and the caller goes on to write it.
    const auto found = settle_.storedBefore(typed, values);
    if (!found)
        return false;
    const QString move = mode == InstallMode::Cliente ? QStringLiteral("La instalación de la máquina %1").arg(maquina)
                                                      : QStringLiteral("La retirada de la máquina %1").arg(maquina);
    const QString lines = SaveSettle::otherwiseLines(found->otherwise);
    // The machine's move of that day is another workstation's (to another place): this one is
    // not written over it.
    if (!found->own)
        throw UserError(QStringLiteral("Otro puesto ha guardado otro movimiento de la máquina %1 en esa fecha:\n\n%2\n\n"
                                       "No se ha guardado nada. Cancele y revise el historial de instalaciones de la máquina.")
                            .arg(maquina, lines));
    if (found->retyped)
        throw UserError(QStringLiteral("%1 ya estaba guardada, con otros valores:\n\n%2\n\nNo se ha guardado lo escrito después. "
                                       "Deje los valores guardados y acepte, o cancele y corrija la máquina guardada.")
                            .arg(move, lines));
    // Chosen as it was sent: what differs is another workstation's change since, which stands.
    const QString already = QStringLiteral("%1 ya estaba guardada: no se ha guardado de nuevo.").arg(move);
    s_.msg().information(lines.isEmpty() ? already : already + QStringLiteral(" Otro puesto la ha cambiado después:\n\n") + lines);
    return true;
}

void MachineInstallation::markMove(const Machine &m, const QDate &fecha, bool historia)
{
    // The move is known by the row its key names going where it sent the machine, whatever
    // another workstation changed in it since (the readings kept with it, the machine's).
    const auto shown = [](const char *destino, const char *entrada, const char *salida) {
        return [=](const QVariantMap &row) {
            return QVariantMap{{QStringLiteral("Destino"), row.value(QLatin1String(destino)).toString()},
                               {QStringLiteral("Contador de Entrada"), row.value(QLatin1String(entrada)).toString()},
                               {QStringLiteral("Contador de Salida"), row.value(QLatin1String(salida)).toString()}};
        };
    };
    // With a history row the move is marked by Instala's key; without one it is marked by the
    // machine row, as updated.
    if (historia)
        settle_.mark(QStringLiteral("Instala"), {{QStringLiteral("Maquina"), m.codigo}, {QStringLiteral("Fecha"), fecha}},
                     shown("CodLocal", "Entrada", "Salida"));
    else
        settle_.mark(QStringLiteral("MAQUINAS"), {{QStringLiteral("Codigo"), m.codigo}},
                     shown("Local", "Entrada1", "Salida1"), SaveSettle::Written::Updated);
}

std::function<void()> MachineInstallation::afterMove(bool historia, bool telemetria)
{
    return [this, historia, telemetria] {
        if (!historia)
            s_.msg().warning(QString::fromUtf8(Duplicada));
        // The flag is set only inside this callback, so it stays false, as install and withdraw
        // reset it, unless the commit runs the callback.
        actualizarTelemetria_ = telemetria;
    };
}

bool MachineInstallation::install(const QString &maquina, const QString &cliente, const InstallChoices &c)
{
    actualizarTelemetria_ = false;
    // A matching earlier installation counts as success, and nothing is written.
    if (storedBefore(InstallMode::Cliente, maquina,
                     {{QStringLiteral("modo"), int(InstallMode::Cliente)}, {QStringLiteral("maquina"), maquina},
                      {QStringLiteral("destino"), cliente}},
                     c))
        return true;
    Database &db = s_.db();
    const Machine asked = corrected(readMachine(maquina), c.correcciones);
    // An unknown machine fails before any lock is taken.
    if (asked.codigo.isEmpty())
        return false;
    Transfer t;
    // prepare's questions are answered before the transaction opens, so no lock is held while the
    // user decides.
    if (!prepare(asked, c, true, t))
        return false;
    bool historia = true;
    {
        Transaction tx(db);
        lockMove(asked, t);
        // Read again holding the machine: a collection saved meanwhile moved its counters and
        // pending tax. The origin stays the one whose ledger is held.
        Machine m = corrected(readMachine(maquina), c.correcciones);
        m.local = asked.local;
        const bool vales = hopper::tipoConVales(m.tipo);
        const QString origen = m.local;
        // The transfer runs before moveVouchers, so it reads the machine's balance before that
        // balance is moved or deleted.
        if (vales)
            writeTransfer(m, t);
        if (vales && c.borrarHopper)
            resetHopper(m, c.fecha);
        historia = writeHistory(m, c.fecha, cliente, placeName(db, cliente), origen, placeName(db, origen));
        moveVouchers(m, origen, c);
        // The machine is at its destination before its new hopper is written: the voucher's
        // mirror takes the machine's Local.
        QVariantMap fields = c.correcciones;
        fields.insert(QStringLiteral("Local"), cliente);
        fields.insert(QStringLiteral("FechaInsta"), SqlQuery::toDb(c.fecha));
        // Any destination except the scrapyard marks the machine active.
        if (cliente != Desguace)
            fields.insert(QStringLiteral("Inactivo"), false);
        fields.insert(QStringLiteral("Margen"), c.margen.trimmed().toInt());
        fields.insert(QStringLiteral("TipoTasa"), c.tipoTasa);
        QString fault;
        // prepare has already refused an empty or invalid tax amount for installations, so the
        // optional is dereferenced directly.
        fields.insert(QStringLiteral("ImporteTasa"), taxAmount(db, c.importeTasa, &fault)->toDouble());
        storeMachineFields(db, maquinas_, m.codigo, fields);
        newHopper(m, cliente, c);
        moveTax(m, origen, c);
        freeAuthorisation(m);
        HopperLedger ledger(db);
        // A check is closed only when the load or the voucher is positive, for their sum.
        if (c.cargaInicial > Money() || c.valeRecuperar > Money())
            ledger.closeAndCheck({m.codigo, cliente, c.fecha, QStringLiteral("PC"), ClosingBasis::Saldo, hopper::listaB(), false, false,
                                  Medianoche},
                                 HopperLedger::automatico(db), c.cargaInicial + c.valeRecuperar);
        // The check opens the new hopper with what was put in; the machine's Hopper is the
        // ledger's balance after it, the load counted once.
        if (!c.cargaInicial.isZero() || !c.valeRecuperar.isZero())
            ledger.rederive(m.codigo, c.fecha, maquinas_);
        markMove(m, c.fecha, historia);
        // The telemetry update is requested only for a machine with an IMEI.
        settle_.commit(tx, afterMove(historia, !m.imei.isEmpty()));
    }
    return true;
}

bool MachineInstallation::withdraw(InstallMode mode, const QString &maquina, const InstallChoices &c)
{
    actualizarTelemetria_ = false;
    // Client mode is not a withdrawal, so it fails at once.
    if (mode == InstallMode::Cliente)
        return false;
    if (storedBefore(mode, maquina, {{QStringLiteral("modo"), int(mode)}, {QStringLiteral("maquina"), maquina}}, c))
        return true;
    Database &db = s_.db();
    const Machine asked = corrected(readMachine(maquina), c.correcciones);
    if (asked.codigo.isEmpty())
        return false;
    Transfer t;
    // Withdrawals skip the margin and tax checks.
    if (!prepare(asked, c, false, t))
        return false;
    const bool desguace = mode == InstallMode::Desguace;
    const QString destino = desguace ? Desguace : Almacen;
    const QDate hoy = s_.today();
    bool historia = true;
    {
        Transaction tx(db);
        lockMove(asked, t);
        // Read again holding the machine, as an installation does.
        Machine m = corrected(readMachine(maquina), c.correcciones);
        m.local = asked.local;
        const QString origen = m.local;
        if (hopper::tipoConVales(m.tipo)) {
            // The hopper reset uses the chosen date, or today when none is valid; the history and
            // FechaInsta are always dated today.
            if (c.borrarHopper)
                resetHopper(m, c.fecha.isValid() ? c.fecha : hoy);
            // Here the transfer comes after the hopper reset, but still before moveVouchers reads
            // the balance.
            writeTransfer(m, t);
        }
        moveVouchers(m, origen, c);
        moveTax(m, origen, c);
        // The history is written after the vouchers and tax have moved, with a fixed destination
        // name.
        historia = writeHistory(m, hoy, destino, desguace ? place::DesguaceNombre : place::AlmacenNombre, origen, placeName(db, origen));
        // What the withdrawal sets wins over a correction typed into the same field.
        QVariantMap fields = c.correcciones;
        fields.insert(QStringLiteral("Local"), destino);
        fields.insert(QStringLiteral("Inactivo"), desguace);
        fields.insert(QStringLiteral("FechaInsta"), SqlQuery::toDb(hoy));
        // Vto is cleared on every withdrawal and VtoPermiso only at the scrapyard. The scrapyard
        // marks the machine inactive, while the warehouse marks it active.
        fields.insert(QStringLiteral("Vto"), QVariant());
        if (desguace)
            fields.insert(QStringLiteral("VtoPermiso"), QVariant());
        storeMachineFields(db, maquinas_, m.codigo, fields);
        freeAuthorisation(m);
        markMove(m, hoy, historia);
        // A move to the scrapyard never requests a telemetry update.
        settle_.commit(tx, afterMove(historia, !desguace && !m.imei.isEmpty()));
    }
    return true;
}

} // namespace ravelmon::machines
