#include "hopper_check_window.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/dataset.h"
#include "platform/open_request.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

TFDesgloseHopper::TFDesgloseHopper(Session &s, const OpenRequest &request, Dataset *maquinas, QWidget *parent)
    : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFDesgloseHopper"));
    setWindowTitle(QStringLiteral("Desglose de Hopper"));
    const auto mode = HopperCheck::Mode(std::clamp(request.mode, 0, 2));
    check_ = std::make_unique<HopperCheck>(s, mode, request.preset(preset::Machine).toString(),
                                           request.preset(preset::Date).toDate(), request.preset(preset::Client).toString(),
                                           request.preset(preset::StoresMachine, false).toBool(),
                                           request.preset(preset::Rows).value<Database *>());
    contadores_ = std::make_unique<Dataset>(check_->rows(), QStringLiteral("ContadoresGPRS"));
    const auto onPick = request.onPick;
    check_->attach(*contadores_, maquinas, [onPick](Money total) {
        if (onPick)
            onPick({{QString::fromUtf8(pick::HopperTotal), QVariant::fromValue(total)}});
    });
    binder_ = new DataBinder(*contadores_, s.msg(), this);

    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("HOPPER CHEQUEADO"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFocusPolicy(Qt::StrongFocus);
    lay->addWidget(title);
    const auto group = [this, lay](const QString &caption, const std::vector<std::pair<const char *, const char *>> &rows) {
        auto *g = new QGroupBox(caption, this);
        auto *f = new QFormLayout(g);
        for (const auto &[text, field] : rows) {
            auto *e = binder_->newEdit(QLatin1String(field), g);
            e->setObjectName(QStringLiteral("Edit") + QLatin1String(field));
            binder_->bind(e, QLatin1String(field), TextRule::Amount);
            connect(e, &QLineEdit::editingFinished, this, &TFDesgloseHopper::calculaTotal);
            edits_.insert(QLatin1String(field), e);
            f->addRow(QString::fromUtf8(text), e);
        }
        lay->addWidget(g);
    };
    group(QStringLiteral(" Monedas"), {{" Moneda de 0,10 ", "Hopper010"}, {" Moneda de 0,20 ", "Hopper020"},
                                       {" Moneda de 0,50 ", "Hopper050"}, {" Moneda de 1 ", "Hopper1"},
                                       {" Moneda de 2 ", "Hopper2"}});
    group(QStringLiteral(" Billetes"), {{" Billete de 5 ", "Hopper5"}, {" Billete de 10 ", "Hopper10"},
                                        {" Billete de 20 ", "Hopper20"}, {" Billete de 50 ", "Hopper50"}});
    auto *totalRow = new QFormLayout;
    EditTotal = new QLabel(this);
    EditTotal->setObjectName(QStringLiteral("EditTotal"));
    totalRow->addRow(QStringLiteral(" Total "), EditTotal);
    lay->addLayout(totalRow);

    auto *bottom = new QHBoxLayout;
    nav_ = new DbNavigator(s.msg(), this);
    nav_->setDataset(contadores_.get());
    bottom->addWidget(nav_);
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    connect(contadores_.get(), &Dataset::rowsChanged, this, &TFDesgloseHopper::calculaTotal);
    connect(contadores_.get(), &Dataset::scrolled, this, &TFDesgloseHopper::calculaTotal);
    connect(nav_, &DbNavigator::clicked, this, [this](DbNavigator::Button b) {
        if (b == DbNavigator::Post)
            check_->follow(*contadores_);
        calculaTotal();
    });
}

TFDesgloseHopper::~TFDesgloseHopper() = default;

void TFDesgloseHopper::open(const OpenRequest &)
{
    nav_->setSkinSet(navigatorSkinSet(s_));
    contadores_->open();
    switch (check_->mode()) {
    case HopperCheck::Mode::View:
        nav_->hide();
        binder_->setReadOnly(true);
        break;
    case HopperCheck::Mode::Machine:
        nav_->setVisibleButtons(nav::Insert | nav::Post | nav::Cancel);
        break;
    case HopperCheck::Mode::CashCount:
        // Without the collection's row there is nothing to edit.
        nav_->setVisibleButtons(nav::Edit | nav::Post | nav::Cancel);
        nav_->setVisible(!contadores_->isEmpty());
        binder_->setReadOnly(contadores_->isEmpty());
        break;
    }
    calculaTotal();
    showModal(*this);
}

void TFDesgloseHopper::calculaTotal()
{
    const QVariantMap row = contadores_->isActive() ? contadores_->currentRecord() : QVariantMap();
    EditTotal->setText(HopperCheck::shownTotal(HopperCheck::total(row)));
}

void TFDesgloseHopper::closeEvent(QCloseEvent *e)
{
    if (!ConfirmaCambios(s_.msg(), *contadores_)) {
        e->ignore();
        return;
    }
    contadores_->close();
    QDialog::closeEvent(e);
}

void TFDesgloseHopper::reject()
{
    if (ConfirmaCambios(s_.msg(), *contadores_))
        QDialog::reject();
}

} // namespace ravelmon::machines
