/*
 * Implements the line store declared in linestore.h. Each line's start is a 64-bit location in an
 * index made of blocks of 8192 entries; the chunk number sits above bit 40 and the byte offset
 * below it. A line's bytes run to the next line's offset in the same chunk, or else to that
 * chunk's used count. Appends split text at breaks (pieces), open index entries (startLine) and
 * encode characters into the last chunk (extendLast, roomForLast). A character the code page lacks
 * moves the whole last line to the sorted side table; from then on its byte span is empty and
 * reads go to the side table.
 */
#include "textview/linestore.h"

#include "base/errors.h"
#include "telemetry/cp1252.h"

#include <algorithm>
#include <cstring>

namespace orv {

namespace {

// The low 40 bits of a location: the byte offset within a chunk.
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << 40) - 1;

} // namespace

LineStore::LineStore() {
    startLine();
}

LineStore::~LineStore() = default;

std::uint64_t& LineStore::location(qsizetype line) {
    return index_[static_cast<std::size_t>(line >> kIndexBlockBits)][line & (kIndexBlock - 1)];
}

std::uint64_t LineStore::location(qsizetype line) const {
    return index_[static_cast<std::size_t>(line >> kIndexBlockBits)][line & (kIndexBlock - 1)];
}

std::size_t LineStore::usedOf(std::size_t chunk) const noexcept {
    // A chunk number past the end names a chunk not made yet, which counts as empty. A first line
    // in chunk 0 before any byte is one.
    return chunk < chunks_.size() ? chunks_[chunk].used : 0;
}

void LineStore::checkLine(qsizetype line) const {
    if (line < 0 || line >= lineCount_) {
        throw RangeError(QStringLiteral("Line index out of bounds (%1)").arg(line));
    }
}

LineStore::Span LineStore::bytesOf(qsizetype line) const {
    const std::uint64_t at = location(line);
    const std::size_t chunk = at >> kOffsetBits;
    const std::size_t offset = at & kOffsetMask;
    // The last line, or a line followed by one in a later chunk, runs to its chunk's used count.
    std::size_t end = usedOf(chunk);
    if (line + 1 < lineCount_) {
        // A line ends where the next one starts, or at the end of its chunk's text
        // when the next one starts in a later chunk.
        const std::uint64_t next = location(line + 1);
        if ((next >> kOffsetBits) == chunk) {
            end = next & kOffsetMask;
        }
    }
    // A side line's bytes were cut back to its own offset, so its span is empty too.
    if (end == offset) {
        return {nullptr, 0};
    }
    return {chunks_[chunk].data.get() + offset, end - offset};
}

const QString* LineStore::sideLine(qsizetype line) const {
    // Sorted by line, since entries are only ever added for the current last line.
    const auto it =
        std::lower_bound(side_.begin(), side_.end(), line,
                         [](const auto& entry, qsizetype l) { return entry.first < l; });
    return it != side_.end() && it->first == line ? &it->second : nullptr;
}

bool LineStore::lastIsSide() const noexcept {
    return !side_.empty() && side_.back().first == lineCount_ - 1;
}

bool LineStore::isEmpty() const noexcept {
    return lineCount_ == 1 && bytesOf(0).size == 0 && !lastIsSide();
}

qsizetype LineStore::lineLength(qsizetype line) const {
    checkLine(line);
    const Span span = bytesOf(line);
    // A line has bytes or a side entry, never both; a line with neither is empty.
    if (span.size > 0) {
        return static_cast<qsizetype>(span.size);
    }
    const QString* side = sideLine(line);
    return side != nullptr ? side->size() : 0;
}

QString LineStore::line(qsizetype line) const {
    checkLine(line);
    const Span span = bytesOf(line);
    if (span.size > 0) {
        return fromCp1252(span.bytes, static_cast<qsizetype>(span.size));
    }
    const QString* side = sideLine(line);
    return side != nullptr ? *side : QString();
}

QString LineStore::mid(qsizetype line, qsizetype from, qsizetype length) const {
    checkLine(line);
    const Span span = bytesOf(line);
    if (span.size == 0) {
        const QString* side = sideLine(line);
        return side != nullptr ? side->mid(from, length) : QString();
    }
    const auto size = static_cast<qsizetype>(span.size);
    // Out-of-range arguments are clamped here; the side-table path leaves them to QString::mid.
    from = std::clamp<qsizetype>(from, 0, size);
    length = std::clamp<qsizetype>(length, 0, size - from);
    return fromCp1252(span.bytes + from, length);
}

