#pragma once

#include <QStringList>
#include <memory>

namespace ravelmon {
class Dataset;
class Session;
namespace parties {

// The zones (table `Zonas`) and the push of a zone's collector and technician into its clients.
//
// Who calls it: the zones window. What it writes: rows of `Zonas` through its dataset, and
// `Recaudador` and `Tecnico` of `Clientes` in one statement of its own transaction.
class Zones {
public:
    explicit Zones(Session &s);
    ~Zones();

    Dataset &TZonas() { return *zonas_; }
    // Process 320: a user below its `Ex2` browses zones only and updates no client.
    bool browseOnly() const { return browseOnly_; }

    void open();
    void close();
    QStringList zonas() const;
    // Every employee, the inactive ones too: a zone may still name one.
    QStringList empleados() const;
    bool locate(const QString &zona);

    // "Actualizar Clientes": asks, then gives every client of the current zone (inactive
    // clients included) the zone's collector and technician. False when it did not run.
    bool updateClients();

private:
    void beforePost(Dataset &d);
    void beforeDelete(Dataset &d);

    Session &s_;
    std::unique_ptr<Dataset> zonas_;
    bool browseOnly_ = false;
};

} // namespace parties
} // namespace ravelmon
