/*
 * Builds the gaming-tax return dialog and the tax-rates dialog, and registers both with the window
 * registry. TFDocumentosTasas collects a company, region, quarter and year. prepare turns these
 * into a TaxReturnRequest and calls buildTaxReturn. run then sends the result to a
 * TFLisDeclaracionTasas layout for preview or print, and writeFile passes it to writeModel045File.
 * The rates button opens TFTarifasTasas for the region currently chosen. TFTarifasTasas binds the
 * TaxRates dataset to a grid and a form, and only lets the dialog close once settleAndRelease
 * agrees. Both dialogs run modally from open and then schedule their own deletion.
 */
#include "tax_return_windows.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "invoicing/model045_files.h"
#include "invoicing/tax_rates.h"
#include "invoicing/ui/record_foot.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/heading.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/selector_button.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::invoicing {

namespace {

// The rates window's registry name, used both to open it from the returns dialog and to register
// it, so the two always match.
const QString RatesWindow = QStringLiteral("TFTarifasTasas");

// The two model 045 kinds get fixed titles. Printed, and any kind the switch does not name, falls
// through to a title built from the document's name: a document named "X" gives "Tasa Fiscal sobre
// el Juego - X".
QString documentTitle(const TaxDocument &d)
{
    switch (d.kind) {
    case TaxDocumentKind::Model045Xml:
        return QStringLiteral("Modelo 045 - Fichero XML");
    case TaxDocumentKind::Model045Magnetic:
        return QStringLiteral("Modelo 045 - Soporte magnético");
    case TaxDocumentKind::Printed:
        break;
    }
    return QStringLiteral("Tasa Fiscal sobre el Juego - ") + d.name;
}

} // namespace

// ------------------------------------------------------------------ returns

