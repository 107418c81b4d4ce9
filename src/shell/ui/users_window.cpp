#include "users_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/session.h"
#include "shell/login.h"
#include "platform/ui/window_registry.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/errors.h"
#include "platform/ui/input_edits.h"

namespace ravelmon::shell {

TFUsuarios::TFUsuarios(Session &s, QWidget *parent) : QDialog(parent), s_(s), admin_(s)
{
    setObjectName(QStringLiteral("FUsuarios"));
    setWindowTitle(QStringLiteral("Mantenimiento de Usuarios"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *tabs = new QTabWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(tabs);

    // Users page.
    auto *usersPage = new QWidget;
    auto *ul = new QHBoxLayout(usersPage);
    ListaUsuarios = new QListWidget(usersPage);
    ListaUsuarios->setMaximumWidth(200);
    ul->addWidget(ListaUsuarios);
    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    EditUsuario = new QLineEdit(usersPage);
    EditUsuario->setMaxLength(30);
    form->addRow(QStringLiteral("Usuario "), EditUsuario);
    EditNivel = new WholeSpinBox(s_.msg(), usersPage);
    EditNivel->setRange(MinNivel, MaxNivel);
    form->addRow(QStringLiteral("Nivel "), EditNivel);
    EditPass = new QLineEdit(usersPage);
    EditPass->setEchoMode(QLineEdit::Password);
    EditPass2 = new QLineEdit(usersPage);
    EditPass2->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Contraseña "), EditPass);
    form->addRow(QStringLiteral("Repetir contraseña "), EditPass2);
    auto *note = new QLabel(QStringLiteral("Al modificar un usuario, deje la contraseña en blanco para conservarla."));
    note->setWordWrap(true);
    form->addRow(note);
    CheckAccesos = new QCheckBox(QStringLiteral("Mostrar accesos rápidos"), usersPage);
    form->addRow(CheckAccesos);
    right->addLayout(form);
    auto *quick = new QGroupBox(QStringLiteral(" Accesos rápidos "), usersPage);
    auto *ql = new QGridLayout(quick);
    QStringList names{QString()};
    for (const QuickAccessName &n : quickAccessNames())
        names << n.stored;
    for (int i = 0; i < QuickAccessButtons; ++i) {
        Botones[size_t(i)] = new QComboBox(quick);
        Botones[size_t(i)]->addItems(names);
        ql->addWidget(new QLabel(QStringLiteral("Botón %1").arg(i + 1)), i % 6, (i / 6) * 2);
        ql->addWidget(Botones[size_t(i)], i % 6, (i / 6) * 2 + 1);
    }
    right->addWidget(quick);
    auto *ub = new QHBoxLayout;
    BotonNuevo = new QPushButton(QStringLiteral("Nuevo"), usersPage);
    BotonGrabar = new QPushButton(QStringLiteral("Grabar"), usersPage);
    BotonBorrar = new QPushButton(QStringLiteral("Borrar"), usersPage);
    ub->addStretch();
    ub->addWidget(BotonNuevo);
    ub->addWidget(BotonGrabar);
    ub->addWidget(BotonBorrar);
    right->addLayout(ub);
    ul->addLayout(right, 1);
    tabs->addTab(usersPage, QStringLiteral("  Usuarios  "));

    // Rights page.
    auto *rightsPage = new QWidget;
    auto *rl = new QHBoxLayout(rightsPage);
    GridProcesos = new QTableWidget(0, 3, rightsPage);
    GridProcesos->setHorizontalHeaderLabels({QStringLiteral("Proceso"), QStringLiteral("Acceso (Ex1)"),
                                             QStringLiteral("Modificación (Ex2)")});
    GridProcesos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridProcesos->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridProcesos->setSelectionMode(QAbstractItemView::SingleSelection);
    GridProcesos->verticalHeader()->hide();
    GridProcesos->horizontalHeader()->setStretchLastSection(true);
    rl->addWidget(GridProcesos, 1);
    auto *rf = new QFormLayout;
    EditPR = new WholeSpinBox(s_.msg(), rightsPage);
    EditPR->setRange(0, 9999);
    EditEx1 = new WholeSpinBox(s_.msg(), rightsPage);
    EditEx1->setRange(0, 99);
    EditEx2 = new NumberEdit(s_.msg(), wholeNumber(0, 99, QStringLiteral("niveles")), rightsPage);
    rf->addRow(QStringLiteral("Proceso "), EditPR);
    rf->addRow(QStringLiteral("Nivel de acceso "), EditEx1);
    rf->addRow(QStringLiteral("Nivel de modificación "), EditEx2);
    auto *rnote = new QLabel(QStringLiteral("Un proceso que no está en la tabla queda abierto a todos los usuarios."));
    rnote->setWordWrap(true);
    rf->addRow(rnote);
    BotonGrabarProceso = new QPushButton(QStringLiteral("Grabar"), rightsPage);
    BotonBorrarProceso = new QPushButton(QStringLiteral("Borrar"), rightsPage);
    rf->addRow(BotonGrabarProceso);
    rf->addRow(BotonBorrarProceso);
    rl->addLayout(rf);
    tabs->addTab(rightsPage, QStringLiteral("  Procesos  "));

    auto *close = new QPushButton(QStringLiteral("Cerrar"), this);
    auto *cl = new QHBoxLayout;
    cl->addStretch();
    cl->addWidget(close);
    outer->addLayout(cl);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    connect(ListaUsuarios, &QListWidget::currentTextChanged, this, [this](const QString &name) {
        if (!name.isEmpty())
            showUser(name);
    });
    connect(BotonNuevo, &QPushButton::clicked, this, &TFUsuarios::newUser);
    connect(BotonGrabar, &QPushButton::clicked, this, &TFUsuarios::saveUser);
    connect(BotonBorrar, &QPushButton::clicked, this, &TFUsuarios::deleteUser);
    connect(GridProcesos, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { showRight(row); });
    connect(BotonGrabarProceso, &QPushButton::clicked, this, &TFUsuarios::saveRight);
    connect(BotonBorrarProceso, &QPushButton::clicked, this, &TFUsuarios::deleteRight);

    // Return while typing a user or a right presses no button: Qt's dialog would press the first
    // (Nuevo), emptying what is typed.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);

    loadUsers(s_.usuarioActual());
    loadRights();
    resize(760, 520);
}

void TFUsuarios::loadUsers(const QString &select)
{
    guarded(s_.msg(), [&] {
        const QSignalBlocker block(ListaUsuarios);
        ListaUsuarios->clear();
        ListaUsuarios->addItems(admin_.userNames());
    });
    const auto found = ListaUsuarios->findItems(select, Qt::MatchExactly);
    if (!found.isEmpty())
        ListaUsuarios->setCurrentItem(found.first());
    else if (ListaUsuarios->count() > 0)
        ListaUsuarios->setCurrentRow(0);
    if (ListaUsuarios->currentItem())
        showUser(ListaUsuarios->currentItem()->text());
}

void TFUsuarios::showUser(const QString &name)
{
    guarded(s_.msg(), [&] {
        const UserData u = admin_.load(name);
        adding_ = false;
        EditUsuario->setText(u.usuario);
        EditUsuario->setReadOnly(true);
        EditNivel->setValue(u.nivel);
        EditPass->clear();
        EditPass2->clear();
        CheckAccesos->setChecked(u.mostrarAccesosRapidos);
        for (int i = 0; i < QuickAccessButtons; ++i) {
            QComboBox *c = Botones[size_t(i)];
            const QString b = u.botones[size_t(i)];
            int idx = c->findText(b);
            if (idx < 0) {
                // A name this program does not know is kept as it is.
                c->addItem(b);
                idx = c->count() - 1;
            }
            c->setCurrentIndex(idx);
        }
        // Nobody deletes themselves.
        BotonBorrar->setEnabled(u.usuario != s_.usuarioActual());
        shown_ = formData();
    });
}

void TFUsuarios::newUser()
{
    adding_ = true;
    const QSignalBlocker block(ListaUsuarios);
    ListaUsuarios->clearSelection();
    ListaUsuarios->setCurrentRow(-1);
    EditUsuario->clear();
    EditUsuario->setReadOnly(false);
    EditNivel->setValue(1);
    EditPass->clear();
    EditPass2->clear();
    CheckAccesos->setChecked(false);
    for (QComboBox *c : Botones)
        c->setCurrentIndex(0);
    BotonBorrar->setEnabled(false);
    shown_ = formData();
    EditUsuario->setFocus();
}

UserData TFUsuarios::formData() const
{
    UserData u;
    u.usuario = EditUsuario->text();
    u.nivel = EditNivel->value();
    u.password = EditPass->text();
    u.repeated = EditPass2->text();
    u.mostrarAccesosRapidos = CheckAccesos->isChecked();
    for (int i = 0; i < QuickAccessButtons; ++i)
        u.botones[size_t(i)] = Botones[size_t(i)]->currentText();
    return u;
}

bool TFUsuarios::userBeingTyped() const
{
    return !EditUsuario->text().isEmpty() && !(formData() == shown_);
}

void TFUsuarios::storeUser()
{
    // The level as typed; refused, it is said and nothing is stored.
    if (!EditNivel->commitTyping())
        throw Abort();
    const UserData u = formData();
    if (adding_)
        admin_.add(u);
    else
        admin_.update(u);
    loadUsers(u.usuario.trimmed());
}

void TFUsuarios::saveUser()
{
    guarded(s_.msg(), [&] { storeUser(); });
}

void TFUsuarios::done(int result)
{
    if (!settlePendingEdit(s_.msg(), userBeingTyped(), [this] { storeUser(); }, [] {}))
        return;
    if (!settlePendingEdit(s_.msg(), rightBeingTyped(), [this] { storeRight(); }, [] {}))
        return;
    QDialog::done(result);
}

void TFUsuarios::deleteUser()
{
    if (adding_ || EditUsuario->text().isEmpty())
        return;
    bool removed = false;
    guarded(s_.msg(), [&] { removed = admin_.remove(EditUsuario->text()); });
    if (removed)
        loadUsers(s_.usuarioActual());
}

void TFUsuarios::loadRights(int select)
{
    std::vector<RightRow> rows;
    guarded(s_.msg(), [&] { rows = admin_.rights(); });
    const QSignalBlocker block(GridProcesos);
    GridProcesos->setRowCount(int(rows.size()));
    int current = -1;
    for (int i = 0; i < int(rows.size()); ++i) {
        const RightRow &r = rows[size_t(i)];
        GridProcesos->setItem(i, 0, new QTableWidgetItem(QString::number(r.pr)));
        GridProcesos->setItem(i, 1, new QTableWidgetItem(r.ex1 ? QString::number(*r.ex1) : QString()));
        GridProcesos->setItem(i, 2, new QTableWidgetItem(r.ex2 ? QString::number(*r.ex2) : QString()));
        if (r.pr == select)
            current = i;
    }
    if (current < 0 && !rows.empty())
        current = 0;
    if (current >= 0) {
        GridProcesos->setCurrentCell(current, 0);
        showRight(current);
    }
    shownRight_ = rightForm();
}

void TFUsuarios::showRight(int row)
{
    if (row < 0 || row >= GridProcesos->rowCount())
        return;
    EditPR->setValue(GridProcesos->item(row, 0)->text().toInt());
    EditEx1->setValue(GridProcesos->item(row, 1)->text().toInt());
    const QString ex2 = GridProcesos->item(row, 2)->text();
    EditEx2->setValue(ex2.isEmpty() ? QVariant() : QVariant(ex2.toLongLong()));
    shownRight_ = rightForm();
}

RightRow TFUsuarios::rightForm() const
{
    RightRow r;
    r.pr = EditPR->value();
    r.ex1 = EditEx1->value();
    if (const QVariant ex2 = EditEx2->value(); !ex2.isNull())
        r.ex2 = ex2.toInt();
    return r;
}

void TFUsuarios::storeRight()
{
    // The process and levels as typed; one refused is said and nothing is stored.
    if (!EditPR->commitTyping() || !EditEx1->commitTyping() || !EditEx2->commitTyping())
        throw Abort();
    const RightRow r = rightForm();
    admin_.saveRight(r);
    loadRights(r.pr);
}

void TFUsuarios::saveRight()
{
    guarded(s_.msg(), [&] { storeRight(); });
}

void TFUsuarios::deleteRight()
{
    if (!EditPR->commitTyping())
        return;
    bool removed = false;
    guarded(s_.msg(), [&] { removed = admin_.removeRight(EditPR->value()); });
    if (removed)
        loadRights();
}

void TFUsuarios::open(const OpenRequest &)
{
    showModal(*this);
}

} // namespace ravelmon::shell
