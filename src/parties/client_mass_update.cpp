/*
 * Copies one of three client fields into every Recauda row of a client, after a level check and a
 * confirmation. The column name comes from a fixed switch and is quoted by the database dialect.
 * The value and the client code are bound. The question and hint texts are picked by the same
 * field value.
 */
#include "client_mass_update.h"


#include "platform/database.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/wait_cursor.h"

namespace ravelmon::parties {

namespace {
// The column is chosen from this fixed list; only the values are bound.
QString columnOf(CollectionField f)
{
    switch (f) {
    case CollectionField::Comercial: return QStringLiteral("Comercial");
    case CollectionField::Zona: return QStringLiteral("Zona");
    case CollectionField::Recaudador: return QStringLiteral("Recaudador");
    }
    return {};
}

} // namespace

QString massUpdateQuestion(CollectionField field)
{
    switch (field) {
    case CollectionField::Comercial: return QStringLiteral("¿ Desea modificar todas las Recaudaciones de este CLIENTE con el COMERCIAL actual ?");
    case CollectionField::Zona: return QStringLiteral("¿ Desea modificar todas las Recaudaciones de este CLIENTE con la ZONA actual ?");
    case CollectionField::Recaudador: return QStringLiteral("¿ Desea modificar todas las Recaudaciones de este CLIENTE con el RECAUDADOR actual ?");
    }
    return {};
}

QString massUpdateHint(CollectionField field)
{
    switch (field) {
    case CollectionField::Comercial: return QStringLiteral("Actualizar todas las Recaudaciones de la Máquina con el Comercial actual");
    case CollectionField::Zona: return QStringLiteral("Actualizar todas las Recaudaciones de la Máquina con la Zona actual");
    case CollectionField::Recaudador: return QStringLiteral("Actualizar todas las Recaudaciones de la Máquina con el Recaudador actual");
    }
    return {};
}

int updateClientCollections(Session &s, CollectionField field, const QString &codigo, const QVariant &value)
{
    // A level below 3 shows the not-authorised text and returns -1 before any question is asked.
    if (s.nivel() < 3) {
        s.msg().information(QString::fromUtf8(Rights::NotAuthorised));
        return -1;
    }
    if (!s.msg().confirm(massUpdateQuestion(field)))
        return -1;
    WaitCursor wait;
    Database &db = s.db();
    Transaction tx(db);
    const QString sql = QStringLiteral("UPDATE Recauda SET %1 = :v WHERE CodLocal = :c").arg(db.dialect().quoteName(columnOf(field)));
    // A null value, or one that reads as an empty string, is written as SQL null, so clearing the
    // client's field also clears it in the collections.
    const QVariant v = value.isNull() || value.toString().isEmpty() ? QVariant() : value;
    // The count returned is whatever execute reports for the update.
    const int n = execute(db, sql, {{QStringLiteral(":v"), v}, {QStringLiteral(":c"), codigo}});
    tx.commit();
    return n;
}

} // namespace ravelmon::parties
