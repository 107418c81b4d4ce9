/*
 * Builds a modal dialog that gathers bulletin filters and prints or previews the matching
 * collection bulletins. The filters are the company control and whether it belongs to the client
 * or the machine, the zone, an active collector and a client code; the dialog also takes a paper
 * layout and a copy count. The constructor lays out the widgets and fills the three code combos
 * from the database. open() applies the access check and client preset for mode 1 and shows the
 * dialog. Each button calls run(), which turns the widgets into a BulletinFilter, runs its query
 * and builds a report layout from the rows.
 */
#include "sel_boletines_window.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "collection_reports/bulletins.h"
#include "platform/database.h"
#include "platform/guarded.h"
#include "platform/report/report.h"
#include "platform/rights.h"
#include "platform/session.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"

namespace ravelmon::collection_reports {

namespace {
// Process number that open() checks against the user's rights before a mode 1 request may show the
// dialog.
constexpr int BulletinsProcess = 407;

// Puts one radio button per item in a captioned box, each button's id being its position in items;
// the group is owned by the box. checked must be one of those positions, since the button it names
// is used without a test.
QButtonGroup *radios(const QString &name, const QString &caption, const QStringList &items, int checked, QWidget *parent,
                     QBoxLayout *into)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(name);
    auto *lay = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items.at(i), box);
        group->addButton(b, i);
        lay->addWidget(b);
    }
    group->button(checked)->setChecked(true);
    into->addWidget(box);
    return group;
}

// The blank first entry makes "no filter" the initial choice; the codes from sql follow it, read
// under guarded after the blank is already in place.
QComboBox *lookup(Session &s, const QString &name, const QString &sql)
{
    auto *c = new QComboBox;
    c->setObjectName(name);
    c->addItem(QString());
    guarded(s.msg(), [&] { c->addItems(columnTexts(s.db(), sql)); });
    return c;
}
} // namespace

TFSelBoletines::TFSelBoletines(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("TFSelBoletines"));
    setWindowTitle(QStringLiteral("Boletines de Recaudación"));
    auto *lay = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    // Ids 0 to 3 follow the list order and run() casts the checked id to BulletinLayout; id 2, A4
    // type 1, starts checked.
    RadioTipo = radios(QStringLiteral("RadioTipo"), QStringLiteral(" Papel y Tipo "),
                       {QStringLiteral("Formato  A5   (Tipo 1)"), QStringLiteral("Formato  A5   (Tipo 2)"),
                        QStringLiteral("Formato  A4   (Tipo 1)"), QStringLiteral("Formato  A4   (Tipo 2)")},
                       2, this, top);
    auto *pagina = new QGroupBox(QStringLiteral(" Página "), this);
    auto *pf = new QFormLayout(pagina);
    EditCopias = new WholeSpinBox(s_.msg(), pagina);
    EditCopias->setObjectName(QStringLiteral("EditCopias"));
    // The copy count, 1 to 9, goes straight to buildBulletinLayout.
    EditCopias->setRange(1, 9);
    EditCopias->setValue(1);
    pf->addRow(QStringLiteral("Número de Copias"), EditCopias);
    top->addWidget(pagina);
    lay->addLayout(top);

    auto *filters = new QFormLayout;
    EditEmpresa = lookup(s_, QStringLiteral("EditEmpresa"), QStringLiteral("SELECT Control FROM Empresa ORDER BY Control"));
    filters->addRow(QStringLiteral("Control  "), EditEmpresa);
    auto *controlDe = new QHBoxLayout;
    RadioEmpresa = radios(QStringLiteral("RadioEmpresa"), QStringLiteral(" Control de "),
                          {QStringLiteral("Cliente"), QStringLiteral("Máquina")}, 0, this, controlDe);
    filters->addRow(QString(), controlDe);
    EditZona = lookup(s_, QStringLiteral("EditZona"), QStringLiteral("SELECT Zona FROM Zonas ORDER BY Zona"));
    filters->addRow(QStringLiteral("Zona "), EditZona);
    EditRecador = lookup(s_, QStringLiteral("EditRecador"),
                         QStringLiteral("SELECT Codigo FROM Empleados WHERE INACTIVO = 0 ORDER BY Codigo"));
    filters->addRow(QStringLiteral("Recaudador "), EditRecador);
    auto *cliente = new QHBoxLayout;
    EditLocal = new QLineEdit(this);
    EditLocal->setObjectName(QStringLiteral("EditLocal"));
    EditLocal->setMaxLength(5);
    BotonBuscaLocal = new QToolButton(this);
    BotonBuscaLocal->setText(QStringLiteral("..."));
    cliente->addWidget(EditLocal);
    cliente->addWidget(BotonBuscaLocal);
    filters->addRow(QStringLiteral("Cliente "), cliente);
    lay->addLayout(filters);
    // The client search opens in mode 6 with this dialog as parent; the code it picks replaces the
    // client edit.
    bindOpener(BotonBuscaLocal, windows_, QStringLiteral("TFBuscaClientes"), [this] {
        OpenRequest r;
        r.mode = 6;
        r.parent = this;
        r.onPick = [this](const QVariantMap &p) { EditLocal->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
        guarded(s_.msg(), [&] { windows_->open(QStringLiteral("TFBuscaClientes"), r); });
    });

    auto *buttons = new QHBoxLayout;
    Pantalla = new QPushButton(QStringLiteral("Pantalla"), this);
    Pantalla->setToolTip(QStringLiteral("Visualizar o Exportar el Listado"));
    BImpresora = new QPushButton(QStringLiteral("Impresora"), this);
    BImpresora->setToolTip(QStringLiteral("Imprimir el Listado"));
    BotonNo = new QPushButton(QStringLiteral("&Cerrar"), this);
    for (QPushButton *b : {Pantalla, BImpresora, BotonNo}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    lay->addLayout(buttons);
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { run(1); });
    connect(BotonNo, &QPushButton::clicked, this, &QDialog::close);
}

