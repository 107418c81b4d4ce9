#include "utility_runner.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/ui/batch_progress.h"
#include "platform/ui/heading.h"
#include "platform/ui/window_registry.h"

namespace ravelmon {

TFResultadoUtilidad::TFResultadoUtilidad(const UtilityResult &result, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FResultadoUtilidad"));
    setWindowTitle(QStringLiteral("Resultado"));
    auto *lay = new QVBoxLayout(this);
    auto *title = headingLabel(result.title, this);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    summary_ = new QLabel(result.summary, this);
    summary_->setWordWrap(true);
    lay->addWidget(summary_);
    table_ = new QTableWidget(int(result.rows.size()), int(result.columns.size()), this);
    table_->setHorizontalHeaderLabels(result.columns);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    for (int r = 0; r < result.rows.size(); ++r)
        for (int c = 0; c < result.columns.size(); ++c)
            table_->setItem(r, c, new QTableWidgetItem(result.rows[r].value(c)));
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(table_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    lay->addLayout(buttons);
    resize(820, 480);
}

void runUtility(MessageBox &msg, QWidget *parent, const QString &label, const std::function<UtilityResult(const Progress &)> &work)
{
    guarded(msg, [&] {
        // Shown from the first step on, so the questions come before it.
        BatchProgress bar(parent, label, QStringLiteral("Utilidades"));
        const Progress progress = bar.callback<int>();
        UtilityResult result;
        try {
            result = work(progress);
        } catch (const Cancelled &) {
            bar.finish();
            msg.information(QStringLiteral("Proceso cancelado: no se ha modificado nada."));
            return;
        }
        bar.finish();
        if (result.rows.isEmpty()) {
            msg.information(result.summary);
            return;
        }
        TFResultadoUtilidad w(result, parent);
        showModal(w);
    });
}

} // namespace ravelmon
