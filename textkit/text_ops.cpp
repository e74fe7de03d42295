#include "textkit/text_ops.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// FoldBytes16 of the sixteen bytes at at, in their place.
inline void Fold16(char* at, unsigned char first, unsigned char last) {
    Bytes16 v;
    std::memcpy(&v, at, 16);
    v = FoldBytes16(v, first, last);
    std::memcpy(at, &v, 16);
}

// Adds 0x20 to (lower) or takes it from (upper) every byte from first to last, sixteen at a
// time. The bytes past the length are no part of the text, so whole pieces are folded; only the
// last piece of a text that nearly fills its room overlaps the one before it.
void FoldCase(ShortText& text, unsigned char first, unsigned char last) {
    for (int i = 0; i < text.len; i += 16)
        Fold16(text.data + (i < kLastPiece ? i : kLastPiece), first, last);
}

} // namespace

ShortText UpperText(ShortText text) {
    FoldCase(text, 'a', 'z');
    return text;
}

void UpperTextInPlace(ShortText& text) { FoldCase(text, 'a', 'z'); }

ShortText LowerText(ShortText text) {
    FoldCase(text, 'A', 'Z');
    return text;
}

namespace {

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at at that equals c, the first byte's bit lowest.
inline unsigned Matches16(const char* at, char c) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}
#endif

// Whether pattern stands in text at the 0-based place at, its first two bytes known to match.
inline bool RestMatches(const ShortText& pattern, const char* at) {
    for (int i = 2; i < pattern.len; i++)
        if (at[i] != pattern.data[i]) return false;
    return true;
}

// The 0-based place of the first byte c of text from place from on; -1 when there is none.
inline int FindByte(const ShortText& text, int from, char c) {
    int at = from;
#if defined(__SSE2__)
    // The bytes past the length are no part of the text, but still in its room: they are read
    // and their bits dropped.
    for (; at < text.len && at <= kLastPiece; at += 16) {
        unsigned m = Matches16(text.data + at, c);
        if (text.len - at < 16) m &= (1u << (text.len - at)) - 1;
        if (m) return at + __builtin_ctz(m);
    }
#endif
    for (; at < text.len; at++)
        if (text.data[at] == c) return at;
    return -1;
}

} // namespace

int FindText(const ShortText& pattern, const ShortText& text) {
    if (pattern.len > text.len) return 0;
    if (pattern.len == 0) return 1;
    const int last = text.len - pattern.len; // the last place the pattern may start at
    if (pattern.len == 1) return FindByte(text, 0, pattern.data[0]) + 1;
    const char first = pattern.data[0], second = pattern.data[1];
    int at = 0;
#if defined(__SSE2__)
    // The places where the first two bytes match, sixteen at a time; the keys are a few bytes
    // long and mostly found, or ruled out, by their first two.
    for (; at <= last && at < kLastPiece; at += 16) {
        unsigned m = Matches16(text.data + at, first) & Matches16(text.data + at + 1, second);
        if (last - at < 15) m &= (2u << (last - at)) - 1;
        for (; m; m &= m - 1) {
            const int place = at + __builtin_ctz(m);
            if (RestMatches(pattern, text.data + place)) return place + 1;
        }
    }
#endif
    for (; at <= last; at++)
        if (text.data[at] == first && text.data[at + 1] == second &&
            RestMatches(pattern, text.data + at))
            return at + 1;
    return 0;
}

void FindThreeKeys(const ShortText& text, const char* firsts, char second, int* places) {
    // Held in locals: a store through places could otherwise be taken to change the text.
    const char* const data = text.data;
    const int len = text.len;
    const char first0 = firsts[0], first1 = firsts[1], first2 = firsts[2];
    int found0 = -1, found1 = -1, found2 = -1;
    // Where a key ends: lines hold few of the second byte, and each is looked at in its turn.
    // Answers whether every key is found.
    auto take = [&](int end) {
        const char c = data[end - 1];
        if (c == first0 && found0 < 0) found0 = end - 1;
        if (c == first1 && found1 < 0) found1 = end - 1;
        if (c == first2 && found2 < 0) found2 = end - 1;
        return (found0 | found1 | found2) >= 0;
    };
    auto done = [&] {
        places[0] = found0;
        places[1] = found1;
        places[2] = found2;
    };
    // The pieces start where a line just read was stored in pieces, so each load takes one
    // store's bytes; a second byte at the very start ends no key.
    int at = 0;
#if defined(__SSE2__)
    const __m128i mark = _mm_set1_epi8(second);
    for (; at < len && at <= kLastPiece; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, mark)));
        if (len - at < 16) m &= (1u << (len - at)) - 1;
        if (at == 0) m &= ~1u;
        for (; m; m &= m - 1)
            if (take(at + __builtin_ctz(m))) return done();
    }
#endif
    for (at = at > 0 ? at : 1; at < len; at++)
        if (data[at] == second && take(at)) return done();
    done();
}

int FindInUpper(const ShortText& pattern, const ShortText& text) {
    if (pattern.len > text.len) return 0;
    if (pattern.len == 0) return 1;
    // An upper-cased byte is never 'a'..'z': a pattern byte in that range matches nothing, and
    // any other matches its own value and, for 'A'..'Z', its lower-case letter.
    const unsigned char first = static_cast<unsigned char>(pattern.data[0]);
    if (first >= 'a' && first <= 'z') return 0;
    const unsigned char other = first >= 'A' && first <= 'Z' ? first | 0x20 : first;
    auto matchesAt = [&](int at) {
        for (int i = 1; i < pattern.len; i++) {
            unsigned char c = static_cast<unsigned char>(text.data[at + i]);
            if (c >= 'a' && c <= 'z') c ^= 0x20;
            if (c != static_cast<unsigned char>(pattern.data[i])) return false;
        }
        return true;
    };
    const int last = text.len - pattern.len; // the last place the pattern may start at
    int at = 0;
#if defined(__SSE2__)
    // The places of the first byte in either case, sixteen at a time.
    const __m128i firsts = _mm_set1_epi8(char(first)), others = _mm_set1_epi8(char(other));
    for (; at <= last && at <= kLastPiece; at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data + at));
        unsigned m = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, firsts), _mm_cmpeq_epi8(v, others))));
        if (last - at < 15) m &= (2u << (last - at)) - 1;
        for (; m; m &= m - 1) {
            const int place = at + __builtin_ctz(m);
            if (matchesAt(place)) return place + 1;
        }
    }
#endif
    for (; at <= last; at++) {
        const unsigned char c = static_cast<unsigned char>(text.data[at]);
        if ((c == first || c == other) && matchesAt(at)) return at + 1;
    }
    return 0;
}

ShortText ExtractField(const ShortText& key, const ShortText& line, const ShortText& stop) {
    ShortText value;
    const int p = FindText(key, line);
    if (p == 0) return value;
    const int from = p - 1 + key.len;
    value.Assign(line.data + from, size_t(LongFieldLength(line, from, StopByte(stop))));
    return value;
}

int LongFieldLength(const ShortText& line, int from, int stop) {
    const int end = stop != kNoStop ? FindByte(line, from, char(stop)) : -1;
    return (end >= 0 ? end : line.len) - from;
}

int32_t DigitsValue(const ShortText& text) {
    int64_t value = 0;
    for (int i = 0; i < text.len; i++) {
        char c = text.data[i];
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        // Once past the limit the result is 0 whatever follows; stop before int64 overflows.
        if (value > 2147483647) return 0;
    }
    return int32_t(value);
}
