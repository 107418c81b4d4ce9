#include "device_review.h"

#include "device_staging.h"
#include "device_transfer.h"

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/rights.h"
#include "platform/money.h"
#include "platform/session.h"

namespace ravelmon::collections {

namespace {
QString rvw(const char *s) { return QString::fromUtf8(s); }
}

DeviceReview::DeviceReview(Session &s) : s_(s), telemetry_(s) {}

DeviceReview::~DeviceReview()
{
    // Datasets go quietly: a pending edit is dropped with the window.
    for (auto &t : tables_)
        t.reset();
}

DeviceReview::Rights DeviceReview::rights() const
{
    auto &r = s_.rights();
    return {r.allowed(401), r.allowed(402), r.allowed(405)};
}

bool DeviceReview::mayChange() const { return s_.rights().allowed(403); }

bool DeviceReview::isOpen(Staged which) const { return tables_[which] && tables_[which]->isActive(); }

void DeviceReview::closeAll()
{
    if (!device_.isEmpty())
        emit aboutToClose();
    for (auto &t : tables_)
        t.reset();
    device_.clear();
}

void DeviceReview::abandon()
{
    closeAll();
    updateEnabling();
    emit deviceChanged();
}

void DeviceReview::openIfRows(Staged which)
{
    auto &t = *tables_[which];
    t.open();
    if (t.isEmpty())
        t.close();
}

void DeviceReview::chooseDevice(const QString &device)
{
    closeAll();
    if (!device.isEmpty()) {
        Database &aux = stagingDatabase(s_);
        for (int i = 0; i < StagedCount; ++i) {
            tables_[i] = std::make_unique<Dataset>(aux, stagingTable(kStagingPrefixes[i], device));
            wire(Staged(i));
        }
        device_ = device;
        openIfRows(Rec);
        openIfRows(Ave);
        tables_[CarMaq]->open();
        tables_[Cambios]->open();
        // The planning page shows what the device brought; nothing to show keeps it closed.
        openIfRows(Even);
        setPage(page_);
    }
    updateEnabling();
    emit deviceChanged();
}

void DeviceReview::wire(Staged which)
{
    Dataset &t = *tables_[which];
    connect(&t, &Dataset::stateChanged, this, [this] { stateChanged(); });
    // Every deletion of a staged row is a change of the device's data, planning events included.
    t.beforeDelete.push_back([this](Dataset &) { refuseUnlessAllowed(); });
    if (which == Rec) {
        // The companions go once the collection itself is gone.
        t.beforeDelete.push_back([this](Dataset &ds) { deleting_ = ds.currentRecord(); });
        t.afterDelete.push_back([this](Dataset &) {
            deleteCompanions(deleting_.value(rvw("Maquina")).toString(), deleting_.value(rvw("Fecha")),
                             deleting_.value(rvw("CodLocal")).toString());
        });
        // An edit of its machine, date or client takes the companions along, in the edit's
        // own step: they are posted with the collection under the key it has then.
        t.beforePost.push_back([this](Dataset &ds) {
            moving_.clear();
            if (ds.state() == DsState::Edit)
                for (const char *k : {"Maquina", "Fecha", "CodLocal"})
                    moving_.insert(rvw(k), ds.storedValue(rvw(k)));
        });
        t.afterPost.push_back([this](Dataset &ds) { moveCompanions(ds); });
    }
    if (which == CarMaq) {
        t.beforePost.push_back([](Dataset &ds) {
            if (ds.field(rvw("Concepto")).asString().isEmpty() && ds.field(rvw("Debe")).asMoney() > Money())
                ds.setValue(rvw("Concepto"), LoadConcept);
        });
    }
}

void DeviceReview::refuseUnlessAllowed()
{
    if (mayChange())
        return;
    s_.msg().information(rvw(ravelmon::Rights::NotAuthorised));
    throw Abort();
}

void DeviceReview::deleteCompanions(const QString &machine, const QVariant &fecha, const QString &client)
{
    const QVariantMap binds{{rvw(":m"), machine}, {rvw(":f"), fecha}, {rvw(":c"), client}, {rvw(":d"), device_}};
    for (const char *table : {"AuxPlacaAux", "ContadoresAux", "RecaudaVariosAux"})
        execute(s_.db(),
                rvw("DELETE FROM ") + rvw(table) + rvw(" WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c AND ")
                    + QLatin1String(kCompanionsOfDevice),
                binds);
}

void DeviceReview::moveCompanions(Dataset &ds)
{
    if (moving_.isEmpty())
        return;
    QVariantMap binds{{rvw(":m"), moving_.value(rvw("Maquina"))}, {rvw(":f"), moving_.value(rvw("Fecha"))},
                      {rvw(":c"), moving_.value(rvw("CodLocal"))}, {rvw(":d"), device_}};
    moving_.clear();
    bool same = true;
    for (const auto &[k, was, now] : {std::tuple{"Maquina", ":m", ":nm"}, std::tuple{"Fecha", ":f", ":nf"},
                                      std::tuple{"CodLocal", ":c", ":nc"}}) {
        const QVariant v = ds.value(rvw(k));
        same = same && v == binds.value(rvw(was));
        binds.insert(rvw(now), v);
    }
    if (same)
        return;
    Transaction t(s_.db());
    for (const char *table : {"AuxPlacaAux", "ContadoresAux", "RecaudaVariosAux"})
        execute(s_.db(),
                rvw("UPDATE %1 SET Maquina = :nm, Fecha = :nf, CodLocal = :nc, Dispositivo = :d "
                    "WHERE Maquina = :m AND Fecha = :f AND CodLocal = :c AND %2")
                    .arg(rvw(table), QLatin1String(kCompanionsOfDevice)),
                binds);
    t.commit();
}

void DeviceReview::stateChanged()
{
    if (refusing_)
        return;
    bool editing = false;
    for (const auto &t : tables_)
        editing = editing || (t && t->isEditing());
    if (editing && !mayChange()) {
        refusing_ = true;
        s_.msg().information(rvw(ravelmon::Rights::NotAuthorised));
        for (const auto &t : tables_)
            if (t && t->isEditing())
                t->cancel();
        refusing_ = false;
        return;
    }
    updateEnabling();
}

void DeviceReview::updateEnabling()
{
    const bool on = isOpen(Rec) || (isOpen(Cambios) && !tables_[Cambios]->isEmpty());
    const bool post = !device_.isEmpty() && (on || hasPostableData(s_, device_));
    if (on != canSettle_ || post != canPost_) {
        canSettle_ = on;
        canPost_ = post;
        emit enablingChanged(on);
    }
}

void DeviceReview::setPage(Page page)
{
    page_ = page;
    if (device_.isEmpty())
        return;
    for (Staged ledger : {Pre, Val, Car}) {
        auto &t = *tables_[ledger];
        if (page == Page::Financial && isOpen(Rec)) {
            if (!t.isActive())
                t.open();
        } else if (t.isActive()) {
            t.close();
        }
    }
}

QString DeviceReview::planningTitle() const
{
    if (!isOpen(Even))
        return rvw("OPERARIO");
    return rvw("DIS") + device_ + rvw("  -  ") + tables_[Even]->value(rvw("Operario")).toString();
}

QString DeviceReview::machineModel(const QString &machine) const
{
    return scalar(s_.db(), rvw("SELECT Modelo FROM MAQUINAS WHERE Codigo = :m"), {{rvw(":m"), machine}}).toString();
}

QString DeviceReview::clientName(const QString &client) const
{
    return scalar(s_.db(), rvw("SELECT Local FROM Clientes WHERE Codigo = :c"), {{rvw(":c"), client}}).toString();
}

QString DeviceReview::collectionFault() const
{
    if (!isOpen(Rec) || tables_[Rec]->isEmpty())
        return {};
    return stagedRowFault(s_, rvw("RecPDA"), tables_[Rec]->currentRecord());
}

void DeviceReview::prepareTelemetry()
{
    const QString base = scalar(s_.db(), rvw("SELECT BDTelemetria FROM Perundal ORDER BY Registro")).toString();
    if (!base.trimmed().isEmpty())
        telemetry_.ConectarTelemetria();
}

void DeviceReview::postPending()
{
    for (const auto &t : tables_)
        if (t && t->isEditing())
            t->post();
}

} // namespace ravelmon::collections
