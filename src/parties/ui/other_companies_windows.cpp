/*
 * Runs the agenda of other firms and the maintenance of its types. TFEmpresasVarias builds a form
 * of numbered labels and edits, all bound through DataBinder to the hub's TEmpresasVarias dataset.
 * The label texts, title and caption come from the hub. Double-clicking a label opens
 * TFConfigAgeEmpre with that label's number, after which the labels are reloaded. prepare begins
 * the hub and fills the form, and done finishes it. TFTiposEmpreVarias edits the types table: a
 * combo jumps to the chosen type and refills whenever rows change, and closing first settles any
 * pending edit.
 */
#include "other_companies_windows.h"

#include <QAction>
#include <QComboBox>
#include <QStyle>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "parties/other_companies.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/open_request.h"
#include "platform/pending_edit.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/record_finder.h"
#include "platform/ui/skins.h"
#include "platform/ui/title_label.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

namespace {
// Every label that can be renamed carries this property, whose value is its number; the event
// filter reads it.
const char *LabelNumber = "labelNumber";
}

TFEmpresasVarias::TFEmpresasVarias(Session &s, const WindowRegistry *windows, QWidget *parent)
    : QDialog(parent), s_(s), windows_(windows), hub_(std::make_unique<OtherCompaniesHub>(s))
{
    setObjectName(QStringLiteral("TFEmpresasVarias"));
    setWindowTitle(QStringLiteral("Agenda de Empresas varias"));
    resize(980, 600);
    binder_ = new DataBinder(hub_->TEmpresasVarias(), s_.msg(), this);
    auto *lay = new QVBoxLayout(this);

    Titulo = titleLabel(QString(), this);
    Titulo->setObjectName(QStringLiteral("Titulo"));
    // The title is number 31, which label() maps back to Titulo.
    Titulo->setProperty(LabelNumber, 31);
    Titulo->installEventFilter(this);
    lay->addWidget(Titulo);

    auto *top = new QHBoxLayout;
    Navegador = new DbNavigator(s_.msg(), this);
    Navegador->setObjectName(QStringLiteral("Navegador"));
    Navegador->setConfirmDelete(false);   // the agenda asks its own question
    Navegador->setDataset(&hub_->TEmpresasVarias());
    top->addWidget(Navegador);
    BtnBuscar = new QToolButton(this);
    BtnBuscar->setText(QStringLiteral("Buscar"));
    BtnBuscar->setToolTip(QStringLiteral("Buscar Empresas en la lista"));
    bindOpener(BtnBuscar, windows_, QStringLiteral("TFBuscaEmpVarias"), [this] {
        OpenRequest r;
        // The picked firm code is located in the agenda's dataset.
        r.onPick = [this](const QVariantMap &p) { hub_->locate(p.value(QString::fromUtf8(pick::Code)).toString()); };
        openWindow(QStringLiteral("TFBuscaEmpVarias"), r);
    });
    top->addWidget(BtnBuscar);
    top->addStretch();
    lay->addLayout(top);

    auto *body = new QGroupBox(this);
    auto *grid = new QGridLayout(body);
    auto addLabel = [&](int n, int row, int col) {
        auto *l = new QLabel(body);
        l->setProperty(LabelNumber, n);
        l->installEventFilter(this);
        // label() and showLabels index every slot from 1 to 26, so each number must be placed
        // once. Here the left column's fifteen numbers, the two five-row columns' ten and number
        // 15 cover exactly 1 to 26.
        labels_[size_t(n - 1)] = l;
        grid->addWidget(l, row, col);
    };
    auto lineEdit = [&](int n) {
        // The field bound to edit n comes from otherCompanyField, and the edit takes its name.
        const QString field = otherCompanyField(n);
        auto *e = binder_->newEdit(field, body);
        e->setObjectName(field);
        binder_->bind(e, field, TextRule::FreeText);
        return e;
    };
    // Left: the firm; right: its contacts and notes.
    const int left[] = {2, 1, 3, 14, 4, 17, 5, 18, 16, 25, 26, 12, 24, 11, 13};
    int row = 0;
    for (int n : left) {
        addLabel(n, row, 0);
        // Number 16 is the type: an editable combo plus a button that maintains the types replaces
        // the line edit.
        if (n == 16) {
            auto *h = new QHBoxLayout;
            ComboTipo = new QComboBox(body);
            ComboTipo->setObjectName(QStringLiteral("Tipo"));
            ComboTipo->setEditable(true);
            binder_->bind(ComboTipo, QStringLiteral("Tipo"));
            h->addWidget(ComboTipo, 1);
            BtnTipos = new QToolButton(body);
            BtnTipos->setText(QStringLiteral("..."));
            BtnTipos->setToolTip(QStringLiteral("Mantenimiento de Tipos"));
            bindOpener(BtnTipos, windows_, QStringLiteral("TFTiposEmpreVarias"), [this] {
                openWindow(QStringLiteral("TFTiposEmpreVarias"), OpenRequest{});
                // After the types window closes, the combo is refilled so new or renamed types
                // appear.
                guarded(s_.msg(), [&] { fillTipos(); });
            });
            h->addWidget(BtnTipos);
            grid->addLayout(h, row, 1);
        } else {
            grid->addWidget(lineEdit(n), row, 1);
        }
        ++row;
    }
    // There are five rows: labels 19–23 with their edits in columns 2–3, and labels 6–10 in
    // columns 4–5.
    for (int i = 0; i < 5; ++i) {
        addLabel(19 + i, i, 2);
        grid->addWidget(lineEdit(19 + i), i, 3);
        addLabel(6 + i, i, 4);
        grid->addWidget(lineEdit(6 + i), i, 5);
    }
    addLabel(15, 5, 2);
    auto *notas = new QPlainTextEdit(body);
    notas->setObjectName(QStringLiteral("Notas"));
    binder_->bind(notas, QStringLiteral("Notas"));
    // The notes run from row 6 to the last left-hand row, 9 rows since row ends at 15, and span
    // columns 2 to 5.
    grid->addWidget(notas, 6, 2, row - 6, 4);
    lay->addWidget(body, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    BImprimir = new QPushButton(QStringLiteral("&Imprimir"), this);
    bindOpener(BImprimir, windows_, QStringLiteral("TFSelListin"), [this] { openWindow(QStringLiteral("TFSelListin"), OpenRequest{}); });
    bottom->addWidget(BImprimir);
    BotonCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(BotonCerrar);
    lay->addLayout(bottom);

    // Each dataset state change switches the bound controls between read-only and editable.
    connect(&hub_->TEmpresasVarias(), &Dataset::stateChanged, this, &TFEmpresasVarias::stateChanged);
}

TFEmpresasVarias::~TFEmpresasVarias() = default;

QLabel *TFEmpresasVarias::label(int n) const
{
    if (n == 31)
        return Titulo;
    // Numbers outside 1–26, other than 31, give nullptr.
    return n >= 1 && n <= 26 ? labels_[size_t(n - 1)] : nullptr;
}

void TFEmpresasVarias::prepare()
{
    // The steps share one guard, so a failure stops the rest; for example, a failure in begin
    // leaves the labels unset.
    guarded(s_.msg(), [&] {
        hub_->begin();
        Navegador->setSkinSet(navigatorSkinSet(s_));
        Navegador->setVisibleButtons(hub_->navigatorMask());
        fillTipos();
        showLabels();
        binder_->refresh();
        // This is called once by hand to set the first read-only state before any state change has
        // arrived.
        stateChanged();
    });
}

void TFEmpresasVarias::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

void TFEmpresasVarias::showLabels()
{
    for (int n = 1; n <= 26; ++n)
        labels_[size_t(n - 1)]->setText(hub_->label(n));
    Titulo->setText(hub_->title());
    setWindowTitle(hub_->caption());
}

void TFEmpresasVarias::fillTipos()
{
    // Blocking signals keeps the refill from reaching the binder. The typed text is restored, and
    // refresh then shows the record's own value.
    const QSignalBlocker block(ComboTipo);
    const QString current = ComboTipo->currentText();
    ComboTipo->clear();
    ComboTipo->addItems(hub_->tipos());
    ComboTipo->setEditText(current);
    binder_->refresh();
}

void TFEmpresasVarias::stateChanged()
{
    // Changes start with the navigator's edit or insert button.
    binder_->setReadOnly(!hub_->TEmpresasVarias().isEditing());
}

void TFEmpresasVarias::renameLabel(int n)
{
    OpenRequest r;
    // The label number is passed as the window's mode, and the labels are reloaded after it
    // returns.
    r.mode = n;
    openWindow(QStringLiteral("TFConfigAgeEmpre"), r);
    guarded(s_.msg(), [&] {
        hub_->reloadLabels();
        showLabels();
    });
}

bool TFEmpresasVarias::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const QVariant n = watched->property(LabelNumber);
        // Only the numbered labels and the title carry the property; their double-click is
        // consumed.
        if (n.isValid()) {
            renameLabel(n.toInt());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFEmpresasVarias::openWindow(const QString &name, OpenRequest request)
{
    // With no registry, or a name it does not hold, nothing opens and no message is shown.
    if (!windows_ || !windows_->has(name))
        return;
    request.parent = this;
    guarded(s_.msg(), [&] { windows_->open(name, request); });
}

void TFEmpresasVarias::done(int result)
{
    // A failing finish is reported, but the dialog still closes.
    guarded(s_.msg(), [&] { hub_->finish(); });
    QDialog::done(result);
}

// ------------------------------------------------------------------ types

TFTiposEmpreVarias::TFTiposEmpreVarias(Session &s, QWidget *parent) : QDialog(parent), s_(s), tipos_(otherCompanyTypes(s))
{
    setObjectName(QStringLiteral("TFTiposEmpreVarias"));
    setWindowTitle(QStringLiteral("Mantenimiento de Tipos"));
    binder_ = new DataBinder(*tipos_, s_.msg(), this);
    auto *lay = new QVBoxLayout(this);
    auto *title = titleLabel(QStringLiteral("TIPOS"), this);
    lay->addWidget(title);
    Selector = new QComboBox(this);
    Selector->setObjectName(QStringLiteral("Selector"));
    connect(Selector, &QComboBox::textActivated, this,
            [this](const QString &t) { guarded(s_.msg(), [&] { tipos_->findKey({t}); }); });
    lay->addWidget(Selector);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Tipo "), this));
    EditTipo = new QLineEdit(this);
    EditTipo->setObjectName(QStringLiteral("EditTipo"));
    binder_->bind(EditTipo, QStringLiteral("Tipo"), TextRule::FreeText);
    // The edit's button drops the picker down.
    QAction *drop = EditTipo->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, Selector, &QComboBox::showPopup);
    row->addWidget(EditTipo, 1);
    lay->addLayout(row);
    Navegador = new DbNavigator(s_.msg(), this);
    Navegador->setConfirmDelete(false);   // the table asks its own question
    Navegador->setDataset(tipos_.get());
    lay->addWidget(Navegador);
    auto *cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    lay->addWidget(cerrar, 0, Qt::AlignRight);
    // Any change to the rows re-reads the sorted type list into the picker.
    connect(tipos_.get(), &Dataset::rowsChanged, this, &TFTiposEmpreVarias::fillSelector);
    followRecord(Selector, *tipos_, QStringLiteral("Tipo"));
}

TFTiposEmpreVarias::~TFTiposEmpreVarias() = default;

void TFTiposEmpreVarias::fillSelector()
{
    const QSignalBlocker block(Selector);
    Selector->clear();
    // An inactive dataset leaves the picker empty, which is the case before prepare and after
    // done.
    if (!tipos_->isActive())
        return;
    guarded(s_.msg(), [&] {
        Selector->addItems(columnTexts(s_.db(), QStringLiteral("SELECT Tipo FROM TiposEmpreVarias ORDER BY Tipo")));
    });
}

void TFTiposEmpreVarias::prepare()
{
    guarded(s_.msg(), [&] {
        Navegador->setSkinSet(navigatorSkinSet(s_));
        tipos_->open();
        binder_->refresh();
    });
}

void TFTiposEmpreVarias::open(const OpenRequest &)
{
    prepare();
    showModal(*this);
    deleteLater();
}

void TFTiposEmpreVarias::done(int result)
{
    // A type being typed is neither stored nor dropped without asking.
    if (!settlePendingEdit(s_.msg(), *tipos_))
        return;
    // When the pending edit is not settled, the return above skips QDialog::done and the dialog
    // stays open.
    tipos_->close();
    QDialog::done(result);
}

} // namespace ravelmon::parties
