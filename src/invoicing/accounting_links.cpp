/*
 * Opens the EnlaceContable dataset limited, through the CodLocal index range, to one client's rows
 * and writes that client's code into every new record; close cancels any edit still in progress.
 */
#include "accounting_links.h"

#include "platform/dataset.h"
#include "platform/session.h"

namespace ravelmon::invoicing {

AccountingLinks::AccountingLinks(Session &s, const QString &client) : s_(s), client_(client)
{
    links_ = std::make_unique<Dataset>(s_.db(), QStringLiteral("EnlaceContable"));
    links_->setIndexName(QStringLiteral("CodLocal"));
    links_->setRange({QStringLiteral("CodLocal")}, {client_});
    links_->onNewRecord.push_back([this](Dataset &d) { d.setValue(QStringLiteral("CodLocal"), client_); });
}

AccountingLinks::~AccountingLinks() = default;

void AccountingLinks::open()
{
    links_->open();
}

void AccountingLinks::close()
{
    // A pending edit is cancelled, not posted, before the dataset closes.
    if (links_->isEditing())
        links_->cancel();
    links_->close();
}

} // namespace ravelmon::invoicing
