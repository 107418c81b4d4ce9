#pragma once

#include <QString>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
namespace invoicing {

// The accounting sub-accounts of one client (`EnlaceContable`), as the sub-accounts window
// keeps them: only that client's rows, and a new row takes its code.
class AccountingLinks {
public:
    AccountingLinks(Session &s, const QString &client);
    ~AccountingLinks();

    Dataset &TEnlace() { return *links_; }
    const QString &client() const { return client_; }
    void open();
    void close();

private:
    Session &s_;
    QString client_;
    std::unique_ptr<Dataset> links_;
};

} // namespace invoicing
} // namespace ravelmon
