#pragma once

#include <QDialog>

class QPushButton;

namespace ravelmon {
struct OpenRequest;
class DbGrid;
class DbNavigator;
class Session;
namespace parties {

class ClientsHub;

// "Tipos Cliente": the labels the clients window offers for a client's type, typed straight
// into the grid, on the clients window's own table. Made for each opening; it frees itself when
// closed, and the clients window then reads its type list again.
class TFTipoLocales : public QDialog {
    Q_OBJECT
public:
    TFTipoLocales(Session &s, ClientsHub &clients, QWidget *parent = nullptr);
    ~TFTipoLocales() override;

    // Shows the window modally; it deletes itself afterwards.
    void open(const OpenRequest &request);

    DbGrid *Grid = nullptr;
    DbNavigator *Navega = nullptr;
    QPushButton *BCerrar = nullptr;

protected:
    void done(int result) override;

private:
    Session &s_;
    ClientsHub &clients_;
    bool openedHere_ = false;
};

} // namespace parties
} // namespace ravelmon
