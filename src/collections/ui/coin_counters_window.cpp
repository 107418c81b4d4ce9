/*
 * Shows the coin and note in and out counters of one stored collection and can fetch them again
 * from the telemetry server. The constructor builds a private CollectionCoinCounters, a temporary
 * telemetry connection and a ServerWait over it, then one label per counter column, keyed by
 * column name in values_. openFor loads the counters first and shows the window modally only when
 * there are some; "Obtener contadores Gprs" runs the fetch through ServerWait and repaints the
 * labels, while done() lets a running wait decide whether the window may close.
 */
#include "coin_counters_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "collections/coin_counters.h"
#include "collections/new_collection.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"
#include "telemetry/telemetry_connection.h"
#include "telemetry/ui/server_state_bar.h"
#include "telemetry/ui/server_wait.h"

namespace ravelmon::collections {

// Members are built in declaration order, so server_ exists before wait_ takes a reference to it.
TFDesgloseContadores::TFDesgloseContadores(Session &s, const QString &maquina, const QDate &fecha, QWidget *parent,
                                           const QString &codLocal)
    : QDialog(parent), s_(s), counters_(std::make_unique<CollectionCoinCounters>(s, maquina, fecha, codLocal)),
      server_(std::make_unique<telemetry::TelemetryConnection>(s, QStringLiteral("ConexionTelemetriaTemporal"))),
      wait_(std::make_unique<telemetry::ServerWait>(s, *this, *server_))
{
    setObjectName(QStringLiteral("TFDesgloseContadores"));
    setWindowTitle(QStringLiteral("Contadores de monedas y billetes"));
    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("CONTADORES DE MONEDAS Y BILLETES"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setFocusPolicy(Qt::StrongFocus);   // the neutral place the focus goes on show
    lay->addWidget(title);
    // Each row adds two value labels named ContEnt and ContSal plus its suffix, for example "0,10
    // €" with "010" gives ContEnt010 and ContSal010.
    const auto group = [this, lay](const QString &caption, const std::vector<std::pair<const char *, const char *>> &rows) {
        auto *g = new QGroupBox(caption, this);
        auto *grid = new QGridLayout(g);
        grid->addWidget(new QLabel(QStringLiteral("Entrada"), g), 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Salida"), g), 0, 2);
        int r = 1;
        for (const auto &[text, suffix] : rows) {
            grid->addWidget(new QLabel(QString::fromUtf8(text), g), r, 0);
            for (int c = 0; c < 2; ++c) {
                const QString column = (c == 0 ? QStringLiteral("ContEnt") : QStringLiteral("ContSal")) + QLatin1String(suffix);
                auto *v = new QLabel(g);
                v->setObjectName(column);
                values_.insert(column, v);
                grid->addWidget(v, r, c + 1);
            }
            ++r;
        }
        lay->addWidget(g);
    };
    group(QStringLiteral(" Monedas"), {{"0,10 €", "010"}, {"0,20 €", "020"}, {"0,50 €", "050"}, {"1 €", "1"}, {"2 €", "2"}});
    group(QStringLiteral(" Billetes"), {{"5 €", "5"}, {"10 €", "10"}, {"20 €", "20"}, {"50 €", "50"}});
    auto *bottom = new QHBoxLayout;
    BotonObtener = new QPushButton(QStringLiteral("Obtener contadores Gprs"), this);
    BotonObtener->setToolTip(QStringLiteral("Graba los contadores de Monedas y Billetes de la fecha y hora de la recaudación"));
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    bottom->addWidget(BotonObtener);
    bottom->addStretch();
    bottom->addWidget(BotonCerrar);
    EstadoServidor = wait_->line();
    lay->addWidget(EstadoServidor);
    lay->addLayout(bottom);
    // While the server is read only the line ("Cancelar") and "Cerrar" answer.
    wait_->holdAllBut({BotonCerrar});
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::close);
    connect(BotonObtener, &QPushButton::clicked, this, [this] {
        // A click while a fetch is running is ignored.
        if (wait_->acting())
            return;
        wait_->act([this] {
            // The counters ask the server for a machine, date and time through the new-collection
            // entry's reader, using this window's connection.
            counters_->fetchAgain([this](const QString &m, const QDate &d, const QTime &t) {
                return NewCollectionEntry::readFromServer(*server_, m, d, t);
            });
        });
        // The labels are refreshed from the counters once act returns.
        showValues();
    });
    title->setFocus();
}

TFDesgloseContadores::~TFDesgloseContadores() = default;

void TFDesgloseContadores::done(int r)
{
    // A fetch waiting for the server gives its wait up; the window closes once it has ended.
    if (!wait_->mayClose(r))
        return;
    QDialog::done(r);
}

bool TFDesgloseContadores::openFor(Session &s, const QString &maquina, const QDate &fecha, QWidget *parent,
                                   const QString &codLocal)
{
    // The window lives on the stack, so the modal show blocks until it closes.
    TFDesgloseContadores w(s, maquina, fecha, parent, codLocal);
    if (!w.counters_->load()) {
        s.msg().information(CollectionCoinCounters::NoCounters);
        return false;
    }
    w.showValues();
    showModal(w);
    return true;
}

QString TFDesgloseContadores::shownValue(const QString &column) const
{
    const QLabel *l = values_.value(column);
    return l ? l->text() : QString();
}

void TFDesgloseContadores::showValues()
{
    for (auto it = values_.begin(); it != values_.end(); ++it) {
        const QVariant v = counters_->value(it.key());
        // A null counter shows an empty label, any other as a whole number.
        it.value()->setText(v.isNull() ? QString() : QString::number(v.toLongLong()));
    }
}

} // namespace ravelmon::collections
