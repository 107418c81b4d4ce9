#include "data_transfer_windows.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dates.h"
#include "platform/errors.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/number_text.h"
#include "platform/open_request.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::collections {

namespace {

QString tx(const char *s) { return QString::fromUtf8(s); }

const char *const ExportTitles[] = {"Exportación de datos a ficheros Excel",
                                    "Exportación de datos a ficheros Excel (ver. anterior)",
                                    "Exportación de datos a ficheros RAVELMON"};

QLineEdit *edit(const char *name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(tx(name));
    e->setMaxLength(maxLength);
    return e;
}

QToolButton *toolButton(const char *name, const char *text, const char *hint, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(tx(name));
    b->setText(tx(text));
    b->setToolTip(tx(hint));
    return b;
}

} // namespace

TFExportaDatos::TFExportaDatos(Session &s, const WindowRegistry *windows, int mode, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), format_(ExportFormat(std::clamp(mode, 0, 2)))
{
    setObjectName(tx("TFExportaDatos"));
    setWindowTitle(tx(ExportTitles[int(format_)]));
    build();
}

void TFExportaDatos::build()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top);

    auto *filters = new QGroupBox(tx(" Recaudaciones a exportar "), this);
    auto *form = new QFormLayout(filters);
    auto *period = new QHBoxLayout;
    DesdeFecha = new CalendarDateEdit(s_.msg(), filters, tx("DesdeFecha"));
    HastaFecha = new CalendarDateEdit(s_.msg(), filters, tx("HastaFecha"));
    // Another installation reads only these dates: the boxes offer no other.
    if (format_ == ExportFormat::Ravelmon)
        for (QDateEdit *d : {DesdeFecha, HastaFecha})
            d->setDateRange(FirstTypedDate, LastTypedDate);
    period->addWidget(DesdeFecha);
    period->addWidget(new QLabel(tx(" Hasta "), filters));
    period->addWidget(HastaFecha);
    period->addStretch();
    form->addRow(tx("Desde Fecha "), period);
    EditEmpresa = edit("EditEmpresa", 15, filters);
    EditZona = edit("EditZona", 15, filters);
    EditRecaudador = edit("EditRecaudador", 15, filters);
    form->addRow(tx("Empresa "), EditEmpresa);
    form->addRow(tx("Zona "), EditZona);
    form->addRow(tx("Recaudador "), EditRecaudador);

    auto *clients = new QHBoxLayout;
    auto *several = toolButton("BotonVariosLocales", "...", "Selección de varios Clientes", filters);
    EditLocal = edit("EditLocal", 5, filters);
    EditLocal->setToolTip(tx("Filtro para un Cliente (opcional)"));
    auto *search = toolButton("BotonBuscaLocal", "?", "Buscar Cliente", filters);
    clients->addWidget(several);
    clients->addWidget(EditLocal);
    clients->addWidget(search);
    form->addRow(tx("Cliente "), clients);
    auto *machine = new QHBoxLayout;
    EditMaquina = edit("EditMaquina", 4, filters);
    auto *searchMachine = toolButton("BotonBuscaMaquina", "?", "Buscar Máquina", filters);
    machine->addWidget(EditMaquina);
    machine->addWidget(searchMachine);
    form->addRow(tx("Máquina "), machine);
    top->addWidget(filters);

    bindOpener(search, windows_, tx("TFBuscaClientes"), [this] {
        openSearch(tx("TFBuscaClientes"), 1, [this](const QVariantMap &p) {
            EditLocal->setText(p.value(QString::fromUtf8(pick::Code)).toString());
            variosClientes_.clear();
        });
    });
    bindOpener(several, windows_, tx("TFClienteSel"), [this] {
        variosClientes_.clear();
        openSearch(tx("TFClienteSel"), 3, [this](const QVariantMap &p) {
            variosClientes_ = p.value(QString::fromUtf8(pick::Codes)).toStringList();
            if (!variosClientes_.isEmpty()) {
                EditLocal->clear();
                EditLocal->setPlaceholderText(tx("%1 clientes").arg(variosClientes_.size()));
            }
        });
    });
    bindOpener(searchMachine, windows_, tx("TFBuscaMaquinas"), [this] {
        openSearch(tx("TFBuscaMaquinas"), 0,
                   [this](const QVariantMap &p) { EditMaquina->setText(p.value(QString::fromUtf8(pick::Code)).toString()); });
    });
    connect(EditLocal, &QLineEdit::textEdited, this, [this] {
        variosClientes_.clear();
        EditLocal->setPlaceholderText({});
    });

    auto *tables = new QGroupBox(tx(" Tablas "), this);
    auto *tablesLay = new QVBoxLayout(tables);
    Tablas = new QListWidget(tables);
    Tablas->setObjectName(tx("Tablas"));
    for (const TransferTable &t : transferTables()) {
        auto *item = new QListWidgetItem(t.caption, Tablas);
        item->setData(Qt::UserRole, t.table);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    Tablas->setMinimumWidth(Tablas->sizeHintForColumn(0) + 40);
    tablesLay->addWidget(Tablas);
    top->addWidget(tables);

    auto *folder = new QHBoxLayout;
    folder->addWidget(new QLabel(tx("Carpeta "), this));
    EditCarpeta = edit("EditCarpeta", 255, this);
    folder->addWidget(EditCarpeta);
    auto *browse = toolButton("BotonCarpeta", "...", "Elegir la carpeta de la exportación", this);
    folder->addWidget(browse);
    root->addLayout(folder);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString dir = chooseFolder(this, tx("Carpeta de la exportación"), EditCarpeta->text());
        if (!dir.isEmpty())
            EditCarpeta->setText(QDir::toNativeSeparators(dir));
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BotonExportar = new QPushButton(tx("Exportar"), this);
    BotonExportar->setObjectName(tx("BotonExportar"));
    auto *close = new QPushButton(tx("Cerrar"), this);
    close->setObjectName(tx("BotonCerrar"));
    buttons->addWidget(BotonExportar);
    buttons->addWidget(close);
    root->addLayout(buttons);
    connect(BotonExportar, &QPushButton::clicked, this, [this] { exportar(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFExportaDatos::openSearch(const QString &window, int mode, std::function<void(const QVariantMap &)> onPick)
{
    OpenRequest r;
    r.mode = mode;
    r.parent = this;
    r.onPick = std::move(onPick);
    guarded(s_.msg(), [&] { windows_->open(window, r); });
}

void TFExportaDatos::open(const OpenRequest &)
{
    if (!s_.rights().ComprobarProceso(exportProcess(format_))) {
        if (testAttribute(Qt::WA_DeleteOnClose))
            deleteLater();
        return;
    }
    const QDate today = s_.today();
    DesdeFecha->setDate(QDate(today.year(), today.month(), 1));
    HastaFecha->setDate(today);
    EditCarpeta->setText(QDir::toNativeSeparators(defaultExportFolder(s_.paths())));
    showModal(*this);
}

ExportChoices TFExportaDatos::choices() const
{
    ExportChoices c;
    c.desde = DesdeFecha->date();
    c.hasta = HastaFecha->date();
    c.empresa = EditEmpresa->text().trimmed();
    c.zona = EditZona->text().trimmed();
    c.recaudador = EditRecaudador->text().trimmed();
    c.maquina = EditMaquina->text().trimmed();
    c.clientes = EditLocal->text().trimmed().isEmpty() ? variosClientes_ : QStringList{EditLocal->text().trimmed()};
    for (int i = 0; i < Tablas->count(); ++i)
        if (Tablas->item(i)->checkState() == Qt::Checked)
            c.tables << Tablas->item(i)->data(Qt::UserRole).toString();
    c.folder = QDir::fromNativeSeparators(EditCarpeta->text().trimmed());
    return c;
}

QString TFExportaDatos::exportar()
{
    QString written;
    for (CalendarDateEdit *d : {DesdeFecha, HastaFecha})
        if (!d->commitTyping())
            return written;
    guarded(s_.msg(), [&] {
        BatchProgress progress(this, tx("Exportando datos..."));
        const ExportResult r = exportData(s_, format_, choices(), progress.callback<qint64>());
        progress.finish();
        if (r.cancelled) {
            s_.msg().information(tx("Exportación cancelada. No se ha creado ningún fichero."));
            return;
        }
        qint64 rows = 0;
        for (const auto &c : r.counts)
            rows += c.second;
        written = r.file;
        s_.msg().information(tx("Exportación de datos realizada con éxito.\r\rFichero: %1\rRegistros: %2")
                                 .arg(QDir::toNativeSeparators(r.file))
                                 .arg(rows));
    });
    return written;
}

TFImportaDatos::TFImportaDatos(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(tx("TFImportaDatos"));
    setWindowTitle(tx("Importación de datos de ficheros RAVELMON"));
    build();
}

void TFImportaDatos::build()
{
    auto *root = new QVBoxLayout(this);
    auto *file = new QHBoxLayout;
    file->addWidget(new QLabel(tx("Fichero "), this));
    EditFichero = edit("EditFichero", 1024, this);
    file->addWidget(EditFichero);
    auto *browse = toolButton("BotonFichero", "...", "Elegir el fichero RAVELMON", this);
    file->addWidget(browse);
    BotonComprobar = new QPushButton(tx("Comprobar"), this);
    BotonComprobar->setObjectName(tx("BotonComprobar"));
    file->addWidget(BotonComprobar);
    root->addLayout(file);

    Resumen = new QPlainTextEdit(this);
    Resumen->setObjectName(tx("Resumen"));
    Resumen->setReadOnly(true);
    Resumen->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));   // the counts line up in columns
    Resumen->setLineWrapMode(QPlainTextEdit::NoWrap);
    Resumen->setMinimumSize(1000, 380);
    root->addWidget(Resumen);

    AnadirDesconocidos = new QCheckBox(tx("Añadir los clientes y máquinas que no existen aquí"), this);
    AnadirDesconocidos->setObjectName(tx("AnadirDesconocidos"));
    AnadirDesconocidos->setEnabled(false);
    root->addWidget(AnadirDesconocidos);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BotonImportar = new QPushButton(tx("Importar"), this);
    BotonImportar->setObjectName(tx("BotonImportar"));
    BotonImportar->setEnabled(false);
    auto *close = new QPushButton(tx("Cerrar"), this);
    close->setObjectName(tx("BotonCerrar"));
    buttons->addWidget(BotonImportar);
    buttons->addWidget(close);
    root->addLayout(buttons);

    connect(browse, &QToolButton::clicked, this, [this] {
        const QString f = chooseOpenFile(this, tx("Fichero RAVELMON"), EditFichero->text(),
                                          tx("Ficheros RAVELMON (*.rvm);;Todos los ficheros (*)"));
        if (!f.isEmpty()) {
            EditFichero->setText(QDir::toNativeSeparators(f));
            comprobar();
        }
    });
    // Another file must be checked before it can be imported.
    connect(EditFichero, &QLineEdit::textChanged, this, [this] {
        plan_.reset();
        Resumen->clear();
        BotonImportar->setEnabled(false);
        AnadirDesconocidos->setEnabled(false);
    });
    connect(BotonComprobar, &QPushButton::clicked, this, [this] { comprobar(); });
    connect(BotonImportar, &QPushButton::clicked, this, [this] { importar(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFImportaDatos::open(const OpenRequest &)
{
    if (!s_.rights().ComprobarProceso(ImportProcess)) {
        if (testAttribute(Qt::WA_DeleteOnClose))
            deleteLater();
        return;
    }
    if (EditFichero->text().isEmpty())
        EditFichero->setText(QDir::toNativeSeparators(defaultExportFolder(s_.paths())) + QDir::separator());
    showModal(*this);
}

bool TFImportaDatos::comprobar()
{
    plan_.reset();
    Resumen->clear();
    BotonImportar->setEnabled(false);
    return guarded(s_.msg(), [&] {
        const QString path = QDir::fromNativeSeparators(EditFichero->text().trimmed());
        if (path.isEmpty() || !QFileInfo(path).isFile())
            throw UserError(tx("Elija el fichero RAVELMON que quiere importar."));
        BatchProgress progress(this, tx("Comprobando el fichero..."));
        plan_ = checkRavelmonFile(s_, path, progress.callback<qint64>());
        progress.finish();
        showPlan();
    });
}

void TFImportaDatos::showPlan()
{
    const ImportPlan &p = *plan_;
    QStringList lines;
    // A control record without an ID sends none: the line says only what the file names.
    QStringList from;
    if (!p.header.installation.isEmpty())
        from << tx("de la instalación %1").arg(p.header.installation);
    if (!p.header.company.isEmpty())
        from << (from.isEmpty() ? tx("de la empresa %1") : tx("empresa %1")).arg(p.header.company);
    lines << (from.isEmpty() ? tx("Fichero sin instalación ni empresa en su cabecera") : tx("Fichero ") + from.join(QStringLiteral(", ")))
          << tx("Recaudaciones del %1 al %2, creado el %3")
                 .arg(formatDate(p.header.from), formatDate(p.header.to),
                      p.header.created.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
          << QString();
    lines << tx("Tabla                    En fichero    Nuevos   Ya existen   Distintos   "
                "Con clientes/máquinas nuevos   No se importan");
    for (const ImportTableCount &t : p.tables)
        lines << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(t.caption, -23)
                     .arg(t.inFile, 10)
                     .arg(t.fresh, 9)
                     .arg(t.present, 12)
                     .arg(t.conflicts, 11)
                     .arg(t.needsUnknown, 30)
                     .arg(t.leftOut, 16);
    auto list = [&lines](const QString &title, qint64 count, const QStringList &items) {
        if (count == 0)
            return;
        lines << QString() << title.arg(count);
        // One line each: a name may hold a tab or a line break.
        for (QString item : items)
            lines << item.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
        if (count > items.size())
            lines << tx("... y %1 más").arg(count - items.size());
    };
    const auto conflicts = [&](const QString &title, ConflictKind kind) {
        list(title, p.conflicts(kind).count, p.conflicts(kind).list);
    };
    conflicts(tx("Datos que aquí son distintos y no se importan (%1):"), ConflictKind::Differs);
    conflicts(tx("Datos del fichero que no concuerdan entre sí y no se importan (%1):"), ConflictKind::FileFault);
    conflicts(tx("Recaudaciones que esperan su factura, que no está ni aquí ni en el fichero (%1):"), ConflictKind::InvoiceMissing);
    list(tx("Clientes que no existen aquí (%1):"), p.unknownClients.size(), p.unknownClients);
    list(tx("Máquinas que no existen aquí (%1):"), p.unknownMachines.size(), p.unknownMachines);
    list(tx("Clientes y máquinas nuevos con datos que no existen aquí (%1):"), p.dangling.size(), p.dangling);
    list(tx("Recaudaciones que ya existen y no se importan (%1):"), p.presentCollections, p.presentCollectionList);
    const bool mayImport = s_.rights().access(ImportProcess) == Access::Full;
    if (!mayImport)
        lines << QString() << tx("Su nivel de usuario permite comprobar el fichero, no importarlo.");
    Resumen->setPlainText(lines.join(QLatin1Char('\n')));
    const bool unknown = !p.unknownClients.isEmpty() || !p.unknownMachines.isEmpty();
    AnadirDesconocidos->setEnabled(unknown && mayImport);
    AnadirDesconocidos->setChecked(false);
    BotonImportar->setEnabled(mayImport && p.rowsToAdd(true) > 0);
    if (p.rowsToAdd(true) == 0)
        s_.msg().information(p.conflictCount > 0
                                 ? tx("No hay nada que importar: lo que el fichero trae ya existe aquí o no se puede "
                                      "importar (vea las listas de lo que no se importa).")
                                 : tx("Todos los datos del fichero ya existen en esta instalación. No hay nada que importar."));
}

bool TFImportaDatos::importar()
{
    if (!plan_)
        return false;
    bool done = false;
    guarded(s_.msg(), [&] {
        const bool addUnknown = AnadirDesconocidos->isEnabled() && AnadirDesconocidos->isChecked();
        const qint64 rows = plan_->rowsToAdd(addUnknown);
        if (rows == 0)
            throw UserError(tx("No hay nada que importar sin los clientes y máquinas nuevos. "
                               "Marque «Añadir los clientes y máquinas que no existen aquí» para importarlos."));
        QString question = rows == 1 ? tx("Se va a añadir 1 registro del fichero.") : tx("Se van a añadir %1 registros del fichero.").arg(rows);
        // The agreement to add them: they arrive pointing to what this database lacks.
        if (const qsizetype n = addUnknown ? plan_->dangling.size() : 0; n == 1)
            question += tx(" 1 cliente o máquina nuevo señala una empresa, zona, recaudador o modelo que no existe aquí "
                           "(vea la lista) y se añade tal como viene.");
        else if (n > 1)
            question += tx(" %1 clientes y máquinas nuevos señalan empresas, zonas, recaudadores o modelos que no existen "
                           "aquí (vea la lista) y se añaden tal como vienen.").arg(n);
        if (!s_.msg().confirm(question + tx(" ¿Desea continuar?")))
            return;
        BatchProgress progress(this, tx("Importando datos..."));
        const ImportResult r = importRavelmonFile(s_, *plan_, addUnknown, progress.callback<qint64>());
        progress.finish();
        if (r.cancelled) {
            s_.msg().information(tx("Importación cancelada. No se ha añadido nada."));
            return;
        }
        done = true;
        plan_.reset();
        BotonImportar->setEnabled(false);
        QString text = tx("Importación realizada con éxito: %1.").arg(countOf(r.total(), tx("registro añadido"), tx("registros añadidos")));
        if (r.leftOut == 1)
            text += tx("\r1 registro no se ha importado por no existir aquí lo que necesita (su cliente, su máquina o su factura).");
        else if (r.leftOut > 0)
            text += tx("\r%1 registros no se han importado por no existir aquí lo que necesitan (su cliente, su máquina o su factura).")
                        .arg(r.leftOut);
        const auto notImported = [&](ConflictKind kind, const QString &one, const QString &many) {
            if (const qint64 n = r.conflictsByKind[size_t(kind)]; n == 1)
                text += QLatin1Char('\r') + one;
            else if (n > 1)
                text += QLatin1Char('\r') + many.arg(n);
        };
        notImported(ConflictKind::Differs, tx("1 registro no se ha importado por ser aquí distinto."),
                    tx("%1 registros no se han importado por ser aquí distintos."));
        notImported(ConflictKind::FileFault, tx("1 registro no se ha importado por no concordar con el resto del fichero."),
                    tx("%1 registros no se han importado por no concordar con el resto del fichero."));
        notImported(ConflictKind::InvoiceMissing,
                    tx("1 recaudación no se ha importado por no estar su factura ni aquí ni en el fichero."),
                    tx("%1 recaudaciones no se han importado por no estar su factura ni aquí ni en el fichero."));
        if (r.leftOut + r.conflicts > 0)
            text += tx("\rEl fichero no queda como importado: puede volver a importarlo.");
        if (!r.counters.isEmpty())
            text += tx("\rNumeración de facturas puesta al día: %1.").arg(r.counters.join(QStringLiteral(", ")));
        s_.msg().information(text);
    });
    return done;
}

} // namespace ravelmon::collections
