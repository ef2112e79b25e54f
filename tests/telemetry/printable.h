#pragma once
// Readable names for table cases: gtest lists each case with its printed value.

#include <QString>
#include <ostream>
#include <string>

inline std::string printable(const QString& text) {
    std::string out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r') {
            out += "\\r";
        } else if (u == u'\n') {
            out += "\\n";
        } else if (u < 32 || u > 126 || u == u'[' || u == u']' || u == u';' || u == u'\\') {
            out += "\\u" + std::to_string(static_cast<int>(u));
        } else {
            out += static_cast<char>(u);
        }
    }
    return out + "\"";
}
