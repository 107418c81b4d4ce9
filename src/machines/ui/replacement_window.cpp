#include "replacement_window.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "machines/replacement.h"
#include "machines/ui/table_window_parts.h"
#include "platform/dates.h"
#include "platform/guarded.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::machines {

TFMaquinaSust::TFMaquinaSust(Session &s, int mode, const QString &codigo, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("TFMaquinaSust"));
    setWindowTitle(mode == Sustituida ? QStringLiteral("Máquina Sustituida") : QStringLiteral("Máquina Sustituye"));
    ReplacementData d;
    guarded(s_.msg(), [&] { d = replacementData(s_.db(), codigo); });
    auto *v = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral(" Datos de la Máquina"), this);
    auto *form = new QFormLayout(group);
    const struct {
        const char *caption;
        const char *field;
        QString value;
    } rows[] = {{"Código ", "Codigo", d.codigo},      {"Modelo ", "Modelo", d.modelo},
                {"Serie-número ", "Serie", d.serie},  {"Guía  ", "Guia", d.guia},
                {"Permiso ", "Permiso", d.permiso},   {"Vto. Permiso ", "VtoPermiso", d.vtoPermiso.isValid() ? formatDate(d.vtoPermiso) : QString()}};
    for (const auto &r : rows) {
        auto *e = new QLineEdit(r.value, group);
        e->setObjectName(QStringLiteral("Edit") + QString::fromLatin1(r.field));
        e->setReadOnly(true);
        form->addRow(QString::fromUtf8(r.caption), e);
    }
    v->addWidget(group);
    v->addLayout(bottomRow(this, nullptr));
}

QString TFMaquinaSust::shown(const char *field) const
{
    auto *e = findChild<QLineEdit *>(QStringLiteral("Edit") + QString::fromLatin1(field));
    return e ? e->text() : QString();
}

void TFMaquinaSust::open(const OpenRequest &)
{
    showModal(*this);
    deleteLater();
}

} // namespace ravelmon::machines
