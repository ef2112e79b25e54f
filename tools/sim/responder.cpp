/*
 * Decides what the simulated controller sends for each request and on its own. onLine answers a
 * request with the next scripted reply or, without a script, with a status reply for "M700" and
 * "ok" for anything else, shaped by the scenario. For burst and stream, the first request sets
 * burstStart_; the caller then waits until nextTimer's time and calls onTimer, which sends unasked
 * status replies within a byte budget set by the line rate. statusReply runs the Model either by
 * the caller's clock or by a fixed tick per reply, and counts the replies that drive the
 * bad-numbers cycle.
 */
#include "tools/sim/responder.h"

#include "tools/sim/protocol.h"

#include <array>
#include <cstdio>
#include <utility>

namespace orv::sim {

namespace {
constexpr std::array<ScenarioInfo, 10> kScenarios{{
    {Scenario::Normal, "normal", "every request is answered at once, in one write"},
    {Scenario::Banner, "banner",
     "the first request is met by a boot banner (a line of garbled\n"
     "bytes, then text lines) before its reply; every 4th reply is\n"
     "preceded by a stray line that is not a reply"},
    {Scenario::Bytewise, "bytewise", "replies are written byte by byte, 1 ms apart"},
    {Scenario::Paired, "paired",
     "replies come two in one write: the 1st request gets nothing,\n"
     "the 2nd gets both replies at once, and so on"},
    {Scenario::CrOnly, "cr-only", "replies end with CR alone instead of LF"},
    {Scenario::Stall, "stall",
     "the controller stops answering after --stop-after replies\n"
     "(default 5); requests are still read and recorded"},
    {Scenario::BadNumbers, "bad-numbers",
     "status replies cycle through: good, Fil:nan, L with a decimal\n"
     "comma (L:1,5), Avg with an empty value"},
    {Scenario::Endless, "endless",
     "after 3 replies, every request gets 4096 bytes of reply text\n"
     "with no line end: a line that never ends"},
    {Scenario::Burst, "burst",
     "from the first request on, for 1 s out of every 3 s, status\n"
     "replies are sent unasked, back to back, at the line's full\n"
     "rate (25600 bytes/s); requests are still answered"},
    {Scenario::Stream, "stream",
     "from the first request on, status replies are sent unasked,\n"
     "back to back, at the line's full rate (25600 bytes/s, about\n"
     "250 replies a second) without a pause; requests are still\n"
     "answered"},
}};
} // namespace

std::span<const ScenarioInfo> scenarios() {
    return kScenarios;
}

// Exact, case-sensitive match on the table's names; an unknown name gives nullopt.
std::optional<Scenario> scenarioByName(std::string_view name) {
    for (const auto& s : kScenarios) {
        if (name == s.name) {
            return s.id;
        }
    }
    return std::nullopt;
}

Responder::Responder(Model model, ResponderOptions options)
    : model_(std::move(model)), options_(std::move(options)) {}

std::string Responder::lineEnd() const {
    return options_.scenario == Scenario::CrOnly ? "\r" : "\n";
}

std::string Responder::statusReply(std::int64_t nowMs) {
    if (options_.tickMs) {
        model_.advance(*options_.tickMs / 1000.0 * options_.speed);
    } else {
        // The model only runs forward, by elapsed caller time times speed: at speed 2, replies at
        // 0 and 500 ms advance it 1 s. Since modelAtMs_ starts at 0, the first reply advances by
        // nowMs itself.
        if (nowMs > modelAtMs_) {
            model_.advance(static_cast<double>(nowMs - modelAtMs_) / 1000.0 * options_.speed);
            modelAtMs_ = nowMs;
        }
    }
    ++statuses_;
    std::string reply = formatStatus(model_.status());
    if (options_.scenario == Scenario::BadNumbers) {
        const Status s = model_.status();
        // statuses_ counts from 1, so replies 1, 5, 9 are good, 2 gets Fil:nan, 3 gets the comma
        // and 4 gets an empty Avg.
        switch (statuses_ % 4) {
        case 2:
            reply = replaceField(std::move(reply), "Fil", "nan");
            break;
        case 3: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.1f", s.lengthMm);
            std::string comma = buf;
            // Same one-decimal format as formatStatus with the point swapped, so 1.5 becomes
            // "1,5".
            comma[comma.find('.')] = ',';
            reply = replaceField(std::move(reply), "L", comma);
            break;
        }
        case 0:
            reply = replaceField(std::move(reply), "Avg", "");
            break;
        default:
            break;
        }
    }
    return reply;
}