void TFSelBoletines::open(const OpenRequest &request)
{
    // The dialog frees itself once closed; the refused path below never shows it, so it is deleted
    // through deleteLater instead.
    setAttribute(Qt::WA_DeleteOnClose);
    // The clients window's button reaches the bulletins without the menu's access test.
    if (request.mode == 1 && !s_.rights().ComprobarProceso(BulletinsProcess)) {
        deleteLater();
        return;
    }
    // Only mode 1 carries a starting client; every other mode opens with an empty one, and run()
    // restores this value after each listing.
    startClient_ = request.mode == 1 ? request.preset(preset::Client).toString() : QString();
    EditLocal->setText(startClient_);
    showModal(*this);
}

bool TFSelBoletines::run(int tag)
{
    if (!EditCopias->commitTyping())
        return false;
    bool printed = false;
    guarded(s_.msg(), [&] {
        WaitCursor wait;
        BulletinFilter f;
        f.empresa = EditEmpresa->currentText();
        f.empresaDeMaquina = RadioEmpresa->checkedId() == 1;
        f.zona = EditZona->currentText();
        f.recaudador = EditRecador->currentText();
        f.cliente = EditLocal->text().trimmed();
        QVariantMap binds;
        SqlQuery q(s_.db(), bulletinsSql(f, binds));
        q.bindAll(binds).exec(QStringLiteral("leyendo los boletines"));
        // Stepping to the first row tests for an empty result; with none, the user is told,
        // printed stays false and no layout is built.
        if (!q.next()) {
            // The wait cursor is dropped before the message box so the message is not shown under
            // it.
            wait.restore();
            s_.msg().information(QStringLiteral("No existen Boletines para imprimir"));
            return;
        }
        report::QuerySource rows(q);
        // checkedId() is -1 when no paper button is checked; the clamp turns that into layout 0,
        // A5 type 1.
        const auto kind = BulletinLayout(std::max(0, RadioTipo->checkedId()));
        report::Layout lay;
        buildBulletinLayout(lay, kind, s_, rows, bulletinCompanyName(s_, kind, f.empresa), EditCopias->value());
        wait.restore();
        if (tag == 1) {
            QPrinter printer(QPrinter::HighResolution);
            printed = report::printReport(s_, lay, printer);
        } else {
            report::TFMiPrevio::preview(s_, lay, this);
            printed = true;
        }
    });
    // Runs even after an empty result or an error, so a client typed by hand applies to one
    // listing only.
    EditLocal->setText(startClient_);
    return printed;
}

} // namespace ravelmon::collection_reports