TextPosition LineStore::end() const {
    return {lineCount_ - 1, lineLength(lineCount_ - 1)};
}

QString LineStore::text(TextPosition from, TextPosition to) const {
    const auto clampPosition = [this](TextPosition p) {
        p.line = std::clamp<qsizetype>(p.line, 0, lineCount_ - 1);
        p.column = std::clamp<qsizetype>(p.column, 0, lineLength(p.line));
        return p;
    };
    from = clampPosition(from);
    to = clampPosition(to);
    if (!(from < to)) {
        return {};
    }
    if (from.line == to.line) {
        return mid(from.line, from.column, to.column - from.column);
    }
    // The exact length is computed first so that `out` is reserved once: the characters plus one
    // line feed for each break.
    qsizetype size = lineLength(from.line) - from.column + to.column;
    for (qsizetype l = from.line + 1; l < to.line; ++l) {
        size += lineLength(l);
    }
    QString out;
    out.reserve(size + (to.line - from.line));
    out += mid(from.line, from.column, lineLength(from.line) - from.column);
    for (qsizetype l = from.line + 1; l < to.line; ++l) {
        out += u'\n';
        out += line(l);
    }
    out += u'\n';
    out += mid(to.line, 0, to.column);
    return out;
}

QString LineStore::toPlainText() const {
    return text({0, 0}, end());
}

void LineStore::noteLength(qsizetype line, qsizetype length) noexcept {
    if (length > longestLength_) {
        longestLength_ = length;
        longestLine_ = line;
    }
}

void LineStore::startLine() {
    if (!chunks_.empty()) {
        // A chunk grown for one long line gives back what that line left unused.
        Chunk& last = chunks_.back();
        // Only an oversized chunk, above 64 KiB, is trimmed, and only when the next line starts. A
        // normal chunk keeps its spare room for the lines that follow.
        if (last.capacity > kChunkSize && last.used < last.capacity) {
            auto exact = std::make_unique_for_overwrite<char[]>(last.used);
            std::memcpy(exact.get(), last.data.get(), last.used);
            last.data = std::move(exact);
            last.capacity = last.used;
        }
    }
    // A new block is allocated when the line count reaches a multiple of 8192; its entries stay
    // unset until they are written.
    if (static_cast<std::size_t>(lineCount_ >> kIndexBlockBits) == index_.size()) {
        index_.push_back(std::make_unique_for_overwrite<std::uint64_t[]>(kIndexBlock));
    }
    // The new line starts at the current end of the last chunk. With no chunks it starts at chunk
    // 0, offset 0, and roomForLast makes that chunk at its first byte.
    const std::size_t chunk = chunks_.empty() ? 0 : chunks_.size() - 1;
    ++lineCount_;
    location(lineCount_ - 1) = (std::uint64_t{chunk} << kOffsetBits) | usedOf(chunk);
}

char* LineStore::roomForLast(std::size_t extra) {
    std::uint64_t& at = location(lineCount_ - 1);
    const std::size_t chunk = at >> kOffsetBits;
    const std::size_t offset = at & kOffsetMask;
    const std::size_t used = usedOf(chunk);
    // There is room after the used bytes: the caller writes there and then raises `used` itself.
    if (chunk < chunks_.size() && used + extra <= chunks_[chunk].capacity) {
        return chunks_[chunk].data.get() + used;
    }
    // The last line moves to a chunk with room for it; a line longer than a
    // chunk gets a chunk of its own that doubles as it grows.
    const std::size_t length = used - offset;
    const std::size_t need = length + extra;
    // A line that fits gets a standard 64 KiB chunk. A 100000-byte line needing 10 more bytes gets
    // 200000, so a growing line is copied O(log n) times.
    const std::size_t capacity = need <= kChunkSize ? kChunkSize : std::max(need, 2 * length);
    Chunk fresh{std::make_unique_for_overwrite<char[]>(capacity), capacity, length};
    if (length > 0) {
        std::memcpy(fresh.data.get(), chunks_[chunk].data.get() + offset, length);
    }
    if (chunk < chunks_.size() && offset == 0) {
        // Nothing else in that chunk has a character: it is replaced.
        chunks_[chunk] = std::move(fresh);
    } else {
        if (chunk < chunks_.size()) {
            // The old chunk gives back the bytes of the line that moved.
            chunks_[chunk].used = offset;
        }
        chunks_.push_back(std::move(fresh));
        at = std::uint64_t{chunks_.size() - 1} << kOffsetBits;
    }
    // The last line always lies in the last chunk, so back() is the chunk just filled or replaced.
    return chunks_.back().data.get() + length;
}

