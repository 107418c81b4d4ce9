#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/dataset.h"

namespace ravelmon::parties {

// The pick lists of the client, company and zone multi-selection dialogs: a source of codes
// and the ordered list picked from it (repeats kept). The opener turns the codes into one
// bound condition with `anyOf`.
class MultiSelection {
public:
    enum Kind { Clients, Companies, Zones };
    struct Pick {
        QString code;
        QString name;   // the establishment's name for clients, else empty
    };

    MultiSelection(Database &db, Kind kind);
    ~MultiSelection();

    Kind kind() const { return kind_; }
    // Clients: active ones (empty mark or "A"), never the warehouse nor the scrapyard, by name.
    Dataset &source() { return *source_; }
    void open();
    void close();
    // Clients only: the source by code or by name; the picks stay.
    void orderSourceByCode(bool byCode);

    // Appends the source's current row; nothing when the source is empty.
    void pickCurrent();
    // Replaces the picks with every row of the source, in its order.
    void pickAll();
    void removeAt(int index);
    void clear() { picks_.clear(); }

    const std::vector<Pick> &picks() const { return picks_; }
    QStringList codes() const;

private:
    Pick pickAt() const;
    Kind kind_;
    std::unique_ptr<Dataset> source_;
    std::vector<Pick> picks_;
};

} // namespace ravelmon::parties
