#include "zones.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/record_rules.h"
#include "platform/wait_cursor.h"

namespace ravelmon::parties {

Zones::Zones(Session &s) : s_(s)
{
    zonas_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("Zonas"));
    zonas_->setDuplicateKeyMessage(QStringLiteral("YA EXISTE UNA ZONA CON ESE CÓDIGO"));
    zonas_->beforePost.push_back([this](Dataset &d) { beforePost(d); });
    zonas_->beforeDelete.push_back([this](Dataset &d) { beforeDelete(d); });
    browseOnly_ = s_.rights().access(320) == Access::BrowseOnly;
}

Zones::~Zones() = default;

void Zones::open()
{
    zonas_->open();
}

void Zones::close()
{
    if (zonas_->isEditing())
        zonas_->cancel();
    zonas_->close();
}

QStringList Zones::zonas() const
{
    return columnTexts(s_.db(), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona"));
}

QStringList Zones::empleados() const
{
    return columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Empleados ORDER BY Codigo"));
}

bool Zones::locate(const QString &zona)
{
    zonas_->checkBrowseMode();
    return zonas_->findKey({zona});
}

void Zones::beforePost(Dataset &d)
{
    requireCode(s_.msg(), d, QStringLiteral("Zona"), QStringLiteral("CÓDIGO DE ZONA OBLIGATORIO"));
}

void Zones::beforeDelete(Dataset &)
{
    if (!s_.msg().confirm(QStringLiteral("¿ESTA SEGURO QUE DESEA BORRAR LA ZONA ACTUAL?")))
        throw Abort();
}

bool Zones::updateClients()
{
    if (browseOnly_ || !zonas_->isActive() || zonas_->isEmpty())
        return false;
    zonas_->checkBrowseMode();
    if (!s_.msg().confirm(QStringLiteral("¿ ACTUALIZAR todos los Clientes de la ZONA  con Técnico y Recaudador actuales ?")))
        return false;
    {
        WaitCursor wait;
        Database &db = s_.db();
        Transaction tx(db);
        execute(db, QStringLiteral("UPDATE Clientes SET Recaudador = :r, Tecnico = :t WHERE Zona = :z"),
                {{QStringLiteral(":r"), zonas_->value(QStringLiteral("Recaudador"))},
                 {QStringLiteral(":t"), zonas_->value(QStringLiteral("Tecnico"))},
                 {QStringLiteral(":z"), zonas_->value(QStringLiteral("Zona"))}});
        tx.commit();
    }
    s_.msg().information(QStringLiteral("Todos los Clientes de la Zona se han actualizado con éxito"));
    return true;
}

} // namespace ravelmon::parties
