/*
 * Builds and edits the controller's reply text and takes apart what arrives on the line.
 * formatStatus renders a Status as one "ok ..." line, and replaceField rewrites a single field of
 * such a line. LineSplitter gathers received bytes into lines, and isStatusRequest picks out the
 * status request among them. escapeBytes makes raw bytes printable, and parseScript turns script
 * text into reply strings, throwing ScriptError with the line number on a bad escape.
 */
#include "tools/sim/protocol.h"

#include <cstdio>

namespace orv::sim {

std::string formatStatus(const Status& s) {
    char buf[320];
    const int n = std::snprintf(
        buf, sizeof buf,
        "ok D:%lld /%lld L:%.1f Fil:%.2f Avg:%.2f Mn:%.2f Mx:%.2f E:%.2f P:%.2f W:%d T0:%.1f /%.1f",
        static_cast<long long>(s.elapsedMs), static_cast<long long>(s.remainingMs), s.lengthMm,
        s.widthMm, s.avgMm, s.minMm, s.maxMm, s.extruderRpm, s.pullerMmS, s.winderRpm, s.tempC,
        s.setpointC);
    // A negative result is an encoding error, so only the bare "ok" is returned.
    if (n < 0) {
        return "ok";
    }
    // snprintf returns the length it would have written, which can exceed the buffer; clamping
    // keeps only the bytes actually written, without the terminator.
    return {buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1)};
}

std::string replaceField(std::string reply, std::string_view key, std::string_view value) {
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on " " + key + ":" at -O3.
    std::string needle;
    needle.reserve(key.size() + 2);
    needle.append(1, ' ').append(key).append(1, ':');
    // The leading space keeps key "L" from matching inside "Fil:", so only whole field names
    // match.
    const std::size_t at = reply.find(needle);
    if (at == std::string::npos) {
        return reply;
    }
    const std::size_t from = at + needle.size();
    // a value runs to the last space before the next colon
    std::size_t to = reply.size();
    const std::size_t nextColon = reply.find(':', from);
    if (nextColon != std::string::npos) {
        const std::size_t space = reply.rfind(' ', nextColon);
        // The check keeps `to` at or after `from`, so the replaced length cannot wrap; an empty
        // value ("Avg: Mn:") gives to == from.
        if (space != std::string::npos && space >= from) {
            to = space;
        }
    }
    reply.replace(from, to - from, value);
    return reply;
}

bool isStatusRequest(std::string_view line) {
    // One LF and then one CR are stripped, so "M700\r\n", "M700\n", "M700\r" and "M700" match,
    // while "M700\n\r" and "M700 " do not.
    if (line.ends_with('\n')) {
        line.remove_suffix(1);
    }
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line == "M700";
}

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines) {
    for (const char c : bytes) {
        pending_.push_back(c);
        // A line keeps its LF; without one, a line is cut into pieces of exactly maxLength_ bytes.
        // Bytes after the last LF stay in pending_ for the next feed.
        if (c == '\n' || pending_.size() >= maxLength_) {
            lines.push_back(std::move(pending_));
            // A moved-from string is valid but unspecified, so clear() gives the next line a known
            // empty start.
            pending_.clear();
        }
    }
}

std::string escapeBytes(std::string_view bytes) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Unsigned, so bytes above 0x7F compare as 128..255 and c >> 4 stays inside the table.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
} // namespace

std::vector<std::string> parseScript(std::string_view text) {
    std::vector<std::string> replies;
    std::size_t lineNo = 1;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        const std::string_view line =
            text.substr(0, lf == std::string_view::npos ? text.size() : lf + 1);
        text.remove_prefix(line.size());
        std::string reply;
        bool cut = false;
        for (std::size_t i = 0; i < line.size() && !cut; ++i) {
            if (line[i] != '\\') {
                reply += line[i];
                continue;
            }
            // A backslash followed by LF reaches the unknown-escape case; only a backslash ending
            // the text lands here.
            if (i + 1 >= line.size()) {
                throw ScriptError("line " + std::to_string(lineNo) + ": lone \\ at the end");
            }
            const char e = line[++i];
            switch (e) {
            case 'r':
                reply += '\r';
                break;
            case 'n':
                reply += '\n';
                break;
            case 't':
                reply += '\t';
                break;
            case '0':
                reply += '\0';
                break;
            case '\\':
                reply += '\\';
                break;
            case 'c':
                cut = true;
                break;
            case 'x': {
                // Both digits are bounds-checked before reading, so "\x4" at the end of the text
                // throws instead of reading past the line.
                const int hi = i + 1 < line.size() ? hexValue(line[i + 1]) : -1;
                const int lo = i + 2 < line.size() ? hexValue(line[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    throw ScriptError("line " + std::to_string(lineNo) +
                                      ": \\x needs two hexadecimal digits");
                }
                reply += static_cast<char>(hi * 16 + lo);
                // Skips both digits; the loop's ++i then moves past the second one.
                i += 2;
                break;
            }
            default:
                throw ScriptError("line " + std::to_string(lineNo) + ": unknown escape \\" +
                                  escapeBytes(std::string_view(&e, 1)));
            }
        }
        // A line that becomes empty, such as "\c", still takes its slot in the result.
        replies.push_back(std::move(reply));
        ++lineNo;
    }
    return replies;
}

} // namespace orv::sim
