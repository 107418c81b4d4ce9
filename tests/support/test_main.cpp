#include <QGuiApplication>
#include <gtest/gtest.h>

// Logic tests need fonts and images (reports, pictures) but never a widget.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
