#include "skins.h"

#include <QApplication>

namespace ravelmon {

namespace {
int g_current = -1;

struct Palette {
    const char *window, *text, *button, *buttonText, *base, *highlight;
};

// Colours of each look; the frames and buttons follow them.
const Palette palettes[] = {
    {"#c9ccd1", "#111", "#b3b7bd", "#111", "#f4f5f6", "#5a6a80"},   // Metal
    {"#c8d3de", "#111", "#9fb4c9", "#111", "#f3f7fb", "#2f6ea5"},   // Metal + color
    {"#1e2228", "#e6e6e6", "#343b45", "#f0c060", "#2a2f37", "#c0392b"}, // Blade Runner
    {"#e9eef2", "#222", "#d0dbe4", "#123", "#ffffff", "#1f8dd6"},   // Innovador
    {"#d9d9d9", "#111", "#bfbfbf", "#111", "#f7f7f7", "#777777"},   // Cromo
    {"#dde7f3", "#0b2545", "#bcd0ea", "#0b2545", "#f5f9ff", "#2458a6"}, // Azul líneas
    {"#cfe3ff", "#08224a", "#8fbaf2", "#08224a", "#f0f7ff", "#0b62d6"}, // Azul Brillante
    {"#ece9d8", "#000", "#d4d0c8", "#000", "#ffffff", "#316ac5"},   // Clásico
    {"#f2f0ec", "#333", "#e4e0d8", "#333", "#ffffff", "#8a7f6a"},   // Suave
    {"#eef4ec", "#223322", "#d6e6d0", "#223322", "#fbfffa", "#4d8a3f"}, // Suave verde
    {"#e4f1f8", "#0d3146", "#c2e0f0", "#0d3146", "#f7fcff", "#2b8fc4"}, // Cristal azul
    {"#e6e6e6", "#222", "#d2d2d2", "#222", "#fafafa", "#6b6b6b"},   // Gris suave
    {"#dfeeee", "#103838", "#b9dcdc", "#103838", "#f6fbfb", "#1f7a7a"}, // Verde azulado
};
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
    if (position < 0 || position >= int(std::size(palettes)))
        return {};
    const Palette &p = palettes[position];
    return QStringLiteral(
               "QWidget { background-color: %1; color: %2; }"
               "QPushButton, QToolButton { background-color: %3; color: %4; border: 1px solid %6;"
               " border-radius: 3px; padding: 3px 8px; }"
               "QPushButton:hover, QToolButton:hover { border: 1px solid %2; }"
               "QPushButton:disabled, QToolButton:disabled { color: gray; }"
               "QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, QTableView, QListView {"
               " background-color: %5; color: %2; selection-background-color: %6; }"
               "QHeaderView::section { background-color: %3; color: %4; padding: 2px; }"
               "QMenuBar, QMenu { background-color: %3; color: %4; }"
               "QMenu::item:selected, QMenuBar::item:selected { background-color: %6; color: white; }"
               "QTabBar::tab:selected { background-color: %5; }")
        .arg(QLatin1String(p.window), QLatin1String(p.text), QLatin1String(p.button), QLatin1String(p.buttonText),
             QLatin1String(p.base), QLatin1String(p.highlight));
}

void applySkin(int position)
{
    g_current = position;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(skinStyleSheet(position));
}

int currentSkin()
{
    return g_current;
}

} // namespace ravelmon
