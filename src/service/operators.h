#pragma once

#include <QStringList>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
namespace service {

// The functions an employee may have.
const QStringList &operatorFunctions();

// The operator's staff (table `Empleados`) as the operators window keeps it.
//
// Who calls it: the operators window. What it writes: rows of `Empleados` through its dataset.
// Nothing checks whether clients, zones, breakdowns or events still name an employee being
// deleted: an employee who leaves is marked inactive instead, and the staff lists of the other
// windows read only active ones.
class Operators {
public:
    explicit Operators(Session &s);
    ~Operators();

    Dataset &TEmpleados() { return *empleados_; }
    // Process 315: a user below its `Ex2` browses employees only and opens no planning.
    bool browseOnly() const { return browseOnly_; }

    void open();
    void close();
    // Every employee code, the inactive ones too (the code's drop-down list).
    QStringList codigos() const;
    bool locate(const QString &codigo);

private:
    void onNew(Dataset &d);
    void beforePost(Dataset &d);
    void beforeDelete(Dataset &d);

    Session &s_;
    std::unique_ptr<Dataset> empleados_;
    bool browseOnly_ = false;
};

} // namespace service
} // namespace ravelmon
