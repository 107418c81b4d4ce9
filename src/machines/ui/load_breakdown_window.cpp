/*
 * Builds the hopper-load breakdown dialog over the vouchers dataset it is given. It has one amount
 * edit per coin or note, bound through a DataBinder to the current voucher row. A total label is
 * recomputed whenever an edit finishes. open() shows the total, puts the row in edit and shows the
 * dialog modally. Grabar commits the typing and applies the breakdown before accepting; Cancelar
 * cancels the row's changes and rejects.
 */
#include "load_breakdown_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "machines/machine_ledgers.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

TFDesgloseCarga::TFDesgloseCarga(Session &s, Dataset &vales, QWidget *parent) : QDialog(parent), s_(s), vales_(vales)
{
    setObjectName(QStringLiteral("TFDesgloseCarga"));
    setWindowTitle(QStringLiteral("Carga de Hopper"));
    binder_ = new DataBinder(vales, s.msg(), this);
    auto *lay = new QVBoxLayout(this);
    neutral_ = new QLabel(QStringLiteral("CARGA DE HOPPER"), this);
    neutral_->setAlignment(Qt::AlignCenter);
    // Where "Grabar" puts the focus, so a value still being typed reaches its field.
    neutral_->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(neutral_);
    const QStringList &fields = LoadVouchers::breakdownFields();
    // Captions pair by index with breakdownFields(). Indices 0 to 4 go under Monedas and 5 to 8
    // under Billetes, so the field list needs at least nine entries.
    const char *captions[] = {"0,10 €", "0,20 €", "0,50 €", "1 €", "2 €", "5 €", "10 €", "20 €", "50 €"};
    const auto group = [&](const QString &caption, int from, int to) {
        auto *g = new QGroupBox(caption, this);
        auto *f = new QFormLayout(g);
        for (int i = from; i < to; ++i) {
            auto *e = binder_->newEdit(fields[i], g);
            e->setObjectName(QStringLiteral("Edit") + fields[i]);
            binder_->bind(e, fields[i], TextRule::Amount);
            // Each finished edit refreshes the total from the dataset's current values.
            connect(e, &QLineEdit::editingFinished, this, &TFDesgloseCarga::calculaTotal);
            edits_.insert(fields[i], e);
            f->addRow(QString::fromUtf8(captions[i]), e);
        }
        return g;
    };
    auto *groups = new QHBoxLayout;
    groups->addWidget(group(QStringLiteral(" Monedas"), 0, 5));
    groups->addWidget(group(QStringLiteral(" Billetes"), 5, 9));
    lay->addLayout(groups);
    auto *totalRow = new QFormLayout;
    // Starts at zero until open() shows the row's own total.
    EditTotal = new QLabel(QStringLiteral("0,00 €"), this);
    EditTotal->setObjectName(QStringLiteral("EditTotal"));
    totalRow->addRow(QStringLiteral(" Total "), EditTotal);
    lay->addLayout(totalRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BotonGrabar = new QPushButton(QStringLiteral("Grabar"), this);
    BotonCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addWidget(BotonGrabar);
    buttons->addWidget(BotonCancelar);
    lay->addLayout(buttons);

    connect(BotonGrabar, &QPushButton::clicked, this, [this] {
        // Taking focus off the edit being typed ends its editing before the commit.
        neutral_->setFocus();
        // A coin's box refused is said and kept: the load is not summed without it.
        if (!binder_->commitTyping())
            return;
        // The dialog closes only when the breakdown is applied; a failure keeps it open.
        if (guarded(s_.msg(), [this] { LoadVouchers::applyBreakdown(vales_); }))
            accept();
    });
    connect(BotonCancelar, &QPushButton::clicked, this, [this] {
        // The dialog rejects whether or not the cancel succeeds.
        guarded(s_.msg(), [this] { vales_.cancel(); });
        reject();
    });
}

void TFDesgloseCarga::open(const OpenRequest &)
{
    // The total is shown before the dialog opens, from the row as it stands.
    calculaTotal();
    // The voucher is edited from here on; a row being added stays so.
    if (!guarded(s_.msg(), [this] {
            if (!vales_.isEditing())
                vales_.edit();
        }))
        return;
    // Shown only once the row is in edit; if edit() fails the dialog is not shown.
    showModal(*this);
}

void TFDesgloseCarga::calculaTotal()
{
    EditTotal->setText(LoadVouchers::breakdownTotal(vales_).toString(true));
}

} // namespace ravelmon::machines
