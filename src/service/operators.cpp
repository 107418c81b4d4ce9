/*
 * Keeps the `Empleados` dataset for the operators window. The constructor hangs three hooks on the
 * dataset: a new row gets its three flags set to 0, a post is refused without a code, and a delete
 * asks first. open and close drive that one dataset. The browse-only flag is read once, from the
 * rights on process 315, when the object is built.
 */
#include "operators.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/record_rules.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::service {

const QStringList &operatorFunctions()
{
    static const QStringList list{QStringLiteral("RECAUDADOR"), QStringLiteral("TECNICO"), QStringLiteral("COMERCIAL")};
    return list;
}

Operators::Operators(Session &s) : s_(s)
{
    empleados_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("Empleados"));
    empleados_->setDuplicateKeyMessage(QStringLiteral("YA EXISTE UN OPERARIO CON ESE CÓDIGO"));
    empleados_->onNewRecord.push_back([this](Dataset &d) { onNew(d); });
    empleados_->beforePost.push_back([this](Dataset &d) { beforePost(d); });
    empleados_->beforeDelete.push_back([this](Dataset &d) { beforeDelete(d); });
    // This is read only here, so a change of rights while the window stays open is not seen until
    // a new Operators is built.
    browseOnly_ = s_.rights().access(315) == Access::BrowseOnly;
}

Operators::~Operators() = default;

void Operators::open()
{
    empleados_->open();
}

void Operators::close()
{
    // An edit in progress is cancelled before the dataset closes, so closing the window discards
    // it.
    if (empleados_->isEditing())
        empleados_->cancel();
    empleados_->close();
}

QStringList Operators::codigos() const
{
    return columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Empleados ORDER BY Codigo"));
}

bool Operators::locate(const QString &codigo)
{
    empleados_->checkBrowseMode();
    return empleados_->findKey({codigo});
}

void Operators::onNew(Dataset &d)
{
    // All three flags start at 0, so a new operator is active unless the user marks them
    // otherwise.
    for (const char *flag : {"OCULTARINFOREC", "BLOQUEARRESTELEM", "INACTIVO"})
        d.setValue(QString::fromLatin1(flag), 0);
}

void Operators::beforePost(Dataset &d)
{
    requireCode(s_.msg(), d, QStringLiteral("Codigo"), QStringLiteral("CÓDIGO DE OPERARIO OBLIGATORIO"));
}

void Operators::beforeDelete(Dataset &)
{
    // Answering No throws Abort, which stops the deletion and keeps the row.
    if (!s_.msg().confirm(QStringLiteral("¿DESEA BORRAR EL OPERARIO?")))
        throw Abort();
}

} // namespace ravelmon::service
