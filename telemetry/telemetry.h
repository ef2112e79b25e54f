#pragma once
// The receiving half of the telemetry path while a log runs: received bytes
// are collected into complete replies, every reply goes to the log view, and
// each field of a status reply is decoded into its reading field and series.
//
// Failures leave these calls as exceptions (the caller's guard catches them):
//   ConversionError  a value that is not a number of the expected form, or a
//                    minimum or maximum width with no current width to compare
//                    it with since the series were last cleared;
//   OverflowError    a number or a percentage beyond the double range;
//   ZeroDivideError  a percentage against a current width of 0;
//   InvalidOpError   a percentage of width 0 against a current width of 0;
//   whatever the after-reply hook throws (the audit file's InOutError).
// A failure ends the decoding of the reply at the failing field: the fields
// before it have had their full effect, the reply is already in the log view,
// and the after-reply hook is told the decoding did not complete (what that
// call raises is dropped: the decoding's failure is the one that leaves).

#include "telemetry/loglines.h"
#include "telemetry/readings.h"
#include "telemetry/series.h"
#include "telemetry/statusreading.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>

namespace orv {

class Telemetry {
public:
    // A line that grows past this many characters without a line feed is
    // handed on as it stands, ended with a line break, and the buffer emptied.
    static constexpr qsizetype kRxLimit = 64 * 1024;

    Telemetry(MeasurementSet& series, ReadingFields& readings, LogLines& log);

    // Start Log's share of the telemetry state: an empty receive buffer and a
    // last length of 0. (Clearing the series and the log view is the caller's.)
    void startLog();

    // One read of the serial line while a log runs: the bytes are decoded as
    // Windows-1252 and added to the receive buffer; each complete line in the
    // buffer (through its line feed) is handed to receiveReply on its own, in
    // order, and what follows the last line feed stays for the next read
    // unless it passed kRxLimit. Lines are taken out of the buffer before they
    // are handled, so a reply whose decoding fails is never handled twice. A
    // failure in one line does not keep the later ones from being handled;
    // the first failure leaves this call after them.
    void receive(const QByteArray& bytes);
    // The same for text already decoded.
    void receiveText(const QString& text);

    // One complete received line (ending in a line feed): appended to the log
    // view; if it is a status reply, each of its fields is decoded in order;
    // then the after-reply hook runs, also when the decoding failed.
    void receiveReply(const QString& val);

    // Decodes one field text, "key:value" possibly followed by spaces or a
    // line end.
    void decodeField(QStringView val);

    [[nodiscard]] const QString& receiveBuffer() const noexcept { return rxBuffer_; }
    // What the last received line carried when it was a status reply (the fields
    // decoded before a failure included); none after any other line.
    [[nodiscard]] const std::optional<StatusReading>& lastStatus() const noexcept {
        return lastStatus_;
    }
    [[nodiscard]] double lastLength() const noexcept { return lastLength_; }

    // Runs after each received line was handled: `decoded` is false when its
    // decoding failed part-way (the audit file's writing and flush rule).
    std::function<void(bool decoded)> afterReply;
    // Runs on a length drop, after the dropped length was appended and just
    // before the series are cleared: the series still hold the ended spool.
    std::function<void()> beforeLengthReset;

private:
    void decodeReal(MeasurementSeries& target, Reading field, QStringView key,
                    const QString& value);
    // Notes a field that decoded in full in the last status reply.
    void noteDecoded(Reading field, double value);
    void noteShown(Reading field, const QString& text);
    void appendPercent(const MeasurementSeries& width, MeasurementSeries& percent);

    MeasurementSet& series_;
    ReadingFields& readings_;
    LogLines& log_;
    QString rxBuffer_;
    double lastLength_ = 0.0;
    std::optional<StatusReading> lastStatus_;
};

} // namespace orv
