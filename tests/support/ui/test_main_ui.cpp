#include <gtest/gtest.h>

#include "platform/owner_documents.h"
#include "support/server_thread_check.h"
#include "platform/ui/program_application.h"

// Window tests run real widgets on the offscreen platform.
int main(int argc, char **argv)
{
    // A real display may be asked for (pictures of the windows under X); offscreen otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own application object: an exception that leaves an event handler fails
    // the test that let it out.
    ravelmon::ProgramApplication app(argc, argv);
    app.onEscaped = [](const QString &where) { ADD_FAILURE() << "an exception left an event handler: " << where.toStdString(); };
    // No test ever launches the desktop's application for a document.
    ravelmon::DocumentOpenerOverride noDesktop([](const QString &) { return true; });
    // Every statement of a database server connection runs on the thread that opened it.
    ravelmon::test::watchServerThreads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
