/*
 * Shows the collectors' pending notes in a read-only grid, with a navigator for moving through and
 * deleting single rows and buttons to delete every note, print them and close. The dialog only
 * borrows the CollectorsNotes object, so both entry points create and open the notes first and
 * keep them in scope until the modal window has closed. The start-up entry shows the window only
 * when there are notes and reports a read failure through its return value; the menu entry shows
 * it even when empty.
 */
#include "collectors_notes_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/ui/mi_previo.h"
#include "platform/report/report_paint.h"
#include "platform/session.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/guarded.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::shell {

// ------------------------------------------------------------------ window

TFAvisos::TFAvisos(Session &s, CollectorsNotes &notes, QWidget *parent) : QDialog(parent), s_(s), notes_(notes)
{
    setWindowTitle(QStringLiteral("Avisos y notas pendientes"));
    auto *main = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("NOTAS DE OPERARIOS"), this);
    QFont f = title->font();
    f.setPointSize(16);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    main->addWidget(title);

    grid_ = new DbGrid(this);
    // Each pair gives the dataset field and its column heading, in display order.
    grid_->setDataset(notes.avisos(), {{QStringLiteral("Fecha"), QStringLiteral("Fecha")},
                                       {QStringLiteral("CodigoCli"), QStringLiteral("Código")},
                                       {QStringLiteral("Local"), QStringLiteral("Local")},
                                       {QStringLiteral("Maquina"), QStringLiteral("Máquina")},
                                       {QStringLiteral("Modelo"), QStringLiteral("Modelo")},
                                       {QStringLiteral("Nota"), QStringLiteral("Nota")}});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    main->addWidget(grid_, 1);

    auto *bar = new QHBoxLayout;
    nav_ = new DbNavigator(s.msg(), this);
    nav_->setObjectName(QStringLiteral("Navega1"));
    nav_->setVisibleButtons(nav::First | nav::Prior | nav::Next | nav::Last | nav::Delete);
    nav_->setConfirmDelete(false);
    nav_->setSkinSet(navigatorSkinSet(s));
    nav_->setDataset(&notes.avisos());
    const QPair<DbNavigator::Button, const char *> hints[] = {{DbNavigator::First, "Primero"},
                                                              {DbNavigator::Prior, "Anterior"},
                                                              {DbNavigator::Next, "Siguiente"},
                                                              {DbNavigator::Last, "Último"},
                                                              {DbNavigator::Delete, "Borrar"}};
    // The five hints match the five buttons made visible above.
    for (const auto &[b, hint] : hints)
        nav_->button(b)->setToolTip(QString::fromUtf8(hint));
    bar->addWidget(nav_);
    bar->addStretch();

    auto *borrar = new QPushButton(QStringLiteral("Borrar todas"), this);
    borrar->setToolTip(QStringLiteral("Borrar todas las Notas pendientes "));
    connect(borrar, &QPushButton::clicked, this, &TFAvisos::borrarTodas);
    bar->addWidget(borrar);
    auto *imprimirBtn = new QPushButton(QStringLiteral("&Imprimir"), this);
    imprimirBtn->setToolTip(QStringLiteral("Imprimir"));
    connect(imprimirBtn, &QPushButton::clicked, this, [this] { imprimir(); });
    bar->addWidget(imprimirBtn);
    auto *cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    connect(cerrar, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(cerrar);
    main->addLayout(bar);
    resize(900, 500);
}

void TFAvisos::borrarTodas()
{
    // No confirmation is asked before every note is deleted; the grid and the navigator show the
    // same avisos dataset the deletion works on.
    guarded(s_.msg(), [this] { notes_.deleteAll(); });
}

void TFAvisos::imprimir(QPrinter *printer)
{
    guarded(s_.msg(), [&] {
        // The report is built from the same dataset the grid shows, so it prints the notes as they
        // stand after any deletions.
        TFLisNotas report(s_, notes_.avisos());
        if (printer) {
            report::printReport(s_, report.layout(), *printer);
        } else {
            // With no printer passed, a high-resolution QPrinter built here targets the system's
            // default printer and lives only for this print.
            QPrinter current(QPrinter::HighResolution);
            report::printReport(s_, report.layout(), current);
        }
    });
}

bool showCollectorsNotes(Session &s, QWidget *parent)
{
    try {
        // Declared before the window so it is destroyed after it, since the window keeps a
        // reference to these notes.
        CollectorsNotes notes(s);
        notes.open();
        if (notes.hasNotes()) {
            TFAvisos w(s, notes, parent);
            showModal(w);
        }
        // True also when there were no notes and nothing was shown; only a failed read gives
        // false.
        return true;
    } catch (const UserError &e) {
        s.msg().error(e.message());
        return false;
    }
}

void TFAvisos::open(const OpenRequest &)
{
    showModal(*this);
}

void openCollectorsNotes(Session &s, const OpenRequest &request)
{
    // Unlike the start-up step, this opens the window even with no notes and returns no result;
    // errors go to guarded with the session's message box.
    guarded(s.msg(), [&] {
        CollectorsNotes notes(s);
        notes.open();
        TFAvisos w(s, notes, request.parent);
        w.open(request);
    });
}

} // namespace ravelmon::shell
