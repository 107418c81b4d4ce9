#include "skins.h"

#include <QApplication>
#include <QWidget>

#include "platform/session.h"
#include "platform/ui/db_navigator.h"

namespace ravelmon {

namespace {
int g_current = -1;

// A look: window and text, buttons (a vertical gradient), edit fields, selection, frames,
// corner rounding and the menu bar.
struct Look {
    const char *window, *text;
    const char *buttonTop, *buttonBottom, *buttonText;
    const char *base, *highlight, *border;
    int radius;
    const char *barTop, *barBottom, *barText;
};

const Look looks[] = {
    // Metal
    {"#c9ccd1", "#111111", "#eef0f2", "#a9aeb5", "#111111", "#f4f5f6", "#5a6a80", "#7d838c", 2, "#dfe2e6", "#b0b5bc", "#111111"},
    // Metal + color
    {"#c8d3de", "#10202f", "#eaf1f8", "#8fa9c4", "#10202f", "#f3f7fb", "#2f6ea5", "#6a86a3", 3, "#d4e1ee", "#93afcb", "#10202f"},
    // Blade Runner
    {"#1e2228", "#e6e6e6", "#4a525e", "#262b33", "#f0c060", "#2a2f37", "#c0392b", "#0d0f12", 2, "#3a414c", "#191c21", "#f0c060"},
    // Innovador
    {"#e9eef2", "#222222", "#ffffff", "#cfdbe5", "#123344", "#ffffff", "#1f8dd6", "#9db3c4", 6, "#ffffff", "#dce6ee", "#123344"},
    // Cromo
    {"#d9d9d9", "#111111", "#fbfbfb", "#a6a6a6", "#111111", "#f7f7f7", "#777777", "#8c8c8c", 2, "#f2f2f2", "#b8b8b8", "#111111"},
    // Azul líneas
    {"#dde7f3", "#0b2545", "#f3f7fd", "#b6cbe6", "#0b2545", "#f5f9ff", "#2458a6", "#2458a6", 0, "#2458a6", "#173d78", "#ffffff"},
    // Azul Brillante
    {"#cfe3ff", "#08224a", "#e6f1ff", "#6fa6ee", "#08224a", "#f0f7ff", "#0b62d6", "#3f7fd0", 4, "#5b9bf0", "#0b62d6", "#ffffff"},
    // Clásico
    {"#ece9d8", "#000000", "#f4f3ee", "#d4d0c8", "#000000", "#ffffff", "#316ac5", "#808080", 0, "#ece9d8", "#d4d0c8", "#000000"},
    // Suave
    {"#f2f0ec", "#333333", "#fbfaf8", "#e0dbd1", "#333333", "#ffffff", "#8a7f6a", "#c2b9a7", 5, "#f7f5f1", "#e4dfd6", "#333333"},
    // Suave verde
    {"#eef4ec", "#223322", "#f8fbf7", "#cfe2c8", "#223322", "#fbfffa", "#4d8a3f", "#a3c29a", 5, "#e3efdf", "#c4dcbc", "#223322"},
    // Cristal azul
    {"#e4f1f8", "#0d3146", "#ffffff", "#a9d4ec", "#0d3146", "#f7fcff", "#2b8fc4", "#7fb8d8", 8, "#cfe8f6", "#8cc6e6", "#0d3146"},
    // Gris suave
    {"#e6e6e6", "#222222", "#f6f6f6", "#cccccc", "#222222", "#fafafa", "#6b6b6b", "#b0b0b0", 4, "#efefef", "#d6d6d6", "#222222"},
    // Verde azulado
    {"#dfeeee", "#103838", "#f3fafa", "#a9d3d3", "#103838", "#f6fbfb", "#1f7a7a", "#6fa9a9", 4, "#1f7a7a", "#135252", "#ffffff"},
};

constexpr int SecondSetLook = 2;   // the navigators' second set is always "Blade Runner"

QString sheet(const Look &p)
{
    return QStringLiteral(
               "QWidget { background-color: %1; color: %2; }"
               "QPushButton, QToolButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %4);"
               " color: %5; border: 1px solid %8; border-radius: %9px; padding: 3px 8px; }"
               "QPushButton:hover, QToolButton:hover { border: 1px solid %7; }"
               "QPushButton:pressed, QToolButton:pressed, QToolButton:checked {"
               " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %4, stop:1 %3); }"
               "QPushButton:disabled, QToolButton:disabled { color: gray; }"
               "QToolButton[autoRaise=\"true\"] { background: transparent; border: 1px solid transparent; }"
               "QToolButton[autoRaise=\"true\"]:hover { border: 1px solid %7; }"
               "QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QTableView,"
               " QListView, QTreeView { background-color: %6; color: %2; border: 1px solid %8; border-radius: %10px;"
               " selection-background-color: %7; selection-color: white; }"
               // What cannot be typed into looks so: the window's colour behind grey text.
               "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QComboBox:disabled,"
               " QAbstractSpinBox:disabled { background-color: %1; color: gray; }"
               "QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled { color: gray; }"
               // A styled frame leaves the arrow to the style: the padding keeps the caption clear of it.
               "QComboBox { padding: 1px 18px 1px 3px; }"
               // Spin and date boxes keep the style's frame so their arrows draw properly.
               "QAbstractSpinBox { background-color: %6; color: %2; selection-background-color: %7; }"
               "QHeaderView::section { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %3, stop:1 %4);"
               " color: %5; padding: 2px; border: 1px solid %8; }"
               "QGroupBox { border: 1px solid %8; border-radius: %9px; margin-top: 10px; }"
               "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
               "QTabWidget::pane { border: 1px solid %8; }"
               "QTabBar::tab { background: %4; color: %5; padding: 4px 10px; border: 1px solid %8; }"
               "QTabBar::tab:selected { background: %6; }"
               "QMenuBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %11, stop:1 %12); color: %13; }"
               "QMenuBar::item { background: transparent; padding: 4px 8px; }"
               "QMenu { background-color: %6; color: %2; border: 1px solid %8; }"
               "QMenu::item:selected, QMenuBar::item:selected { background-color: %7; color: white; }"
               "QMenu::item:disabled { color: gray; }"
               "QToolBar { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %11, stop:1 %12); border: none; }"
               "QToolBar QLabel { background: transparent; color: %13; }")
        .arg(QLatin1String(p.window), QLatin1String(p.text), QLatin1String(p.buttonTop), QLatin1String(p.buttonBottom),
             QLatin1String(p.buttonText), QLatin1String(p.base), QLatin1String(p.highlight), QLatin1String(p.border))
        .arg(p.radius)
        .arg(p.radius / 2)
        .arg(QLatin1String(p.barTop), QLatin1String(p.barBottom), QLatin1String(p.barText));
}

// The second set, scoped to navigators marked for it.
QString navigatorSheet()
{
    const Look &p = looks[SecondSetLook];
    return QStringLiteral(
               "ravelmon--DbNavigator[skinSet=\"2\"] QToolButton {"
               " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
               " color: %3; border: 1px solid %4; border-radius: 2px; }"
               "ravelmon--DbNavigator[skinSet=\"2\"] QToolButton:hover { border: 1px solid %5; }"
               "ravelmon--DbNavigator[skinSet=\"2\"] QToolButton:disabled { color: #6b6b6b; }")
        .arg(QLatin1String(p.buttonTop), QLatin1String(p.buttonBottom), QLatin1String(p.buttonText),
             QLatin1String(p.border), QLatin1String(p.highlight));
}
} // namespace

QStringList skinNames()
{
    return {QStringLiteral("Metal"), QStringLiteral("Metal + color"), QStringLiteral("Blade Runner"),
            QStringLiteral("Innovador"), QStringLiteral("Cromo"), QStringLiteral("Azul líneas"),
            QStringLiteral("Azul Brillante"), QStringLiteral("Clásico"), QStringLiteral("Suave "),
            QStringLiteral("Suave verde"), QStringLiteral("Cristal azul"), QStringLiteral("Gris suave"),
            QStringLiteral("Verde azulado")};
}

QString skinStyleSheet(int position)
{
    if (position < 0 || position >= int(std::size(looks)))
        return {};
    return sheet(looks[position]) + navigatorSheet();
}

int navigatorSkinSet(int aspecto)
{
    return aspecto >= 2 ? 2 : 1;
}

int navigatorSkinSet(Session &s)
{
    return navigatorSkinSet(s.aspecto());
}

void applySkin(int position)
{
    g_current = position;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    app->setStyleSheet(skinStyleSheet(position));
    const int set = navigatorSkinSet(position);
    for (QWidget *w : QApplication::allWidgets())
        if (auto *nav = qobject_cast<DbNavigator *>(w))
            nav->setSkinSet(set);
}

int currentSkin()
{
    return g_current;
}

} // namespace ravelmon
