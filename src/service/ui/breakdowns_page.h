#pragma once

#include <QObject>

namespace ravelmon {
class DbGrid;
class DbNavigator;
class Session;
class WindowRegistry;
namespace parties {
class TFClientes;
}
namespace service {

class BreakdownPanel;

// The clients window's "  Averías  " page: the current client's breakdowns, a list over the
// edit area of the selected one. New breakdowns take the client by the link to it.
class BreakdownsPage : public QObject {
    Q_OBJECT
public:
    BreakdownsPage(parties::TFClientes &w, Session &s, const WindowRegistry &windows);

    BreakdownPanel *panel() const { return panel_; }
    DbGrid *grid() const { return grid_; }
    DbNavigator *listNavigator() const { return navLista_; }
    DbNavigator *editNavigator() const { return navEdicion_; }
    // False while a new breakdown is typed.
    bool listShown() const;

private:
    void applyRights();

    parties::TFClientes &w_;
    Session &s_;
    BreakdownPanel *panel_ = nullptr;
    DbGrid *grid_ = nullptr;
    QWidget *emptyGrid_ = nullptr;
    DbNavigator *navLista_ = nullptr, *navEdicion_ = nullptr;
};

} // namespace service
} // namespace ravelmon
