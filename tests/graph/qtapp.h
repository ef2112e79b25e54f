#pragma once
// One QApplication for the whole test program, made on first use. It stays reachable
// until exit, so widgets made by any test can rely on it.

#include <QApplication>

namespace orv::test {

inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "graph_tests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

} // namespace orv::test
