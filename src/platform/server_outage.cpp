/*
 * Tracks one server's outage: the first failure stamps its start, one non-quiet caller gets to
 * report it, and an answer ends it.
 */
#include "server_outage.h"

namespace ravelmon {

bool ServerOutage::failed(bool quiet, const QDateTime &when)
{
    if (!active()) {
        since_ = when.isValid() ? when : QDateTime::currentDateTime();
        told_ = false;
        emit changed();
    }
    if (quiet || told_)
        return false;
    told_ = true;
    return true;
}

void ServerOutage::answered()
{
    if (!active())
        return;
    // An invalid time is what makes active() false again.
    since_ = QDateTime();
    emit changed();
}

} // namespace ravelmon
