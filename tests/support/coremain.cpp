/*
 * Runs the GoogleTest cases under a QCoreApplication, with the environment prepared first and a
 * watchdog alive until they finish.
 */
#include "support/testenvironment.h"
#include "support/watchdog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    TestEnvironment::prepare();
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const Watchdog watchdog(std::chrono::seconds(MORVELIN_WATCHDOG_SECONDS));
    return RUN_ALL_TESTS();
}
