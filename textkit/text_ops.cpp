#include "textkit/text_ops.h"

namespace {

// Sixteen bytes as one value, compared and changed all at once (SSE2 on x86-64).
typedef unsigned char Bytes16 __attribute__((vector_size(16)));

// Flips the case bit 0x20 of every byte from first to last in the sixteen bytes at at. A flipped
// byte is out of the range, so folding bytes twice folds them once.
inline void Fold16(char* at, unsigned char first, unsigned char last) {
    Bytes16 v;
    std::memcpy(&v, at, 16);
    const Bytes16 in = (v >= first) & (v <= last); // 0xFF where folded, else 0
    v ^= in & 0x20;
    std::memcpy(at, &v, 16);
}

// Adds 0x20 to (lower) or takes it from (upper) every byte from first to last, sixteen at a
// time. The bytes past the length are no part of the text, so whole pieces are folded; only the
// last piece of a text that nearly fills its room overlaps the one before it.
void FoldCase(ShortText& text, unsigned char first, unsigned char last) {
    constexpr int kLastPiece = ShortText::kCapacity - 16;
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

int FindText(const ShortText& pattern, const ShortText& text) {
    if (pattern.len > text.len) return 0;
    if (pattern.len == 0) return 1;
    // The first byte by memchr, the rest compared in place: the patterns are a few bytes long.
    const char* at = text.data;
    const char* const last = text.data + (text.len - pattern.len);
    while (at <= last) {
        at = static_cast<const char*>(std::memchr(at, pattern.data[0], size_t(last - at) + 1));
        if (!at) return 0;
        int i = 1;
        while (i < pattern.len && at[i] == pattern.data[i]) i++;
        if (i == pattern.len) return int(at - text.data) + 1;
        at++;
    }
    return 0;
}

int FindInUpper(const ShortText& pattern, const ShortText& text) {
    if (pattern.len > text.len) return 0;
    if (pattern.len == 0) return 1;
    // An upper-cased byte is never 'a'..'z': a pattern byte in that range matches nothing, and
    // any other matches its own value and, for 'A'..'Z', its lower-case letter.
    const unsigned char first = static_cast<unsigned char>(pattern.data[0]);
    const bool letter = first >= 'A' && first <= 'Z';
    if (first >= 'a' && first <= 'z') return 0;
    const char* const last = text.data + (text.len - pattern.len);
    for (const char* at = text.data; at <= last; at++) {
        // Outside the letters, memchr finds the candidates; the keys mostly start that way.
        if (!letter) {
            at = static_cast<const char*>(std::memchr(at, first, size_t(last - at) + 1));
            if (!at) return 0;
        } else if ((static_cast<unsigned char>(*at) & 0xDF) != first) {
            continue;
        }
        int i = 1;
        while (i < pattern.len) {
            unsigned char c = static_cast<unsigned char>(at[i]);
            if (c >= 'a' && c <= 'z') c ^= 0x20;
            if (c != static_cast<unsigned char>(pattern.data[i])) break;
            i++;
        }
        if (i == pattern.len) return int(at - text.data) + 1;
    }
    return 0;
}

namespace {

// Where the value of ExtractField lies in line: [*from, *to); false when the key is absent.
bool FieldRange(const ShortText& key, const ShortText& line, const ShortText& stop, int* from,
                int* to) {
    int p = FindText(key, line);
    if (p == 0) return false;
    *from = p - 1 + key.len;
    *to = line.len;
    if (stop.len == 1) {
        const void* at = std::memchr(line.data + *from, stop.data[0], size_t(line.len - *from));
        if (at) *to = int(static_cast<const char*>(at) - line.data);
    }
    return true;
}

} // namespace

ShortText ExtractField(const ShortText& key, const ShortText& line, const ShortText& stop) {
    ShortText value;
    int from, to;
    if (FieldRange(key, line, stop, &from, &to)) value.Assign(line.data + from, size_t(to - from));
    return value;
}

void AppendField(ShortText& out, const ShortText& key, const ShortText& line,
                 const ShortText& stop) {
    int from, to;
    if (FieldRange(key, line, stop, &from, &to)) out.Append(line.data + from, size_t(to - from));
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
