/*
 * Asks for a from and to date pair as a comparison period. ask() clears both dates and any earlier
 * period, runs the dialog modally and returns whatever the Aceptar handler stored. That handler
 * passes the two date texts to acceptComparison and accepts only when a period comes back;
 * Cancelar rejects with the period left empty.
 */
#include "sel_comparativa_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::collection_reports {

TFSelComparativa::TFSelComparativa(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFSelComparativa"));
    setWindowTitle(QString::fromUtf8("Periodo de Comparación"));
    auto *lay = new QGridLayout(this);
    DesdeFecha = new DateEdit(s_.msg(), this, QStringLiteral("DesdeFecha"));
    HastaFecha = new DateEdit(s_.msg(), this, QStringLiteral("HastaFecha"));
    lay->addWidget(new QLabel(QStringLiteral("Desde fecha "), this), 0, 0);
    lay->addWidget(DesdeFecha, 0, 1);
    lay->addWidget(new QLabel(QStringLiteral("Hasta fecha "), this), 1, 0);
    lay->addWidget(HastaFecha, 1, 1);
    auto *buttons = new QHBoxLayout;
    BotonSi = new QPushButton(QStringLiteral("Aceptar"), this);
    BotonSi->setObjectName(QStringLiteral("BotonSi"));
    BotonAnular = new QPushButton(QStringLiteral("Cancelar"), this);
    BotonAnular->setObjectName(QStringLiteral("BotonAnular"));
    buttons->addStretch();
    buttons->addWidget(BotonSi);
    buttons->addWidget(BotonAnular);
    lay->addLayout(buttons, 2, 0, 1, 2);
    connect(BotonSi, &QPushButton::clicked, this, [this] {
        // A missing or impossible date keeps the dialog open.
        period_ = acceptComparison(DesdeFecha->dateText(), HastaFecha->dateText(), s_.msg());
        if (period_)
            accept();
    });
    connect(BotonAnular, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<ComparisonPeriod> TFSelComparativa::ask()
{
    DesdeFecha->clear();
    HastaFecha->clear();
    // Cleared here so a cancelled ask returns none instead of the previous run's period.
    period_.reset();
    // Only "Aceptar" with both dates leaves a period.
    showModal(*this);
    return period_;
}

} // namespace ravelmon::collection_reports
