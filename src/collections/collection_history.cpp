#include "collection_history.h"

#include <QPointer>
#include <utility>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/open_request.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::collections {

namespace {
constexpr int kHistoryProcess = 115;
const QString kMaquina = QStringLiteral("Maquina");
const QString kFecha = QStringLiteral("Fecha");
const QString kCodLocal = QStringLiteral("CodLocal");
} // namespace

bool readByDevice(const QVariant &ctrLec1)
{
    if (ctrLec1.isNull())
        return false;
    const double v = ctrLec1.toDouble();
    return v == 1 || v == 4;
}

QString HistoryCorrections::noEarlierMessage(const QString &client)
{
    return QStringLiteral("No existe Recaudación anterior de esta Máquina en el LOCAL ") + client
           + QStringLiteral(" - No se recalculará Diferencia, etc..");
}

QString HistoryCorrections::logConcept(const QString &machine, const QDate &fecha)
{
    return QStringLiteral("Modificada Recaudación Máquina ") + machine + QStringLiteral(" de Fecha ") + formatDate(fecha);
}

HistoryCorrections::HistoryCorrections(Session &s, Dataset &historico, QObject *parent)
    : QObject(parent), s_(s), historico_(historico),
      antes_(std::make_unique<Dataset>(s.db(), QStringLiteral("Recauda")))
{
    antes_->setIndexName(QStringLiteral("iMaquina"));
    // The audit row and the stamps stand or fall with the corrected row.
    historico_.setPostInTransaction(true);
    // Moving to another row saves a correction only when it changed something.
    historico_.setCancelUnchangedOnLeave(true);

    // The hooks outlive nothing: the history table belongs to the clients window's hub, which
    // may live on after these rules.
    QPointer<HistoryCorrections> self(this);
    historico_.beforeEdit.push_back([self](Dataset &) {
        if (self)
            self->guardEdit();
    });
    historico_.onFieldChange.push_back([self](Dataset &ds, const QString &field) {
        if (!self || !ds.isEditing())
            return;
        if (field == QLatin1String("EurBruto") || field == QLatin1String("Entrada") || field == QLatin1String("Salida")) {
            self->importesCambiados_ = true;
            emit self->changed();
        }
    });
    historico_.beforePost.push_back([self](Dataset &) {
        if (self)
            self->beforePost();
    });
    // Invoiced meanwhile: checked once the row is written, before anything follows from it.
    historico_.addAfterSaveRule([self](Dataset &) {
        if (self)
            self->refuseInvoiced();
    });
    // The next collection or the machine's counters go with the corrected row.
    historico_.addAfterSaveRule([self](Dataset &) {
        if (self)
            self->followUp();
    });
    historico_.afterCommit.push_back([self](Dataset &) {
        if (self)
            self->afterCommit();
    });
    historico_.afterCancel.push_back([self](Dataset &) {
        if (!self)
            return;
        self->importesCambiados_ = false;
        self->locked_ = false;
        emit self->changed();
    });
}

HistoryCorrections::~HistoryCorrections() = default;

bool HistoryCorrections::mayEdit() const
{
    return s_.rights().access(kHistoryProcess) == Access::Full;
}

bool HistoryCorrections::laterCollectionExists(const QString &machine, const QDate &fecha) const
{
    return scalar(s_.db(), QStringLiteral("SELECT COUNT(*) FROM Recauda WHERE Maquina = :m AND Fecha > :f"),
                  {{QStringLiteral(":m"), machine}, {QStringLiteral(":f"), fecha}})
               .toInt() > 0;
}

bool HistoryCorrections::editAllowed() const
{
    if (!mayEdit() || !historico_.isActive() || historico_.isEmpty())
        return false;
    if (historico_.isEditing())
        return true;
    if (!historico_.value(QStringLiteral("Factura")).toString().trimmed().isEmpty())
        return false;
    return !(readByDevice(historico_.value(QStringLiteral("CtrLec1")))
             && laterCollectionExists(historico_.value(kMaquina).toString(), historico_.value(kFecha).toDate()));
}

bool HistoryCorrections::startEdit()
{
    if (historico_.isEditing())
        return true;
    if (!historico_.isActive() || historico_.isEmpty())
        return false;
    try {
        historico_.edit();
    } catch (const Abort &) {
        return false;
    }
    return historico_.isEditing();
}

void HistoryCorrections::guardEdit()
{
    // The right is the navigator's; the cash count and the notes come here too.
    if (!mayEdit())
        throw Abort();
    const QString machine = historico_.value(kMaquina).toString();
    const QDate fecha = historico_.value(kFecha).toDate();
    if (readByDevice(historico_.value(QStringLiteral("CtrLec1"))) && laterCollectionExists(machine, fecha)) {
        s_.msg().information(LaterCollections);
        throw Abort();
    }
    // As stored, not as the window read it: an issuing since the last read is told at once, not
    // after the correction is typed.
    const QString factura = storedInvoice();
    if (!factura.isEmpty()) {
        s_.msg().information(historico_.value(QStringLiteral("Factura")).toString().trimmed().isEmpty()
                                 ? invoicedBeforeMessage(factura)
                                 : Invoiced);
        throw Abort();
    }
    enterEdit();
}