void LineStore::moveLastToSide(QStringView piece) {
    const qsizetype last = lineCount_ - 1;
    // The whole piece is appended here. Bytes already written for it were never added to `used`,
    // so line() returns only the earlier text.
    QString whole = line(last);
    whole += piece;
    const std::uint64_t at = location(last);
    const std::size_t chunk = at >> kOffsetBits;
    if (chunk < chunks_.size()) {
        // Cuts the chunk back to the line's start, which leaves the line's byte span empty.
        chunks_[chunk].used = at & kOffsetMask;
    }
    noteLength(last, whole.size());
    side_.emplace_back(last, std::move(whole));
}

void LineStore::extendLast(QStringView piece) {
    if (piece.isEmpty()) {
        return;
    }
    const qsizetype last = lineCount_ - 1;
    // Once a line is in the side table, its later pieces stay in UTF-16.
    if (lastIsSide()) {
        QString& whole = side_.back().second;
        whole += piece;
        noteLength(last, whole.size());
        return;
    }
    const auto size = static_cast<std::size_t>(piece.size());
    char* out = roomForLast(size);
    const char16_t* in = piece.utf16();
    for (std::size_t i = 0; i < size; ++i) {
        const int byte = cp1252Byte(in[i]);
        // A negative value means the character has no byte in the code page.
        if (byte < 0) {
            moveLastToSide(piece);
            return;
        }
        out[i] = static_cast<char>(byte);
    }
    Chunk& chunk = chunks_.back();
    chunk.used += size;
    // The line's length is the chunk's used count less the line's offset.
    noteLength(last, static_cast<qsizetype>(chunk.used - (location(last) & kOffsetMask)));
}

void LineStore::pieces(QStringView text) {
    const qsizetype n = text.size();
    const char16_t* p = text.utf16();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c != u'\r' && c != u'\n') {
            continue;
        }
        extendLast(text.sliced(start, i - start));
        startLine();
        // CR LF is taken as one break; a lone CR or a lone LF is also one.
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    // The text after the last break, possibly empty, continues the current last line.
    extendLast(text.sliced(start));
}

void LineStore::appendLine(QStringView line) {
    // A CR ending an earlier appendText no longer pairs with an LF: an LF opening the next
    // appendText is a break of its own.
    pendingCr_ = false;
    // A store that is one empty line takes the line in place, so the first appendLine leaves a
    // line count of 1.
    if (!isEmpty()) {
        startLine();
    }
    pieces(line);
}

void LineStore::appendText(QStringView text) {
    // "a\r" and then "\nb" give the lines "a" and "b", with no empty line between them.
    if (pendingCr_ && text.startsWith(u'\n')) {
        // The LF of a CR LF whose CR ended the last append.
        text = text.sliced(1);
        pendingCr_ = false;
    }
    if (text.isEmpty()) {
        return;
    }
    pendingCr_ = text.endsWith(u'\r');
    pieces(text);
}

void LineStore::clear() {
    // Swapping with empty vectors releases their capacity, which clear() alone would keep.
    std::vector<Chunk>().swap(chunks_);
    std::vector<std::unique_ptr<std::uint64_t[]>>().swap(index_);
    std::vector<std::pair<qsizetype, QString>>().swap(side_);
    lineCount_ = 0;
    pendingCr_ = false;
    longestLine_ = 0;
    longestLength_ = 0;
    // Restores the one empty line that the store always holds.
    startLine();
}

std::size_t LineStore::heapBytes() const noexcept {
    // The vectors at their capacity, plus every index block at its full 8192 entries.
    std::size_t bytes = chunks_.capacity() * sizeof(Chunk) + index_.capacity() * sizeof(index_[0]) +
                        index_.size() * kIndexBlock * sizeof(std::uint64_t) +
                        side_.capacity() * sizeof(side_[0]);
    for (const Chunk& chunk : chunks_) {
        bytes += chunk.capacity;
    }
    for (const auto& entry : side_) {
        bytes += static_cast<std::size_t>(entry.second.capacity()) * sizeof(QChar);
    }
    return bytes;
}

} // namespace orv
