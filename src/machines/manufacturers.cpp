#include "manufacturers.h"

#include "platform/dataset.h"
#include "platform/database.h"
#include "platform/errors.h"
#include "platform/message_box.h"
#include "platform/rights.h"
#include "platform/session.h"

namespace ravelmon::machines {

Manufacturers::Manufacturers(Session &s) : s_(s), table_(std::make_unique<Dataset>(s.db(), QStringLiteral("Fabricantes")))
{
    table_->setDuplicateKeyMessage(QString::fromUtf8(DuplicateCode));
    table_->beforeDelete.push_back([this](Dataset &) {
        if (!s_.msg().confirm(QString::fromUtf8(DeleteQuestion)))
            throw Abort();
    });
}

Manufacturers::~Manufacturers() = default;

void Manufacturers::open()
{
    table_->open();
}

void Manufacturers::close()
{
    if (table_->isEditing())
        table_->cancel();
    table_->close();
}

bool Manufacturers::browseOnly() const
{
    return s_.rights().access(Process) == Access::BrowseOnly;
}

int Manufacturers::navigatorMask() const
{
    return browseOnly() ? nav::BrowseSet : nav::FullSet;
}

QStringList Manufacturers::codes() const
{
    return columnTexts(s_.db(), QStringLiteral("SELECT Codigo FROM Fabricantes ORDER BY Codigo"));
}

bool Manufacturers::moveTo(const QString &codigo)
{
    table_->checkBrowseMode();
    return table_->findKey({codigo});
}

} // namespace ravelmon::machines
