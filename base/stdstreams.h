#pragma once
// Standard input and output carry bytes as they are: on Windows the C library
// would otherwise turn "\n" into "\r\n" on the way out, and CR LF into "\n" (and
// Ctrl+Z into the end) on the way in. One file per platform; nothing to do on
// POSIX systems.

namespace orv {

void useBinaryStandardStreams();

} // namespace orv
