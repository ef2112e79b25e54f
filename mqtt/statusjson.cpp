/*
 * Turns one status reading into the JSON text that is published for each status reply. JsonObject
 * appends key and value pairs in call order and leaves out absent values and doubles that are not
 * finite, so each field is either a number or missing. The winder and temperature fields arrive as
 * text and pass through plainDecimal. It converts only a signed decimal with digits on both sides
 * of an optional point, so any other text leaves its field out. The temperature text may hold a
 * reading and a setpoint split by "/".
 */
#include "mqtt/statusjson.h"

#include "telemetry/numbers.h"

#include <cmath>
#include <exception>

namespace orv {
namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number of digits from `at` on.
qsizetype digitsFrom(QStringView text, qsizetype at) {
    qsizetype end = at;
    while (end < text.size() && isDigit(text[end])) {
        ++end;
    }
    return end - at;
}

// Accepts an optional sign, at least one digit, then optionally a point followed by at least one
// digit, and nothing else: "-12.5" and "+3" pass, while ".5", "5.", "1e3" and " 5" fail.
bool isPlainDecimal(QStringView text) {
    qsizetype at = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        ++at;
    }
    const qsizetype whole = digitsFrom(text, at);
    if (whole == 0) {
        return false;
    }
    at += whole;
    if (at == text.size()) {
        return true;
    }
    if (text[at] != u'.') {
        return false;
    }
    const qsizetype fraction = digitsFrom(text, at + 1);
    // A point needs digits after it, and those digits must run to the end of the text.
    return fraction > 0 && at + 1 + fraction == text.size();
}

// Drops leading and trailing characters whose code is 0 to 32, as the reply's
// other "/" split (the time field) does.
QStringView trimmedBlanks(QStringView text) {
    // Only the view's bounds move; the characters themselves are not copied.
    while (!text.isEmpty() && text.front().unicode() <= 32) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && text.back().unicode() <= 32) {
        text.chop(1);
    }
    return text;
}

// Writes keys as given, without escaping, and each value must already be JSON text.
class JsonObject {
public:
    void add(const char* key, const std::string& valueText) {
        // The first pair opens the object and each later pair begins with a comma, so adding "seq"
        // and then "time" gives {"seq":…,"time":….
        text_ += text_.empty() ? "{\"" : ",\"";
        text_ += key;
        text_ += "\":";
        text_ += valueText;
    }
    void add(const char* key, const std::optional<double>& value) {
        // NaN and infinities have no JSON form, so such a value leaves its key out, just as an
        // absent value does.
        if (value && std::isfinite(*value)) {
            add(key, shortestText(*value).toStdString());
        }
    }
    void add(const char* key, const std::optional<std::int32_t>& value) {
        if (value) {
            add(key, std::to_string(*value));
        }
    }
    std::string finish() {
        // With no pair added the result is "{}"; text_ is moved out, so finish belongs at the end.
        text_ += text_.empty() ? "{}" : "}";
        return std::move(text_);
    }

private:
    std::string text_;
};

} // namespace

// Text that is not a plain decimal, such as an exponent or a padded number, gives no value before
// any conversion is tried.
std::optional<double> plainDecimal(QStringView text) {
    if (!isPlainDecimal(text)) {
        return std::nullopt;
    }
    try {
        return textToReal(text);
    } catch (const std::exception&) {
        // The form is one the reader accepts, so this is a value beyond the
        // double range (a few hundred digits).
        return std::nullopt;
    }
}

std::string statusJson(const StatusReading& reading, const QDateTime& handled, std::uint64_t seq) {
    JsonObject json;
    json.add("seq", std::to_string(seq));
    // The time is written in UTC with milliseconds and quoted as a JSON string, while seq is a
    // bare number.
    json.add("time", '"' + handled.toUTC().toString(Qt::ISODateWithMs).toStdString() + '"');
    json.add("elapsed_ms", reading.elapsedMs);
    json.add("remaining_ms", reading.remainingMs);
    json.add("length_mm", reading.lengthMm);
    json.add("current_mm", reading.currentMm);
    json.add("average_mm", reading.averageMm);
    json.add("minimum_mm", reading.minimumMm);
    json.add("maximum_mm", reading.maximumMm);
    json.add("extruder_rpm", reading.extruderRpm);
    json.add("puller_mm_s", reading.pullerMmS);
    // Winder text that is not a plain decimal only leaves winder_rpm out; the rest of the message
    // is still built.
    if (reading.winderText) {
        json.add("winder_rpm", plainDecimal(*reading.winderText));
    }
    if (reading.temperatureText) {
        const QStringView text = *reading.temperatureText;
        // Without "/" the whole text is read untrimmed, so " 210" gives no temperature. With one,
        // each side is trimmed, so "210.5 / 215" gives 210.5 and 215. Only the first "/" splits,
        // so "1/2/3" leaves the setpoint text "2/3", which is not a plain decimal and is left out.
        const qsizetype slash = text.indexOf(u'/');
        if (slash < 0) {
            json.add("temperature_c", plainDecimal(text));
        } else {
            json.add("temperature_c", plainDecimal(trimmedBlanks(text.first(slash))));
            json.add("setpoint_c", plainDecimal(trimmedBlanks(text.sliced(slash + 1))));
        }
    }
    return json.finish();
}

} // namespace orv
