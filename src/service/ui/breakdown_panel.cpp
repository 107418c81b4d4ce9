#include "breakdown_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/desktop_open.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::service {

namespace {
QLineEdit *edit(QWidget *parent, const char *name, int width = 0, QLineEdit *e = nullptr)
{
    if (!e)
        e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (width > 0)
        e->setMinimumWidth(width);
    return e;
}
QLabel *value(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    l->setMinimumWidth(120);
    return l;
}
QToolButton *lupa(QWidget *parent, const char *name)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("..."));
    return b;
}
void readOnly(QLineEdit *e)
{
    e->setReadOnly(true);
    e->setProperty("alwaysReadOnly", true);
}
} // namespace

BreakdownPanel::BreakdownPanel(Session &s, Dataset &averias, const WindowRegistry *windows, Options options, QWidget *parent)
    : QWidget(parent), s_(s), ds_(averias), windows_(windows), editor_(std::make_unique<BreakdownEditor>(s, averias, options.process))
{
    setObjectName(QStringLiteral("PanelAveria"));
    binder_ = new DataBinder(ds_, s_.msg(), this);
    auto *lay = new QGridLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(buildClientMachine(options), 0, 0);
    lay->addWidget(buildDetail(), 1, 0);
    lay->addWidget(buildCounters(), 0, 1, 2, 1);
    auto *memo = new QGroupBox(QStringLiteral(" Descripción y observaciones"), this);
    auto *ml = new QVBoxLayout(memo);
    MemoDetalle = new QPlainTextEdit(memo);
    MemoDetalle->setObjectName(QStringLiteral("MemoDetalle"));
    MemoDetalle->setMinimumHeight(60);
    binder_->bind(MemoDetalle, QStringLiteral("Detalle"));
    ml->addWidget(MemoDetalle);
    lay->addWidget(memo, 2, 0, 1, 2);

    connect(&ds_, &Dataset::scrolled, this, &BreakdownPanel::showLookups);
    connect(&ds_, &Dataset::rowsChanged, this, &BreakdownPanel::showLookups);
    connect(&ds_, &Dataset::stateChanged, this, &BreakdownPanel::showLookups);
    connect(&ds_, &Dataset::fieldChanged, this, [this](const QString &f) {
        if (f == QLatin1String("Cliente") || f == QLatin1String("Maquina"))
            showLookups();
    });
    showLookups();
}

BreakdownPanel::~BreakdownPanel() = default;

QWidget *BreakdownPanel::buildClientMachine(Options options)
{
    auto *box = new QGroupBox(QStringLiteral(" Cliente y Máquina"), this);
    auto *g = new QGridLayout(box);
    if (options.clientField) {
        g->addWidget(new QLabel(QStringLiteral("Cliente "), box), 0, 0);
        EditCliente = edit(box, "EditCliente", 60);
        binder_->bind(EditCliente, QStringLiteral("Cliente"), TextRule::Code);
        LupaCliente = lupa(box, "LupaCliente");
        auto *row = new QHBoxLayout;
        row->addWidget(EditCliente);
        row->addWidget(LupaCliente);
        g->addLayout(row, 0, 1);
        bindOpener(LupaCliente, windows_, QStringLiteral("TFBuscaClientes"),
                   [this] { openSearch(QStringLiteral("TFBuscaClientes"), 2, QStringLiteral("Cliente"), QString()); });
        g->addWidget(new QLabel(QStringLiteral("Local "), box), 1, 0);
        LabelLocal = value(box, "LabelLocal");
        g->addWidget(LabelLocal, 1, 1, 1, 3);
        g->addWidget(new QLabel(QStringLiteral("Recaudador"), box), 2, 0);
        LabelRecaudador = value(box, "LabelRecaudador");
        g->addWidget(LabelRecaudador, 2, 1, 1, 3);
    }
    g->addWidget(new QLabel(QStringLiteral("Máquina "), box), 3, 0);
    EditMaquina = edit(box, "EditMaquina", 50);
    binder_->bind(EditMaquina, QStringLiteral("Maquina"), TextRule::Code);
    LupaMaquina = lupa(box, "LupaMaquina");
    auto *row = new QHBoxLayout;
    row->addWidget(EditMaquina);
    row->addWidget(LupaMaquina);
    g->addLayout(row, 3, 1);
    // The search lists the machines installed at the breakdown's client.
    bindOpener(LupaMaquina, windows_, QStringLiteral("TFBuscaMaquinas"), [this, mode = options.machineSearchMode] {
        const QString cliente = ds_.isActive() ? ds_.field(QStringLiteral("Cliente")).asString() : QString();
        openSearch(QStringLiteral("TFBuscaMaquinas"), mode, QStringLiteral("Maquina"), cliente);
    });
    g->addWidget(new QLabel(QStringLiteral("Modelo "), box), 4, 0);
    LabelModelo = value(box, "LabelModelo");
    g->addWidget(LabelModelo, 4, 1);
    g->addWidget(new QLabel(QStringLiteral("Permiso "), box), 4, 2);
    LabelPermiso = value(box, "LabelPermiso");
    g->addWidget(LabelPermiso, 4, 3);
    if (options.clientField) {
        BotonAccesoMaquina = new QPushButton(QStringLiteral("Acceso a Máquina"), box);
        BotonAccesoMaquina->setObjectName(QStringLiteral("BotonAccesoMaquina"));
        g->addWidget(BotonAccesoMaquina, 3, 2, 1, 2);
        // The machine window on the breakdown's machine, on its counters page.
        bindOpener(BotonAccesoMaquina, windows_, QStringLiteral("TFMaquinas"), [this] {
            if (!ds_.isActive() || ds_.isEmpty())
                return;
            OpenRequest r;
            r.mode = 5;
            r.parent = window();
            r.setPreset(preset::Code, ds_.field(QStringLiteral("Maquina")).asString());
            guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFMaquinas"), r); });
        });
    }
    return box;
}

