#include "machine_record.h"

#include <QTime>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/password.h"
#include "platform/session.h"

namespace ravelmon::machines {

namespace {

bool blank(const QVariant &v)
{
    return v.isNull() || v.toString().trimmed().isEmpty();
}

} // namespace

MachineRecord::MachineRecord(Session &s, Dataset &maquinas) : s_(s), ds_(maquinas)
{
    ds_.setDuplicateKeyMessage(QString::fromUtf8(DuplicateCode));
    ds_.onNewRecord.push_back([this](Dataset &d) {
        // The other values of a new machine are the table's own defaults; the day is the clock's.
        d.setValue(QStringLiteral("FechaInsta"), s_.today());
        // Like a new client, a new machine belongs to the default company until chosen otherwise.
        Dataset &empresa = s_.empresa();
        if (!empresa.isActive()) {
            empresa.open();
            s_.BuscaEmpresaPredeterminada();
        }
        if (!empresa.isEmpty())
            d.setValue(QStringLiteral("Empresa"), empresa.value(QStringLiteral("Control")));
        forgetPrevious();
    });
    ds_.beforeEdit.push_back([this](Dataset &d) {
        previousImei_ = d.field(QStringLiteral("IMEI")).asString();
        previousTipoSas_ = d.field(QStringLiteral("Tipo_Sas")).asString();
    });
    ds_.beforePost.push_back([this](Dataset &d) {
        checkRequired();
        const QString imei = d.field(QStringLiteral("IMEI")).asString();
        if (imei != imei.trimmed())
            d.setValue(QStringLiteral("IMEI"), imei.trimmed().isEmpty() ? QVariant() : QVariant(imei.trimmed()));
        if (!s_.perundal().isActive())
            s_.perundal().open();
        if (serverUpdate)
            serverUpdate(*this);
    });
    ds_.beforeDelete.push_back([this](Dataset &) { confirmDeletion(); });
    ds_.onFieldChange.push_back([this](Dataset &d, const QString &field) {
        // A margin of its own means the split does not follow the percentage table.
        if (field.compare(QLatin1String("Margen"), Qt::CaseInsensitive) == 0 && d.isEditing()) {
            const QVariant m = d.value(QStringLiteral("Margen"));
            if (!m.isNull() && m.toLongLong() != 0 && d.field(QStringLiteral("Reparto")).asString() != QLatin1String("N"))
                d.setValue(QStringLiteral("Reparto"), QStringLiteral("N"));
        }
    });
}

void MachineRecord::forgetPrevious()
{
    previousImei_.clear();
    previousTipoSas_.clear();
}

MachineState MachineRecord::state() const
{
    MachineState m;
    if (!ds_.isActive() || (ds_.isEmpty() && !ds_.isEditing()))
        return m;
    m.tipo = ds_.field(QStringLiteral("Tipo")).asString();
    m.activo = ds_.field(QStringLiteral("Activo")).asString();
    m.imei = ds_.field(QStringLiteral("IMEI")).asString();
    const QVariant id = ds_.value(QStringLiteral("ID"));
    m.id = id.isNull() ? QString() : QString::number(id.toLongLong());
    const QVariant margen = ds_.value(QStringLiteral("Margen"));
    m.margen = margen.isNull() ? QString() : QString::number(margen.toLongLong());
    return m;
}

bool MachineRecord::copyFromModel(const QString &modelo)
{
    if (!ds_.isEditing() || modelo.isEmpty())
        return false;
    SqlQuery q(s_.db(), QStringLiteral("SELECT Fabricante, ID, Activar, Paso1, Paso2, LEC FROM Modelos WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), modelo).exec(QStringLiteral("leyendo el modelo"));
    if (!q.next())
        return false;
    ds_.setValue(QStringLiteral("Marca"), q.value(QStringLiteral("Fabricante")));
    ds_.setValue(QStringLiteral("ID"), q.value(QStringLiteral("ID")));
    ds_.setValue(QStringLiteral("Activo"), q.value(QStringLiteral("Activar")));
    ds_.setValue(QStringLiteral("Paso"), q.value(QStringLiteral("Paso1")));
    ds_.setValue(QStringLiteral("LibN3"), q.value(QStringLiteral("Paso2")));
    ds_.setValue(QStringLiteral("LibN1"), q.value(QStringLiteral("LEC")));
    return true;
}

void MachineRecord::checkRequired()
{
    static const struct {
        const char *field;
        const char *message;
    } required[] = {
        {"Codigo", "CODIGO DE LA MAQUINA ES UN CAMPO OBLIGATORIO"},
        {"Tipo", "TIPO DE MAQUINA ES UN CAMPO OBLIGATORIO"},
        {"Modelo", "MODELO DE LA MAQUINA ES UN CAMPO OBLIGATORIO"},
        {"Empresa", "EMPRESA ES UN CAMPO OBLIGATORIO"},
    };
    for (const auto &r : required)
        if (blank(ds_.value(QString::fromLatin1(r.field)))) {
            s_.msg().warning(QString::fromUtf8(r.message));
            throw Abort();
        }
}

void MachineRecord::confirmDeletion()
{
    MessageBox &msg = s_.msg();
    if (!msg.confirm(QStringLiteral("¿DESEA BORRAR LA MAQUINA ACTUAL?")))
        throw Abort();
    const auto typed = msg.askText(QStringLiteral("Seguridad"),
                                   QStringLiteral("Introduzca el Password de su usuario para confirmar el borrado de la máquina:"),
                                   true);
    if (!typed || typed->isEmpty())
        throw Abort();
    if (!typedPasswordIsCurrentUsers(s_, *typed)) {
        msg.warning(QStringLiteral("CONTRASEÑA INCORRECTA."));
        throw Abort();
    }
}

OwnerDocuments machineDocuments(const QString &folder, const QString &codigo)
{
    return OwnerDocuments::of(OwnerDocuments::Owner::Machine, folder, codigo);
}

QString storageFilter(bool almacen, bool desguace, QVariantMap &binds)
{
    binds.clear();
    // A machine with no location at all stays visible whatever the boxes say.
    QStringList hidden;
    if (!almacen)
        hidden << Almacen;
    if (!desguace)
        hidden << Desguace;
    if (hidden.isEmpty())
        return {};
    QStringList conds;
    for (int i = 0; i < hidden.size(); ++i) {
        const QString p = QStringLiteral(":storage%1").arg(i);
        conds << QStringLiteral("Local <> %1").arg(p);
        binds.insert(p, hidden[i]);
    }
    return QStringLiteral("(Local IS NULL OR (%1))").arg(conds.join(QStringLiteral(" AND ")));
}

bool prepareHopperControl(Session &s, const QString &codigo, const QString &tipo)
{
    if (!types::hopperLedger(tipo)) {
        s.msg().warning(QStringLiteral("SOLO DISPONIBLE PARA MÁQUINAS TIPO B y X"));
        return false;
    }
    // Zero-amount movements say nothing; check rows stay because they open a period.
    execute(s.db(),
            QStringLiteral("DELETE FROM Hopper WHERE Importe = 0 AND Maquina = :m AND Concepto <> :check"),
            {{QStringLiteral(":m"), codigo}, {QStringLiteral(":check"), QStringLiteral("CHEQUEO HOPPER")}});
    return true;
}

bool canAssignAuthorisation(Session &s, const QString &local)
{
    const QString l = local.trimmed();
    if (l.isEmpty() || l == Almacen || l == Desguace) {
        s.msg().warning(QStringLiteral("Actualmente la Máquina no está instalada"));
        return false;
    }
    return true;
}

bool loadVoucherOnDate(Database &db, const QString &maquina, const QDate &fecha)
{
    if (!fecha.isValid() || maquina.isEmpty())
        return false;
    return scalar(db,
                  QStringLiteral("SELECT COUNT(*) FROM CargasMaq WHERE Maquina = :m AND Fecha = :f AND Concepto = :c"),
                  {{QStringLiteral(":m"), maquina}, {QStringLiteral(":f"), fecha}, {QStringLiteral(":c"), QStringLiteral("CARGA HOPPER")}})
               .toInt()
           > 0;
}

Reminder addGuideReminder(Session &s, const QDate &fecha, const QString &maquina, const QString &modelo)
{
    parties::PlanningReminder event;
    event.fecha = fecha;
    event.tipo = QStringLiteral("RECORDATORIO");
    event.breve = QStringLiteral("FECHA GUÍA o PERMISO  ") + maquina + QLatin1Char(' ') + modelo;
    event.maquina = maquina;
    return parties::offerPlanningReminder(s, event, parties::PlanningBook::General);
}

QStringList protocolList()
{
    return {QString(),
            QStringLiteral("20  ELECTRO-MECÁNICOS"),
            QStringLiteral("81  BALLY WULFF"),
            QStringLiteral("82  CIRSA"),
            QStringLiteral("83  SENTE"),
            QStringLiteral("85  FRANCO"),
            QStringLiteral("87  COMATEL"),
            QStringLiteral("88  SLEIC"),
            QStringLiteral("89  TOUR VISION"),
            QStringLiteral("90  GIGAMES"),
            QStringLiteral("91  NOVOMATIC"),
            QStringLiteral("95  CL Bluetooth"),
            QStringLiteral("96  VT Bluetooth"),
            QStringLiteral("97  LP Bluetooth")};
}

} // namespace ravelmon::machines
