/*
 * Builds the PDF/JPG attach dialog and wires it into the window registry. openAttachWindow packs
 * the owner into the request's int mode and the folder and code into presets, and the registered
 * opener reads the same keys back to build a new TFAdjuntar, so both sides must agree. In the
 * dialog, select stores a path and enables Adjuntar, then attach passes it to OwnerDocuments with
 * failures reported through guarded. fillDocumentMenu rebuilds a documents menu whose first entry
 * creates or attaches.
 */
#include "attach_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/guarded.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/file_dialogs.h"
#include "platform/ui/window_registry.h"

namespace ravelmon {

namespace {
bool isPdf(OwnerDocuments::Kind k)
{
    return k == OwnerDocuments::Kind::Pdf;
}
} // namespace

TFAdjuntar::TFAdjuntar(MessageBox &msg, OwnerDocuments::Kind kind, OwnerDocuments docs, QWidget *parent)
    : QDialog(parent), msg_(msg), kind_(kind), docs_(std::move(docs))
{
    // The object name is the registry key from attachWindow, so the dialog and its registration
    // share one name per kind.
    setObjectName(attachWindow(kind));
    setWindowTitle(isPdf(kind) ? QStringLiteral("Adjuntar PDF") : QStringLiteral("Adjuntar JPG"));
    chooseFile = [this] {
        return chooseOpenFile(this, windowTitle(), QDir::rootPath(),
                              isPdf(kind_) ? QStringLiteral("Archivos PDF (*.pdf)") : QStringLiteral("Archivos JPG (*.jpg)"));
    };
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Archivo Origen:"), this));
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("EditArchivo"));
    file_->setReadOnly(true);
    file_->setMinimumWidth(360);
    v->addWidget(file_);
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &caption, const QString &name, const QString &hint) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    auto *seleccionar = button(QStringLiteral("Seleccionar"), QStringLiteral("BotonSeleccionar"), QStringLiteral("Seleccionar fichero"));
    attach_ = button(QStringLiteral("Adjuntar"), QStringLiteral("BotonAdjuntar"), QStringLiteral("Confirmar selección de fichero"));
    // Stays disabled until select has stored a path, so the button never runs attach with nothing
    // chosen.
    attach_->setEnabled(false);
    buttons->addStretch(1);
    auto *cerrar = button(QStringLiteral("Cerrar"), QStringLiteral("BotonCerrar"), QString());
    v->addLayout(buttons);
    connect(seleccionar, &QPushButton::clicked, this, &TFAdjuntar::select);
    connect(attach_, &QPushButton::clicked, this, [this] { attach(); });
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
}

void TFAdjuntar::select()
{
    // A cancelled chooser (empty path), or no chooser at all, leaves the previous choice and the
    // button state untouched.
    const QString file = chooseFile ? chooseFile() : QString();
    if (file.isEmpty())
        return;
    chosen_ = file;
    // Only the file name is shown; chosen_ keeps the full path that attach copies.
    file_->setText(QFileInfo(file).fileName());
    attach_->setEnabled(true);
}

bool TFAdjuntar::attach()
{
    if (chosen_.isEmpty())
        return false;
    bool ok = false;
    // ok is set only if docs_.attach returns normally; otherwise it stays false.
    guarded(msg_, [&] { ok = docs_.attach(chosen_, msg_); });
    return ok;
}

void TFAdjuntar::open(const OpenRequest &)
{
    showModal(*this);
    // The dialog frees itself once its modal run ends, so every opening needs a new instance.
    deleteLater();
}

QString attachWindow(OwnerDocuments::Kind kind)
{
    return isPdf(kind) ? QStringLiteral("TFAdjuntarPDF") : QStringLiteral("TFAdjuntarJPG");
}

void fillDocumentMenu(QMenu *menu, const OwnerDocuments &docs, OwnerDocuments::Kind kind, MessageBox &msg,
                      std::function<void()> attach)
{
    guarded(msg, [&] {
        // The list is read before the menu is cleared, so a failing list leaves the old entries in
        // place.
        const QStringList entries = docs.list(kind);
        menu->clear();
        QAction *first = menu->addAction(OwnerDocuments::firstEntry(kind));
        // Word and Excel entries create a new document; other kinds run the given attach callback,
        // which may be empty.
        if (kind == OwnerDocuments::Kind::Word || kind == OwnerDocuments::Kind::Excel)
            QObject::connect(first, &QAction::triggered, menu, [docs, kind, &msg] { guarded(msg, [&] { docs.newDocument(kind, msg); }); });
        else
            QObject::connect(first, &QAction::triggered, menu, [attach, &msg] {
                if (attach)
                    guarded(msg, attach);
            });
        menu->addSeparator();
        for (const QString &entry : entries)
            QObject::connect(menu->addAction(entry), &QAction::triggered, menu, [docs, entry, &msg] { guarded(msg, [&] { docs.open(entry, msg); }); });
    });
}

bool openAttachWindow(const WindowRegistry &windows, OwnerDocuments::Kind kind, OwnerDocuments::Owner owner, const QString &folder,
                      const QString &code, QWidget *parent)
{
    OpenRequest r;
    r.mode = int(owner);
    r.parent = parent;
    r.presets = presets({{preset::Folder, folder}, {preset::Code, code}});
    return windows.open(attachWindow(kind), r);
}

void registerAttachWindows(WindowRegistry &windows, Session &s)
{
    // One registry entry for each of PDF and JPG; s is captured by reference and must outlive the
    // registered openers.
    for (const auto kind : {OwnerDocuments::Kind::Pdf, OwnerDocuments::Kind::Jpg})
        windows.add(attachWindow(kind), freshOpener<TFAdjuntar>([&s, kind](const OpenRequest &r) {
                        const auto owner = OwnerDocuments::Owner(r.mode);
                        return new TFAdjuntar(s.msg(), kind,
                                              OwnerDocuments::of(owner, r.preset(preset::Folder).toString(), r.preset(preset::Code).toString()),
                                              r.parent);
                    }));
}

} // namespace ravelmon
