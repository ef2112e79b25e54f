#include "telemetry/telemetry.h"

#include "base/errors.h"
#include "telemetry/cp1252.h"
#include "telemetry/decode.h"
#include "telemetry/fields.h"
#include "telemetry/numbers.h"

#include <exception>
#include <utility>

namespace orv {
namespace {

constexpr qsizetype kValueWindow = 255;

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

// Drops every leading and trailing character whose code is 0 to 32.
QStringView trimmed(QStringView t) {
    qsizetype b = 0;
    qsizetype e = t.size();
    while (b < e && isBlank(t[b])) {
        ++b;
    }
    while (e > b && isBlank(t[e - 1])) {
        --e;
    }
    return t.sliced(b, e - b);
}

} // namespace

Telemetry::Telemetry(MeasurementSet& series, ReadingFields& readings, LogLines& log)
    : series_(series), readings_(readings), log_(log) {}

void Telemetry::startLog() {
    rxBuffer_.clear();
    lastLength_ = 0.0;
}

void Telemetry::receive(const QByteArray& bytes) {
    receiveText(fromCp1252(bytes));
}

void Telemetry::receiveText(const QString& text) {
    rxBuffer_ += text;
    // What is handed on leaves the buffer first: a text whose decoding fails
    // must not stay behind to be handled again with the next reply. A failure
    // does not keep the texts after it from being handled; the first one
    // leaves this call once they all were.
    std::exception_ptr failure;
    const auto handOn = [this, &failure](const QString& reply) {
        try {
            receiveReply(reply);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    };
    // Complete lines go on first, however much arrived behind them, each on
    // its own and in order.
    const qsizetype lastBreak = rxBuffer_.lastIndexOf(u'\n');
    if (lastBreak >= 0) {
        const QString complete = rxBuffer_.first(lastBreak + 1);
        rxBuffer_.remove(0, lastBreak + 1);
        for (qsizetype start = 0; start < complete.size();) {
            const qsizetype end = complete.indexOf(u'\n', start) + 1;
            handOn(complete.sliced(start, end - start));
            start = end;
        }
    }
    if (rxBuffer_.size() > kRxLimit) {
        // A line that never ends would grow the buffer without bound: hand on
        // what has come of it so far as a line of its own.
        QString rest = std::exchange(rxBuffer_, QString());
        rest += u'\n';
        handOn(rest);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Telemetry::receiveReply(const QString& val) {
    log_.appendText(val);
    lastStatus_.reset();
    if (isStatusReply(val)) {
        lastStatus_.emplace();
        try {
            forEachField(val, [this](QStringView field) { decodeField(field); });
        } catch (...) {
            if (afterReply) {
                try {
                    afterReply(false);
                } catch (...) {
                    // The decoding's failure is the one reported; the hook keeps its own state.
                }
            }
            throw;
        }
    }
    if (afterReply) {
        afterReply(true);
    }
}

void Telemetry::decodeField(QStringView val) {
    const qsizetype colon = val.indexOf(u':');
    if (colon < 0) {
        return; // no key
    }
    const FieldSpec* field = findField(val.first(colon));
    if (field == nullptr) {
        return;
    }
    const QString value =
        trimmed(val.sliced(colon + 1).first(std::min(kValueWindow, val.size() - colon - 1)))
            .toString();

    switch (field->decoding) {
    case Decoding::Shown:
        readings_.setText(field->reading, value);
        noteShown(field->reading, readings_.text(field->reading));
        return;
    case Decoding::Real:
        decodeReal(series_.*(field->series), field->reading, field->key, value);
        return;
    case Decoding::Time: {
        const qsizetype slash = value.indexOf(u'/');
        // Without a slash the first part is empty and fails to convert.
        const QStringView first = trimmed(QStringView(value).first(std::max<qsizetype>(slash, 0)));
        const QStringView second = trimmed(QStringView(value).sliced(slash + 1).first(
            std::min(kValueWindow, value.size() - slash - 1)));
        const std::int32_t a = textToInteger(first);
        const std::int32_t b = textToInteger(second);
        readings_.setText(Reading::Duration, durationText(a, b));
        if (lastStatus_) {
            lastStatus_->elapsedMs = a;
            lastStatus_->remainingMs = b;
        }
        return;
    }
    }
}

void Telemetry::decodeReal(MeasurementSeries& target, Reading field, QStringView key,
                           const QString& value) {
    // The value is shown before it is converted, and what the field then holds
    // is what gets converted.
    readings_.setText(field, value);
    const double v = textToReal(readings_.text(field));
    target.append(v);

    if (key == u"L") {
        if (v < lastLength_) {
            if (beforeLengthReset) {
                beforeLengthReset();
            }
            series_.clearAll(); // the length just appended goes with them
        }
        lastLength_ = v;
    } else if (key == u"Mn") {
        appendPercent(series_.minimumWidth, series_.minimumPercent);
    } else if (key == u"Mx") {
        appendPercent(series_.maximumWidth, series_.maximumPercent);
    }
    noteDecoded(field, v);
}

void Telemetry::noteDecoded(Reading field, double value) {
    if (!lastStatus_) {
        return;
    }
    StatusReading& s = *lastStatus_;
    switch (field) {
    case Reading::Length:
        s.lengthMm = value;
        break;
    case Reading::CurrentWidth:
        s.currentMm = value;
        break;
    case Reading::AverageWidth:
        s.averageMm = value;
        break;
    case Reading::MinimumWidth:
        s.minimumMm = value;
        break;
    case Reading::MaximumWidth:
        s.maximumMm = value;
        break;
    case Reading::ExtruderSpeed:
        s.extruderRpm = value;
        break;
    case Reading::PullerSpeed:
        s.pullerMmS = value;
        break;
    default:
        break;
    }
}

void Telemetry::noteShown(Reading field, const QString& text) {
    if (!lastStatus_) {
        return;
    }
    if (field == Reading::WinderSpeed) {
        lastStatus_->winderText = text;
    } else if (field == Reading::Temperature) {
        lastStatus_->temperatureText = text;
    }
}

void Telemetry::appendPercent(const MeasurementSeries& width, MeasurementSeries& percent) {
    const MeasurementSeries& current = series_.currentWidth;
    if (current.count() == 0) {
        throw ConversionError(
            QStringLiteral("No current filament width to compare the width %1 with")
                .arg(shortestText(width.at(width.count() - 1))));
    }
    const double x = width.at(width.count() - 1);
    const double y = current.at(current.count() - 1);
    percent.append(fluctuationPercent(x, y));
}

} // namespace orv
