#pragma once
// Small helpers shared by the logging tests.

#include "tests/support/scratch.h"
#include <QByteArray>
#include <QCoreApplication>
#include <QString>

namespace orv::test {

// One application object for the whole test program (timers, socket notifiers).
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "logging_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

} // namespace orv::test
