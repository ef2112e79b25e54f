#pragma once
// Small helpers shared by the logging tests.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUuid>
#include <cstdlib>

namespace orv::test {

// One application object for the whole test program (timers, socket notifiers).
inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "logging_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// A new empty folder below the test's scratch folder, with a trailing "/".
inline QString freshFolder() {
    const char* root = std::getenv("ORVANTA_TEST_TMP");
    const QString base = QDir(root != nullptr ? QString::fromLocal8Bit(root) : QDir::tempPath())
                             .absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(base);
    return base + u'/';
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArrayLiteral("<cannot open>");
    }
    return file.readAll();
}

} // namespace orv::test
