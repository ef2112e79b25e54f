#include "base/systemerror.h"

#include <cstring>

namespace orv {

QString systemErrorText(int error) {
    char buffer[256] = {};
    // The GNU form returns the text, which need not be in the buffer.
    QString text = QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
    while (text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char(' '))) {
        text.chop(1);
    }
    return text;
}

} // namespace orv
