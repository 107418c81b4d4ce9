#include "breakdown_listing_window.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/mi_previo.h"
#include "platform/ui/window_registry.h"
#include "platform/wait_cursor.h"
#include "service/breakdown_listing.h"
#include "service/breakdowns.h"

namespace ravelmon::service {

TFSelAverias::TFSelAverias(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows)
{
    setObjectName(QStringLiteral("FSelAverias"));
    setWindowTitle(QStringLiteral("Listados de Averías"));
    auto *lay = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto date = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setInputMask(QStringLiteral("99/99/9999; "));
        e->setMinimumWidth(90);
        return e;
    };
    DesdeFecha = date("DesdeFecha");
    HastaFecha = date("HastaFecha");
    form->addRow(QStringLiteral("Desde fecha "), DesdeFecha);
    form->addRow(QStringLiteral("Hasta fecha "), HastaFecha);
    auto code = [&](const char *caption, const char *name, int length, QLineEdit *&edit, QToolButton *&lupa,
                    const QString &window, int mode) {
        edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(length);
        lupa = new QToolButton(this);
        lupa->setText(QStringLiteral("..."));
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(lupa);
        form->addRow(QString::fromUtf8(caption), row);
        bindOpener(lupa, windows_, window, [this, edit, window, mode] {
            OpenRequest r;
            r.mode = mode;
            r.parent = this;
            r.onPick = [edit](const QVariantMap &p) { edit->setText(p.value(QString::fromUtf8(pick::Code)).toString()); };
            guarded(s_.msg(), [&] { windows_->open(window, r); });
        });
    };
    code("Cliente ", "EditLocal", 5, EditLocal, LupaLocal, QStringLiteral("TFBuscaClientes"), 3);
    code("Máquina ", "EditMaquina", 4, EditMaquina, LupaMaquina, QStringLiteral("TFBuscaMaquinas"), 5);
    EditEstado = new QComboBox(this);
    EditEstado->setObjectName(QStringLiteral("EditEstado"));
    EditEstado->addItem(QString());
    EditEstado->addItems(breakdownStates());
    form->addRow(QStringLiteral("Estado "), EditEstado);
    EditTipo = new QComboBox(this);
    EditTipo->setObjectName(QStringLiteral("EditTipo"));
    EditTipo->addItem(QString());
    EditTipo->addItems(faultKinds());
    form->addRow(QStringLiteral("Tipo de Avería"), EditTipo);
    EditTecnico = new QComboBox(this);
    EditTecnico->setObjectName(QStringLiteral("EditTecnico"));
    EditTecnico->addItem(QString());
    form->addRow(QStringLiteral("Técnico"), EditTecnico);
    lay->addLayout(form);

    auto *buttons = new QHBoxLayout;
    Pantalla = new QPushButton(QStringLiteral("&Pantalla"), this);
    Pantalla->setObjectName(QStringLiteral("Pantalla"));
    Pantalla->setToolTip(QStringLiteral("Visualizar o Exportar el Listado"));
    BImpresora = new QPushButton(QStringLiteral("&Impresora"), this);
    BImpresora->setObjectName(QStringLiteral("BImpresora"));
    BImpresora->setToolTip(QStringLiteral("Imprimir el Listado"));
    BotonNo = new QPushButton(QStringLiteral("&Cerrar"), this);
    BotonNo->setObjectName(QStringLiteral("BotonNo"));
    buttons->addWidget(Pantalla);
    buttons->addWidget(BImpresora);
    buttons->addStretch();
    buttons->addWidget(BotonNo);
    lay->addLayout(buttons);
    connect(Pantalla, &QPushButton::clicked, this, [this] { run(0); });
    connect(BImpresora, &QPushButton::clicked, this, [this] { run(1); });
    connect(BotonNo, &QPushButton::clicked, this, &QDialog::reject);

    guarded(s_.msg(), [this] {
        EditTecnico->addItems(columnTexts(
            s_.db(), QStringLiteral("SELECT Codigo FROM Empleados WHERE COALESCE(INACTIVO, 0) = 0 ORDER BY Codigo")));
    });
    inicializar();
}

void TFSelAverias::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

BreakdownFilter TFSelAverias::filter() const
{
    BreakdownFilter f;
    const auto desde = parseDate(DesdeFecha->text());
    const auto hasta = parseDate(HastaFecha->text());
    f.desde = desde ? *desde : QDate();
    f.hasta = hasta ? *hasta : QDate();
    f.cliente = EditLocal->text().trimmed();
    f.maquina = EditMaquina->text().trimmed();
    f.estado = EditEstado->currentText();
    f.tipo = EditTipo->currentText();
    f.tecnico = EditTecnico->currentText();
    return f;
}

void TFSelAverias::inicializar()
{
    for (QLineEdit *e : {DesdeFecha, HastaFecha, EditLocal, EditMaquina})
        e->clear();
    EditEstado->setCurrentIndex(0);
    EditTipo->setCurrentIndex(0);
    DesdeFecha->setFocus();
}

void TFSelAverias::run(int tag)
{
    guarded(s_.msg(), [&] {
        TFLisAverias listing(s_, filter());
        bool rows = false;
        {
            WaitCursor wait;
            rows = listing.hasRows();
        }
        if (!rows) {
            report::showNoDataForListing(s_);
            return;
        }
        report::printOrPreview(s_, listing.layout(), tag, this);
        inicializar();
    });
}

} // namespace ravelmon::service
