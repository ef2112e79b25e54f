#pragma once
// The text of a multi-line view, kept as lines in little memory: one byte a
// character for Windows-1252 text, in chunks filled one after the other (a line
// never spans two chunks), plus a line index of 8 bytes a line. A line holding a
// character the code page lacks is kept whole, as UTF-16, in a side table: every
// text reads back exactly as it was appended.
//
// Line breaks: CR LF, a lone CR and a lone LF are each one break, also a CR LF
// split between two appends. Like a text document the store always holds at
// least one line: an empty store is one empty line. Appending costs amortised
// O(length of the appended text), however much the store already holds.

#include <QString>
#include <QStringView>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orv {

// A place in the text: before the character `column` of line `line`.
struct TextPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const TextPosition&) const = default;
};

class LineStore {
public:
    LineStore();
    ~LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Adds `line` as a new last line, or fills the only line while the store is empty.
    void appendLine(QStringView line);
    // Continues the text with `text`: its first piece continues the last line,
    // every line break starts a new line.
    void appendText(QStringView text);
    // Back to one empty line; a CR that ended the last append is forgotten.
    void clear();

    [[nodiscard]] qsizetype lineCount() const noexcept { return lineCount_; }
    // True while the store is one empty line.
    [[nodiscard]] bool isEmpty() const noexcept;
    // Lengths and columns count UTF-16 code units, as QString does. A line number
    // outside the store raises RangeError.
    [[nodiscard]] qsizetype lineLength(qsizetype line) const;
    [[nodiscard]] QString line(qsizetype line) const;
    // Up to `length` characters of `line` from `from` on.
    [[nodiscard]] QString mid(qsizetype line, qsizetype from, qsizetype length) const;
    // The text from `from` up to `to` (positions clamped to the text), lines joined by "\n".
    [[nodiscard]] QString text(TextPosition from, TextPosition to) const;
    // The whole text, lines joined by "\n".
    [[nodiscard]] QString toPlainText() const;
    // The position after the last character.
    [[nodiscard]] TextPosition end() const;

    // The line with the most characters (the first of several), and its length.
    [[nodiscard]] qsizetype longestLine() const noexcept { return longestLine_; }
    [[nodiscard]] qsizetype longestLength() const noexcept { return longestLength_; }

    // Bytes of heap the store holds (buffers at their capacity).
    [[nodiscard]] std::size_t heapBytes() const noexcept;

private:
    struct Chunk {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;
    };
    struct Span {
        const char* bytes;
        std::size_t size;
    };

    // Where a line's bytes start: chunk number above kOffsetBits, offset below.
    static constexpr int kOffsetBits = 40;
    static constexpr std::size_t kChunkSize = std::size_t{64} * 1024;
    static constexpr qsizetype kIndexBlockBits = 13;
    static constexpr qsizetype kIndexBlock = qsizetype{1} << kIndexBlockBits;

    [[nodiscard]] std::uint64_t& location(qsizetype line);
    [[nodiscard]] std::uint64_t location(qsizetype line) const;
    [[nodiscard]] std::size_t usedOf(std::size_t chunk) const noexcept;
    [[nodiscard]] Span bytesOf(qsizetype line) const;
    [[nodiscard]] const QString* sideLine(qsizetype line) const;
    [[nodiscard]] bool lastIsSide() const noexcept;
    void checkLine(qsizetype line) const;

    void startLine();
    void extendLast(QStringView piece);
    void pieces(QStringView text);
    char* roomForLast(std::size_t extra);
    void moveLastToSide(QStringView piece);
    void noteLength(qsizetype line, qsizetype length) noexcept;

    std::vector<Chunk> chunks_;
    std::vector<std::unique_ptr<std::uint64_t[]>> index_;
    qsizetype lineCount_ = 0;
    // Lines with characters outside the code page, by line number, ascending.
    std::vector<std::pair<qsizetype, QString>> side_;
    bool pendingCr_ = false;
    qsizetype longestLine_ = 0;
    qsizetype longestLength_ = 0;
};

} // namespace orv
