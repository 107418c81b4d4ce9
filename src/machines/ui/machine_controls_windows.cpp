/*
 * Builds two dialogs over the machine window's machines dataset. The alarm dialog binds amount
 * edits and a check box to threshold fields of the current record through a DataBinder. Its
 * navigator is limited to edit, post and cancel, and it checks the typing when closed. The
 * counters dialog fills read-only labels from MachineCoinCounters::read(). It fetches new counters
 * through telemetry::ServerWait and overrides done() to stay open until that wait lets it close.
 */
#include "machine_controls_windows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "machines/machine_coin_counters.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/skins.h"
#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"

namespace ravelmon::machines {

// ---------------------------------------------------------------------------------------------
// Alarm thresholds

TFAlarmaHopper::TFAlarmaHopper(Session &s, Dataset &maquinas, bool browseOnly, QWidget *parent)
    : QDialog(parent), s_(s), maquinas_(maquinas)
{
    setObjectName(QStringLiteral("TFAlarmaHopper"));
    setWindowTitle(QStringLiteral("Configuración de alarmas GPRS"));
    binder_ = new DataBinder(maquinas_, s.msg(), this);

    auto *lay = new QVBoxLayout(this);
    auto *hopper = new QGroupBox(QStringLiteral(" Importes hopper para alarma GPRS"), this);
    auto *hg = new QGridLayout(hopper);
    // Amount edit for field under parent, named Edit plus the field and bound with
    // TextRule::Amount.
    const auto amount = [this](QWidget *parent, const QString &field) {
        auto *e = binder_->newEdit(field, parent);
        e->setObjectName(QStringLiteral("Edit") + field);
        binder_->bind(e, field, TextRule::Amount);
        return e;
    };
    hg->addWidget(new QLabel(QStringLiteral("      Monedas"), hopper), 0, 0, 1, 2);
    hg->addWidget(new QLabel(QStringLiteral("      Billetes"), hopper), 0, 2, 1, 2);
    // The first five counter rows are coins in columns 0 and 1, the rest notes in columns 2 and 3,
    // each starting at grid row 1: i = 6 goes to row 2, column 2.
    for (size_t i = 0; i < kCoinCounterRows.size(); ++i) {
        const bool coin = i < 5;
        const int row = 1 + int(coin ? i : i - 5);
        const int col = coin ? 0 : 2;
        // The threshold field is ImpAviso followed by the counter row's entrada name without its
        // first character.
        const QString field = QStringLiteral("ImpAviso") + QString::fromLatin1(kCoinCounterRows[i].entrada).mid(1);
        hg->addWidget(new QLabel(QString::fromUtf8(kCoinCounterRows[i].caption), hopper), row, col);
        hg->addWidget(amount(hopper, field), row, col + 1);
    }
    lay->addWidget(hopper);

    auto *machine = new QGroupBox(QStringLiteral(" Importes en máquina para alarma GPRS"), this);
    auto *mf = new QFormLayout(machine);
    mf->addRow(QStringLiteral("Alarma de recaudación "), amount(machine, QStringLiteral("RecaudaAviso")));
    mf->addRow(QStringLiteral("Alarma de total en máquina "), amount(machine, QStringLiteral("TotalAviso")));
    lay->addWidget(machine);

    auto *off = new QCheckBox(QStringLiteral("Alarmas desactivadas"), this);
    off->setObjectName(QStringLiteral("EditDesactivarAlarmas"));
    // Bound with no text rule: the box writes DesactivarAlarmas of the current record.
    binder_->bind(off, QStringLiteral("DesactivarAlarmas"));
    lay->addWidget(off);

    auto *bottom = new QHBoxLayout;
    nav_ = new DbNavigator(s.msg(), this);
    nav_->setObjectName(QStringLiteral("Navega"));
    nav_->setDataset(&maquinas_);
    // No moving buttons, so the dialog stays on the machine current in the machine window.
    nav_->setVisibleButtons(nav::Edit | nav::Post | nav::Cancel);
    bottom->addWidget(nav_);
    bottom->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    BotonCerrar->setObjectName(QStringLiteral("BotonCerrar"));
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);
    // Cerrar goes through close(), so closeEvent checks the typing first.
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);

    // Browse-only users see the values but get no navigator and cannot type.
    if (browseOnly) {
        binder_->setReadOnly(true);
        nav_->hide();
    }
}

TFAlarmaHopper::~TFAlarmaHopper() = default;

void TFAlarmaHopper::open(const OpenRequest &)
{
    // Skin and edit values are taken at each open, so the edits show the record current at that
    // opening.
    nav_->setSkinSet(navigatorSkinSet(s_));
    binder_->refresh();
    showModal(*this);
}

