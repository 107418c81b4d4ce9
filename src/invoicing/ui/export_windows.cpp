/*
 * Builds the two export dialogs and registers them by window name: one writes accounting entries
 * for a chosen target program, the other writes invoices as ASCII, Excel, Word or PDF files. Both
 * share helpers that fill the company list, set the period to the current month and build the
 * destination-folder row. The widgets are read into a choice struct only when a button is pressed,
 * after the dates (and, for entries, the numbers) have been accepted. The work then runs inside
 * `guarded` behind a `BatchProgress`. Each dialog is created with `new`, shown modally by `open`,
 * and deletes itself afterwards.
 */
#include "export_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include "invoicing/ui/invoice_pickers.h"
#include "platform/app_paths.h"
#include "platform/database.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::invoicing {

namespace {

// The companies by name, as every window shows them; the code is the entry's data.
QList<CodeName> companies(Session &s)
{
    QList<CodeName> out;
    SqlQuery q(s.db(), QStringLiteral("SELECT Control, Empresa FROM Empresa ORDER BY Control"));
    q.exec(QStringLiteral("leyendo las empresas"));
    // Each row becomes a code/name pair, the code first, in the order of the query: by code.
    while (q.next())
        out.push_back({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// The companies with the default one chosen, and this month up to today.
void startChoice(Session &s, LookupCombo *empresa, DateEdit *desde, DateEdit *hasta)
{
    // Only the database reads run inside `guarded`. The dates below are set after it, outside it.
    guarded(s.msg(), [&] {
        fillCodeCombo(empresa, companies(s));
        // The ordering puts the company with the highest `EmpresaPredeterminada` first, and breaks
        // ties by the lowest code.
        const QString chosen = s.ConsultaCampo(QStringLiteral("SELECT Control FROM Empresa ORDER BY EmpresaPredeterminada DESC, Control"),
                                               QStringLiteral("Control"));
        // `findData` gives -1 when the chosen code is not in the list, for example when it is
        // empty. Clamping to 0 then selects the first company.
        empresa->setCurrentIndex(std::max(0, empresa->findData(chosen)));
    });
    const QDate today = s.today();
    // The period runs from the first of today's month to today: a today of the 17th gives the 1st
    // to the 17th.
    desde->setDate(QDate(today.year(), today.month(), 1));
    hasta->setDate(today);
}

// The destination folder: an edit with the export folder, and a button to pick another.
QHBoxLayout *folderRow(QWidget *owner, Session &s, QLineEdit *&edit, QToolButton *&button)
{
    edit = new QLineEdit(QDir::toNativeSeparators(s.paths().impresionesDir()), owner);
    edit->setObjectName(QStringLiteral("EditCarpeta"));
    edit->setToolTip(QStringLiteral("Carpeta donde se graban los ficheros"));
    // The whole path stays in view, up to a width the screen can give.
    auto fit = [edit] { edit->setMinimumWidth(std::min(700, edit->fontMetrics().horizontalAdvance(edit->text()) + 40)); };
    fit();
    QObject::connect(edit, &QLineEdit::textChanged, edit, fit);
    button = new QToolButton(owner);
    button->setObjectName(QStringLiteral("BotonCarpeta"));
    button->setText(QStringLiteral("..."));
    QObject::connect(button, &QToolButton::clicked, owner, [owner, edit] {
        // The edit holds native separators, so they are converted back before the dialog sees
        // them. An empty result, as from a cancelled dialog, leaves the edit as it was.
        const QString dir = chooseFolder(owner, QStringLiteral("Carpeta de destino"), QDir::fromNativeSeparators(edit->text()));
        if (!dir.isEmpty())
            edit->setText(QDir::toNativeSeparators(dir));
    });
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(button);
    return row;
}

QPushButton *exportButton(QWidget *owner, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QPushButton(caption, owner);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}

} // namespace

// ------------------------------------------------------------------ entries

TFExportaAsientos::TFExportaAsientos(Session &s, const TargetInfo &target, QWidget *parent) : QDialog(parent), s_(s), target_(target)
{
    setObjectName(QStringLiteral("TFExportaAsientos"));
    setWindowTitle(QStringLiteral("Exportación de asientos a ") + target_.name);
    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("ASIENTOS PARA ") + target_.name, this);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);

    auto *form = new QFormLayout;
    EditEmpresa = new LookupCombo(this, QStringLiteral("EditEmpresa"));
    EditEmpresa->setToolTip(QStringLiteral("Empresa de las facturas (campo obligatorio)"));
    form->addRow(QStringLiteral("Empresa "), EditEmpresa);
    lay->addLayout(form);
    // `datePeriodBox` fills `DesdeFecha` and `HastaFecha`, which `startChoice` sets at the end of
    // the constructor.
    lay->addWidget(datePeriodBox(s_.msg(), QStringLiteral(" Periodo de facturas"), this, DesdeFecha, HastaFecha));

    auto *more = new QFormLayout;
    // Invoice numbers may be 0 to 99999999 and entry numbers 1 to 999999. The first entry starts
    // at 1.
    EditDesdeFactura = new NumberEdit(s_.msg(), wholeNumber(0, 99999999, QStringLiteral("números de factura")), this,
                                      QStringLiteral("EditDesdeFactura"));
    EditDesdeFactura->setToolTip(QStringLiteral("Número de factura de la empresa desde el que se exporta (opcional)"));
    EditAsiento = new NumberEdit(s_.msg(), wholeNumber(1, 999999, QStringLiteral("asientos")), this, QStringLiteral("EditAsiento"));
    EditAsiento->setValue(1);
    EditAsiento->setToolTip(QStringLiteral("Número del primer asiento"));
    more->addRow(QStringLiteral("Desde factura núm. "), EditDesdeFactura);
    more->addRow(QStringLiteral("Primer asiento "), EditAsiento);
    more->addRow(QStringLiteral("Carpeta "), folderRow(this, s_, EditCarpeta, BotonCarpeta));
    // Each program's file goes to a folder of its own: the window says which, as it is typed.
    EtiquetaFichero = new QLabel(this);
    EtiquetaFichero->setObjectName(QStringLiteral("EtiquetaFichero"));
    EtiquetaFichero->setTextInteractionFlags(Qt::TextSelectableByMouse);
    EtiquetaFichero->setToolTip(QStringLiteral("Fichero que se graba, en la carpeta propia de ") + target_.name);
    // Runs once now and on every folder change, so the label always shows the path `destination()`
    // would write.
    auto showDestination = [this] { EtiquetaFichero->setText(QDir::toNativeSeparators(destination())); };
    connect(EditCarpeta, &QLineEdit::textChanged, this, showDestination);
    showDestination();
    more->addRow(QStringLiteral("Fichero "), EtiquetaFichero);
    // Only the ContaPlus diary layout gets the checkbox. For any other target, `RegistroAntiguo`
    // stays null, and `options()` allows for that.
    if (target_.layout == JournalLayout::ContaPlusDiary) {
        RegistroAntiguo = new QCheckBox(QStringLiteral("Registro antiguo (287 caracteres)"), this);
        RegistroAntiguo->setObjectName(QStringLiteral("RegistroAntiguo"));
        RegistroAntiguo->setToolTip(QStringLiteral("Solo los primeros 287 caracteres de cada registro, sin los campos del "
                                                   "libro de IVA: si su ContaPlus no acepta el registro completo"));
        more->addRow(QString(), RegistroAntiguo);
    }
    lay->addLayout(more);

    auto *buttons = new QHBoxLayout;
    Pantalla = exportButton(this, "Pantalla", QStringLiteral("&Pantalla"), QStringLiteral("Ver los asientos"));
    Exportar = exportButton(this, "Exportar", QStringLiteral("&Exportar"), QStringLiteral("Ver los asientos y grabar el fichero"));
    Cerrar = exportButton(this, "Cerrar", QStringLiteral("&Cerrar"), QStringLiteral("Cerrar"));
    buttons->addWidget(Pantalla);
    buttons->addWidget(Exportar);
    buttons->addStretch();
    buttons->addWidget(Cerrar);
    lay->addLayout(buttons);
    connect(Pantalla, &QPushButton::clicked, this, [this] { preview(); });
    connect(Exportar, &QPushButton::clicked, this, [this] { exportFile(); });
    connect(Cerrar, &QPushButton::clicked, this, &QDialog::reject);

    // Runs last, once the company combo and both date edits exist.
    startChoice(s_, EditEmpresa, DesdeFecha, HastaFecha);
}

TFExportaAsientos::~TFExportaAsientos() = default;

void TFExportaAsientos::open(const OpenRequest &)
{
    // `showModal` returns when the dialog closes. `deleteLater` then frees it, since the
    // registry's opener keeps no pointer to it.
    showModal(*this);
    deleteLater();
}

EntryChoice TFExportaAsientos::choice() const
{
    EntryChoice c;
    // The combo's data is the company code, not the name it shows.
    c.empresa = EditEmpresa->currentData().toString().trimmed();
    // A date edit with no date gives an invalid `QDate` rather than failing here.
    c.desde = DesdeFecha->date().value_or(QDate());
    c.hasta = HastaFecha->date().value_or(QDate());
    c.desdeFactura = EditDesdeFactura->value().toLongLong();
    c.primerAsiento = EditAsiento->value().toInt();
    return c;
}

JournalOptions TFExportaAsientos::options() const
{
    JournalOptions o;
    // False whenever the checkbox was never created.
    o.oldRecord = RegistroAntiguo && RegistroAntiguo->isChecked();
    return o;
}

QString TFExportaAsientos::destination() const
{
    return targetPath(target_, QDir::fromNativeSeparators(EditCarpeta->text().trimmed()));
}

bool TFExportaAsientos::numbersTaken()
{
    // `&&` stops at the first refused box, so the entry number is not committed, or refused, while
    // the invoice number is still wrong.
    return EditDesdeFactura->commitTyping() && EditAsiento->commitTyping();
}

void TFExportaAsientos::preview()
{
    // All input is checked before any database work starts.
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}) || !numbersTaken())
        return;
    guarded(s_.msg(), [&] {
        const EntryChoice c = choice();
        std::optional<EntryRun> run;
        {
            BatchProgress progress(this, QStringLiteral("Preparando los asientos..."), QStringLiteral("Exportación"));
            run = prepareEntries(s_, c, progress.callback<int>());
        }
        // No run means there is nothing to preview, and nothing more is shown.
        if (!run)
            return;
        EntriesListing listing(s_, *run, target_.name, c);
        report::printOrPreview(s_, listing.layout(), 0, this);
    });
}

