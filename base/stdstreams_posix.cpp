#include "base/stdstreams.h"

namespace orv {

void useBinaryStandardStreams() {}

} // namespace orv
