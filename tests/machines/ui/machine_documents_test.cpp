/*
 * Tests the machine window's Pdf menu. The documents path in Perundal is pointed at a temporary
 * folder holding two empty files named with machine 12's prefix. The Enter event fills the menu
 * with Adjuntar, a separator, and the file names without their prefix. Opening an entry hands the
 * file's full path to the desktop opener override, and Adjuntar opens the machine attach dialog on
 * the prefix MAQ_##12.
 */
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "machines/ui/machines_window.h"
#include "machines/ui/machines_windows.h"
#include "platform/database.h"
#include "platform/ui/attach_dialog.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;
using namespace ravelmon::machines;

// The machine window's "Pdf" menu lists the machine's files, opens them with the desktop's
// application and attaches through the attach dialog for machines.
TEST(MachineDocumentMenu, ListsOpensAndAttachesForTheCurrentMachine)
{
    test::TestEnv env;
    env.addUser(QStringLiteral("Ana"), 5);
    env.login(QStringLiteral("Ana"));
    QTemporaryDir docs;
    // Every file the menu lists is read from this folder.
    execute(env.db(), "UPDATE Perundal SET RutaDocumentos = :d", {{":d", docs.path()}});
    execute(env.db(), "INSERT INTO MAQUINAS (Codigo, Tipo, Local, Modelo, Empresa, Activo) VALUES ('12', 'B', '00001', 'M', 'E', 'SI')");
    for (const char *f : {"MAQ_##12_Factura.pdf", "MAQ_##12_Foto.pdf"})
        QFile(QDir(docs.path()).filePath(QString::fromLatin1(f))).open(QIODevice::WriteOnly);
    WindowRegistry windows;
    registerWindows(windows, env.session());
    registerAttachWindows(windows, env.session());
    TFMaquinas w(env.session(), windows);
    OpenRequest r;
    r.mode = 1;
    r.setPreset(preset::Code, QStringLiteral("12"));
    w.prepare(r);

    QToolButton *pdf = nullptr;
    for (auto *b : w.findChildren<QToolButton *>())
        if (b->text() == QStringLiteral("Pdf"))
            pdf = b;
    ASSERT_NE(pdf, nullptr);
    QEvent enter(QEvent::Enter);
    // The menu is built on Enter, so it is empty until this event has been sent.
    QCoreApplication::sendEvent(pdf, &enter);
    QStringList texts;
    for (QAction *a : pdf->menu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{"Adjuntar", "-", "Factura.pdf", "Foto.pdf"}));

    QStringList opened;
    DocumentOpenerOverride opener([&](const QString &p) {
        opened << p;
        return true;
    });
    // Entry 3 is Foto.pdf, after Adjuntar, the separator and Factura.pdf. The opener receives the
    // full path with the prefix.
    pdf->menu()->actions().at(3)->trigger();
    EXPECT_EQ(opened, QStringList{QDir(docs.path()).filePath(QStringLiteral("MAQ_##12_Foto.pdf"))});

    QString attachedTo;
    ModalRunnerOverride runner([&](QDialog &d) {
        if (auto *a = qobject_cast<TFAdjuntar *>(&d))
            attachedTo = a->objectName() + QLatin1Char(' ') + a->documents().stem();
        return int(QDialog::Rejected);
    });
    // Entry 0 is Adjuntar, which opens the TFAdjuntarPDF dialog on the stem MAQ_##12.
    pdf->menu()->actions().at(0)->trigger();
    EXPECT_EQ(attachedTo, QStringLiteral("TFAdjuntarPDF MAQ_##12"));
    w.finish();
}
