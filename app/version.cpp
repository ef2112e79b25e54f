/*
 * Reads the program's version numbers from an ELF executable's section table and turns them into
 * the number and text the window shows. ElfReader opens the file, checks the identification bytes
 * for class and byte order, reads the section header table and the section-name string table, and
 * walks the headers until one is named kVersionSectionName; its first eight bytes are four 16-bit
 * numbers. Every read is bounded by the file's size, and any malformed or missing part throws
 * FileVersionError through fail(). lookUpVersion wraps this: a missing file gives -1, any error a
 * default VersionInfo, and numbers of 0 fall back to the file's date.
 */
#include "app/version.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstring>

namespace orv {

namespace {

// Bounds for what a sane executable holds; anything beyond is refused, not read.
constexpr qint64 kMaxSectionHeaders = 1 << 16;
constexpr qint64 kMaxNameTable = 16 << 20;

class ElfReader {
public:
    // A failed open throws at once, so version() only runs on an open file, and size_ bounds every
    // later read.
    explicit ElfReader(const QString& path) : path_(path), file_(path) {
        if (!file_.open(QIODevice::ReadOnly)) {
            fail();
        }
        size_ = file_.size();
    }

    FileVersion version() {
        const QByteArray ident = read(0, 16);
        if (std::memcmp(ident.constData(),
                        "\x7f"
                        "ELF",
                        4) != 0) {
            fail();
        }
        // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding (1
        // little-endian, 2 big-endian); any other value is refused just below.
        wide_ = ident[4] == 2;
        big_ = ident[5] == 2;
        if ((ident[4] != 1 && !wide_) || (ident[5] != 1 && !big_)) {
            fail();
        }
        // The ELF header is 64 bytes in 64-bit files and 52 in 32-bit ones; the offsets used are
        // those of the section header table offset, entry size, entry count and name-table index
        // in each layout.
        const QByteArray header = read(0, wide_ ? 64 : 52);
        const quint64 shoff = wide_ ? number(header, 0x28, 8) : number(header, 0x20, 4);
        const quint64 entrySize = number(header, wide_ ? 0x3A : 0x2E, 2);
        quint64 count = number(header, wide_ ? 0x3C : 0x30, 2);
        quint64 namesIndex = number(header, wide_ ? 0x3E : 0x32, 2);
        // An entry smaller than the standard section header would let field() read past the end of
        // each header.
        if (shoff == 0 || entrySize < (wide_ ? 64u : 40u)) {
            fail();
        }
        // Extended numbering: the real counts live in the first section header.
        if (count == 0 || namesIndex == 0xFFFF) {
            const QByteArray first = read(shoff, entrySize);
            if (count == 0) {
                count = field(first, Size);
            }
            if (namesIndex == 0xFFFF) {
                namesIndex = field(first, Link);
            }
        }
        // The name-table index must name one of the headers read next, and the cap bounds the size
        // of that read.
        if (count == 0 || count > kMaxSectionHeaders || namesIndex >= count) {
            fail();
        }
        const QByteArray headers = read(shoff, count * entrySize);
        const auto headerAt = [&](quint64 index) {
            return headers.mid(static_cast<qsizetype>(index * entrySize),
                               static_cast<qsizetype>(entrySize));
        };
        const QByteArray namesHeader = headerAt(namesIndex);
        const quint64 namesSize = field(namesHeader, Size);
        if (namesSize > kMaxNameTable) {
            fail();
        }
        const QByteArray names = read(field(namesHeader, Offset), namesSize);
        const QByteArray wanted(kVersionSectionName);
        for (quint64 i = 0; i < count; ++i) {
            const QByteArray section = headerAt(i);
            const quint64 nameAt = field(section, Name);
            constexpr quint64 kNoBits = 8;
            // A section with no bytes in the file (type 8, no bits) or with a name offset outside
            // the table is skipped rather than refused.
            if (nameAt >= namesSize || field(section, Type) == kNoBits) {
                continue;
            }
            // A name with no terminating zero runs to the end of the table.
            const qsizetype end = names.indexOf('\0', static_cast<qsizetype>(nameAt));
            const qsizetype nameEnd = end < 0 ? names.size() : end;
            if (names.mid(static_cast<qsizetype>(nameAt),
                          nameEnd - static_cast<qsizetype>(nameAt)) != wanted) {
                continue;
            }
            FileVersion version;
            // A shorter section keeps the zeros of the default FileVersion.
            if (field(section, Size) >= 8) {
                const QByteArray data = read(field(section, Offset), 8);
                version.major = static_cast<std::uint16_t>(number(data, 0, 2));
                version.minor = static_cast<std::uint16_t>(number(data, 2, 2));
                version.release = static_cast<std::uint16_t>(number(data, 4, 2));
                version.build = static_cast<std::uint16_t>(number(data, 6, 2));
            }
            return version;
        }
        // Reached only when no section carries the wanted name.
        fail();
    }

private:
    enum Field { Name, Type, Offset, Size, Link };

