#include "multi_selection.h"

namespace ravelmon::parties {

namespace {
const char *tableOf(MultiSelection::Kind kind)
{
    switch (kind) {
    case MultiSelection::Clients: return "Clientes";
    case MultiSelection::Companies: return "Empresa";
    case MultiSelection::Zones: return "Zonas";
    }
    return "Clientes";
}
const char *codeColumn(MultiSelection::Kind kind)
{
    switch (kind) {
    case MultiSelection::Clients: return "Codigo";
    case MultiSelection::Companies: return "Control";
    case MultiSelection::Zones: return "Zona";
    }
    return "Codigo";
}
} // namespace

MultiSelection::MultiSelection(Database &db, Kind kind)
    : kind_(kind), source_(std::make_unique<Dataset>(db, QString::fromLatin1(tableOf(kind))))
{
    if (kind_ == Clients) {
        source_->setFilter(QStringLiteral("Codigo <> '99999' AND Codigo <> '99998' AND COALESCE(Marca, '') IN ('', 'A')"));
        source_->setIndexName(QStringLiteral("iLocal"));
    }
}

MultiSelection::~MultiSelection() = default;

void MultiSelection::open()
{
    source_->open();
}

void MultiSelection::close()
{
    source_->close();
}

void MultiSelection::orderSourceByCode(bool byCode)
{
    if (kind_ == Clients)
        source_->setIndexName(byCode ? QString() : QStringLiteral("iLocal"));
}

MultiSelection::Pick MultiSelection::pickAt() const
{
    Pick p;
    p.code = source_->value(QString::fromLatin1(codeColumn(kind_))).toString();
    if (kind_ == Clients)
        p.name = source_->value(QStringLiteral("Local")).toString();
    return p;
}

void MultiSelection::pickCurrent()
{
    if (!source_->isActive() || source_->isEmpty())
        return;
    picks_.push_back(pickAt());
}

void MultiSelection::pickAll()
{
    picks_.clear();
    if (!source_->isActive())
        return;
    const int keep = source_->recNo();
    for (source_->first(); !source_->eof(); source_->next())
        picks_.push_back(pickAt());
    if (keep >= 0)
        source_->moveTo(keep);
}

void MultiSelection::removeAt(int index)
{
    if (index >= 0 && index < int(picks_.size()))
        picks_.erase(picks_.begin() + index);
}

QStringList MultiSelection::codes() const
{
    QStringList out;
    for (const Pick &p : picks_)
        out << p.code;
    return out;
}

} // namespace ravelmon::parties
