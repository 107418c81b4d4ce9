#include "replacement.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/message_box.h"

namespace ravelmon::machines {

ReplacementData replacementData(const Database &db, const QString &codigo)
{
    SqlQuery q(db, QStringLiteral("SELECT Codigo, Modelo, Serie, Guia, Permiso, VtoPermiso FROM MAQUINAS WHERE Codigo = :codigo"));
    q.bind(QStringLiteral(":codigo"), codigo.trimmed()).exec(QStringLiteral("leyendo la máquina sustituta"));
    ReplacementData d;
    if (!q.next())
        return d;
    d.codigo = q.value(0).toString();
    d.modelo = q.value(1).toString();
    d.serie = q.value(2).toString();
    d.guia = q.value(3).toString();
    d.permiso = q.value(4).toString();
    d.vtoPermiso = q.value(5).toDate();
    return d;
}

bool mayPickReplacement(const Dataset &maquinas, MessageBox &msg)
{
    if (maquinas.isEditing())
        return true;
    msg.warning(QStringLiteral("Pulse el botón editar primero"));
    return false;
}

} // namespace ravelmon::machines
