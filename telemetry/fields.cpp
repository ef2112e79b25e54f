#include "telemetry/fields.h"

namespace orv {
namespace {

// Positions count from 1 as in the cutting rules below; 0 means "none".
qsizetype firstPos(QStringView t, char16_t c) {
    return t.indexOf(QChar(c)) + 1;
}
qsizetype lastPos(QStringView t, char16_t c) {
    return t.lastIndexOf(QChar(c)) + 1;
}

// The characters of t from position i on, at most n of them. A start below 1
// counts as 1 (n is not reduced for it); a start beyond the text, or an n of 0
// or less, gives the empty text.
QStringView take(QStringView t, qsizetype i, qsizetype n) {
    if (n <= 0) {
        return t.first(0);
    }
    if (i < 1) {
        i = 1;
    }
    if (i > t.size()) {
        return t.last(0);
    }
    return t.sliced(i - 1, std::min(n, t.size() - i + 1));
}

constexpr qsizetype kWindow = 255;

} // namespace

bool isStatusReply(QStringView reply) noexcept {
    return reply.startsWith(u"ok");
}

void forEachField(QStringView reply, const std::function<void(QStringView)>& onField) {
    // From the "k" of "ok" on: characters 2 to 256 of the reply.
    QStringView s = take(reply, 2, kWindow);
    qsizetype b = firstPos(s, u':');
    qsizetype c = firstPos(s, u' ');
    while (b > 0) {
        QStringView f = take(s, c + 1, kWindow); // after the first space
        s = take(s, b + 1, kWindow);             // after the first colon
        b = firstPos(s, u':');
        if (b > 0) {
            // Another field follows: f ends at the last space before its colon.
            const qsizetype d = f.size() - s.size();
            f = take(f, 1, b + d);
            c = lastPos(f, u' ');
            f = take(f, 1, c - 1);
            s = take(s, c - d - 1, kWindow);
        }
        onField(f);
        b = firstPos(s, u':');
        c = firstPos(s, u' ');
    }
}

QStringList splitFields(QStringView reply) {
    QStringList out;
    forEachField(reply, [&out](QStringView f) { out.append(f.toString()); });
    return out;
}

} // namespace orv
