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

typedef signed char SignedBytes16 __attribute__((vector_size(16)));

// Flips the case bit 0x20 of every byte from first to last. A flipped byte is out of the range,
// so folding bytes twice folds them once. The range is moved to the bottom of the signed bytes,
// so that one signed comparison tells the bytes in it (0xFF, else 0).
inline Bytes16 FoldBytes16(Bytes16 v, unsigned char first, unsigned char last) {
    const SignedBytes16 moved = reinterpret_cast<SignedBytes16>(v + (unsigned char)(0x80 - first));
    const SignedBytes16 in = moved < (signed char)(-128 + (last - first) + 1);
    return v ^ (reinterpret_cast<Bytes16>(in) & 0x20);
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

// UpperCopy16 that also answers, in *seconds, a bit for each of the bytes that equals second.
inline unsigned UpperCopy16(char* to, const unsigned char* from, unsigned char mark,
                            unsigned char second, unsigned* seconds) {
    Bytes16 v;
    std::memcpy(&v, from, 16);
    const Bytes16 marks = v == mark, others = v == second;
    v = FoldBytes16(v, 'a', 'z');
    std::memcpy(to, &v, 16);
#if defined(__SSE2__)
    *seconds = unsigned(_mm_movemask_epi8(reinterpret_cast<__m128i>(others)));
    return unsigned(_mm_movemask_epi8(reinterpret_cast<__m128i>(marks)));
#else
    unsigned bits = 0, otherBits = 0;
    for (int i = 0; i < 16; i++) {
        bits |= unsigned(marks[i] & 1) << i;
        otherBits |= unsigned(others[i] & 1) << i;
    }
    *seconds = otherBits;
    return bits;
#endif
}

// 1-based position of the first occurrence of pattern in text, 0 when absent. Case-sensitive;
// an empty pattern is found at position 1, also in an empty text.
int FindText(const ShortText& pattern, const ShortText& text);

// The pieces of sixteen bytes of a text start no later than here: its room ends there.
constexpr int kLastPiece = ShortText::kCapacity - 16;

// FindText(key, text) > 0 for a key of two or more bytes, inlined where it is used with a key
// written out there: mostly a line starts with the key it is tested for, and that is seen at
// once; otherwise sixteen places are tried at a time by the key's first byte. The pieces start
// where a line just read was stored in pieces, so each load takes one store's bytes.
inline bool HoldsKey(const ShortText& text, const char* key, int len) {
    if (text.len < len) return false;
    if (std::memcmp(text.data, key, size_t(len)) == 0) return true;
    const int last = text.len - len; // the last place the key may start at
    int at = 0;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(key[0]);
    for (; at <= last && at <= kLastPiece; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at));
        unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, first)));
        if (last - at < 15) m &= (2u << (last - at)) - 1;
        for (; m; m &= m - 1)
            if (std::memcmp(text.data + at + __builtin_ctz(m) + 1, key + 1, size_t(len - 1)) == 0)
                return true;
    }
#endif
    for (; at <= last; at++)
        if (std::memcmp(text.data + at, key, size_t(len)) == 0) return true;
    return false;
}

// FindText(pattern, UpperText(text)), without making the upper-cased copy: for testing a line
// that is kept as it was read for a key in upper case.
int FindInUpper(const ShortText& pattern, const ShortText& text);

// FindText - 1 for three keys of two bytes at once, firsts[i] then second for each, in one pass
// over text: the 0-based place of the first occurrence of each, -1 for one that is absent. For
// the fields of one line, whose keys are letters followed by ':'.
void FindThreeKeys(const ShortText& text, const char* firsts, char second, int* places);

// The value after the first occurrence of key in line, up to (not including) the first byte
// equal to stop, or to the end of the line. Only a stop of exactly one byte can end the value;
// "" when the key is absent.
ShortText ExtractField(const ShortText& key, const ShortText& line, const ShortText& stop);

// A field's stop as FieldLength takes it: the byte of a stop of exactly one byte, else kNoStop
// (such a stop ends no value).
constexpr int kNoStop = -1;
inline int StopByte(const ShortText& stop) {
    return stop.len == 1 ? static_cast<unsigned char>(stop.data[0]) : kNoStop;
}

// FieldLength for a value that ends further than sixteen bytes on, or where the line's room
// ends within them.
int LongFieldLength(const ShortText& line, int from, int stop);

// The length of the value ExtractField gives for a key whose first occurrence in line ends at
// the 0-based place from, with the stop given as StopByte gives it: for building a line of
// several values without each one as a text. Mostly found with one load: a value mostly ends
// within sixteen bytes, at its stop or at the line's end.
inline int FieldLength(const ShortText& line, int from, int stop) {
#if defined(__SSE2__)
    if (from <= kLastPiece) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data + from));
        unsigned ends =
            stop != kNoStop
                ? unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(stop)))))
                : 0;
        const int rest = line.len - from;
        if (rest < 16) ends |= 1u << rest;
        if (ends) return __builtin_ctz(ends);
    }
#endif
    return LongFieldLength(line, from, stop);
}

// Copies the count bytes of a value at from of line to to, in one piece of sixteen when it is
// that short and both sides have room for the piece (the bytes past the value are no part of
// the copy).
inline void CopyField(char* to, bool roomy, const ShortText& line, int from, int count) {
    if (roomy && count <= 16 && from <= kLastPiece)
        std::memcpy(to, line.data + from, 16);
    else
        CopyBytes(to, line.data + from, size_t(count));
}

// The decimal value of the digits '0'..'9' of text read in their order, every other byte
// dropped; 0 when there is no digit or the value exceeds 2147483647.
int32_t DigitsValue(const ShortText& text);
