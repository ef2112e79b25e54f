#pragma once
// The program's file version. The build writes the project version into the
// ELF section ".orvanta_version" of the executable: four 16-bit numbers,
// major, minor, release and build, in the byte order of the file.

#include "telemetry/errors.h"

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
[[nodiscard]] FileVersion ReadFileVersion(const QString& path);

// Looks up the version of the file at `path`. No file: the result is -1 and
// `versionStr` is left as it was. Otherwise `versionStr` becomes
// "major.minor.release.build" and the result is major*1000000 + minor*1000 +
// release; a result of 0 sets `byDate` and gives the file's last-write date as
// the number yymmdd instead. Any failure makes the result 0 and leaves
// `versionStr` unchanged.
[[nodiscard]] std::int64_t versionInfo(const QString& path, bool& byDate, QString& versionStr);

} // namespace orv
