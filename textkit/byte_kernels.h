// The byte kernels that the reading of lines pays for: copying bytes upper-cased, finding the
// first of one byte or the first line end, and telling the places of one byte or of a pair of
// bytes in a piece. SSE2 sixteen bytes at a time where the compiler offers it (every x86-64),
// else a scalar twin; the tests prove the twins on ARM64, and KORVEXA_SCALAR forces them here.
//
// They take about a third off phase 1's processor time (bench/README.md). The kernels read
// and write whole pieces of sixteen: a caller gives room for count rounded up to sixteen on
// both sides (the bytes past count are no part of the result).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(KORVEXA_SCALAR)
#define KORVEXA_SSE2 1
#include <emmintrin.h>
#endif

// Copies count bytes with each 'a'..'z' turned into 'A'..'Z'; to may equal from.
inline void UpperCopy(char* to, const char* from, size_t count) {
#if defined(KORVEXA_SSE2)
    for (size_t i = 0; i < count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        // 'a'..'z' moved to the bottom of the signed bytes: one compare tells them.
        const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(char(0x80 - 'a')));
        const __m128i lower = _mm_cmplt_epi8(moved, _mm_set1_epi8(char(-128 + 26)));
        v = _mm_xor_si128(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
    }
#else
    for (size_t i = 0; i < count; i++) {
        const unsigned char c = static_cast<unsigned char>(from[i]);
        to[i] = char(unsigned(c - 'a') < 26u ? c - 0x20 : c);
    }
#endif
}

// The scan that reads a line: copies bytes[0, count) upper-cased, as UpperCopy does, up to the
// piece of sixteen that holds the first CR or LF, noting for each piece copied a bit for each
// colon in it (the keys of point and index lines all end in one); returns the place of that CR
// or LF, or count. One pass over the line where a search for its end, a copy and a search for
// each key made four: it nearly halves phase 1's instructions a scene line (bench/README.md).
inline size_t UpperLineScan(char* to, const char* from, size_t count, uint16_t* colons) {
#if defined(KORVEXA_SSE2)
    for (size_t i = 0; i < count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        colons[i / 16] = uint16_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(':'))));
        const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(char(0x80 - 'a')));
        const __m128i lower = _mm_cmplt_epi8(moved, _mm_set1_epi8(char(-128 + 26)));
        v = _mm_xor_si128(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), v);
        const unsigned hits = unsigned(_mm_movemask_epi8(ends));
        if (hits) {
            const size_t at = i + size_t(__builtin_ctz(hits));
            return at < count ? at : count;
        }
    }
    return count;
#else
    for (size_t i = 0; i < count; i++) {
        if (i % 16 == 0) colons[i / 16] = 0;
        const unsigned char c = static_cast<unsigned char>(from[i]);
        if (c == '\r' || c == '\n') return i;
        if (c == ':') colons[i / 16] = uint16_t(colons[i / 16] | 1u << (i % 16));
        to[i] = char(unsigned(c - 'a') < 26u ? c - 0x20 : c);
    }
    return count;
#endif
}

// What one scan tells of a short line: a bit for each of its colons and for each place of each
// of four letters (in either case), lowest bit first, none at or past the line's end.
struct LineMarks {
    uint64_t colons;
    uint64_t letters[4];
};

// The scan of a short line in place: looks at the 64 bytes from from (all of them readable) for
// the first CR or LF, noting the marks before it; returns its place, or 64 when there is none.
// letters are four upper-case letters. The point and index lines, most of a scene, are read so:
// their keys and the ends of their values then come from the marks without a branch a key, and
// no copy of the line is made.
inline size_t MarkShortLine(const char* from, const char* letters, LineMarks& m) {
    m = LineMarks{};
    size_t at = 64;
#if defined(KORVEXA_SSE2)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i wanted[4] = {
        _mm_set1_epi8(char(letters[0] | 0x20)), _mm_set1_epi8(char(letters[1] | 0x20)),
        _mm_set1_epi8(char(letters[2] | 0x20)), _mm_set1_epi8(char(letters[3] | 0x20))};
    for (int i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        m.colons |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(':')))))
                    << i;
        // A letter's byte with 0x20 set is its lower case for both cases, and for no other byte.
        const __m128i lower = _mm_or_si128(v, fold);
        for (int k = 0; k < 4; k++)
            m.letters[k] |= uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(lower, wanted[k]))))
                            << i;
        const unsigned hits = unsigned(_mm_movemask_epi8(ends));
        if (hits) {
            at = size_t(i) + size_t(__builtin_ctz(hits));
            break;
        }
    }
#else
    for (size_t i = 0; i < 64; i++) {
        const unsigned char c = static_cast<unsigned char>(from[i]);
        if (c == '\r' || c == '\n') {
            at = i;
            break;
        }
        m.colons |= uint64_t(c == ':') << i;
        for (int k = 0; k < 4; k++)
            m.letters[k] |= uint64_t((c | 0x20) == (letters[k] | 0x20)) << i;
    }
#endif
    const uint64_t before = at < 64 ? (uint64_t(1) << at) - 1 : ~uint64_t(0);
    m.colons &= before;
    for (uint64_t& bits : m.letters) bits &= before;
    return at;
}

// The place of the first byte c in bytes[0, count), or count when there is none.
inline size_t FindByte(const char* bytes, size_t count, char c) {
#if defined(KORVEXA_SSE2)
    const __m128i wanted = _mm_set1_epi8(c);
    for (size_t i = 0; i < count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
        if (hits) {
            const size_t at = i + size_t(__builtin_ctz(hits));
            return at < count ? at : count;
        }
    }
    return count;
#else
    const void* at = std::memchr(bytes, c, count);
    return at ? size_t(static_cast<const char*>(at) - bytes) : count;
#endif
}

// The place of the first CR or LF in bytes[0, count), or count when there is none.
inline size_t FindLineEnd(const char* bytes, size_t count) {
#if defined(KORVEXA_SSE2)
    for (size_t i = 0; i < count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                          _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
        const unsigned hits = unsigned(_mm_movemask_epi8(ends));
        if (hits) {
            const size_t at = i + size_t(__builtin_ctz(hits));
            return at < count ? at : count;
        }
    }
    return count;
#else
    for (size_t i = 0; i < count; i++)
        if (bytes[i] == '\r' || bytes[i] == '\n') return i;
    return count;
#endif
}

// A bit for each place i of the sixteen from at (lowest bit first) where at[i] == a and
// at[i + 1] == b: a key's first two bytes rule out nearly every place it is not at. It loads the
// pieces at at and at + 16 whole: on a text just stored in pieces of sixteen from its start,
// pieces taken from there again come straight from those stores, where a piece across two of
// them would wait for both to reach the cache (a fifth of a conversion, measured).
inline unsigned PairHits(const char* at, char a, char b) {
#if defined(KORVEXA_SSE2)
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    const unsigned firsts = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8(a))));
    const unsigned seconds = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8(b)))) |
                             unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(next, _mm_set1_epi8(b))))
                                 << 16;
    return firsts & (seconds >> 1);
#else
    unsigned hits = 0;
    for (int i = 0; i < 16; i++) hits |= unsigned(at[i] == a && at[i + 1] == b) << i;
    return hits;
#endif
}

// A bit for each of the sixteen bytes from at that equals c, loaded as PairHits loads them.
inline unsigned ByteHits(const char* at, char c) {
#if defined(KORVEXA_SSE2)
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(here, _mm_set1_epi8(c))));
#else
    unsigned hits = 0;
    for (int i = 0; i < 16; i++) hits |= unsigned(at[i] == c) << i;
    return hits;
#endif
}
