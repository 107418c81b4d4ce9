#pragma once

#include <QDialog>
#include <memory>

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbGrid;
class DbNavigator;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

class InstallationHistory;

// "Histórico de instalaciones": the installation history of one machine (modes 1 and 3) or
// one client (mode 2), with where the selected row's machine is now. Made for each opening,
// shown modally, freed when closed.
class TFHistoInstala : public QDialog {
    Q_OBJECT
public:
    // `code`: the machine (modes 1 and 3) or the client (mode 2).
    TFHistoInstala(Session &s, int mode, const QString &code, QWidget *parent = nullptr);
    ~TFHistoInstala() override;

    // Shows the window modally and frees it afterwards.
    void open(const OpenRequest &request);

    InstallationHistory &history() { return *history_; }
    DbGrid *grid() const { return grid_; }
    DbNavigator *navigator() const { return nav_; }
    QString titleText() const;

protected:
    void done(int r) override;

private:
    void build();

    Session &s_;
    std::unique_ptr<InstallationHistory> history_;
    DbGrid *grid_ = nullptr;
    DbNavigator *nav_ = nullptr;
    DataBinder *rowBinder_ = nullptr, *machineBinder_ = nullptr, *clientBinder_ = nullptr;
};

} // namespace ravelmon::machines
