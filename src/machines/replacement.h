#pragma once

#include <QDate>
#include <QString>

namespace ravelmon {
class Database;
class Dataset;
class MessageBox;
} // namespace ravelmon

namespace ravelmon::machines {

// The identity of the machine one machine replaces (`Sustituye`) or was replaced by
// (`Sustituida`), as the replacement view shows it. A code that `MAQUINAS` lacks gives empty
// fields.
struct ReplacementData {
    QString codigo, modelo, serie, guia, permiso;
    QDate vtoPermiso;
};
ReplacementData replacementData(const Database &db, const QString &codigo);

// The replacement search buttons fill a field of the machine being edited; while it is only
// browsed they warn "Pulse el botón editar primero" and return false.
bool mayPickReplacement(const Dataset &maquinas, MessageBox &msg);

} // namespace ravelmon::machines
