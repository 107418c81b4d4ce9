#include "collectors_notes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "platform/report/mi_previo.h"
#include "platform/report/report_paint.h"
#include "platform/session.h"
#include "platform/widgets/dataset_model.h"
#include "platform/widgets/db_navigator.h"
#include "platform/widgets/guarded.h"

namespace ravelmon::shell {

// ------------------------------------------------------------------ notes

CollectorsNotes::CollectorsNotes(Session &s) : s_(s), avisos_(std::make_unique<Dataset>(s.db(), QStringLiteral("Avisos"))) {}

CollectorsNotes::~CollectorsNotes() = default;

void CollectorsNotes::open()
{
    if (!avisos_->isActive())
        avisos_->open();
}

bool CollectorsNotes::hasNotes() const { return avisos_->isActive() && !avisos_->isEmpty(); }

void CollectorsNotes::deleteCurrent()
{
    if (avisos_->isActive() && !avisos_->isEmpty())
        avisos_->remove();
}

bool CollectorsNotes::deleteAll()
{
    if (!s_.msg().confirm(QStringLiteral("¿Desea borrar todas las Notas pendientes?")))
        return false;
    avisos_->close();
    // Reopen even when the delete fails, so the window keeps showing what is left.
    try {
        execute(s_.db(), QStringLiteral("DELETE FROM Avisos"));
    } catch (...) {
        avisos_->open();
        throw;
    }
    avisos_->open();
    return true;
}

// ------------------------------------------------------------------ listing

TFLisNotas::TFLisNotas(Session &s, Dataset &avisos) : s_(s), rows_(avisos), lay_(QStringLiteral("Listado de Notas"))
{
    using namespace report;
    lay_.setSource(&rows_);
    const double w = lay_.printableWidth();
    Band &h = lay_.pageHeader;
    h.text(0, 0, 120, 6, QStringLiteral("NOMBRE DE EMPRESA"), bold(11));
    h.text(0, 7, w, 7, QStringLiteral("Listado de Notas de Operarios "), bold(13), Align::Center);
    h.text(0, 16, 18, 5, QStringLiteral("Fecha"), bold(), Align::Center);
    h.text(20, 16, 55, 5, QStringLiteral(" Cliente"), bold());
    h.text(77, 16, 32, 5, QStringLiteral(" Máquina"), bold());
    h.text(111, 16, w - 111, 5, QStringLiteral(" Nota"), bold());
    h.hline(21.5);
    h.height = 23;

    Band &d = lay_.detail;
    d.field(0, 0, 18, 4.5, QStringLiteral("Fecha"), Format::Date, Align::Center);
    d.field(20, 0, 10, 4.5, QStringLiteral("CodigoCli"));
    d.field(31, 0, 44, 4.5, QStringLiteral("Local"));
    d.field(77, 0, 9, 4.5, QStringLiteral("Maquina"));
    d.field(87, 0, 22, 4.5, QStringLiteral("Modelo"));
    d.memo(111, 0, w - 111, 4.5, QStringLiteral("Nota"));

    lay_.addStandardFooter(QStringLiteral("Ravelmon Máquinas"));

    // The company name is the current company's, read when the listing runs.
    lay_.beforePrint = [this](Layout &lay) {
        Dataset &emp = s_.empresa();
        if (!emp.isActive())
            emp.open();
        lay.pageHeader.items.front().text = emp.isEmpty() ? QString() : emp.value(QStringLiteral("Empresa")).toString();
    };
}

std::shared_ptr<report::Document> TFLisNotas::render()
{
    report::RenderOptions opt;
    opt.printedAt = s_.clock().now();
    return report::render(lay_, opt);
}

bool TFLisNotas::print(QPrinter &printer) { return report::printReport(s_, lay_, printer); }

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
    nav_->setSkinSet(s.aspecto() < 2 ? 1 : 2);
    nav_->setDataset(&notes.avisos());
    const QPair<DbNavigator::Button, const char *> hints[] = {{DbNavigator::First, "Primero"},
                                                              {DbNavigator::Prior, "Anterior"},
                                                              {DbNavigator::Next, "Siguiente"},
                                                              {DbNavigator::Last, "Último"},
                                                              {DbNavigator::Delete, "Borrar"}};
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
    guarded(s_.msg(), [this] { notes_.deleteAll(); });
}

void TFAvisos::imprimir(QPrinter *printer)
{
    guarded(s_.msg(), [&] {
        TFLisNotas report(s_, notes_.avisos());
        if (printer) {
            report.print(*printer);
        } else {
            QPrinter current(QPrinter::HighResolution);
            report.print(current);
        }
    });
}

bool showCollectorsNotes(Session &s, QWidget *parent)
{
    try {
        CollectorsNotes notes(s);
        notes.open();
        if (notes.hasNotes()) {
            TFAvisos w(s, notes, parent);
            w.exec();
        }
        return true;
    } catch (const UserError &e) {
        s.msg().error(e.message());
        return false;
    }
}

void openCollectorsNotes(Session &s, QWidget *parent)
{
    guarded(s.msg(), [&] {
        CollectorsNotes notes(s);
        notes.open();
        TFAvisos w(s, notes, parent);
        w.exec();
    });
}

} // namespace ravelmon::shell
