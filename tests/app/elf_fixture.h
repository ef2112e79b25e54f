/*
 * Builds minimal ELF images in memory, 32- or 64-bit and in either byte order, as an ElfShape
 * asks. bytes() lays out the file header, then the section-name table, then the optional section
 * data, then the section headers. put() writes every multi-byte number in the shape's byte order,
 * and section() writes one section header with it. writeTo() saves the image to a path, and
 * numbers() encodes four 16-bit values the same way.
 */
#pragma once
// Small ELF files built in memory: a null section, the section-name table and,
// when asked, the version section with the given bytes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>

namespace orv::test {

struct ElfShape {
    bool wide = true;       // ELFCLASS64, else ELFCLASS32
    bool bigEndian = false; // ELFDATA2MSB, else ELFDATA2LSB
    const char* sectionName = ".orvanta_version";
    // An empty QByteArray still counts as present here and gets its own section header; only
    // nullopt leaves the third header out.
    std::optional<QByteArray> section; // no version section when empty
};

class ElfWriter {
public:
    explicit ElfWriter(const ElfShape& shape) : shape_(shape) {}

    [[nodiscard]] QByteArray bytes() const {
        // These are the ELF sizes: a 64-byte file header and 64-byte section headers for 64-bit,
        // and 52 and 40 bytes for 32-bit.
        const int headerSize = shape_.wide ? 64 : 52;
        const int entrySize = shape_.wide ? 64 : 40;
        QByteArray names("\0.shstrtab\0", 11);
        const int versionName = static_cast<int>(names.size());
        names.append(shape_.sectionName).append('\0');
        const QByteArray data = shape_.section.value_or(QByteArray());
        const int namesAt = headerSize;
        // For example, in 64-bit form with the default name and 8 data bytes, names is 11 + 16 + 1
        // = 28 bytes at offset 64. The data then sits at 92 and the headers at 100, so three
        // 64-byte entries end the file at 292 bytes.
        const int dataAt = namesAt + static_cast<int>(names.size());
        const int headersAt = dataAt + static_cast<int>(data.size());
        const int count = shape_.section ? 3 : 2;

        QByteArray out;
        out.append("\x7f"
                   "ELF",
                   4);
        out.append(char(shape_.wide ? 2 : 1))
            .append(char(shape_.bigEndian ? 2 : 1))
            .append(char(1));
        // The class, data and version bytes above, together with these nine zeros, fill the
        // 16-byte identification block.
        out.append(QByteArray(9, '\0'));
        put(out, 2, 2);                                                       // e_type: executable
        put(out, shape_.wide ? 62 : 3, 2);                                    // e_machine
        put(out, 1, 4);                                                       // e_version
        put(out, 0, shape_.wide ? 8 : 4);                                     // e_entry
        put(out, 0, shape_.wide ? 8 : 4);                                     // e_phoff
        put(out, static_cast<std::uint64_t>(headersAt), shape_.wide ? 8 : 4); // e_shoff
        put(out, 0, 4);                                                       // e_flags
        put(out, static_cast<std::uint64_t>(headerSize), 2);
        put(out, 0, 2); // e_phentsize
        put(out, 0, 2); // e_phnum
        put(out, static_cast<std::uint64_t>(entrySize), 2);
        put(out, static_cast<std::uint64_t>(count), 2);
        put(out, 1, 2); // e_shstrndx
        out.append(names).append(data);
        out.append(QByteArray(entrySize, '\0')); // the null section
        // Name offset 1 is .shstrtab inside names, and type 3 marks a string table. The version
        // section's name starts at offset 11, right after it, and its type 1 marks plain program
        // data.
        section(out, 1, 3, namesAt, names.size());
        if (shape_.section) {
            section(out, versionName, 1, dataAt, data.size());
        }
        return out;
    }

    void writeTo(const QString& path) const {
        QFile file(path);
        // If the file cannot be opened, nothing is written and no error is reported.
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes());
        }
    }

    // Four 16-bit numbers in the shape's byte order.
    [[nodiscard]] static QByteArray numbers(const ElfShape& shape, std::uint16_t a, std::uint16_t b,
                                            std::uint16_t c, std::uint16_t d) {
        QByteArray out;
        ElfWriter writer(shape);
        for (const std::uint16_t n : {a, b, c, d}) {
            writer.put(out, n, 2);
        }
        return out;
    }

private:
    void put(QByteArray& out, std::uint64_t value, int width) const {
        for (int i = 0; i < width; ++i) {
            // Little-endian puts byte i at shift 8*i, and big-endian reverses the order, so 0x0102
            // at width 2 comes out as 02 01 or as 01 02.
            const int shift = 8 * (shape_.bigEndian ? width - 1 - i : i);
            out.append(static_cast<char>((value >> shift) & 0xFF));
        }
    }

    void section(QByteArray& out, int name, int type, int offset, qsizetype size) const {
        const int word = shape_.wide ? 8 : 4;
        put(out, static_cast<std::uint64_t>(name), 4);
        put(out, static_cast<std::uint64_t>(type), 4);
        put(out, 0, word); // flags
        put(out, 0, word); // address
        put(out, static_cast<std::uint64_t>(offset), word);
        put(out, static_cast<std::uint64_t>(size), word);
        put(out, 0, 4);    // link
        put(out, 0, 4);    // info
        put(out, 1, word); // alignment
        put(out, 0, word); // entry size
    }

    ElfShape shape_;
};

} // namespace orv::test
