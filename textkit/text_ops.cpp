#include "textkit/text_ops.h"

namespace {

constexpr uint64_t kEachByte = 0x0101010101010101u;

// Adds 0x20 to (lower) or takes it from (upper) every byte from first to last, eight at a time:
// for a byte below 0x80, adding 0x80 - first sets its high bit from first on, and adding
// 0x80 - last - 1 from past last on.
void FoldCase(ShortText& text, unsigned char first, unsigned char last) {
    const uint64_t from = kEachByte * (0x80 - first), past = kEachByte * (0x7F - last);
    const uint64_t high = kEachByte * 0x80;
    int i = 0;
    for (; i + 8 <= text.len; i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data + i, 8);
        const uint64_t low = w & ~high;
        const uint64_t in = (low + from) & ~(low + past) & ~w & high;
        w ^= in >> 2; // 0x20: the case bit
        std::memcpy(text.data + i, &w, 8);
    }
    for (; i < text.len; i++) {
        const unsigned char c = static_cast<unsigned char>(text.data[i]);
        if (c >= first && c <= last) text.data[i] = char(c ^ 0x20);
    }
}

} // namespace

ShortText UpperText(ShortText text) {
    FoldCase(text, 'a', 'z');
    return text;
}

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

ShortText ExtractField(const ShortText& key, const ShortText& line, const ShortText& stop) {
    ShortText value;
    int p = FindText(key, line);
    if (p == 0) return value;
    int from = p - 1 + key.len;
    int to = from;
    if (stop.len == 1) {
        while (to < line.len && line.data[to] != stop.data[0]) to++;
    } else {
        to = line.len;
    }
    value.Assign(line.data + from, size_t(to - from));
    return value;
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
