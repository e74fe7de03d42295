#include "platform/write_behind.h"

#include "platform/dos_files.h"

namespace dos {

// Here the bytes are written at once: the overlap was measured paying on Linux only, and no
// bench runs on this host.
struct WriteBehind {};

uint16_t WriteLater(WriteBehind*&, int fd, const void* bytes, size_t count) {
    return WriteFile(fd, bytes, count);
}

uint16_t FinishWrites(WriteBehind*&) { return 0; }

} // namespace dos
