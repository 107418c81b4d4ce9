/*
 * Shows a dialog of filters (type, town, province, postcode) for the other-companies listing.
 * prepare() fills the labels and the type choices from the database. open() runs prepare(), shows
 * the dialog modally and schedules it for deletion, so each window is used for one showing. run()
 * reads the rows that match filter(), then previews or prints them or writes an export file,
 * according to the button's tag.
 */
#include "listin_window.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "parties/agenda_labels.h"
#include "parties/other_companies_listing.h"
#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/desktop_open.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::parties {

TFSelListin::TFSelListin(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFSelListin"));
    setWindowTitle(QStringLiteral("Listados Varios"));
    auto *lay = new QVBoxLayout(this);
    auto *box = new QGroupBox(QStringLiteral(" Filtros de selección"), this);
    auto *form = new QFormLayout(box);
    EditTipo = new QComboBox(box);
    EditTipo->setObjectName(QStringLiteral("EditTipo"));
    EditTipo->setEditable(true);
    EditPoblacion = new QLineEdit(box);
    EditPoblacion->setObjectName(QStringLiteral("EditPoblacion"));
    EditProvincia = new QLineEdit(box);
    EditProvincia->setObjectName(QStringLiteral("EditProvincia"));
    EditCP = new QLineEdit(box);
    EditCP->setObjectName(QStringLiteral("EditCP"));
    LabelTipo = new QLabel(box);
    LabelPoblacion = new QLabel(box);
    LabelProvincia = new QLabel(box);
    LabelCP = new QLabel(box);
    form->addRow(LabelTipo, EditTipo);
    form->addRow(LabelPoblacion, EditPoblacion);
    form->addRow(LabelProvincia, EditProvincia);
    form->addRow(LabelCP, EditCP);
    lay->addWidget(box);

    auto *buttons = new QHBoxLayout;
    // Makes a named tool button with an icon, text and tooltip, and adds it to the button row.
    auto button = [&](const char *name, const QString &text, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setText(text);
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    Pantalla = button("Pantalla", QStringLiteral("Pantalla"), QStringLiteral("Visualizar o Exportar el Listado"),
                      QStyle::SP_FileDialogContentsView);
    BImpresora = button("BImpresora", QStringLiteral("Impresora"), QStringLiteral("Imprimir el Listado"), QStyle::SP_DialogSaveButton);
    btnExportar = button("btnExportar", QStringLiteral("Excel"), QStringLiteral("Exportar a Excel"), QStyle::SP_FileIcon);
    buttons->addStretch();
    BotonNo = button("BotonNo", QStringLiteral("Cerrar"), QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton);
    lay->addLayout(buttons);
    // The tags are 0 for the screen, 1 for the printer and 2 for the Excel export.
    connect(Pantalla, &QToolButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QToolButton::clicked, this, [this] { run(1); });
    connect(btnExportar, &QToolButton::clicked, this, [this] { run(2); });
    connect(BotonNo, &QToolButton::clicked, this, &QDialog::reject);
}

TFSelListin::~TFSelListin() = default;

void TFSelListin::prepare()
{
    // The labels are taken by their index in the companies' agenda labels; a missing index gives
    // empty text. A database failure is shown through msg() and stops the rest of the filling.
    guarded(s_.msg(), [&] {
        const QStringList labels = readAgendaLabels(s_.db(), AgendaBook::Companies);
        setWindowTitle(QStringLiteral("Listados ") + labels.value(30));
        LabelTipo->setText(labels.value(15));
        LabelPoblacion->setText(labels.value(4));
        LabelProvincia->setText(labels.value(17));
        LabelCP->setText(labels.value(16));
        EditTipo->clear();
        // An empty first entry lets the type be left blank.
        EditTipo->addItem(QString());
        EditTipo->addItems(columnTexts(s_.db(), QStringLiteral("SELECT Tipo FROM TiposEmpreVarias ORDER BY Tipo")));
    });
}

void TFSelListin::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    // Runs after the modal loop returns; the dialog is deleted later, once control is back in the
    // event loop.
    deleteLater();
}

ListinFilter TFSelListin::filter() const
{
    // Only the type is trimmed; the town, province and postcode are passed as typed.
    return {EditTipo->currentText().trimmed(), EditPoblacion->text(), EditProvincia->text(), EditCP->text()};
}

void TFSelListin::run(int tag)
{
    guarded(s_.msg(), [&] {
        ListinRows rows;
        {
            // The wait cursor lasts only for the read.
            WaitCursor wait;
            rows = readListinRows(s_, filter());
        }
        // With no rows, the no-data message is shown and nothing is printed or exported.
        if (rows.rows.empty()) {
            report::showNoDataForListing(s_);
            return;
        }
        // Tag 0 previews and tag 1 prints; the tag is passed on as the mode. Any other tag falls
        // through to the export.
        if (tag == 0 || tag == 1) {
            TFLisListin listing(s_, rows);
            report::printOrPreview(s_, listing.layout(), tag, this);
            return;
        }
        // The file's path is shown with native separators and then opened with the desktop's
        // handler.
        const QString path = writeListinExport(s_, rows);
        s_.msg().information(QStringLiteral("Fichero generado en ") + QDir::toNativeSeparators(path));
        openWithDesktop(QUrl::fromLocalFile(path));
    });
}

} // namespace ravelmon::parties