QString TFExportaAsientos::exportFile()
{
    QString written;
    // An accounting company holds one exercise, and its import refuses the entries dated outside
    // it: a period over two years cannot go in at one run. Warned, the user may still want it
    // (two companies of the program, a file split by hand).
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}) || !numbersTaken())
        return written;
    const EntryChoice c = choice();
    // The warning is asked only when both dates are valid and the start year is earlier than the
    // end year. A period from December of one year to January of the next asks; one within a
    // single year does not. Answering No returns an empty path.
    if (c.desde.isValid() && c.hasta.isValid() && c.desde.year() < c.hasta.year()
        && !s_.msg().ask(QStringLiteral("El periodo del %1 al %2 abarca más de un año (de %3 a %4). Una empresa de "
                                        "contabilidad lleva un solo ejercicio y su importación no admite asientos con "
                                        "fechas fuera de él: exporte cada año por separado.\r¿Desea exportar el periodo "
                                        "completo de todos modos?")
                             .arg(formatDate(c.desde), formatDate(c.hasta))
                             .arg(c.desde.year())
                             .arg(c.hasta.year()),
                         MsgKind::Warning, MsgButtons::YesNo))
        return written;
    guarded(s_.msg(), [&] {
        // The progress object lives for the whole export. The listing callback finishes it before
        // the preview opens, so the progress window does not stay over the preview while the file
        // is still pending.
        BatchProgress progress(this, QStringLiteral("Preparando los asientos..."), QStringLiteral("Exportación"));
        written = exportEntries(
            s_, target_, choice(), QDir::fromNativeSeparators(EditCarpeta->text().trimmed()),
            [&](report::Layout &listing) {
                progress.finish();
                report::printOrPreview(s_, listing, 0, this);
            },
            progress.callback<int>(), options());
    });
    // Empty when the input was refused, the user declined, or nothing was written inside
    // `guarded`.
    return written;
}

