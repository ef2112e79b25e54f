#pragma once
// The program's file version. The build writes the project version into the
// ELF section ".orvanta_version" of the executable: four 16-bit numbers,
// major, minor, release and build, in the byte order of the file.

#include "base/errors.h"

#include <QString>
#include <cstdint>

namespace orv {

ORV_ERROR_CLASS(FileVersionError, Error)

inline constexpr const char* kVersionSectionName = ".orvanta_version";

struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;
};

// Reads the version section of the ELF file at `path`. A file that cannot be
// read, is no ELF file or has no version section raises FileVersionError
// "Can't get file version information for <path>". A section too short to hold
// the four numbers leaves them 0.
[[nodiscard]] FileVersion readFileVersion(const QString& path);

// What the version lookup found.
struct VersionInfo {
    // major*1000000 + minor*1000 + release; the file's last-write date as the
    // number yymmdd when that is 0 (and then `byDate` is set); -1 when there is
    // no file; 0 when the lookup failed.
    std::int64_t number = 0;
    bool byDate = false;
    // "major.minor.release.build"; empty when there is no file or the lookup failed.
    QString text;
};

// Looks up the version of the file at `path`.
[[nodiscard]] VersionInfo lookUpVersion(const QString& path);

} // namespace orv
