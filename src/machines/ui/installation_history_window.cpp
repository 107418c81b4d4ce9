/*
 * Shows, in a modal dialog, the installation history that InstallationHistory builds for a given
 * mode and code. The constructor opens the history's datasets before build, because build reads
 * the title and binds the grid and edits to them. The grid and the left group follow the history's
 * instala rows, while the right group shows the machine's and client's current data read-only.
 * open shows the dialog and schedules its deletion, and done closes the history before the dialog
 * finishes.
 */
#include "installation_history_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "machines/installation_history.h"
#include "machines/ui/table_window_parts.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

namespace {
// Creates the edit that the binder supplies for the field, names it, binds it and adds it as a
// form row. It returns the edit so that a caller can make that one read-only.
QLineEdit *boundEdit(DataBinder *binder, QFormLayout *form, QWidget *parent, const QString &caption, const QString &field,
                     const QString &name)
{
    auto *e = binder->newEdit(field, parent);
    e->setObjectName(name);
    binder->bind(e, field);
    form->addRow(caption, e);
    return e;
}
} // namespace

TFHistoInstala::TFHistoInstala(Session &s, int mode, const QString &code, QWidget *parent)
    : QDialog(parent), s_(s), history_(std::make_unique<InstallationHistory>(s, mode, code))
{
    setObjectName(QStringLiteral("TFHistoInstala"));
    setWindowTitle(QStringLiteral("Histórico de instalaciones"));
    // Opened before build, which reads the title from the history and binds its datasets.
    guarded(s_.msg(), [this] { history_->open(); });
    build();
}

TFHistoInstala::~TFHistoInstala() = default;

void TFHistoInstala::build()
{
    auto *v = new QVBoxLayout(this);
    auto *title = new QLabel(this);
    title->setObjectName(QStringLiteral("TituloHisto2"));
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    // The title comes from the history and is read inside guarded, like the other calls into it.
    guarded(s_.msg(), [&] { title->setText(history_->title()); });
    v->addWidget(title);

    grid_ = new DbGrid(this);
    grid_->setObjectName(QStringLiteral("GridHistorico"));
    grid_->setMessageBox(&s_.msg());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Each entry names a field, its caption and a width.
    grid_->setDataset(history_->instala(), {{QStringLiteral("Fecha"), QStringLiteral("Fecha"), 80},
                                            {QStringLiteral("Maquina"), QStringLiteral("Máq."), 50},
                                            {QStringLiteral("Modelo"), QStringLiteral("Modelo"), 110},
                                            {QStringLiteral("Tipo"), QStringLiteral("Tipo"), 40},
                                            {QStringLiteral("CodLocal"), QStringLiteral("Cód."), 50},
                                            {QStringLiteral("Local"), QStringLiteral("Cliente"), 220}});
    v->addWidget(grid_, 1);

    auto *groups = new QHBoxLayout;
    auto *selected = new QGroupBox(QStringLiteral(" Datos de instalación seleccionada"), this);
    auto *fs = new QFormLayout(selected);
    rowBinder_ = new DataBinder(history_->instala(), s_.msg(), this);
    boundEdit(rowBinder_, fs, selected, QStringLiteral("F. Instalación "), QStringLiteral("Fecha"), QStringLiteral("EditFecha"));
    boundEdit(rowBinder_, fs, selected, QStringLiteral("Entrada "), QStringLiteral("Entrada"), QStringLiteral("EditEntrada"));
    boundEdit(rowBinder_, fs, selected, QStringLiteral("Salida "), QStringLiteral("Salida"), QStringLiteral("EditSalida"));
    // Location and origin are always read-only; the row's other three edits follow browseOnly
    // further down.
    boundEdit(rowBinder_, fs, selected, QStringLiteral("Instalación "), QStringLiteral("Local"), QStringLiteral("EditLocal"))
        ->setReadOnly(true);
    boundEdit(rowBinder_, fs, selected, QStringLiteral("Procedencia "), QStringLiteral("LocalOrigen"), QStringLiteral("EditOrigen"))
        ->setReadOnly(true);
    groups->addWidget(selected);

    auto *current = new QGroupBox(QStringLiteral(" Datos actuales de la Máquina"), this);
    auto *fc = new QFormLayout(current);
    machineBinder_ = new DataBinder(history_->maquina(), s_.msg(), this);
    // The right group uses two binders: the machine's fields come from maquina() and the location
    // from cliente().
    clientBinder_ = new DataBinder(history_->cliente(), s_.msg(), this);
    boundEdit(machineBinder_, fc, current, QStringLiteral("F. Instalación "), QStringLiteral("FechaInsta"), QStringLiteral("EditFechaInsta"));
    boundEdit(clientBinder_, fc, current, QStringLiteral("Ubicación "), QStringLiteral("Local"), QStringLiteral("EditUbicacion"));
    boundEdit(machineBinder_, fc, current, QStringLiteral("Entrada "), QStringLiteral("Entrada1"), QStringLiteral("EditEntrada1"));
    boundEdit(machineBinder_, fc, current, QStringLiteral("Salida "), QStringLiteral("Salida1"), QStringLiteral("EditSalida1"));
    boundEdit(machineBinder_, fc, current, QStringLiteral("Permiso "), QStringLiteral("Permiso"), QStringLiteral("EditPermiso"));
    boundEdit(machineBinder_, fc, current, QStringLiteral("Guía "), QStringLiteral("Guia"), QStringLiteral("EditGuia"));
    // Both binders are read-only whatever browseOnly says; only the selected row's binder depends
    // on it.
    machineBinder_->setReadOnly(true);
    clientBinder_->setReadOnly(true);
    groups->addWidget(current);
    v->addLayout(groups);

    // The navigator's buttons come from the history's mask, and the row binder is writable only
    // when the history is not browse-only.
    nav_ = tableNavigator(s_, history_->instala(), history_->navigatorMask(), this);
    rowBinder_->setReadOnly(history_->browseOnly());
    v->addLayout(bottomRow(this, nav_));
    resize(760, 520);
}

QString TFHistoInstala::titleText() const
{
    // Looks the title label up by its object name and gives an empty text when it is absent.
    auto *l = findChild<QLabel *>(QStringLiteral("TituloHisto2"));
    return l ? l->text() : QString();
}

void TFHistoInstala::open(const OpenRequest &)
{
    // The request is not read: what is shown was fixed at construction.
    showModal(*this);
    deleteLater();
}

void TFHistoInstala::done(int r)
{
    // Closes the history on every way out, whether accept, reject or the window's close, before
    // the base class ends the dialog.
    guarded(s_.msg(), [this] { history_->close(); });
    QDialog::done(r);
}

} // namespace ravelmon::machines