bool HistoryCorrections::openPreceding(const QString &machine, const QDate &fecha, const QString &client)
{
    antes_->close();
    antes_->setRange({kMaquina}, {machine});
    antes_->open();
    antes_->last();
    tienePosterior_ = !antes_->isEmpty()
                      && (antes_->value(kCodLocal).toString() != client || antes_->value(kFecha).toDate() != fecha);
    bool earlier = false;
    if (antes_->findKey({machine, fecha, client})) {
        const int at = antes_->recNo();
        antes_->prior();
        earlier = antes_->recNo() != at && antes_->value(kCodLocal).toString() == client;
    }
    if (!earlier)
        antes_->close();
    return earlier;
}

void HistoryCorrections::clearMarks()
{
    importesCambiados_ = false;
    tienePosterior_ = false;
    antes_->close();
    emit changed();
}

void HistoryCorrections::enterEdit()
{
    importesCambiados_ = false;
    const QString machine = historico_.value(kMaquina).toString();
    const QDate fecha = historico_.value(kFecha).toDate();
    const QString client = historico_.value(kCodLocal).toString();

    if (!openPreceding(machine, fecha, client))
        s_.msg().information(noEarlierMessage(client));

    const QDate newest = scalar(s_.db(), QStringLiteral("SELECT MAX(Fecha) FROM Recauda WHERE Maquina = :m"),
                                {{QStringLiteral(":m"), machine}})
                             .toDate();
    latest_ = newest == fecha;
    const QString imei = scalar(s_.db(), QStringLiteral("SELECT IMEI FROM MAQUINAS WHERE Codigo = :m"),
                                {{QStringLiteral(":m"), machine}})
                             .toString()
                             .trimmed();
    locked_ = !latest_ && !imei.isEmpty();
    emit changed();
}

void HistoryCorrections::recompute(void (CorrectionRecomputations::*what)())
{
    if (recomp_)
        (recomp_->*what)();
}

void HistoryCorrections::fieldLeft(HistoryField f)
{
    if (!historico_.isEditing())
        return;
    auto money = [this](const char *c) { return historico_.field(QString::fromLatin1(c)).asMoney(); };
    switch (f) {
    case HistoryField::Bruto:
    case HistoryField::Recaudador:
        if (latest_) {
            recompute(&CorrectionRecomputations::CalcuReparto);
            recompute(&CorrectionRecomputations::NuevaDifer);
        }
        break;
    case HistoryField::Entrada:
    case HistoryField::Salida:
        if (latest_)
            recompute(&CorrectionRecomputations::NuevaDifer);
        break;
    case HistoryField::Tasas:
        if (latest_)
            recompute(&CorrectionRecomputations::CalcuReparto);
        break;
    case HistoryField::Empresa:
        historico_.setValue(QStringLiteral("EurLocal"),
                            QVariant::fromValue(money("EurBruto") - money("EurEmpresa") - money("EurTasas")));
        break;
    case HistoryField::Local:
        historico_.setValue(QStringLiteral("EurEmpresa"),
                            QVariant::fromValue(money("EurBruto") - money("EurLocal") - money("EurTasas")));
        break;
    case HistoryField::Dias:
    case HistoryField::Faltas:
        // Like the other exits, whenever the row is in edit (not only after the grid's end).
        recompute(&CorrectionRecomputations::CalcuReparto);
        break;
    }
}

void HistoryCorrections::beforePost()
{
    // Latest or not is decided again here, under the machine's locks the save took before its
    // first read: another workstation may have stored a later collection (or deleted one) since
    // the edit began. No longer the latest, the correction goes on as one of an earlier
    // collection: the collection after it is recomputed and the machine keeps its counters.
    const QString machine = historico_.value(kMaquina).toString();
    const QDate fecha = historico_.value(kFecha).toDate();
    const bool later = laterCollectionExists(machine, fecha);
    if (later && readByDevice(historico_.value(QStringLiteral("CtrLec1"))))
        throw UserError(LaterCollections);
    openPreceding(machine, fecha, historico_.value(kCodLocal).toString());
    latest_ = !later;

    const QDateTime now = s_.clock().now();
    execute(s_.db(),
            QStringLiteral("INSERT INTO Log (Fecha, Hora, Usuario, Concepto) VALUES (:f, :h, :u, :c)"),
            {{QStringLiteral(":f"), now.date()},
             {QStringLiteral(":h"), now.time()},
             {QStringLiteral(":u"), s_.usuarioActual()},
             {QStringLiteral(":c"), logConcept(historico_.value(kMaquina).toString(), historico_.value(kFecha).toDate())}});
    historico_.setValue(QStringLiteral("CtrAcc2"), now.date());
    historico_.setValue(QStringLiteral("CtrAcc2t"), now.time());
    // One more than stored: a save tried again after a failure counts once.
    historico_.setValue(QStringLiteral("CtrAcc1"), historico_.storedValue(QStringLiteral("CtrAcc1")).toDouble() + 1);
    historico_.setValue(QStringLiteral("CtrErr1"), 6.0);
}

