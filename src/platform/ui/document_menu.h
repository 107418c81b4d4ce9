#pragma once

#include <functional>

#include "platform/owner_documents.h"

class QMenu;

namespace ravelmon {

class MessageBox;
class WindowRegistry;
class Session;

// Fills an owner window's document menu of one kind: the first entry ("Nuevo" makes a new Word
// or Excel document; "Adjuntar" runs `attach`), a separator, then one entry per document, which
// opens it with the desktop's application. `docs` is read when the menu is filled.
void fillDocumentMenu(QMenu *menu, const OwnerDocuments &docs, OwnerDocuments::Kind kind, MessageBox &msg,
                      std::function<void()> attach);

// The attach dialog of a kind: "TFAdjuntarPDF" or "TFAdjuntarJPG".
QString attachWindow(OwnerDocuments::Kind kind);

// Opens the attach dialog of `kind` for an owner, through the registry: mode = the owner,
// preset::Folder and preset::Code its documents folder and code. False when it is not registered.
bool openAttachWindow(const WindowRegistry &windows, OwnerDocuments::Kind kind, OwnerDocuments::Owner owner,
                      const QString &folder, const QString &code, QWidget *parent);

// Registers "TFAdjuntarPDF" and "TFAdjuntarJPG".
void registerAttachWindows(WindowRegistry &windows, Session &s);

} // namespace ravelmon
