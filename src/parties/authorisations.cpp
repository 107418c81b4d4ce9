/*
 * Keeps the Id rows of one client and moves an authorisation onto or off a machine. The Id dataset
 * is the master, and the MAQUINAS dataset follows its Maquina field. Hooks installed in the
 * constructor fill new rows, require a number before posting and guard deletion. assign and
 * withdraw act only on the current row in browse state: each writes the Id row and the machine row
 * in one transaction, refreshes the master and then calls machineStored. open must precede any
 * use, and close drops an unposted edit before closing the detail and then the master.
 */
#include "authorisations.h"

#include "parties/client_record.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/record_rules.h"

namespace ravelmon::parties {

namespace {
const QString F_Id = QStringLiteral("Id");
const QString F_Maquina = QStringLiteral("Maquina");

struct MachineRow {
    bool found = false;
    QString codigo, modelo, tipo, autorizacion;
};

// Reads one machine by code, and found stays false when no row matches. The authorisation is
// trimmed, so assign treats a value of spaces alone as no authorisation.
MachineRow readMachine(Database &db, const QString &codigo)
{
    MachineRow m;
    SqlQuery q(db, QStringLiteral("SELECT Codigo, Modelo, Tipo, Autorizacion FROM MAQUINAS WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), codigo).exec(QStringLiteral("leyendo la máquina"));
    if (!q.next())
        return m;
    m.found = true;
    m.codigo = q.value(0).toString();
    m.modelo = q.value(1).toString();
    m.tipo = q.value(2).toString();
    m.autorizacion = q.value(3).toString().trimmed();
    return m;
}
} // namespace

Authorisations::Authorisations(Session &s, AuthorisationsMode mode, QString cliente, QString maquina)
    : s_(s), mode_(mode), cliente_(std::move(cliente)), maquina_code_(std::move(maquina))
{
    // The Id table is read through index iCodLocal and ranged on Local, so only this client's
    // authorisations are browsed. Each new row is then given that Local by onNew.
    id_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("Id"));
    id_->setIndexName(QStringLiteral("iCodLocal"));
    id_->setRange({QStringLiteral("Local")}, {cliente_});
    id_->setPostInTransaction(true);
    id_->onNewRecord.push_back([this](Dataset &d) { onNew(d); });
    id_->beforePost.push_back([this](Dataset &d) { beforePost(d); });
    id_->beforeDelete.push_back([this](Dataset &d) { beforeDelete(d); });

    maquina_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("MAQUINAS"));
    // The detail follows the master's current row by matching its Maquina to the machine's Codigo.
    maquina_->setMaster(id_.get(), {F_Maquina}, {QStringLiteral("Codigo")});

