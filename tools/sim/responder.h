#pragma once
// What the simulated controller sends, and when: the replies to request lines and the
// output it sends unasked, shaped by a fault scenario. No I/O here; the caller writes
// each Write with one write() call at its time.

#include "tools/sim/model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::sim {

enum class Scenario {
    Normal,
    Banner,
    Bytewise,
    Paired,
    CrOnly,
    Stall,
    BadNumbers,
    Endless,
    Burst,
    Stream
};

struct ScenarioInfo {
    Scenario id;
    const char* name;
    const char* help;
};

[[nodiscard]] std::span<const ScenarioInfo> scenarios();
[[nodiscard]] std::optional<Scenario> scenarioByName(std::string_view name);

// 256000 bit/s with 10 bits a character
inline constexpr double kLineBytesPerMs = 25.6;
inline constexpr std::int64_t kBytewiseGapMs = 1;
inline constexpr std::int64_t kBurstOnMs = 1000;
inline constexpr std::int64_t kBurstPeriodMs = 3000;
inline constexpr std::size_t kEndlessChunk = 4096;
inline constexpr int kEndlessAfter = 3;

struct Write {
    std::int64_t atMs; // on the caller's clock
    std::string bytes;
};

struct ResponderOptions {
    Scenario scenario = Scenario::Normal;
    double speed = 1.0; // model seconds per real second
    // model advances this much (times speed) per status reply instead of by the clock
    std::optional<double> tickMs = std::nullopt;
    int stopAfter = 5; // replies before the stall scenario falls silent
    // replies taken in order, one per request line, instead of the model's
    std::optional<std::vector<std::string>> script = std::nullopt;
};

class Responder {
public:
    Responder(Model model, ResponderOptions options);

    // `line` is one received request line with its line end.
    [[nodiscard]] std::vector<Write> onLine(std::string_view line, std::int64_t nowMs);
    // Output sent unasked; `backlog` is the number of bytes still waiting to go out.
    [[nodiscard]] std::vector<Write> onTimer(std::int64_t nowMs, std::size_t backlog);
    // When onTimer next has something to do, if ever.
    [[nodiscard]] std::optional<std::int64_t> nextTimer(std::int64_t nowMs) const;

    [[nodiscard]] const Model& model() const noexcept { return model_; }

private:
    std::string statusReply(std::int64_t nowMs);
    std::string lineEnd() const;

    Model model_;
    ResponderOptions options_;
    std::int64_t modelAtMs_ = 0; // caller time up to which the model has run
    bool modelStarted_ = false;
    int requests_ = 0;
    int replies_ = 0;  // replies sent to requests
    int statuses_ = 0; // status replies made
    std::size_t scriptNext_ = 0;
    std::string held_;                       // the paired scenario's reply waiting for its partner
    std::optional<std::int64_t> burstStart_; // also the stream's start
    std::int64_t burstWindow_ = -1;
    double burstSent_ = 0.0;
};

} // namespace orv::sim