void TFAlarmaHopper::closeEvent(QCloseEvent *e)
{
    // What was typed last reaches the record; a typing its box refuses is said, and the window
    // stays with it.
    if (maquinas_.isEditing() && !guarded(s_.msg(), [&] { maquinas_.takeTyping(); })) {
        e->ignore();
        return;
    }
    // The record stays in edit: it is saved with the machine, here or in the machine window.
    if (maquinas_.isEditing())
        s_.msg().information(QString::fromUtf8(SaveReminder));
    QDialog::closeEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Coin and note counters

TFContadoresMaquina::TFContadoresMaquina(Session &s, Dataset &maquinas, bool browseOnly, QWidget *parent)
    : QDialog(parent), s_(s), logic_(std::make_unique<MachineCoinCounters>(s, maquinas, browseOnly)),
      wait_(std::make_unique<telemetry::ServerWait>(s, *this, logic_->server()))
{
    // wait_ is initialised after logic_, following the declaration order, because it takes
    // logic_->server().
    setObjectName(QStringLiteral("TFContadoresMaquina"));
    setWindowTitle(QStringLiteral("Contadores de monedas y billetes"));

    auto *lay = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("CONTADORES DE MONEDAS Y BILLETES"), this);
    auto *g = new QGridLayout(group);
    // Read-only label for a counter field, right-aligned and registered in counters_ under the
    // field name that showCounters looks up.
    const auto value = [this, group](const char *field) {
        auto *l = new QLabel(group);
        l->setObjectName(QStringLiteral("Edit") + QLatin1String(field));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(80);
        l->setFrameShape(QFrame::StyledPanel);
        counters_.insert(QLatin1String(field), l);
        return l;
    };
    // Header row: side 0 fills columns 0 to 2 and side 1 columns 3 to 5, caption then Entrada then
    // Salida.
    for (int side = 0; side < 2; ++side) {
        const int col = side * 3;
        g->addWidget(new QLabel(side == 0 ? QStringLiteral(" Monedas") : QStringLiteral(" Billetes"), group), 0, col);
        g->addWidget(new QLabel(QStringLiteral("Entrada"), group), 0, col + 1);
        g->addWidget(new QLabel(QStringLiteral("Salida"), group), 0, col + 2);
    }
    // Coins take columns 0 to 2 and notes columns 3 to 5, each row showing its entrada and salida
    // counters.
    for (size_t i = 0; i < kCoinCounterRows.size(); ++i) {
        const bool coin = i < 5;
        const int row = 1 + int(coin ? i : i - 5);
        const int col = coin ? 0 : 3;
        auto *caption = new QLabel(QString::fromUtf8(kCoinCounterRows[i].caption), group);
        // Only the first row's caption gets the filter, whose double click shows or hides
        // BotonGprs.
        if (i == 0) {
            Label010 = caption;
            Label010->setObjectName(QStringLiteral("Label010"));
            Label010->installEventFilter(this);
        }
        g->addWidget(caption, row, col);
        g->addWidget(value(kCoinCounterRows[i].entrada), row, col + 1);
        g->addWidget(value(kCoinCounterRows[i].salida), row, col + 2);
    }
    lay->addWidget(group);

    auto *bottom = new QHBoxLayout;
    BotonGprs = new QPushButton(QStringLiteral("Obtener últimos contadores Gprs"), this);
    BotonGprs->setObjectName(QStringLiteral("BotonGprs"));
    BotonGprs->setToolTip(QStringLiteral("Graba los contadores de Monedas y Billetes de la última lectura"));
    BotonGprs->setVisible(false);
    // The fetch posts the machine: only for users who may change it.
    BotonGprs->setEnabled(logic_->mayFetch());
    connect(BotonGprs, &QPushButton::clicked, this, [this] {
        // A click while a fetch is still waiting is ignored, so fetches do not overlap.
        if (wait_->acting())
            return;
        wait_->act([this] {
            // Counters are read again only when the fetch reports Stored; any other result leaves
            // the labels as they were.
            if (logic_->fetch() == MachineCoinCounters::Fetch::Stored)
                showCounters();
        });
    });
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    BotonCerrar->setObjectName(QStringLiteral("BotonCerrar"));
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    EstadoServidor = wait_->line();
    lay->addWidget(EstadoServidor);
    // While the server is read only the line ("Cancelar") and "Cerrar" answer.
    wait_->holdAllBut({BotonCerrar});
    bottom->addWidget(BotonGprs);
    bottom->addStretch();
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);
}

TFContadoresMaquina::~TFContadoresMaquina() = default;

void TFContadoresMaquina::done(int r)
{
    // A fetch waiting for the server gives its wait up; the window closes once it has ended.
    if (!wait_->mayClose(r))
        return;
    QDialog::done(r);
}

void TFContadoresMaquina::open(const OpenRequest &)
{
    // Counters are read before showing, from the record current at this opening.
    showCounters();
    showModal(*this);
}

void TFContadoresMaquina::showCounters()
{
    // Each label looks up its own field in the row read. An absent or null field shows empty; any
    // other value shows as a whole number via toLongLong.
    const QVariantMap row = logic_->read();
    for (auto it = counters_.begin(); it != counters_.end(); ++it) {
        const QVariant v = row.value(it.key());
        it.value()->setText(v.isNull() ? QString() : QString::number(v.toLongLong()));
    }
}

bool TFContadoresMaquina::eventFilter(QObject *o, QEvent *e)
{
    if (o == Label010 && e->type() == QEvent::MouseButtonDblClick) {
        // Toggles the fetch button and consumes the double click; other events go to the dialog's
        // own filter.
        BotonGprs->setVisible(!BotonGprs->isVisible());
        return true;
    }
    return QDialog::eventFilter(o, e);
}

} // namespace ravelmon::machines
