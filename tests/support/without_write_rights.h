#pragma once

#include <QString>
#include <functional>

namespace ravelmon::test {

struct RunWithoutWriteRights {
    bool ran = false;   // false: neither way was possible on this machine (`why` says why)
    QString how;        // which way it ran
    QString result;     // what the body returned
    QString why;
};

// For a test that needs files its process may not write while the tests run as root, who
// writes any file: `body` runs in a child process that first drops to an unprivileged user
// (`folder` and the files in it handed to that user, their modes kept) or, where that is not
// possible, binds `folder` read-only in a mount namespace of its own. The child's text comes
// back; nothing else of the child does (it ends without running any destructor).
RunWithoutWriteRights runWithoutWriteRights(const QString &folder, const std::function<QString()> &body);

} // namespace ravelmon::test
