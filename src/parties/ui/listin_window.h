#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace ravelmon {
class Session;
struct OpenRequest;
namespace parties {

struct ListinFilter;

// "Listados " + the agenda's title: the firms of the agenda of other companies that pass the
// filters, previewed, printed or exported to a tab-separated file the spreadsheet opens.
class TFSelListin : public QDialog {
    Q_OBJECT
public:
    explicit TFSelListin(Session &s, QWidget *parent = nullptr);
    ~TFSelListin() override;
    void open(const OpenRequest &request);
    void prepare();

    ListinFilter filter() const;
    // The three buttons' handler: 0 preview, 1 printer, 2 export.
    void run(int tag);

    QComboBox *EditTipo = nullptr;
    QLineEdit *EditPoblacion = nullptr, *EditProvincia = nullptr, *EditCP = nullptr;
    QLabel *LabelTipo = nullptr, *LabelPoblacion = nullptr, *LabelProvincia = nullptr, *LabelCP = nullptr;
    QToolButton *Pantalla = nullptr, *BImpresora = nullptr, *btnExportar = nullptr, *BotonNo = nullptr;

private:
    Session &s_;
};

} // namespace parties
} // namespace ravelmon