QWidget *BreakdownPanel::buildDetail()
{
    auto *box = new QGroupBox(QStringLiteral(" Detalle de la Avería"), this);
    auto *g = new QGridLayout(box);
    g->addWidget(new QLabel(QStringLiteral("Fecha "), box), 0, 0);
    EditFecha = edit(box, "EditFecha", 80, binder_->newEdit(QStringLiteral("Fecha"), box));
    binder_->bind(EditFecha, QStringLiteral("Fecha"));
    g->addWidget(EditFecha, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Hora "), box), 0, 2);
    EditHora = edit(box, "EditHora", 60, binder_->newEdit(QStringLiteral("Hora"), box));
    binder_->bind(EditHora, QStringLiteral("Hora"));
    g->addWidget(EditHora, 0, 3);

    g->addWidget(new QLabel(QStringLiteral(" Tipo de Avería "), box), 1, 0);
    ComboTipo = new QComboBox(box);
    ComboTipo->setObjectName(QStringLiteral("ComboTipo"));
    ComboTipo->setEditable(true);
    ComboTipo->addItem(QString());
    ComboTipo->addItems(faultKinds());
    binder_->bind(ComboTipo, QStringLiteral("Tipo"));
    g->addWidget(ComboTipo, 1, 1, 1, 3);

    g->addWidget(new QLabel(QStringLiteral("Técnico "), box), 2, 0);
    ComboTecnico = new QComboBox(box);
    ComboTecnico->setObjectName(QStringLiteral("ComboTecnico"));
    binder_->bind(ComboTecnico, QStringLiteral("Tecnico"));
    g->addWidget(ComboTecnico, 2, 1);
    g->addWidget(new QLabel(QStringLiteral(" Estado "), box), 2, 2);
    ComboEstado = new QComboBox(box);
    ComboEstado->setObjectName(QStringLiteral("ComboEstado"));
    ComboEstado->addItems(breakdownStates());
    binder_->bind(ComboEstado, QStringLiteral("Estado"));
    g->addWidget(ComboEstado, 2, 3);

    g->addWidget(new QLabel(QStringLiteral("Hora llegada"), box), 3, 0);
    EditLlegada = edit(box, "EditLlegada", 60, binder_->newEdit(QStringLiteral("Llegada"), box));
    binder_->bind(EditLlegada, QStringLiteral("Llegada"));
    g->addWidget(EditLlegada, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Hora salida"), box), 3, 2);
    EditSalida = edit(box, "EditSalida", 60, binder_->newEdit(QStringLiteral("Salida"), box));
    binder_->bind(EditSalida, QStringLiteral("Salida"));
    g->addWidget(EditSalida, 3, 3);
    // Once the binder has stored the departure typed (one it refused gives no duration).
    connect(binder_, &DataBinder::typed, this, [this](const QString &field) {
        if (field == QLatin1String("Salida") && ds_.isEditing())
            guarded(s_.msg(), [this] { editor_->departureLeft(); });
    });
    g->addWidget(new QLabel(QStringLiteral("Duración"), box), 4, 0);
    EditTiempo = edit(box, "EditTiempo", 60, binder_->newEdit(QStringLiteral("Tiempo"), box));
    binder_->bind(EditTiempo, QStringLiteral("Tiempo"));
    readOnly(EditTiempo);
    g->addWidget(EditTiempo, 4, 1);

    BotonGasto = new QPushButton(QStringLiteral("€"), box);
    BotonGasto->setObjectName(QStringLiteral("BotonGasto"));
    BotonGasto->setToolTip(QStringLiteral("Contabilizar en Gastos de la Máquina"));
    g->addWidget(BotonGasto, 5, 0);
    connect(BotonGasto, &QPushButton::clicked, this, [this] {
        // What is still typed in an edit is stored first, as moving the cursor to the date would.
        if (!binder_->commitTyping())
            return;
        guarded(s_.msg(), [this] { editor_->postCost(); });
    });
    g->addWidget(new QLabel(QStringLiteral("Gasto a Máquina"), box), 5, 1);
    EditGasto = edit(box, "EditGasto", 80);
    binder_->bind(EditGasto, QStringLiteral("Gasto"), TextRule::Amount);
    g->addWidget(EditGasto, 5, 2);

    g->addWidget(new QLabel(QStringLiteral("Dispositivo "), box), 6, 0);
    ComboDispositivo = new QComboBox(box);
    ComboDispositivo->setObjectName(QStringLiteral("ComboDispositivo"));
    for (int i = 1; i <= 30; ++i)
        ComboDispositivo->addItem(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    ComboDispositivo->setCurrentIndex(-1);
    g->addWidget(ComboDispositivo, 6, 1);
    BotonEmail = new QPushButton(QStringLiteral("E-Mail"), box);
    BotonEmail->setObjectName(QStringLiteral("BotonEmail"));
    BotonEmail->setToolTip(QStringLiteral("Enviar Avería por E-Mail al Técnico"));
    g->addWidget(BotonEmail, 6, 2);
    BotonExportar = new QPushButton(QStringLiteral("Exportar"), box);
    BotonExportar->setObjectName(QStringLiteral("BotonExportar"));
    BotonExportar->setToolTip(QStringLiteral("Exportar avería y planing al dispositivo"));
    g->addWidget(BotonExportar, 6, 3);
    // Both send the values shown, saved or not.
    auto sendWith = [this](const QString &name) {
        OpenRequest r;
        r.parent = window();
        r.setPreset(preset::Breakdown, QVariant::fromValue<QObject *>(this));
        guarded(s_.msg(), [&] { windows_->open(name, r); });
    };
    bindOpener(BotonEmail, windows_, QStringLiteral("TFEmailAverias"), [sendWith] { sendWith(QStringLiteral("TFEmailAverias")); });
    bindOpener(BotonExportar, windows_, QStringLiteral("TFExportaAveria"),
               [sendWith] { sendWith(QStringLiteral("TFExportaAveria")); });
    ComboDispositivo->setEnabled(windows_ && windows_->has(QStringLiteral("TFExportaAveria")));
    return box;
}

QWidget *BreakdownPanel::buildCounters()
{
    auto *col = new QWidget(this);
    auto *cl = new QVBoxLayout(col);
    cl->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(QStringLiteral(" Movimiento de contadores por pruebas"), col);
    auto *g = new QGridLayout(box);
    g->addWidget(new QLabel(QStringLiteral("Cont. Entrada"), box), 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Cont. Salida"), box), 0, 2);
    const struct {
        const char *label;
        const char *entry, *exit;
        QLineEdit **entryEdit, **exitEdit;
    } rows[] = {
        {"Iniciales ", "CEntrada", "CSalida", &EditCEntrada, &EditCSalida},
        {"Finales ", "C2Entrada", "C2Salida", &EditC2Entrada, &EditC2Salida},
        {"pasos", "PasosE", "PasosS", &EditPasosE, &EditPasosS},
    };
    int r = 1;
    for (const auto &row : rows) {
        g->addWidget(new QLabel(QString::fromUtf8(row.label), box), r, 0);
        *row.entryEdit = edit(box, (std::string("Edit") + row.entry).c_str(), 90);
        *row.exitEdit = edit(box, (std::string("Edit") + row.exit).c_str(), 90);
        binder_->bind(*row.entryEdit, QString::fromLatin1(row.entry), TextRule::Amount);
        binder_->bind(*row.exitEdit, QString::fromLatin1(row.exit), TextRule::Amount);
        g->addWidget(*row.entryEdit, r, 1);
        g->addWidget(*row.exitEdit, r, 2);
        ++r;
    }
    readOnly(EditPasosE);
    readOnly(EditPasosS);
    g->addWidget(new QLabel(QStringLiteral("Diferencia por pruebas "), box), r, 0);
    EditDiferencia = edit(box, "EditDiferencia", 90);
    binder_->bind(EditDiferencia, QStringLiteral("Diferencia"), TextRule::Amount);
    readOnly(EditDiferencia);
    g->addWidget(EditDiferencia, r, 1);
    cl->addWidget(box);

    // One amount in a group of its own.
    auto amountGroup = [&](const QString &title, const QString &label, const char *name, const char *field) {
        auto *group = new QGroupBox(title, col);
        auto *gl = new QHBoxLayout(group);
        gl->addWidget(new QLabel(label, group));
        QLineEdit *e = edit(group, name, 90);
        binder_->bind(e, QString::fromLatin1(field), TextRule::Amount);
        gl->addWidget(e);
        cl->addWidget(group);
        return e;
    };
    EditLibreCur = amountGroup(QStringLiteral(" Retirado de Máquina"), QStringLiteral("+ Difer. pruebas"), "EditLibreCur", "LibreCur");
    EditCarga = amountGroup(QStringLiteral(" Control de Hopper"), QStringLiteral("Carga de Hopper"), "EditCarga", "Carga");

    BotonUbicacion = new QPushButton(QStringLiteral("Ubicación"), col);
    BotonUbicacion->setObjectName(QStringLiteral("BotonUbicacion"));
    BotonUbicacion->setToolTip(QStringLiteral("Ubicación de la avería seleccionada"));
    connect(BotonUbicacion, &QPushButton::clicked, this, [this] {
        guarded(s_.msg(), [this] {
            const QUrl url = editor_->locationUrl();
            if (!url.isEmpty())
                openWithDesktop(url);
        });
    });
    cl->addWidget(BotonUbicacion);
    cl->addStretch();

    whenLeft(EditC2Entrada, BreakdownEditor::Left::FinalEntry);
    whenLeft(EditC2Salida, BreakdownEditor::Left::FinalExit);
    whenLeft(EditLibreCur, BreakdownEditor::Left::Retirado);
    return col;
}

void BreakdownPanel::whenLeft(QLineEdit *e, BreakdownEditor::Left field)
{
    connect(e, &QLineEdit::editingFinished, this, [this, e, field] {
        // Two counters that each keep the cursor would hand it back and forth without end.
        if (keepingCursor_)
            return;
        bool computed = true;
        guarded(s_.msg(), [&] { computed = editor_->leave(field); });
        // A counter it needs is empty: the cursor stays for it to be typed.
        if (!computed) {
            const QScopedValueRollback keeping(keepingCursor_, true);
            e->setFocus();
        }
    });
}

void BreakdownPanel::openSearch(const QString &window, int mode, const QString &field, const QString &onlyClient)
{
    if (!windows_)
        return;
    OpenRequest r;
    r.mode = mode;
    r.parent = this->window();
    if (!onlyClient.isEmpty()) {
        r.setPreset(preset::OnlyClient, onlyClient);
        r.setPreset(preset::FixedOrder, true);
    }
    r.onPick = [this, field](const QVariantMap &p) {
        guarded(s_.msg(), [&] {
            if (!ds_.isActive() || (ds_.isEmpty() && !ds_.isEditing()))
                return;
            if (!ds_.isEditing())
                ds_.edit();
            ds_.setValue(field, p.value(QString::fromUtf8(pick::Code)).toString());
            binder_->refresh();
        });
    };
    guarded(s_.msg(), [&] { windows_->open(window, r); });
}

void BreakdownPanel::fillTechnicians(const QStringList &codes)
{
    const QSignalBlocker block(ComboTecnico);
    ComboTecnico->clear();
    ComboTecnico->addItem(QString());
    ComboTecnico->addItems(codes);
    binder_->refresh();
}

void BreakdownPanel::showLookups()
{
    const bool has = ds_.isActive() && (!ds_.isEmpty() || ds_.state() == DsState::Insert);
    QString local, recaudador, modelo, permiso;
    guarded(s_.msg(), [&] {
        if (!has)
            return;
        // Only shown: a server lost meanwhile is told by the action that met it, or by the next.
        if (s_.db().connectionLost())
            return;
        if (LabelLocal) {
            SqlQuery q(s_.db(), QStringLiteral("SELECT Local, Recaudador FROM Clientes WHERE Codigo = :c"));
            q.bind(QStringLiteral(":c"), ds_.field(QStringLiteral("Cliente")).asString()).exec(QStringLiteral("leyendo el cliente"));
            if (q.next()) {
                local = q.value(0).toString();
                recaudador = q.value(1).toString();
            }
        }
        if (const auto m = editor_->machine()) {
            modelo = m->modelo;
            permiso = m->permiso;
        }
    });
    if (LabelLocal) {
        LabelLocal->setText(local);
        LabelRecaudador->setText(recaudador);
    }
    LabelModelo->setText(modelo);
    LabelPermiso->setText(permiso);
}

} // namespace ravelmon::service
