#include <QGuiApplication>
#include <gtest/gtest.h>

#include "platform/owner_documents.h"
#include "support/server_thread_check.h"

// Logic tests need fonts and images (reports, pictures) but never a widget.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // No test ever launches the desktop's application for a document.
    ravelmon::DocumentOpenerOverride noDesktop([](const QString &) { return true; });
    // Every statement of a database server connection runs on the thread that opened it.
    ravelmon::test::watchServerThreads();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