// ------------------------------------------------------------------ invoices

TFExportaFacturas::TFExportaFacturas(Session &s, const WindowRegistry *windows, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFExportaFacturas"));
    setWindowTitle(QStringLiteral("Exportación de facturas a fichero ASCII, Excel, Word y PDF"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    EditEmpresa = new LookupCombo(this, QStringLiteral("EditEmpresa"));
    EditEmpresa->setToolTip(QStringLiteral("Empresa de las facturas (campo obligatorio)"));
    EditLocal = new QLineEdit(this);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setMaxLength(5);
    EditLocal->setToolTip(QStringLiteral("Filtro para un Cliente, o varios con el botón de la izquierda (opcional)"));
    bindClientPickers(s_, windows, EditLocal, this, 8, 2, &variosClientes_);
    // Typing a client drops an earlier multi-selection.
    connect(EditLocal, &QLineEdit::textEdited, this, [this] { variosClientes_.clear(); });
    form->addRow(QStringLiteral("Empresa "), EditEmpresa);
    form->addRow(QStringLiteral("Cliente "), EditLocal);
    lay->addLayout(form);
    lay->addWidget(datePeriodBox(s_.msg(), QStringLiteral(" Periodo de facturas"), this, DesdeFecha, HastaFecha));

    auto *formats = new QGroupBox(QStringLiteral(" Formato"), this);
    auto *fl = new QHBoxLayout(formats);
    RadioFormato = new QButtonGroup(formats);
    const QStringList names{QStringLiteral("ASCII"), QStringLiteral("Excel"), QStringLiteral("Word"), QStringLiteral("PDF")};
    // Each button's id is its position in `names`. `choice()` casts the checked id straight to
    // `InvoiceExportFormat`, so this list must stay in the enum's order.
    for (int i = 0; i < names.size(); ++i) {
        auto *r = new QRadioButton(names[i], formats);
        RadioFormato->addButton(r, i);
        fl->addWidget(r);
    }
    RadioFormato->button(int(InvoiceExportFormat::Pdf))->setChecked(true);
    lay->addWidget(formats);
    UnFicheroPorFactura = new QCheckBox(QStringLiteral("Un fichero por factura (Word y PDF)"), this);
    UnFicheroPorFactura->setObjectName(QStringLiteral("UnFicheroPorFactura"));
    UnFicheroPorFactura->setChecked(true);
    lay->addWidget(UnFicheroPorFactura);
    // One file per invoice applies only to Word and PDF. The call below sets the starting state
    // for the PDF default.
    auto updateOne = [this] {
        const int f = RadioFormato->checkedId();
        UnFicheroPorFactura->setEnabled(f == int(InvoiceExportFormat::Word) || f == int(InvoiceExportFormat::Pdf));
    };
    connect(RadioFormato, &QButtonGroup::idClicked, this, updateOne);
    updateOne();

    auto *folder = new QFormLayout;
    folder->addRow(QStringLiteral("Carpeta "), folderRow(this, s_, EditCarpeta, BotonCarpeta));
    lay->addLayout(folder);

    auto *buttons = new QHBoxLayout;
    Exportar = exportButton(this, "Exportar", QStringLiteral("&Exportar"), QStringLiteral("Grabar los ficheros"));
    Cerrar = exportButton(this, "Cerrar", QStringLiteral("&Cerrar"), QStringLiteral("Cerrar"));
    buttons->addWidget(Exportar);
    buttons->addStretch();
    buttons->addWidget(Cerrar);
    lay->addLayout(buttons);
    connect(Exportar, &QPushButton::clicked, this, [this] { exportFiles(); });
    connect(Cerrar, &QPushButton::clicked, this, &QDialog::reject);

    startChoice(s_, EditEmpresa, DesdeFecha, HastaFecha);
}

TFExportaFacturas::~TFExportaFacturas() = default;

void TFExportaFacturas::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

InvoiceExportChoice TFExportaFacturas::choice() const
{
    InvoiceExportChoice c;
    c.empresa = EditEmpresa->currentData().toString().trimmed();
    c.desde = DesdeFecha->date().value_or(QDate());
    c.hasta = HastaFecha->date().value_or(QDate());
    // A typed client wins over a multi-selection. With neither, the client list is empty.
    if (!EditLocal->text().trimmed().isEmpty())
        c.clientes = {EditLocal->text().trimmed()};
    else
        c.clientes = variosClientes_;
    // The cast relies on a button always being checked; the PDF default ensures that.
    c.format = InvoiceExportFormat(RadioFormato->checkedId());
    c.onePerInvoice = UnFicheroPorFactura->isChecked();
    c.folder = QDir::fromNativeSeparators(EditCarpeta->text().trimmed());
    return c;
}

QStringList TFExportaFacturas::exportFiles()
{
    QStringList files;
    // Only the dates are checked here, since this window has no number boxes.
    if (!datesTaken(s_.msg(), {DesdeFecha, HastaFecha}))
        return files;
    guarded(s_.msg(), [&] {
        BatchProgress progress(this, QStringLiteral("Exportando facturas..."), QStringLiteral("Exportación"));
        files = exportInvoices(s_, choice(), progress.callback<int>());
    });
    return files;
}

void registerExportWindows(WindowRegistry &windows, Session &s)
{
    windows.add(QStringLiteral("TFExportaAsientos"), [&s](const OpenRequest &r) {
        // The target comes from the request's `Target` preset. An unknown name is reported and no
        // window opens.
        const auto target = targetNamed(r.preset(preset::Target).toString());
        if (!target) {
            s.msg().error(QStringLiteral("Programa de contabilidad desconocido: %1").arg(r.preset(preset::Target).toString()));
            return;
        }
        (new TFExportaAsientos(s, *target, r.parent))->open(r);
    });
    // Both openers capture the session, and this one also the registry, by reference, so both must
    // outlive the registered openers.
    windows.add(QStringLiteral("TFExportaFacturas"), freshOpener<TFExportaFacturas>([&s, &windows](const OpenRequest &r) {
                    return new TFExportaFacturas(s, &windows, r.parent);
                }));
}

} // namespace ravelmon::invoicing
