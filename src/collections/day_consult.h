#pragma once

#include <QDate>
#include <QString>
#include <QTime>
#include <memory>

#include "platform/money.h"

namespace ravelmon {
class Dataset;
class Session;
}

namespace ravelmon::collections {

// The consult in client format of the collections page: every collection the client had on
// one day, copied into the workstation's Recaux with each machine's model and permit, and
// the four totals of the day.
class DayConsult {
public:
    struct Totals {
        Money bruto, tasas, empresa, local;
    };

    explicit DayConsult(Session &s);
    ~DayConsult();

    // Copies the day and opens the copy on `machine`'s row (the history row in hand).
    void consult(const QString &client, const QDate &fecha, const QTime &hora, const QString &machine);
    // Leaves consult mode: the copy closes, the totals go to 0.
    void leave();

    bool active() const { return active_; }
    QDate fecha() const { return fecha_; }
    QTime hora() const { return hora_; }
    const Totals &totals() const { return totals_; }
    // The copy (Recaux); open while consulting.
    Dataset &recaux();

private:
    Session &s_;
    std::unique_ptr<Dataset> recaux_;
    bool active_ = false;
    QDate fecha_;
    QTime hora_;
    Totals totals_;
};

} // namespace ravelmon::collections
