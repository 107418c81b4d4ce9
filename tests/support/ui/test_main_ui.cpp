#include <QApplication>
#include <gtest/gtest.h>

#include "platform/owner_documents.h"

// Window tests run real widgets on the offscreen platform.
int main(int argc, char **argv)
{
    // A real display may be asked for (pictures of the windows under X); offscreen otherwise.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No test ever launches the desktop's application for a document.
    ravelmon::DocumentOpenerOverride noDesktop([](const QString &) { return true; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
