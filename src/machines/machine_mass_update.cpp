#include "machine_mass_update.h"

#include "machine_ledgers.h"
#include "platform/database.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/wait_cursor.h"

namespace ravelmon::machines {

QString massUpdateQuestion(MassUpdate what)
{
    switch (what) {
    case MassUpdate::CompanyOfCollections:
        return QStringLiteral("¿ Desea modificar TODAS LAS RECAUDACIONES DE ESTA MÁQUINA con la EMPRESA actual ?");
    case MassUpdate::ModelOfCollections:
        return QStringLiteral("¿ Desea ACTUALIZAR todas las Recaudaciones de esta MÁQUINA con EL MODELO actual ?");
    case MassUpdate::ClearPendingTaxes:
        return QStringLiteral("Borrar en TODAS LAS MÁQUINAS los importes pendientes por Tasas. ¿ESTÁ SEGURO?");
    case MassUpdate::ClearReplaces:
        return QStringLiteral("Borrar en TODAS LAS MÁQUINAS los campos SUSTITUYE y SUSTITUIDA. ¿ESTÁ SEGURO?");
    }
    return {};
}

QString massUpdateDone(MassUpdate what)
{
    switch (what) {
    case MassUpdate::CompanyOfCollections:
    case MassUpdate::ModelOfCollections:
        return QStringLiteral("Actualización de RECAUDACIONES DE MÁQUINA realizada con éxito");
    case MassUpdate::ClearPendingTaxes:
    case MassUpdate::ClearReplaces:
        return QStringLiteral("Proceso realizado con éxito");
    }
    return {};
}

namespace {

// `machinesHeld`: every machine's locks taken first, as a save that works out a machine's
// figures from what it read holds them until it writes.
int runInTransaction(Session &s, const QString &sql, const QVariantMap &binds, bool machinesHeld = false)
{
    WaitCursor wait;
    Database &db = s.db();
    Transaction tx(db);
    if (machinesHeld) {
        QStringList locks;
        for (const QString &codigo : columnTexts(db, QStringLiteral("SELECT Codigo FROM MAQUINAS")))
            locks += machineLocks(codigo);
        db.lockAllUntilEnd(locks);
    }
    const int n = execute(db, sql, binds);
    tx.commit();
    return n;
}

} // namespace

int runMassUpdate(Session &s, MassUpdate what, const QString &codigo, const QString &value)
{
    if (s.nivel() < 3) {
        s.msg().information(QString::fromUtf8(Rights::NotAuthorised));
        return -1;
    }
    if (!s.msg().confirm(massUpdateQuestion(what)))
        return -1;
    // An empty company or model is written as no value, as the record holds it.
    const QVariant v = value.isEmpty() ? QVariant() : QVariant(value);
    int n = 0;
    switch (what) {
    case MassUpdate::CompanyOfCollections:
        n = runInTransaction(s, QStringLiteral("UPDATE Recauda SET Empresa = :v WHERE Maquina = :m"),
                             {{QStringLiteral(":v"), v}, {QStringLiteral(":m"), codigo}});
        break;
    case MassUpdate::ModelOfCollections:
        n = runInTransaction(s, QStringLiteral("UPDATE Recauda SET Modelo = :v WHERE Maquina = :m"),
                             {{QStringLiteral(":v"), v}, {QStringLiteral(":m"), codigo}});
        break;
    case MassUpdate::ClearPendingTaxes:
        n = runInTransaction(s, QStringLiteral("UPDATE MAQUINAS SET TasaPdte = :v"), {{QStringLiteral(":v"), 0}}, true);
        break;
    case MassUpdate::ClearReplaces:
        n = runInTransaction(s, QStringLiteral("UPDATE MAQUINAS SET Sustituye = :v, Sustituida = :v2"),
                             {{QStringLiteral(":v"), QStringLiteral("")}, {QStringLiteral(":v2"), QStringLiteral("")}});
        break;
    }
    s.msg().information(massUpdateDone(what));
    return n;
}

int clearCollectionDifferences(Session &s, const QString &maquina)
{
    if (!s.msg().confirm(QString::fromUtf8(ClearDifferencesQuestion)))
        return -1;
    return runInTransaction(s, QStringLiteral("UPDATE Recauda SET Diferencia = :v WHERE Maquina = :m"),
                            {{QStringLiteral(":v"), 0}, {QStringLiteral(":m"), maquina}});
}

} // namespace ravelmon::machines
