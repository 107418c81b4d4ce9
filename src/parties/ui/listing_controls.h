#pragma once

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <memory>

#include "platform/session.h"
#include "platform/ui/input_edits.h"
#include "platform/ui/mi_previo.h"
#include "platform/wait_cursor.h"

namespace ravelmon::parties {

// Controls and the run shared by the listing selectors.

// A period date typed dd/mm/yyyy; read it with displayText(), which keeps the empty mask.
inline DateEdit *listingDateEdit(MessageBox &msg, QWidget *parent, const char *name)
{
    return new DateEdit(msg, parent, QString::fromLatin1(name));
}

// A list to choose from, typed into when `editable`.
inline QComboBox *listingChoices(QWidget *parent, const char *name, const QStringList &items, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->addItems(items);
    return c;
}

// "&Pantalla", "&Imprimir" and "&Cerrar", the last closing the selector.
inline QHBoxLayout *listingButtons(QDialog *d, QPushButton *&pantalla, QPushButton *&impresora, QPushButton *&cerrar)
{
    auto *buttons = new QHBoxLayout;
    pantalla = new QPushButton(QStringLiteral("&Pantalla"), d);
    pantalla->setToolTip(QStringLiteral("Visualizar o Exportar el Listado"));
    impresora = new QPushButton(QStringLiteral("&Imprimir"), d);
    impresora->setToolTip(QStringLiteral("Imprimir el Listado"));
    cerrar = new QPushButton(QStringLiteral("&Cerrar"), d);
    cerrar->setToolTip(QStringLiteral("Cerrar"));
    buttons->addWidget(pantalla);
    buttons->addWidget(impresora);
    buttons->addStretch();
    buttons->addWidget(cerrar);
    QObject::connect(cerrar, &QPushButton::clicked, d, &QDialog::reject);
    return buttons;
}

// A selector's run: the listing made (its statement run) under the wait cursor, then "No
// existen datos para Listado" when it has no row, else previewed (`tag` 0) or printed (1).
// True when it went to the preview or the printer.
template <typename Make>
bool runListing(Session &s, int tag, QWidget *parent, Make make)
{
    auto listing = [&] {
        WaitCursor wait;
        return make();
    }();
    if (!listing->hasRows()) {
        report::showNoDataForListing(s);
        return false;
    }
    report::printOrPreview(s, listing->layout(), tag, parent);
    return true;
}

} // namespace ravelmon::parties
