/*
 * Builds the manufacturers maintenance dialog: a form of edits bound through a DataBinder to the
 * Manufacturers table, a code drop-down that jumps to a chosen code, and a navigator in the bottom
 * row. The constructor opens the table before the binder and navigator are made on it. open() runs
 * the modal loop and then schedules the dialog's deletion. done() closes the table before the
 * dialog finishes.
 */
#include "manufacturers_window.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "machines/manufacturers.h"
#include "machines/ui/table_window_parts.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

TFFabricantes::TFFabricantes(Session &s, QWidget *parent)
    : QDialog(parent), s_(s), data_(std::make_unique<Manufacturers>(s))
{
    setObjectName(QStringLiteral("TFFabricantes"));
    setWindowTitle(QStringLiteral("Mantenimiento de Fabricantes"));
    // The table is opened first, because the binder, the code list and the navigator below all
    // work on it.
    guarded(s_.msg(), [this] { data_->open(); });

    auto *v = new QVBoxLayout(this);
    v->addWidget(titleLabel(QStringLiteral("FABRICANTES"), this));

    binder_ = new DataBinder(data_->table(), s_.msg(), this);
    auto *form = new QFormLayout;
    // Makes, names and binds one edit, e.g. "EditPoblacion" for the field Poblacion. Fields are
    // free text unless a rule is given; the code uses TextRule::Code.
    const auto edit = [&](const QString &field, TextRule rule = TextRule::FreeText) {
        auto *e = binder_->newEdit(field, this);
        e->setObjectName(QStringLiteral("Edit") + field);
        binder_->bind(e, field, rule);
        return e;
    };
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(edit(QStringLiteral("Codigo"), TextRule::Code));
    // The drop-down asks the table for its codes when opened, and moves the table to the code
    // picked.
    codeButton_ = codeDropDown(this, s_.msg(), [this] { return data_->codes(); }, [this](const QString &c) { data_->moveTo(c); });
    codeRow->addWidget(codeButton_);
    codeRow->addStretch(1);
    form->addRow(QStringLiteral("Código "), codeRow);
    // Caption and field pairs in form order; the captions hold accented letters, hence
    // QString::fromUtf8 below.
    const struct {
        const char *caption;
        const char *field;
    } rows[] = {{"Número ", "Numero"},       {"Fabricante ", "Fabricante"}, {"Cif ", "Cif"},
                {"Contacto ", "Persona"},    {"Dirección ", "Domicilio"},   {"C. Postal ", "CPostal"},
                {"Población ", "Poblacion"}, {"Provincia ", "Provincia"},   {"Teléfono 1 ", "Telefono1"},
                {"Teléfono 2 ", "Telefono2"}, {"Móvil ", "Movil"},          {"Fax ", "Fax"}};
    for (const auto &r : rows)
        form->addRow(QString::fromUtf8(r.caption), edit(QString::fromUtf8(r.field)));
    auto *notas = new QPlainTextEdit(this);
    notas->setObjectName(QStringLiteral("EditNotas"));
    binder_->bind(notas, QStringLiteral("Notas"));
    form->addRow(QStringLiteral("Notas "), notas);
    v->addLayout(form);

    guarded(s_.msg(), [this] {
        // The navigator's buttons follow the table's mask, and a browse-only table makes every
        // bound field read-only.
        nav_ = tableNavigator(s_, data_->table(), data_->navigatorMask(), this);
        binder_->setReadOnly(data_->browseOnly());
    });
    v->addLayout(bottomRow(this, nav_));
}

TFFabricantes::~TFFabricantes() = default;

void TFFabricantes::open(const OpenRequest &)
{
    showModal(*this);
    // Freed once control is back in the event loop, so each opening works on a new dialog.
    deleteLater();
}

void TFFabricantes::done(int r)
{
    // Closing here covers every way the dialog ends: accept, reject or a direct done call.
    guarded(s_.msg(), [this] { data_->close(); });
    QDialog::done(r);
}

} // namespace ravelmon::machines
