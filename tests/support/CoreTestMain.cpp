// main() for test programs of widget-free code that needs an event loop: one QCoreApplication
// for all tests, with the C library's numeric locale kept at "C" as the programs keep it.
#include <QCoreApplication>
#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
