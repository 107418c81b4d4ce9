#pragma once

#include <QDialog>

class QLineEdit;

namespace ravelmon {
struct OpenRequest;
class Session;
} // namespace ravelmon

namespace ravelmon::machines {

// The replacement view: read-only identity of the machine the current machine replaces (mode
// 1, "Máquina Sustituye") or was replaced by (mode 2, "Máquina Sustituida"), preset::Code.
// Made for each opening, shown modally, freed when closed.
class TFMaquinaSust : public QDialog {
    Q_OBJECT
public:
    enum Mode { Sustituye = 1, Sustituida = 2 };

    TFMaquinaSust(Session &s, int mode, const QString &codigo, QWidget *parent = nullptr);
    void open(const OpenRequest &request);
    QString shown(const char *field) const;

private:
    Session &s_;
};

} // namespace ravelmon::machines
