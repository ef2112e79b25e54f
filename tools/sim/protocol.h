#pragma once
// The controller's side of the serial protocol: request lines in, reply text out.

#include "tools/sim/model.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orv::sim {

// The status reply for `s`, without its line end:
// "ok D:<ms> /<ms> L:<mm> Fil:<mm> Avg:<mm> Mn:<mm> Mx:<mm> E:<rpm> P:<mm/s> W:<rpm> T0:<C> /<C>".
[[nodiscard]] std::string formatStatus(const Status& s);

// `reply` with the value of its field `key` replaced by `value`; unchanged when the
// key is not there.
[[nodiscard]] std::string replaceField(std::string reply, std::string_view key,
                                       std::string_view value);

// True for the status request "M700", whatever its line end.
[[nodiscard]] bool isStatusRequest(std::string_view line);

// Cuts received bytes into lines ended by LF (a CR before it stays part of the line).
// A line that grows past maxLength without an LF is handed on as it is.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLength = 4096) : maxLength_(maxLength) {}
    void feed(std::string_view bytes, std::vector<std::string>& lines);
    [[nodiscard]] const std::string& pending() const noexcept { return pending_; }

private:
    std::size_t maxLength_;
    std::string pending_;
};

// Printable text for any bytes: CR, LF, TAB and backslash as \r \n \t \\, other
// control and non-ASCII bytes as \xHH.
[[nodiscard]] std::string escapeBytes(std::string_view bytes);

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Scripted replies, one per line of `text`. Each line is sent as it stands, with the
// LF that ends it; escapes: \r \n \t \0 \\ \xHH, and \c ends the reply there (the
// rest of the line and its LF are not sent). A last line without LF is sent without.
[[nodiscard]] std::vector<std::string> parseScript(std::string_view text);

} // namespace orv::sim
