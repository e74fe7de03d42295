// Reads that go on ahead of the program: while it works on one piece of a file it reads, a
// thread of the file's own reads the next piece into a buffer of its own, so that the system's
// copying overlaps the program's work.
//
// Only the time changes. The pieces come in the file's order; a fault of the test seam or an
// interrupt comes where ReadFile would give it, when a piece is taken; a real failure of the
// system, with its errno, when the piece it was reading is taken. Where a host cannot start a
// thread there is no reader, and the caller reads with ReadFile; so too while a test has the
// seam on (fault_seam.h), whose model of a run is that each operation is done when it is
// counted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

struct ReadAhead; // a file's reader: its thread and its ring of buffers

// A reader of fd, reading pieces of size bytes from where the file stands into buffers with
// room for gap bytes before each piece and sixteen after it, and finding in each the first byte
// of the value find; nullptr where there is none.
ReadAhead* StartReadAhead(int fd, size_t size, size_t gap, unsigned char find);

// Takes the next piece: waits for it, puts the count bytes from kept (at most the gap: the
// unread rest of the piece taken before, which the reader then reads on into) just before it,
// and points *start at them. *got is the piece's length, 0 at the end of the file, and *found
// the place in it of the first byte find (*got for none). Nothing is read past the end or a
// failure, and a piece taken after them is the end. Answers the failure, fault or interrupt as
// ReadFile does.
uint16_t TakePiece(ReadAhead& ahead, const unsigned char* kept, size_t count, unsigned char** start,
                   size_t* got, size_t* found);

// Waits for the read under way and ends the reader; ahead is nullptr after. Nothing to do for
// nullptr.
void EndReadAhead(ReadAhead*& ahead);

} // namespace dos
