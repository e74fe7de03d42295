#include "platform/read_ahead.h"

namespace dos {

// Here there is no reader: the overlap was measured on Linux only, and no bench runs on this
// host. The caller reads with ReadFile.
struct ReadAhead {};

ReadAhead* StartReadAhead(int, size_t, size_t, unsigned char) { return nullptr; }

uint16_t TakePiece(ReadAhead&, const unsigned char*, size_t, unsigned char**, size_t* got,
                   size_t* found) {
    *got = *found = 0;
    return 0;
}

void EndReadAhead(ReadAhead*&) {}

} // namespace dos
