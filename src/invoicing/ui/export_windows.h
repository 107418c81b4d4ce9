#pragma once

#include <QDialog>
#include <QStringList>

#include "invoicing/accounting_formats.h"
#include "invoicing/invoice_export.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ravelmon {
struct OpenRequest;
class DateEdit;
class LookupCombo;
class NumberEdit;
class Session;
class WindowRegistry;
namespace invoicing {

// "Exportación de asientos a <target>": a company, a period, optionally a first invoice number,
// the first entry number and the folder; "Pantalla" previews the entries, "Exportar" previews
// them and then writes the target's file in the target's own folder, which the window shows
// as the folder is typed. For CONTAPLUS the user may choose the older 287-character record.
class TFExportaAsientos : public QDialog {
    Q_OBJECT
public:
    TFExportaAsientos(Session &s, const TargetInfo &target, QWidget *parent = nullptr);
    ~TFExportaAsientos() override;
    void open(const OpenRequest &request);

    const TargetInfo &target() const { return target_; }
    EntryChoice choice() const;
    JournalOptions options() const;
    // Where "Exportar" writes the file, as the folder box stands.
    QString destination() const;
    // "Pantalla": the entries previewed only.
    void preview();
    // "Exportar": the file written (its path), or empty.
    QString exportFile();

    LookupCombo *EditEmpresa = nullptr;
    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    NumberEdit *EditDesdeFactura = nullptr, *EditAsiento = nullptr;
    QLineEdit *EditCarpeta = nullptr;
    QToolButton *BotonCarpeta = nullptr;
    QLabel *EtiquetaFichero = nullptr;
    QCheckBox *RegistroAntiguo = nullptr;    // CONTAPLUS only
    QPushButton *Pantalla = nullptr, *Exportar = nullptr, *Cerrar = nullptr;

private:
    // The numbers typed, each refused once when it is none.
    bool numbersTaken();
    Session &s_;
    TargetInfo target_;
};

// "Exportación de facturas a fichero ASCII, Excel, Word y PDF".
class TFExportaFacturas : public QDialog {
    Q_OBJECT
public:
    TFExportaFacturas(Session &s, const WindowRegistry *windows, QWidget *parent = nullptr);
    ~TFExportaFacturas() override;
    void open(const OpenRequest &request);

    InvoiceExportChoice choice() const;
    // "Exportar": the files written.
    QStringList exportFiles();

    LookupCombo *EditEmpresa = nullptr;
    DateEdit *DesdeFecha = nullptr, *HastaFecha = nullptr;
    QLineEdit *EditLocal = nullptr, *EditCarpeta = nullptr;
    QButtonGroup *RadioFormato = nullptr;
    QCheckBox *UnFicheroPorFactura = nullptr;
    QToolButton *BotonCarpeta = nullptr;
    QPushButton *Exportar = nullptr, *Cerrar = nullptr;

private:
    Session &s_;
    QStringList variosClientes_;
};

// Registers "TFExportaAsientos" (told its target by the preset `Target`) and "TFExportaFacturas".
void registerExportWindows(WindowRegistry &windows, Session &s);

} // namespace invoicing
} // namespace ravelmon
