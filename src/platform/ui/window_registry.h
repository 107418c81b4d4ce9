#pragma once

#include <QString>

#include "platform/open_request.h"
#include <functional>
#include <map>

namespace ravelmon {

// The windows the menu, the toolbar and other windows can open, by class name ("TFEmpresa",
// "TFClientes", ...). Each subsystem registers its windows when the program is wired; an
// entry whose window is not registered stays disabled.
class WindowRegistry {
public:
    using Opener = std::function<void(const OpenRequest &)>;

    void add(const QString &window, Opener opener) { openers_[window] = std::move(opener); }
    bool has(const QString &window) const { return openers_.count(window) > 0; }
    // False when the window is not registered.
    bool open(const QString &window, const OpenRequest &request = {}) const
    {
        auto it = openers_.find(window);
        if (it == openers_.end())
            return false;
        it->second(request);
        return true;
    }

private:
    std::map<QString, Opener> openers_;
};

} // namespace ravelmon
