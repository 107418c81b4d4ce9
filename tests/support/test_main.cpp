#include <QGuiApplication>
#include <gtest/gtest.h>

#include "platform/owner_documents.h"

// Logic tests need fonts and images (reports, pictures) but never a widget.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // No test ever launches the desktop's application for a document.
    ravelmon::DocumentOpenerOverride noDesktop([](const QString &) { return true; });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