QString HistoryCorrections::invoicedMeanwhileMessage(const QString &factura)
{
    // The link is NumFra "*" FacturaEmp: the client's number names the invoice.
    return Invoiced
           + QStringLiteral("\n\nSu factura %1 se ha emitido mientras se corregía: no se ha grabado la corrección. "
                            "Cancele la edición; para corregirla, deshaga antes la emisión de su factura con «Deshacer una "
                            "emisión», en las utilidades de la empresa.")
                 .arg(factura.section(QLatin1Char('*'), 0, 0).trimmed());
}

QString HistoryCorrections::invoicedBeforeMessage(const QString &factura)
{
    return Invoiced
           + QStringLiteral("\n\nSu factura %1 se emitió antes de empezar la corrección, después de leerse esta ventana. "
                            "Para corregirla, deshaga antes la emisión de su factura con «Deshacer una emisión», en las "
                            "utilidades de la empresa.")
                 .arg(factura.section(QLatin1Char('*'), 0, 0).trimmed());
}

QString HistoryCorrections::storedInvoice()
{
    return scalar(s_.db(), QStringLiteral("SELECT Factura FROM Recauda WHERE Fecha = :f AND CodLocal = :c AND Maquina = :m"),
                  {{QStringLiteral(":f"), historico_.value(kFecha)},
                   {QStringLiteral(":c"), historico_.value(kCodLocal)},
                   {QStringLiteral(":m"), historico_.value(kMaquina)}})
        .toString()
        .trimmed();
}

void HistoryCorrections::refuseInvoiced()
{
    // An issuing (on another workstation, or in another window of this one) does not wait on
    // the machine's locks: it stamps the collections it counted while they hold the amounts it
    // read. Read after this save's own UPDATE, which holds the row until the commit, the stamp
    // is either seen here (the issuing stored first) or comes after this commit and finds the
    // amounts changed (the issuing is refused). The post always writes the row (its access
    // stamps change at every save).
    // The edit began only while the collection was not invoiced (guardEdit reads it as stored).
    const QString factura = storedInvoice();
    if (!factura.isEmpty())
        throw UserError(invoicedMeanwhileMessage(factura));
}

void HistoryCorrections::followUp()
{
    followUpStopped_ = false;
    nextRecomputed_ = false;
    followUpMessages_.clear();
    if (!importesCambiados_ || !recomp_)
        return;
    if (tienePosterior_) {
        if (!recomp_->DiferSiguiente()) {
            followUpStopped_ = true;
            return;
        }
        nextRecomputed_ = true;
        followUpMessages_ << HopperAfterNext;
    } else {
        followUpMessages_ << recomp_->ModiContadores() << HopperAfterLatest;
    }
}

void HistoryCorrections::afterCommit()
{
    // Stopped early: the marks stay, and the next edit does it again.
    if (followUpStopped_)
        return;
    if (nextRecomputed_)
        historico_.refresh();   // the next collection may be one of this client's rows
    const QStringList messages = std::exchange(followUpMessages_, {});
    for (const QString &m : messages)
        s_.msg().information(m);
    importesCambiados_ = false;
    tienePosterior_ = false;
    locked_ = false;
    antes_->close();
    emit changed();
}

void HistoryCorrections::setViewOne(bool one)
{
    if (historico_.isEditing())
        historico_.cancel();
    antes_->close();
    viewOne_ = one;
    if (one && historico_.isActive() && !historico_.isEmpty())
        historico_.setFilter(QStringLiteral("Maquina = :vista"), {{QStringLiteral(":vista"), historico_.value(kMaquina)}});
    else
        historico_.clearFilter();
    emit changed();
}