std::vector<Write> Responder::onLine(std::string_view line, std::int64_t nowMs) {
    ++requests_;
    std::vector<Write> out;

    if (options_.script) {
        // A script overrides every scenario: once it is used up, requests get nothing, and an
        // empty scripted line uses its slot without a write.
        if (scriptNext_ < options_.script->size()) {
            std::string reply = (*options_.script)[scriptNext_++];
            if (!reply.empty()) {
                out.push_back({nowMs, std::move(reply)});
            }
        }
        return out;
    }

    // Requests keep being counted, but replies_ stops at stopAfter, so the stall lasts for good.
    if (options_.scenario == Scenario::Stall && replies_ >= options_.stopAfter) {
        return out;
    }
    if ((options_.scenario == Scenario::Burst || options_.scenario == Scenario::Stream) &&
        !burstStart_) {
        burstStart_ = nowMs;
    }

    // Any line other than the status request, even an empty or garbled one, is answered "ok".
    std::string reply = isStatusRequest(line) ? statusReply(nowMs) : std::string("ok");
    ++replies_;

    switch (options_.scenario) {
    case Scenario::Banner: {
        std::string before;
        // The banner goes with the first request, whatever else happens.
        if (requests_ == 1) {
            before = "\xFF\xFE\x80~\x13\xF0\n"
                     "Line controller booting\n"
                     "gauge: 1 head, 0.01 mm\n"
                     "barrel heater on\n"
                     "ready\n";
        } else if (replies_ % 4 == 0) {
            static constexpr std::array<const char*, 4> stray{"busy\n", "gauge: recalibrating\n",
                                                              "\n", "warning: puller slip\n"};
            // The 4th reply gets stray[1], the 8th stray[2], the 12th stray[3] and the 16th
            // stray[0]; "\n" is an empty line.
            before = stray[static_cast<std::size_t>(replies_ / 4) % stray.size()];
        }
        out.push_back({nowMs, before + reply + lineEnd()});
        break;
    }
    case Scenario::Bytewise: {
        const std::string all = reply + lineEnd();
        // Each byte is its own write, 1 ms after the previous one: "ok\n" goes out at now, now+1
        // and now+2.
        for (std::size_t i = 0; i < all.size(); ++i) {
            out.push_back(
                {nowMs + static_cast<std::int64_t>(i) * kBytewiseGapMs, std::string(1, all[i])});
        }
        break;
    }
    case Scenario::Paired:
        // Odd-numbered replies wait in held_ and go out with the next one; a final odd reply stays
        // unsent.
        if (held_.empty()) {
            held_ = reply + lineEnd();
        } else {
            out.push_back({nowMs, std::exchange(held_, {}) + reply + lineEnd()});
        }
        break;
    case Scenario::Endless:
        if (replies_ <= kEndlessAfter) {
            out.push_back({nowMs, reply + lineEnd()});
        } else {
            std::string text;
            // The reply repeats with spaces and is then cut to exactly 4096 bytes, so the last
            // copy may be split and no line end is sent.
            while (text.size() < kEndlessChunk) {
                text += reply + ' ';
            }
            text.resize(kEndlessChunk);
            out.push_back({nowMs, std::move(text)});
        }
        break;
    default:
        out.push_back({nowMs, reply + lineEnd()});
        break;
    }
    return out;
}

std::optional<std::int64_t> Responder::nextTimer(std::int64_t nowMs) const {
    if (!burstStart_) {
        return std::nullopt;
    }
    const std::int64_t since = nowMs - *burstStart_;
    const std::int64_t phase = since % kBurstPeriodMs;
    // In the on-phase, and always for the stream, onTimer is polled every 10 ms. Otherwise the
    // wait runs to the next window: started at 0 and now 1500, the result is 3000.
    if (options_.scenario == Scenario::Stream || phase < kBurstOnMs) {
        return nowMs + 10;
    }
    return nowMs + (kBurstPeriodMs - phase);
}

std::vector<Write> Responder::onTimer(std::int64_t nowMs, std::size_t backlog) {
    std::vector<Write> out;
    // Before the first request, or at a time before it, there is nothing to send; this also keeps
    // `since` from going negative.
    if (!burstStart_ || nowMs < *burstStart_) {
        return out;
    }
    // A stream is one burst that never ends.
    const bool stream = options_.scenario == Scenario::Stream;
    const std::int64_t since = nowMs - *burstStart_;
    const std::int64_t window = stream ? 0 : since / kBurstPeriodMs;
    const std::int64_t phase = stream ? since : since % kBurstPeriodMs;
    if (phase >= kBurstOnMs && !stream) {
        return out;
    }
    // burstWindow_ starts at -1, so the first call resets the count; the stream always stays in
    // window 0.
    if (window != burstWindow_) {
        burstWindow_ = window;
        burstSent_ = 0.0;
    }
    // Sends what the line could have carried since the window opened. While nobody
    // reads, at most 4 KiB wait; what the line could not carry meanwhile is dropped.
    const double budget = static_cast<double>(phase) * kLineBytesPerMs;
    // At phase 500 with nothing sent, the budget is 12800 bytes and burstSent_ is raised to 8704,
    // so at most 4096 bytes are owed.
    if (budget - burstSent_ > 4096.0) {
        burstSent_ = budget - 4096.0;
    }
    std::string text;
    // Whole replies are counted, so burstSent_ may overshoot the budget and delay the next call's
    // output. Each reply also advances the model in tick mode.
    while (burstSent_ < budget && backlog + text.size() < 4096) {
        const std::string reply = statusReply(nowMs) + lineEnd();
        burstSent_ += static_cast<double>(reply.size());
        text += reply;
    }
    if (!text.empty()) {
        out.push_back({nowMs, std::move(text)});
    }
    return out;
}

} // namespace orv::sim
