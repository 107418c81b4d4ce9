#pragma once

#include <QString>
#include <QVariant>

namespace ravelmon {
class Session;
namespace parties {

// The client fields that can be copied into every collection of the client.
enum class CollectionField { Comercial, Zona, Recaudador };

// Copies the client's value of the field into every collection (`Recauda`) of the client,
// whatever its machine, after the level test (3 or more) and the question. Returns the
// collections changed, or -1 when refused or not confirmed.
int updateClientCollections(Session &s, CollectionField field, const QString &codigo, const QVariant &value);

QString massUpdateQuestion(CollectionField field);
QString massUpdateHint(CollectionField field);

} // namespace parties
} // namespace ravelmon
