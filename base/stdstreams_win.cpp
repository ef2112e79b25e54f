/*
 * Puts the three standard streams into binary mode; failed calls are ignored.
 */
#include "base/stdstreams.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace orv {

void useBinaryStandardStreams() {
    (void)_setmode(_fileno(stdin), _O_BINARY);
    (void)_setmode(_fileno(stdout), _O_BINARY);
    (void)_setmode(_fileno(stderr), _O_BINARY);
}

} // namespace orv
