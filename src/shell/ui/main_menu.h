#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <memory>

#include "shell/ui/menu_dispatcher.h"
#include "shell/menu_entries.h"
#include "shell/quick_access.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QToolBar;
class QWidget;

namespace ravelmon {
class WindowRegistry;
class Session;
namespace shell {

class Launchers;
class TFMain;
struct MainWindowHooks;

// A toolbar button: caption above its picture; the picture set swaps under the mouse.
class HoverButton : public QToolButton {
    Q_OBJECT
public:
    HoverButton(const QString &caption, const QPixmap &rest, const QPixmap &hover, QWidget *parent = nullptr);
    bool hovered() const { return hovered_; }
    void setHovered(bool on);

protected:
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QLabel *picture_;
    QPixmap rest_, hover_;
    bool hovered_ = false;
};

// The main window's menu, toolbar, quick-access panel, background and logos, made from the
// entry table; every entry, button and quick access runs through one dispatcher.
class MainMenu : public QObject {
    Q_OBJECT
public:
    MainMenu(TFMain &main, Session &s, const WindowRegistry &windows, Launchers &launchers);
    // The menu of a main window (nullptr when it has none).
    static MainMenu *of(TFMain &main);

    MenuDispatcher &dispatcher() { return dispatcher_; }
    // Runs an entry as a click would.
    RunResult trigger(const QString &entryId);
    QAction *action(const QString &entryId) const { return actions_.value(entryId); }
    HoverButton *toolbarButton(int i) const { return toolbar_[size_t(i)]; }
    QToolButton *quickButton(int i) const { return quick_[size_t(i)]; }
    QWidget *quickPanel() const { return panel_; }
    QPushButton *makerLogoButton() const { return logoButton_; }
    QLabel *sign() const { return sign_; }
    int backgroundSet() const { return set_; }
    int resolution() const { return resolution_; }
    QTimer &pendingCheckTimer() { return pendingTimer_; }

    // Start-up steps: the user's quick-access buttons, the background, the agenda caption.
    void loadQuickAccess();
    void placeBackground();
    void placeBackground(QSize screen);
    void setAgendaCaption(const QString &caption);
    // Enables the entries whose windows are registered.
    void updateAvailability();
    // The double click on the background.
    void cycleBackground();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildQuickPanel();
    void buildLogos();
    void showBackground();
    void pendingCheck();

    TFMain &main_;
    Session &s_;
    const WindowRegistry &windows_;
    Launchers &launchers_;
    MenuDispatcher dispatcher_;
    QHash<QString, QAction *> actions_;
    std::array<HoverButton *, 9> toolbar_{};
    std::array<QToolButton *, QuickAccessButtons> quick_{};
    std::array<QString, QuickAccessButtons> quickEntry_{};
    QWidget *panel_ = nullptr;
    QPushButton *logoButton_ = nullptr;
    QLabel *sign_ = nullptr;
    QTimer pendingTimer_;
    int set_ = 0;
    int resolution_ = 0;
};

// Hooks the menu into the main window's start-up.
void addMenuHooks(MainWindowHooks &hooks, Session &s, const WindowRegistry &windows, Launchers &launchers);

} // namespace shell
} // namespace ravelmon