    // The opener's own right decides: whoever may only browse clients (or machines) does not
    // hand authorisations to machines either.
    const int process = mode_ == AuthorisationsMode::Machine ? 201 : 101;
    // Machine mode reads process 201, and both client modes read 101. browseOnly_ is set only
    // here, and it blocks both assign and withdraw.
    browseOnly_ = s_.rights().access(process) == Access::BrowseOnly;
}

Authorisations::~Authorisations() = default;

QString Authorisations::title() const
{
    if (mode_ == AuthorisationsMode::Client)
        return QStringLiteral("Autorizaciones de Cliente  ") + cliente_ + QStringLiteral("  ") + nombreCliente();
    // ClientMachine and Machine modes both title by the opener's machine code and its model looked
    // up in MAQUINAS.
    const QString modelo = s_.ConsultaCampo(QStringLiteral("SELECT Modelo FROM MAQUINAS WHERE Codigo = :c"),
                                            QStringLiteral("Modelo"), {{QStringLiteral(":c"), maquina_code_}});
    return QStringLiteral("Asignar Autorización a Máquina  ") + maquina_code_ + QStringLiteral("  ") + modelo;
}

QString Authorisations::nombreCliente() const
{
    return s_.ConsultaCampo(QStringLiteral("SELECT Local FROM Clientes WHERE Codigo = :c"), QStringLiteral("Local"),
                            {{QStringLiteral(":c"), cliente_}});
}

bool Authorisations::currentAvailable() const
{
    // An empty range, or a row still in insert or edit state, leaves no current authorisation for
    // assign, withdraw or withdrawAllowed to act on.
    return id_->isActive() && !id_->isEmpty() && id_->state() == DsState::Browse;
}

bool Authorisations::withdrawAllowed() const
{
    return currentAvailable() && !id_->value(F_Maquina).toString().trimmed().isEmpty();
}

void Authorisations::open()
{
    id_->open();
    maquina_->open();
}

void Authorisations::close()
{
    // An unposted edit is cancelled rather than posted, and then the detail closes before its
    // master.
    if (id_->isEditing())
        id_->cancel();
    maquina_->close();
    id_->close();
}

void Authorisations::onNew(Dataset &d)
{
    d.setValue(QStringLiteral("Local"), cliente_);
    d.setValue(QStringLiteral("Activo"), true);
    const QString empresa = s_.ConsultaCampo(QStringLiteral("SELECT Empresa FROM Clientes WHERE Codigo = :c"),
                                             QStringLiteral("Empresa"), {{QStringLiteral(":c"), cliente_}});
    // An empty company on the client is stored as null rather than as an empty string.
    d.setValue(QStringLiteral("Empresa"), empresa.isEmpty() ? QVariant() : QVariant(empresa));
}

void Authorisations::beforePost(Dataset &d)
{
    // The number is copied into the machine and searched by.
    requireCode(s_.msg(), d, F_Id, QStringLiteral("Debe indicar el número de la Autorización"));
}

void Authorisations::beforeDelete(Dataset &d)
{
    // An authorisation still naming a machine cannot be deleted until it is withdrawn. The
    // confirmation is asked only after that check passes.
    const QString maquina = d.field(F_Maquina).asString().trimmed();
    if (!maquina.isEmpty()) {
        s_.msg().warning(QStringLiteral("Debe retirar la actual Autorización de la Máquina ") + maquina);
        throw Abort();
    }
    if (!s_.msg().confirm(QStringLiteral("¿ Desea eliminar definitivamente esta Autorización ?")))
        throw Abort();
}

bool Authorisations::assign()
{
    // Only the assign path has the assignOffered test. The remaining checks run in this order:
    // active, machine exists (false with no message otherwise), machine free, authorisation free,
    // then the question.
    if (!assignOffered() || browseOnly_ || !currentAvailable())
        return false;
    Database &db = s_.db();
    const QString number = id_->field(F_Id).asString();
    if (!id_->field(QStringLiteral("Activo")).asBool()) {
        s_.msg().warning(QStringLiteral("Autorizacion ") + number + QStringLiteral(" no activa"));
        return false;
    }
    // maquina_code_ is the opener's machine, not the detail dataset's row, which follows the
    // current authorisation.
    const MachineRow m = readMachine(db, maquina_code_);
    if (!m.found)
        return false;
    if (!m.autorizacion.isEmpty()) {
        s_.msg().warning(QStringLiteral("La Máquina  ") + m.codigo + QStringLiteral(" ya tiene asignada la Autorización  ") +
                         m.autorizacion);
        return false;
    }
    const QString enUso = id_->field(F_Maquina).asString().trimmed();
    if (!enUso.isEmpty()) {
        s_.msg().warning(QStringLiteral("Debe retirar la Autorización actual de la Máquina ") + enUso);
        return false;
    }
    if (!s_.msg().confirm(QStringLiteral("¿ Desea asignar la Autorización  ") + number + QStringLiteral("  a la Máquina  ") +
                          m.codigo + QStringLiteral(" ?")))
        return false;

    // Registro keys the Id update, and Vto is copied onto the machine as the row holds it.
    const QVariant registro = id_->value(QStringLiteral("Registro"));
    const QVariant vto = id_->value(QStringLiteral("Vto"));
    {
        Transaction tx(db);
        // An empty model or type is written as null. Both updates share one transaction, which is
        // committed only after both have run.
        execute(db, QStringLiteral("UPDATE Id SET Maquina = :m, Modelo = :mo, Tipo = :t WHERE Registro = :r"),
                {{QStringLiteral(":m"), m.codigo},
                 {QStringLiteral(":mo"), m.modelo.isEmpty() ? QVariant() : QVariant(m.modelo)},
                 {QStringLiteral(":t"), m.tipo.isEmpty() ? QVariant() : QVariant(m.tipo)},
                 {QStringLiteral(":r"), registro}});
        execute(db, QStringLiteral("UPDATE MAQUINAS SET Autorizacion = :a, Vto = :v WHERE Codigo = :c"),
                {{QStringLiteral(":a"), number}, {QStringLiteral(":v"), SqlQuery::toDb(vto)}, {QStringLiteral(":c"), m.codigo}});
        tx.commit();
    }
    // Rereading makes the row's Maquina show the machine, so withdrawAllowed turns true. Listeners
    // are told afterwards which machine row changed.
    id_->refresh();
    if (machineStored)
        machineStored(m.codigo, {QStringLiteral("Autorizacion"), QStringLiteral("Vto")});
    return true;
}

bool Authorisations::withdraw()
{
    // withdraw makes no assignOffered test, so it also runs when the window was opened in Client
    // mode.
    if (browseOnly_ || !currentAvailable())
        return false;
    // The machine the authorisation names is the one that loses it, whichever machine the
    // window was opened for.
    const QString maquina = id_->field(F_Maquina).asString().trimmed();
    if (maquina.isEmpty())
        return false;
    const QString number = id_->field(F_Id).asString();
    if (!s_.msg().confirm(QStringLiteral("¿ Desea retirar la Autorización  ") + number + QStringLiteral("  de la Máquina  ") +
                          maquina + QStringLiteral(" ?")))
        return false;
    Database &db = s_.db();
    const QVariant registro = id_->value(QStringLiteral("Registro"));
    {
        Transaction tx(db);
        // The machine is cleared first, then the authorisation's Maquina and Modelo, inside one
        // transaction.
        execute(db, QStringLiteral("UPDATE MAQUINAS SET Autorizacion = NULL, Vto = NULL WHERE Codigo = :c"),
                {{QStringLiteral(":c"), maquina}});
        execute(db, QStringLiteral("UPDATE Id SET Maquina = NULL, Modelo = NULL WHERE Registro = :r"),
                {{QStringLiteral(":r"), registro}});
        tx.commit();
    }
    id_->refresh();
    if (machineStored)
        machineStored(maquina, {QStringLiteral("Autorizacion"), QStringLiteral("Vto")});
    return true;
}

} // namespace ravelmon::parties
