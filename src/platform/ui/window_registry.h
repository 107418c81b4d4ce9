#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/open_request.h"
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractButton;
class QAction;
class QDialog;
class QObject;
class QWidget;

namespace ravelmon {

// The windows the menu, the toolbar and other windows can open, by class name ("TFEmpresa",
// "TFClientes", ...). Each subsystem registers its windows when the program is wired, each
// window once; an entry or button whose window is not registered stays disabled.
class WindowRegistry {
public:
    using Opener = std::function<void(const OpenRequest &)>;

    void add(const QString &window, Opener opener) { openers_[window] = std::move(opener); }
    bool has(const QString &window) const { return openers_.count(window) > 0; }
    // Every registered window, by name in order.
    QStringList names() const
    {
        QStringList out;
        for (const auto &entry : openers_)
            out << entry.first;
        return out;
    }
    // False when the window is not registered.
    bool open(const QString &window, const OpenRequest &request = {}) const
    {
        auto it = openers_.find(window);
        if (it == openers_.end())
            return false;
        it->second(request);
        return true;
    }

    // What other subsystems bring into a window (a page of their own): the window's maker runs
    // `plug(window, *w)` once on each window it makes, so its folder never links theirs.
    using Plug = std::function<void(QWidget &)>;
    void addPlug(const QString &window, Plug plug) { plugs_[window].push_back(std::move(plug)); }
    void plug(const QString &window, QWidget &w) const
    {
        auto it = plugs_.find(window);
        if (it != plugs_.end())
            for (const Plug &p : it->second)
                p(w);
    }

private:
    std::map<QString, Opener> openers_;
    std::map<QString, std::vector<Plug>> plugs_;
};

// A window that lives for the whole run: made on its first opening by `make(request)`, kept
// afterwards (deleted with the last copy of its opener unless its parent took it first) and
// asked to `open(request)` at every opening. Other openers reach the window through `get()`.
template <typename Window>
class Resident {
public:
    using Make = std::function<Window *(const OpenRequest &)>;
    explicit Resident(Make make) : make_(std::move(make)) {}
    ~Resident() { delete window_.data(); }
    Resident(const Resident &) = delete;
    Resident &operator=(const Resident &) = delete;

    // Nothing before the first opening.
    Window *get() const { return window_.data(); }
    Window &window(const OpenRequest &request = {})
    {
        if (!window_)
            window_ = make_(request);
        return *window_;
    }
    void open(const OpenRequest &request) { window(request).open(request); }

private:
    Make make_;
    QPointer<Window> window_;
};

template <typename Window>
WindowRegistry::Opener residentOpener(std::shared_ptr<Resident<Window>> resident)
{
    return [resident](const OpenRequest &request) { resident->open(request); };
}

template <typename Window>
WindowRegistry::Opener residentOpener(typename Resident<Window>::Make make)
{
    return residentOpener(std::make_shared<Resident<Window>>(std::move(make)));
}

// A window made afresh for each opening; its `open(request)` owns it from then on (it shows
// modally and deletes itself when closed).
template <typename Window>
WindowRegistry::Opener freshOpener(std::function<Window *(const OpenRequest &)> make)
{
    return [make = std::move(make)](const OpenRequest &request) { make(request)->open(request); };
}

// Shows an opened window modally, over the window the user is working in; every window's `open`
// goes through here. Returns the dialog's result.
int showModal(QDialog &dialog);

// The window the user is working in: the topmost modal window, else the active one (null when
// none is). Message boxes and windows opened from another are shown over it.
QWidget *workingWindow();
// Keeps `window` (a top-level) over the window the user is working in, whatever its owner: the
// window manager then raises and hides the two together.
void keepOverWorkingWindow(QWidget &window);

// While one lives, `showModal` hands the dialog to `run` instead of its modal loop, so a test
// can look at a window as it would show and go on.
class ModalRunnerOverride {
public:
    explicit ModalRunnerOverride(std::function<int(QDialog &)> run);
    ~ModalRunnerOverride();
    ModalRunnerOverride(const ModalRunnerOverride &) = delete;
    ModalRunnerOverride &operator=(const ModalRunnerOverride &) = delete;

private:
    std::function<int(QDialog &)> previous_;
};

// The one rule for a button or action of a window that opens another window: the trigger is
// disabled while `window` is not registered, checked again whenever the trigger (or, for an
// action, `shownWith`) is shown, since windows may register after the trigger is made. A click
// runs `open`, the window's own way of opening it (its conditions and the request's presets).
// The trigger names the window in its property "opensWindow".
// The window's own rules refuse the trigger on top of that with `allowOpener`.
void bindOpener(QAbstractButton *button, const WindowRegistry *windows, const QString &window, std::function<void()> open);
void bindOpener(QAction *action, QWidget *shownWith, const WindowRegistry *windows, const QString &window,
                std::function<void()> open);
// Sets what the window's own rules (rights, state) say of a bound trigger; it is enabled only
// when they allow it and its window is registered.
void allowOpener(QObject *trigger, bool allowed);
// Applies the rule again now (the registry may have changed).
void refreshOpener(QObject *trigger);

} // namespace ravelmon