TFDocumentosTasas::TFDocumentosTasas(Session &s, const WindowRegistry *windows, const TaxDocument &document, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), document_(document)
{
    setObjectName(QStringLiteral("TFDocumentosTasas"));
    setWindowTitle(documentTitle(document_));
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(document_.name, this));

    auto *datos = new QGroupBox(QStringLiteral(" Declaración"), this);
    auto *g = new QGridLayout(datos);
    EditEmpresa = new QComboBox(datos);
    EditEmpresa->setObjectName(QStringLiteral("EditEmpresa"));
    g->addWidget(new QLabel(QStringLiteral("Empresa "), datos), 0, 0);
    g->addWidget(EditEmpresa, 0, 1, 1, 2);
    EditComunidad = new QComboBox(datos);
    EditComunidad->setObjectName(QStringLiteral("EditComunidad"));
    // The combo lists every known region. setCurrentText only selects a matching item, so a
    // document whose region is not in the list leaves the first region selected.
    for (const TaxRegion &r : taxRegions())
        EditComunidad->addItem(r.name);
    EditComunidad->setCurrentText(document_.region);
    // A regional return is that region's; only the model 045 files may be made for another.
    EditComunidad->setEnabled(writesFile());
    g->addWidget(new QLabel(QStringLiteral("Comunidad "), datos), 1, 0);
    g->addWidget(EditComunidad, 1, 1, 1, 2);
    EditTrimestre = new QComboBox(datos);
    EditTrimestre->setObjectName(QStringLiteral("EditTrimestre"));
    EditTrimestre->addItems({QStringLiteral("1T"), QStringLiteral("2T"), QStringLiteral("3T"), QStringLiteral("4T")});
    // Picks the current quarter from today's month. May gives (5 - 1) / 3 = 1, which is "2T";
    // December gives 11 / 3 = 3, which is "4T".
    EditTrimestre->setCurrentIndex((s_.today().month() - 1) / 3);
    EditEjercicio = new WholeSpinBox(s_.msg(), datos);
    EditEjercicio->setObjectName(QStringLiteral("EditEjercicio"));
    EditEjercicio->setRange(1900, 9999);
    EditEjercicio->setValue(s_.today().year());
    g->addWidget(new QLabel(QStringLiteral("Periodo de devengo "), datos), 2, 0);
    g->addWidget(EditTrimestre, 2, 1);
    g->addWidget(EditEjercicio, 2, 2);
    EditFichero = new QLineEdit(datos);
    EditFichero->setObjectName(QStringLiteral("EditFichero"));
    EditFichero->setMinimumWidth(380);
    LupaFichero = new QToolButton(datos);
    LupaFichero->setObjectName(QStringLiteral("LupaFichero"));
    LupaFichero->setText(QStringLiteral("..."));
    // The file path row is laid out only for the model 045 kinds. For Printed the edit and its
    // button are still created but hidden, so the members are never null.
    if (writesFile()) {
        g->addWidget(new QLabel(QStringLiteral("Fichero "), datos), 3, 0);
        g->addWidget(EditFichero, 3, 1);
        g->addWidget(LupaFichero, 3, 2, Qt::AlignLeft);
    } else {
        EditFichero->hide();
        LupaFichero->hide();
    }
    g->setColumnStretch(1, 1);
    lay->addWidget(datos);
    TextoAyuda = new QLabel(this);
    TextoAyuda->setObjectName(QStringLiteral("TextoAyuda"));
    TextoAyuda->setWordWrap(true);
    TextoAyuda->setMaximumWidth(560);
    // Help text depends on both the document kind and the region. The label hides itself when
    // there is no text. It is connected to region changes and also called once now, so the first
    // region shown already has its help.
    auto showHelp = [this] {
        const QString help = taxDocumentHelp(document_.kind, EditComunidad->currentText());
        TextoAyuda->setText(help);
        TextoAyuda->setVisible(!help.isEmpty());
    };
    connect(EditComunidad, &QComboBox::currentTextChanged, this, showHelp);
    showHelp();
    lay->addWidget(TextoAyuda);

    auto *buttons = new QHBoxLayout;
    Pantalla = selectorButton(this, buttons, "Pantalla", QStringLiteral("Pantalla"), QStringLiteral("Visualizar la declaración"),
                              QStyle::SP_FileDialogContentsView);
    BImpresora = selectorButton(this, buttons, "BImpresora", QStringLiteral("Impresora"), QStringLiteral("Imprimir la declaración"),
                                QStyle::SP_DialogSaveButton);
    BFichero = selectorButton(this, buttons, "BFichero", QStringLiteral("Generar fichero"),
                              QStringLiteral("Escribir el fichero del modelo 045"), QStyle::SP_DriveFDIcon);
    // Printed returns have no file to write, so their "Generar fichero" button is hidden.
    BFichero->setVisible(writesFile());
    BTarifas = selectorButton(this, buttons, "BTarifas", QStringLiteral("Tarifas"), QStringLiteral("Tarifas de la tasa por tipo de máquina"),
                              QStyle::SP_FileDialogDetailedView);
    buttons->addStretch();
    BotonNo = selectorButton(this, buttons, "BotonNo", QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton);
    lay->addLayout(buttons);

    // Tag 0 previews and tag 1 prints; run passes the tag straight on to report::printOrPreview.
    connect(Pantalla, &QToolButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QToolButton::clicked, this, [this] { run(1); });
    connect(BFichero, &QToolButton::clicked, this, [this] { writeFile(); });
    connect(BotonNo, &QToolButton::clicked, this, &QDialog::reject);
    // The save-file filter follows the document kind: XML for Model045Xml, plain text for the
    // magnetic file. A cancelled chooser returns an empty path, which leaves the current path
    // untouched.
    connect(LupaFichero, &QToolButton::clicked, this, [this] {
        const QString path = chooseSaveFile(this, QStringLiteral("Fichero del modelo 045"), EditFichero->text(),
                                             document_.kind == TaxDocumentKind::Model045Xml
                                                 ? QStringLiteral("XML (*.xml)")
                                                 : QStringLiteral("Texto (*.txt)"));
        if (!path.isEmpty())
            EditFichero->setText(QDir::toNativeSeparators(path));
    });
    // The rates window is opened for the region currently shown in EditComunidad, not the
    // document's own region. Any failure while opening is reported through the session's messages.
    bindOpener(BTarifas, windows_, RatesWindow, [this] {
        OpenRequest r;
        r.parent = this;
        r.setPreset(preset::Region, EditComunidad->currentText());
        guarded(s_.msg(), [&] { windows_->open(RatesWindow, r); });
    });
    if (writesFile()) {
        // proposeFileName keeps only the folder of whatever path is in the edit. The placeholder
        // file name "x" makes that folder the printouts directory itself; without it the
        // directory's parent would be taken. proposeFileName then replaces "x" with the name for
        // the period, and the connections below rename the file again whenever the quarter or year
        // changes.
        EditFichero->setText(QDir::toNativeSeparators(QDir(s_.paths().impresionesDir()).filePath(QStringLiteral("x"))));
        proposeFileName();
        connect(EditTrimestre, &QComboBox::currentIndexChanged, this, [this] { proposeFileName(); });
        connect(EditEjercicio, &QSpinBox::valueChanged, this, [this] { proposeFileName(); });
    }

    // Companies are listed by Control. If several companies are flagged as default, the lowest
    // Control wins. If none is flagged, the combo stays on the first company.
    guarded(s_.msg(), [&] {
        EditEmpresa->addItems(columnTexts(s_.db(), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control")));
        const QString predeterminada =
            scalar(s_.db(), QStringLiteral("SELECT Control FROM Empresa WHERE EmpresaPredeterminada = 1 ORDER BY Control")).toString();
        if (!predeterminada.isEmpty())
            EditEmpresa->setCurrentText(predeterminada);
    });
}

TFDocumentosTasas::~TFDocumentosTasas() = default;

// The request is not used. The dialog runs modally, then deleteLater frees it once control returns
// to the event loop.
void TFDocumentosTasas::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

// model045FileName takes a whole TaxReturn, so a throwaway one is filled with only the quarter and
// year. Index 2 ("3T") becomes trimestre 3. The new name goes into the folder of the path already
// typed, so a folder chosen with LupaFichero is kept.
void TFDocumentosTasas::proposeFileName()
{
    TaxReturn r;
    r.request.trimestre = EditTrimestre->currentIndex() + 1;
    r.request.ejercicio = EditEjercicio->value();
    const QString folder = QFileInfo(QDir::fromNativeSeparators(EditFichero->text())).absolutePath();
    EditFichero->setText(QDir::toNativeSeparators(
        QDir(folder).filePath(model045FileName(r, document_.kind == TaxDocumentKind::Model045Xml))));
}

// A year still being typed is committed first. If it is refused, nullopt comes back at once, since
// the refusal has already been shown. If buildTaxReturn throws, guarded reports the error and r
// stays empty.
std::optional<TaxReturn> TFDocumentosTasas::prepare()
{
    if (!EditEjercicio->commitTyping())
        return std::nullopt;
    TaxReturnRequest q;
    q.region = EditComunidad->currentText();
    // The company code is trimmed, so surrounding spaces in the combo text do not reach the
    // request.
    q.empresa = EditEmpresa->currentText().trimmed();
    q.trimestre = EditTrimestre->currentIndex() + 1;
    q.ejercicio = EditEjercicio->value();
    std::optional<TaxReturn> r;
    guarded(s_.msg(), [&] {
        WaitCursor wait;
        r = buildTaxReturn(s_, q);
    });
    return r;
}

// prepare has already reported any failure, so run only returns. A return with no lines shows the
// no-data notice instead of an empty listing. The listing form exists only for the duration of the
// print or preview call.
void TFDocumentosTasas::run(int tag)
{
    const auto r = prepare();
    if (!r)
        return;
    guarded(s_.msg(), [&] {
        if (r->lines.empty()) {
            report::showNoDataForListing(s_);
            return;
        }
        TFLisDeclaracionTasas form(s_, *r, documentTitle(document_));
        report::printOrPreview(s_, form.layout(), tag, this);
    });
}

// Returns false without a message for Printed documents. Otherwise a blank path is refused with a
// warning before any data is built. written changes only when writeModel045File returns, so a
// throw inside guarded leaves it false.
bool TFDocumentosTasas::writeFile()
{
    if (!writesFile())
        return false;
    const QString path = QDir::fromNativeSeparators(EditFichero->text().trimmed());
    if (path.isEmpty()) {
        s_.msg().warning(QStringLiteral("Debe indicar el fichero"));
        return false;
    }
    const auto r = prepare();
    if (!r)
        return false;
    bool written = false;
    guarded(s_.msg(), [&] { written = writeModel045File(s_, *r, path, document_.kind == TaxDocumentKind::Model045Xml); });
    return written;
}

// ------------------------------------------------------------------ rates

TFTarifasTasas::TFTarifasTasas(Session &s, const QString &region, QWidget *parent)
    : QDialog(parent), s_(s), logic_(std::make_unique<TaxRates>(s, region))
{
    setObjectName(QStringLiteral("TFTarifasTasas"));
    setWindowTitle(QStringLiteral("Tarifas de Tasas"));
    // Grid, form edits and record foot all work on this one TTarifas dataset through the binder,
    // so moving in the grid changes what the edits show.
    Dataset &d = logic_->TTarifas();
    binder_ = new DataBinder(d, s_.msg(), this);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(headingLabel(region, this));
    Grid = new DbGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Both fee columns read the database value as Money and show its formatted text.
    auto money = [](const QVariant &v) { return Money::fromDb(v).toString(); };
    Grid->setDataset(d, {{QStringLiteral("Ejercicio"), QStringLiteral("Ejercicio"), 70},
                         {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 50},
                         {QStringLiteral("Cuota"), QStringLiteral("Cuota trimestral"), 130, money},
                         {QStringLiteral("CuotaBaja"), QStringLiteral("Baja temporal"), 130, money},
                         {QStringLiteral("Jugadores"), QStringLiteral("Jugadores"), 90}});
    lay->addWidget(Grid, 1);

    auto *form = new QFormLayout;
    auto *ejercicio = new WholeSpinBox(s_.msg(), this);
    ejercicio->setObjectName(QStringLiteral("Ejercicio"));
    // With no rate shown the box is blank, not a year no one chose; its lowest value stands for
    // that blank and is refused on saving.
    ejercicio->setRange(1899, 9999);
    ejercicio->setSpecialValueText(QStringLiteral(" "));
    binder_->bind(ejercicio, QStringLiteral("Ejercicio"));
    form->addRow(QStringLiteral("Ejercicio "), ejercicio);
    const std::pair<const char *, const char *> fields[] = {
        {"Tipo de máquina ", "Tipo"}, {"Cuota trimestral ", "Cuota"}, {"Cuota baja temporal ", "CuotaBaja"}};
    for (const auto &[caption, field] : fields) {
        auto *e = binder_->newEdit(QString::fromLatin1(field), this);
        e->setObjectName(QString::fromLatin1(field));
        // The machine type is a single character.
        if (QLatin1String(field) == QLatin1String("Tipo"))
            e->setMaxLength(1);
        binder_->bind(e, QString::fromLatin1(field));
        form->addRow(QString::fromUtf8(caption), e);
    }
    auto *jugadores = new WholeSpinBox(s_.msg(), this);
    jugadores->setObjectName(QStringLiteral("Jugadores"));
    // The players count allows 0 to 99; 0 is for types without players, as the tooltip tells the
    // user.
    jugadores->setRange(0, 99);
    jugadores->setToolTip(QStringLiteral("Jugadores de las máquinas de este tipo; 0 si el tipo no los tiene"));
    binder_->bind(jugadores, QStringLiteral("Jugadores"));
    form->addRow(QStringLiteral("Jugadores "), jugadores);
    lay->addLayout(form);
    // Only the navigator from the record foot is kept.
    Navega = addRecordFoot(*this, *lay, s_, d).navega;
    // The binder is refreshed only after the rates are opened, so the controls show the loaded
    // rows and not an empty dataset. If opening fails, guarded reports it and the refresh still
    // runs.
    binder_->followEditing();
    guarded(s_.msg(), [this] { logic_->open(); });
    binder_->refresh();
    resize(560, 460);
}

TFTarifasTasas::~TFTarifasTasas() = default;

void TFTarifasTasas::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

// Closing goes through settleAndRelease with the rates dataset and a callback that closes the
// logic. When it returns false, QDialog::done is skipped and the dialog stays open.
void TFTarifasTasas::done(int result)
{
    if (settleAndRelease(s_, logic_->TTarifas(), [this] { logic_->close(); }))
        QDialog::done(result);
}

// ------------------------------------------------------------------ registration

void registerTaxReturnWindows(WindowRegistry &windows, Session &s)
{
    // The document comes from the request's Document preset. An unknown name throws UserError with
    // that name before any dialog is created.
    windows.add(QStringLiteral("TFDocumentosTasas"), freshOpener<TFDocumentosTasas>([&windows, &s](const OpenRequest &r) {
                    const QString name = r.preset(preset::Document).toString();
                    const auto document = taxDocument(name);
                    if (!document)
                        throw UserError(QStringLiteral("Documento desconocido: ") + name);
                    return new TFDocumentosTasas(s, &windows, *document, r.parent);
                }));
    // The region comes from the Region preset and must be one findTaxRegion knows; otherwise
    // UserError names it.
    windows.add(RatesWindow, freshOpener<TFTarifasTasas>([&s](const OpenRequest &r) {
                    QString region = r.preset(preset::Region).toString();
                    if (!findTaxRegion(region))
                        throw UserError(QStringLiteral("Comunidad desconocida: ") + region);
                    return new TFTarifasTasas(s, region, r.parent);
                }));
}

} // namespace ravelmon::invoicing
