// Writes that go on behind the program: a written file's full buffers are handed to a thread of
// its own, which writes them while the program fills the next one, so that the system's work
// on the file (on tmpfs, taking its pages and copying into them) overlaps the program's own.
//
// Only the time changes. The bytes reach the file in the order they were handed over; a fault
// of the test seam comes where WriteFile would give it, when the bytes are handed over; a real
// failure of the system comes at a later handing over (within the writer's few buffers) or at
// FinishWrites, with its errno, and nothing handed over after it is written.
// Where a host cannot start a thread, the bytes are written at once, as WriteFile does; so too
// while a test has the seam on (fault_seam.h), whose model of a run is that each operation is
// done when the next one comes, as the watchers that look at the files then expect.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

struct WriteBehind; // a file's writer: its thread and the bytes it holds

// Writes count bytes to fd as WriteFile does, through the file's writer (started on its first
// use: behind is nullptr until then): waits until the writer has a buffer free, then copies
// these in for it and returns. Answers the failure of those before, or an
// injected fault, else 0; errno is then the failure's.
uint16_t WriteLater(WriteBehind*& behind, int fd, const void* bytes, size_t count);

// Waits until every byte handed over is written and ends the writer; behind is nullptr after.
// Answers a failure not answered yet, else 0; nothing to do for nullptr.
uint16_t FinishWrites(WriteBehind*& behind);

} // namespace dos
