#pragma once

#include <QDialog>
#include <memory>

class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DataBinder;
class DbNavigator;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

class Manufacturers;

// "Mantenimiento de Fabricantes": the manufacturers table, one record at a time. Made for
// each opening, shown modally, freed when closed.
class TFFabricantes : public QDialog {
    Q_OBJECT
public:
    TFFabricantes(Session &s, QWidget *parent = nullptr);
    ~TFFabricantes() override;

    void open(const OpenRequest &request);

    Manufacturers &manufacturers() { return *data_; }
    DbNavigator *navigator() const { return nav_; }
    QToolButton *codeButton() const { return codeButton_; }

protected:
    void done(int r) override;

private:
    Session &s_;
    std::unique_ptr<Manufacturers> data_;
    DataBinder *binder_ = nullptr;
    DbNavigator *nav_ = nullptr;
    QToolButton *codeButton_ = nullptr;
};

} // namespace ravelmon::machines
