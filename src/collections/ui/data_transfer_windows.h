#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

#include "collections/data_export.h"
#include "collections/data_import.h"
#include "platform/ui/input_edits.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ravelmon {
class Session;
class WindowRegistry;
struct OpenRequest;

namespace collections {

// The exports of data to files: mode 0 an Excel workbook, 1 the same for older office suites,
// 2 a RAVELMON file for another installation. The user picks the period, the filters, the
// tables and the folder; the export runs with a progress window that can cancel it.
class TFExportaDatos : public QDialog {
    Q_OBJECT
public:
    TFExportaDatos(Session &s, const WindowRegistry *windows, int mode, QWidget *parent = nullptr);
    void open(const OpenRequest &request);

    int mode() const { return int(format_); }
    ExportChoices choices() const;
    // Runs the export as the "Exportar" button does; the file written, empty when none.
    QString exportar();

    CalendarDateEdit *DesdeFecha = nullptr;
    CalendarDateEdit *HastaFecha = nullptr;
    QLineEdit *EditEmpresa = nullptr;
    QLineEdit *EditZona = nullptr;
    QLineEdit *EditRecaudador = nullptr;
    QLineEdit *EditLocal = nullptr;
    QLineEdit *EditMaquina = nullptr;
    QLineEdit *EditCarpeta = nullptr;
    QListWidget *Tablas = nullptr;
    QPushButton *BotonExportar = nullptr;

private:
    void build();
    void openSearch(const QString &window, int mode, std::function<void(const QVariantMap &)> onPick);

    Session &s_;
    const WindowRegistry *windows_;
    ExportFormat format_;
    QStringList variosClientes_;
};

// The import of a RAVELMON file: "Comprobar" reads the whole file and shows what it would add;
// "Importar" adds it after a confirmation, in one transaction.
class TFImportaDatos : public QDialog {
    Q_OBJECT
public:
    TFImportaDatos(Session &s, QWidget *parent = nullptr);
    void open(const OpenRequest &request);

    // The two buttons' work; false when refused, cancelled or answered No.
    bool comprobar();
    bool importar();
    const std::optional<ImportPlan> &plan() const { return plan_; }

    QLineEdit *EditFichero = nullptr;
    QPlainTextEdit *Resumen = nullptr;
    QCheckBox *AnadirDesconocidos = nullptr;
    QPushButton *BotonComprobar = nullptr;
    QPushButton *BotonImportar = nullptr;

private:
    void build();
    void showPlan();

    Session &s_;
    std::optional<ImportPlan> plan_;
};

} // namespace collections
} // namespace ravelmon