std::optional<Money> HistoryCorrections::theoretical()
{
    if (!historico_.isActive() || historico_.isEmpty())
        return std::nullopt;
    const QString machine = historico_.value(kMaquina).toString();
    const QString client = historico_.value(kCodLocal).toString();
    const QDate fecha = historico_.value(kFecha).toDate();
    SqlQuery inst(s_.db(), QStringLiteral("SELECT Fecha, Entrada, Salida FROM Instala WHERE Maquina = :m AND CodLocal = :c "
                                          "ORDER BY Fecha DESC"));
    inst.bind(QStringLiteral(":m"), machine).bind(QStringLiteral(":c"), client).exec(QStringLiteral("leyendo la instalación"));
    if (!inst.next())
        return std::nullopt;
    double prevIn = inst.value(1).toDouble();
    double prevOut = inst.value(2).toDouble();
    SqlQuery prev(s_.db(), QStringLiteral("SELECT Fecha, Entrada, Salida FROM Recauda WHERE Maquina = :m AND CodLocal = :c "
                                          "AND Fecha < :f AND Fecha >= :i ORDER BY Fecha DESC"));
    prev.bind(QStringLiteral(":m"), machine)
        .bind(QStringLiteral(":c"), client)
        .bind(QStringLiteral(":f"), fecha)
        .bind(QStringLiteral(":i"), inst.value(0))
        .exec(QStringLiteral("leyendo la recaudación anterior"));
    if (prev.next()) {
        prevIn = prev.value(1).toDouble();   // an empty counter counts as 0
        prevOut = prev.value(2).toDouble();
    }
    SqlQuery m(s_.db(), QStringLiteral("SELECT Paso, LibN3 FROM MAQUINAS WHERE Codigo = :m"));
    m.bind(QStringLiteral(":m"), machine).exec(QStringLiteral("leyendo la máquina"));
    const bool found = m.next();
    const Money paso = found ? Money::fromDb(m.value(0)) : Money();
    const Money salidaPaso = found ? Money::fromDb(m.value(1)) : Money();
    const double in = historico_.field(QStringLiteral("Entrada")).asFloat() - prevIn;
    const double out = historico_.field(QStringLiteral("Salida")).asFloat() - prevOut;
    return paso * in - salidaPaso * out;
}

void HistoryCorrections::cashCountReturned(const QVariantMap &pick)
{
    const QString changedKey = QString::fromUtf8(pick::AmountsChanged);
    const QString splitKey = QString::fromUtf8(pick::SplitPending);
    const bool amountsChanged = pick.value(changedKey).toBool();
    const bool splitPending = pick.value(splitKey).toBool();
    if (!amountsChanged && !splitPending)
        return;
    if (!startEdit())
        return;
    for (auto it = pick.begin(); it != pick.end(); ++it)
        if (it.key() != changedKey && it.key() != splitKey && historico_.hasField(it.key()))
            historico_.setValue(it.key(), it.value());
    importesCambiados_ = importesCambiados_ || amountsChanged;
    repartoPendiente_ = repartoPendiente_ || splitPending;
    // Whenever the row is in edit, like the field exits.
    if (importesCambiados_)
        recompute(&CorrectionRecomputations::NuevaDifer);
    if (repartoPendiente_) {
        repartoPendiente_ = false;
        recompute(&CorrectionRecomputations::CalcuReparto);
    }
    emit changed();
}

void HistoryCorrections::notesReturned()
{
    if (!mayEdit() || historico_.isEditing())
        return;
    startEdit();
}

std::pair<Money, Money> HistoryCorrections::clientTotals(Session &s, const QString &client)
{
    SqlQuery q(s.db(), QStringLiteral("SELECT SUM(EurBruto), SUM(EurEmpresa) FROM Recauda WHERE CodLocal = :param1"));
    q.bind(QStringLiteral(":param1"), client).exec(QStringLiteral("sumando las recaudaciones del cliente"));
    if (!q.next())
        return {};
    return {Money::fromDb(q.value(0)), Money::fromDb(q.value(1))};
}

QString readingTypeText(const QVariant &ctrLec1)
{
    if (ctrLec1.isNull())
        return QStringLiteral("DESCONOCIDA");
    const double v = ctrLec1.toDouble();
    if (v == 0)
        return QStringLiteral("MANUAL");
    if (v == 1)
        return QStringLiteral("BLUETOOTH");
    if (v == 2)
        return QStringLiteral("MANUAL POR ... ");
    if (v == 3)
        return QStringLiteral("CABLE");
    if (v == 4)
        return QStringLiteral("GPRS");
    if (v == 5)
        return QStringLiteral("MANUAL - PC");
    return QString();
}

QString accessErrorText(const QVariant &ctrErr1)
{
    static const char *texts[] = {"", "Conexión con dispositivo", "La Máquina no responde", "Conexión de datos o servidor",
                                  "Sin error pero señal en rojo", "Sin pulsar botón de lectura", "Modificada desde PC",
                                  "Posible error corte GPRS"};
    if (ctrErr1.isNull())
        return QString();
    const double v = ctrErr1.toDouble();
    for (int i = 1; i < 8; ++i)
        if (v == i)
            return QString::fromUtf8(texts[i]);
    return QString();
}

} // namespace ravelmon::collections
