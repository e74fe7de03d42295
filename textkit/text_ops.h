// The text operations that every section of the converter is built from.
//
// They take texts by value, return a new value and can never fail: results longer than 255
// bytes are cut like every ShortText, and DigitsValue answers 0 for anything it cannot read.
#pragma once

#include "textkit/short_text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each 'a'..'z' becomes 'A'..'Z'; every other byte, 0x80 and up included, stays.
ShortText UpperText(ShortText text);

// Each 'A'..'Z' becomes 'a'..'z'; every other byte stays.
ShortText LowerText(ShortText text);

// UpperText done on the text itself, for a line read into its place: no copy of it is made.
void UpperTextInPlace(ShortText& text);

// Sixteen bytes as one value, compared and changed all at once (SSE2 on x86-64).
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// Flips the case bit 0x20 of every byte from first to last. A flipped byte is out of the range,
// so folding bytes twice folds them once.
inline Bytes16 FoldBytes16(Bytes16 v, unsigned char first, unsigned char last) {
    return v ^ (((v >= first) & (v <= last)) & 0x20); // 0xFF where folded, else 0
}

// Copies the sixteen bytes at from to to, upper-cased, and answers a bit for each of them that
// equals mark, the first byte's bit lowest: for upper-casing a line on its way out of a buffer
// while its end is looked for.
inline unsigned UpperCopy16(char* to, const unsigned char* from, unsigned char mark) {
    Bytes16 v;
    std::memcpy(&v, from, 16);
    const Bytes16 marks = v == mark;
    v = FoldBytes16(v, 'a', 'z');
    std::memcpy(to, &v, 16);
#if defined(__SSE2__)
    return unsigned(_mm_movemask_epi8(reinterpret_cast<__m128i>(marks)));
#else
    unsigned bits = 0;
    for (int i = 0; i < 16; i++) bits |= unsigned(marks[i] & 1) << i;
    return bits;
#endif
}

// 1-based position of the first occurrence of pattern in text, 0 when absent. Case-sensitive;
// an empty pattern is found at position 1, also in an empty text.
int FindText(const ShortText& pattern, const ShortText& text);

// FindText(pattern, UpperText(text)), without making the upper-cased copy: for testing a line
// that is kept as it was read for a key in upper case.
int FindInUpper(const ShortText& pattern, const ShortText& text);

// FindText - 1 for three keys of two bytes each at once, in one pass over text: the 0-based place
// of the first occurrence of each, -1 for one that is absent. For the fields of one line.
void FindThreeKeys(const ShortText& text, const ShortText* keys, int* places);

// The value after the first occurrence of key in line, up to (not including) the first byte
// equal to stop, or to the end of the line. Only a stop of exactly one byte can end the value;
// "" when the key is absent.
ShortText ExtractField(const ShortText& key, const ShortText& line, const ShortText& stop);

// Appends to out, as far as it fits, the value ExtractField gives for a key whose first
// occurrence in line ends at the 0-based place from: for building a line of several fields
// without the value in between.
void AppendFieldFrom(ShortText& out, const ShortText& line, int from, const ShortText& stop);

// The decimal value of the digits '0'..'9' of text read in their order, every other byte
// dropped; 0 when there is no digit or the value exceeds 2147483647.
int32_t DigitsValue(const ShortText& text);
