/*
 * Reads help topics from the Ayudas table by code and shows each one in a fixed-size, read-only
 * dialog that takes its caption and text from the topic.
 */
#include "help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/database.h"
#include "platform/session.h"
#include "platform/ui/window_registry.h"

namespace ravelmon::shell {

HelpTopic helpTopic(Session &s, const QString &code)
{
    SqlQuery q(s.db(), QStringLiteral("SELECT Titulo, Texto FROM Ayudas WHERE Codigo = :c"));
    q.bind(QStringLiteral(":c"), code).exec(QStringLiteral("leer la ayuda"));
    // The fallback page is wrapped as an HTML paragraph, so setTopic shows it through its
    // rich-text branch.
    if (!q.next())
        return {QStringLiteral("Ayuda"), QStringLiteral("<p>") + QString::fromUtf8(NoHelpText) + QStringLiteral("</p>")};
    HelpTopic t{q.value(QStringLiteral("Titulo")).toString(), q.value(QStringLiteral("Texto")).toString()};
    // An empty stored title would leave a blank caption, so it falls back to "Ayuda".
    if (t.titulo.isEmpty())
        t.titulo = QStringLiteral("Ayuda");
    return t;
}

TFAyuda::TFAyuda(Session &s, QWidget *parent) : QDialog(parent), s_(s)
{
    setObjectName(QStringLiteral("FAyuda"));
    setWindowTitle(QStringLiteral("Ayuda"));
    // Removes the title bar's context-help button.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *lay = new QVBoxLayout(this);
    Texto = new QTextEdit(this);
    Texto->setObjectName(QStringLiteral("Texto"));
    Texto->setReadOnly(true);
    Texto->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(Texto);
    auto *row = new QHBoxLayout;
    row->addStretch();
    BotonCerrar = new QPushButton(QStringLiteral("Cerrar"), this);
    connect(BotonCerrar, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(BotonCerrar);
    lay->addLayout(row);
    // The size stays fixed, and long texts scroll vertically instead.
    setFixedSize(714, 489);
}

void TFAyuda::setTopic(const QString &code)
{
    // The code is kept even when no topic is found for it.
    topic_ = code;
    const HelpTopic t = helpTopic(s_, code);
    setWindowTitle(t.titulo);
    // Texts are kept as HTML; a plain text shows as it is.
    if (Qt::mightBeRichText(t.texto))
        Texto->setHtml(t.texto);
    else
        Texto->setPlainText(t.texto);
}

void TFAyuda::open(const OpenRequest &request)
{
    setTopic(request.preset(preset::Topic).toString());
    showModal(*this);
}

} // namespace ravelmon::shell
