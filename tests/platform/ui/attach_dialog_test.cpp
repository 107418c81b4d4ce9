/*
 * Drives the JPG attach window for a client through a ModalRunnerOverride that scripts the dialog
 * instead of showing it. The test checks that attaching stays disabled until a file is chosen, and
 * that one open window can attach twice. It also checks the message shown for each attach and the
 * name the copy gets in the documents folder.
 */
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/ui/attach_dialog.h"
#include "platform/ui/document_menu.h"
#include "platform/ui/window_registry.h"
#include "support/test_env.h"

using namespace ravelmon;

TEST(AttachDialog, AttachWaitsForAChosenFileAndStaysOpenForTheNext)
{
    test::TestEnv env;
    QTemporaryDir docs, elsewhere;
    const QString source = QDir(elsewhere.path()).filePath(QStringLiteral("Foto.jpg"));
    // Creates an empty file for the scripted chooser to pick.
    QFile(source).open(QIODevice::WriteOnly);
    WindowRegistry windows;
    registerAttachWindows(windows, env.session());
    int shown = 0;
    // Replaces the modal run of every dialog. Any dialog that is not a TFAdjuntar is rejected at
    // once.
    ModalRunnerOverride runner([&](QDialog &d) {
        auto *w = qobject_cast<TFAdjuntar *>(&d);
        if (!w)
            return int(QDialog::Rejected);
        ++shown;
        EXPECT_EQ(w->objectName(), QStringLiteral("TFAdjuntarJPG"));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Adjuntar JPG"));
        EXPECT_FALSE(w->attachButton()->isEnabled());
        // A chooser returning an empty string counts as a cancel and must leave attaching
        // disabled.
        w->chooseFile = [] { return QString(); };   // cancelled
        w->select();
        EXPECT_FALSE(w->attachButton()->isEnabled());
        w->chooseFile = [&] { return source; };
        w->select();
        EXPECT_EQ(w->fileEdit()->text(), QStringLiteral("Foto.jpg"));
        w->attachButton()->click();
        // The second click attaches the same name again, so it must succeed and show the success
        // message a second time.
        w->attachButton()->click();   // the same name again replaces the copy
        EXPECT_FALSE(w->isHidden() && w->result() == QDialog::Accepted);
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(openAttachWindow(windows, OwnerDocuments::Kind::Jpg, OwnerDocuments::Owner::Client, docs.path(), QStringLiteral("7"), nullptr));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(env.msg().texts(), (QStringList{QStringLiteral("El fichero se ha adjuntado con éxito."), QStringLiteral("El fichero se ha adjuntado con éxito.")}));
    // The copy's name joins a client prefix, the owner code "7" padded with '#' characters, and
    // the chosen file's name.
    EXPECT_TRUE(QFile::exists(QDir(docs.path()).filePath(QStringLiteral("CLI_####7_Foto.jpg"))));
}
