#include "agenda_labels_windows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "parties/agenda_labels.h"
#include "parties/client_agenda.h"
#include "platform/dataset.h"
#include "platform/guarded.h"
#include "platform/pending_edit.h"
#include "platform/open_request.h"
#include "platform/session.h"
#include "platform/ui/data_binder.h"
#include "platform/ui/title_label.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::parties {

AgendaLabelsDialog::AgendaLabelsDialog(Session &s, AgendaBook book, QWidget *parent) : QDialog(parent), s_(s), book_(book)
{
    auto *lay = new QVBoxLayout(this);
    auto *title = titleLabel(QStringLiteral("ETIQUETAS AGENDA"), this);
    lay->addWidget(title);
    body_ = new QWidget(this);
    lay->addWidget(body_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BGuardar = new QPushButton(QStringLiteral("Guardar"), this);
    BGuardar->setToolTip(QStringLiteral("Guarda los cambios realizados "));
    BCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    BCancelar->setToolTip(QStringLiteral("Cancela los cambios"));
    BCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    BCerrar->setToolTip(QStringLiteral("Cerrar"));
    for (QPushButton *b : {BGuardar, BCancelar, BCerrar})
        buttons->addWidget(b);
    lay->addLayout(buttons);
    connect(BGuardar, &QPushButton::clicked, this, &AgendaLabelsDialog::save);
    connect(BCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(BCerrar, &QPushButton::clicked, this, &QDialog::reject);
}

QLineEdit *AgendaLabelsDialog::addEdit(int n, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(agendaLabelField(n));
    edits_.append({n, e});
    return e;
}

QLineEdit *AgendaLabelsDialog::labelEdit(int n) const
{
    for (const auto &[number, edit] : edits_)
        if (number == n)
            return edit;
    return nullptr;
}

void AgendaLabelsDialog::prepare(const OpenRequest &request)
{
    guarded(s_.msg(), [&] {
        record_ = agendaLabelsRecord(s_.db(), book_);
        binder_ = new DataBinder(*record_, s_.msg(), this);
        const QList<int> labels = labelsFor(request);
        layOut(labels);
        for (const auto &[n, edit] : edits_) {
            binder_->bind(edit, agendaLabelField(n), TextRule::FreeText);
            // The stored width would allow more than the label shows.
            edit->setMaxLength(agendaLabelLimit(n));
        }
        binder_->refresh();
    });
}

void AgendaLabelsDialog::open(const OpenRequest &request)
{
    prepare(request);
    if (record_)
        showModal(*this);
    deleteLater();
}

void AgendaLabelsDialog::save()
{
    if (!guarded(s_.msg(), [&] {
            if (record_ && record_->isEditing())
                record_->post();
        }))
        return;
    accept();
}

void AgendaLabelsDialog::done(int result)
{
    // Whatever was not stored by "Guarda" is dropped.
    if (record_)
        dropPendingEdit(s_.msg(), *record_);
    QDialog::done(result);
}

// ------------------------------------------------------------------ client agenda

TFConfigAge::TFConfigAge(Session &s, QWidget *parent) : AgendaLabelsDialog(s, AgendaBook::Clients, parent)
{
    setObjectName(QStringLiteral("TFConfigAge"));
    setWindowTitle(QStringLiteral("Configuración de texto en etiquetas Agenda "));
}

QList<int> TFConfigAge::labelsFor(const OpenRequest &) const
{
    QList<int> all;
    for (int n = 1; n <= 30; ++n)
        all << n;
    return all;
}

void TFConfigAge::layOut(const QList<int> &labels)
{
    auto *lay = new QVBoxLayout(body_);
    lay->addWidget(new QLabel(QStringLiteral("Modifique el texto de las siguientes etiquetas:"), body_));
    // As on the agenda page: the long texts and the dates on the left, the short texts on the right.
    auto *grid = new QGridLayout;
    lay->addLayout(grid);
    for (int n : labels) {
        QLineEdit *e = addEdit(n, body_);
        if (n <= 15)
            grid->addWidget(e, n - 1, 0);
        else
            grid->addWidget(e, n - 16, 1);
    }
}

// ------------------------------------------------------------------ agenda of other companies

TFConfigAgeEmpre::TFConfigAgeEmpre(Session &s, QWidget *parent) : AgendaLabelsDialog(s, AgendaBook::Companies, parent)
{
    setObjectName(QStringLiteral("TFConfigAgeEmpre"));
    setWindowTitle(QStringLiteral("Etiquetas Agenda Empresas "));
}

QList<int> TFConfigAgeEmpre::labelsFor(const OpenRequest &request) const
{
    const int n = request.mode;
    return {(n >= 1 && n <= 26) || n == 31 ? n : 31};
}

void TFConfigAgeEmpre::layOut(const QList<int> &labels)
{
    auto *lay = new QVBoxLayout(body_);
    lay->addWidget(new QLabel(QStringLiteral("Modifique el texto de la siguiente etiqueta:"), body_));
    const int n = labels.front();
    lay->addWidget(addEdit(n, body_));
    nota = new QLabel(agendaLabelLimitNote(n), body_);
    lay->addWidget(nota);
    // The record is in edit from the start.
    guarded(s_.msg(), [&] { record_->edit(); });
}

} // namespace ravelmon::parties
