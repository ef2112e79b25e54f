#pragma once
// Scratch files for tests: a fresh folder below the test's scratch folder, and a
// file's bytes read back.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUuid>
#include <cstdlib>

namespace orv::test {

// A new empty folder below ORVANTA_TEST_TMP (or the system's temporary folder),
// with a trailing "/".
inline QString freshFolder() {
    const char* root = std::getenv("ORVANTA_TEST_TMP");
    const QString base = QDir(root != nullptr ? QString::fromLocal8Bit(root) : QDir::tempPath())
                             .absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(base);
    return base + u'/';
}

// The whole file, or "<cannot open>".
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArrayLiteral("<cannot open>");
    }
    return file.readAll();
}

} // namespace orv::test