    [[noreturn]] void fail() const {
        throw FileVersionError(QStringLiteral("Can't get file version information for ") + path_);
    }

    QByteArray read(quint64 offset, quint64 length) {
        // Written as length > size - offset so that offset + length cannot overflow; a short read
        // below also throws.
        if (offset > static_cast<quint64>(size_) || length > static_cast<quint64>(size_) - offset) {
            fail();
        }
        if (!file_.seek(static_cast<qint64>(offset))) {
            fail();
        }
        QByteArray bytes = file_.read(static_cast<qint64>(length));
        if (static_cast<quint64>(bytes.size()) != length) {
            fail();
        }
        return bytes;
    }

    [[nodiscard]] quint64 number(const QByteArray& bytes, int at, int width) const {
        quint64 value = 0;
        for (int i = 0; i < width; ++i) {
            // Bytes are assembled most significant first: big-endian files take them in order,
            // little-endian ones from the last byte back. Bytes 01 02 at width 2 give 0x0102
            // big-endian and 0x0201 little-endian.
            const auto byte = static_cast<quint8>(bytes[at + (big_ ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    // Offsets of name, type, offset, size and link within a section header; the last three differ
    // between the 32- and 64-bit layouts.
    [[nodiscard]] quint64 field(const QByteArray& section, Field which) const {
        switch (which) {
        case Name:
            return number(section, 0, 4);
        case Type:
            return number(section, 4, 4);
        case Offset:
            return wide_ ? number(section, 24, 8) : number(section, 16, 4);
        case Size:
            return wide_ ? number(section, 32, 8) : number(section, 20, 4);
        case Link:
            return wide_ ? number(section, 40, 4) : number(section, 24, 4);
        }
        return 0;
    }

    QString path_;
    QFile file_;
    qint64 size_ = 0;
    bool wide_ = false;
    bool big_ = false;
};

} // namespace

FileVersion readFileVersion(const QString& path) {
    ElfReader reader(path);
    return reader.version();
}

VersionInfo lookUpVersion(const QString& path) {
    VersionInfo info;
    try {
        // A path that is not a regular file gives -1 with empty text, without any attempt to read
        // it.
        if (!QFileInfo(path).isFile()) {
            info.number = -1;
            return info;
        }
        const FileVersion v = readFileVersion(path);
        info.text =
            QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build);
        info.number = std::int64_t{v.major} * 1000000 + std::int64_t{v.minor} * 1000 +
                      std::int64_t{v.release};
        // Zero in all three numbers, as when the section is too short, makes the file's last-write
        // date the number, its yyMMdd text parsed as an integer.
        if (info.number == 0) {
            info.byDate = true;
            const QFileInfo entry(path);
            info.number = entry.exists()
                              ? entry.lastModified().toString(QStringLiteral("yyMMdd")).toLongLong()
                              : 0;
        }
        return info;
    } catch (...) {
        return VersionInfo{};
    }
}

} // namespace orv
