/*
 * Holds the table that ties each status-reply key to its reading field, its decoding rule and an
 * optional MeasurementSet member pointer, plus exact-key lookup. It also holds two value rules:
 * the cross-section ratio of two widths and the "h:m / h:m" duration text. Both rules compute in
 * long double and reach their final type through roundToDouble or roundHalfEven.
 */
#include "telemetry/decode.h"

#include "base/errors.h"
#include "telemetry/numbers.h"

namespace orv {
namespace {

using M = MeasurementSet;

// Entries must stay in Reading enum order, since fieldTable is handed out as that order. Only Real
// entries carry a series member pointer.
constexpr std::array<FieldSpec, kReadingCount> kTable = {{
    {u"D", Reading::Duration, Decoding::Time, nullptr},
    {u"L", Reading::Length, Decoding::Real, &M::length},
    {u"Fil", Reading::CurrentWidth, Decoding::Real, &M::currentWidth},
    {u"Avg", Reading::AverageWidth, Decoding::Real, &M::averageWidth},
    {u"Mn", Reading::MinimumWidth, Decoding::Real, &M::minimumWidth},
    {u"Mx", Reading::MaximumWidth, Decoding::Real, &M::maximumWidth},
    {u"E", Reading::ExtruderSpeed, Decoding::Real, &M::extruderSpeed},
    {u"P", Reading::PullerSpeed, Decoding::Real, &M::pullerSpeed},
    {u"W", Reading::WinderSpeed, Decoding::Shown, nullptr},
    {u"T0", Reading::Temperature, Decoding::Shown, nullptr},
}};

void appendMinutes(QString& out, std::int64_t minutes) {
    // Integer / and % truncate toward zero and nothing is padded: 125 minutes gives "2:5", and -1
    // gives "0:-1".
    out += QString::number(minutes / 60);
    out += u':';
    out += QString::number(minutes % 60);
}

} // namespace

const std::array<FieldSpec, kReadingCount>& fieldTable() noexcept {
    return kTable;
}

const FieldSpec* findField(QStringView key) noexcept {
    for (const FieldSpec& f : kTable) {
        // The size test is a cheap early exit; the comparison that follows is on content and
        // case-sensitive.
        if (f.key.size() == key.size() && f.key == key) {
            return &f;
        }
    }
    return nullptr;
}

double fluctuationPercent(double x, double y) {
    const long double lx = x;
    const long double ly = y;
    // The pi/4 factor cancels in the ratio, so x = 1.8 and y = 1.75 give (1.8/1.75)^2 * 100, about
    // 105.8.
    const long double area = ((lx * lx * kPi) * 0.25L);
    const long double base = ((ly * ly * kPi) * 0.25L);
    // A zero base with a zero area is 0/0 and gives InvalidOpError; a zero base alone gives
    // ZeroDivideError.
    if (base == 0.0L) {
        if (area == 0.0L) {
            throw InvalidOpError(QStringLiteral("Invalid floating point operation"));
        }
        throw ZeroDivideError(QStringLiteral("Floating point division by zero"));
    }
    return roundToDouble(area / base * 100.0L);
}

QString durationText(std::int32_t elapsedMs, std::int32_t remainingMs) {
    // Whole minutes rounded half to even: 90000 ms is 1.5 minutes and gives 2, and 150000 ms is
    // 2.5 minutes and also gives 2.
    const std::int64_t m = roundHalfEven(static_cast<long double>(elapsedMs) / 60000.0L);
    const std::int64_t n = roundHalfEven(static_cast<long double>(remainingMs) / 60000.0L);
    QString out;
    appendMinutes(out, m);
    out += QLatin1String(" / ");
    appendMinutes(out, n);
    return out;
}

} // namespace orv
