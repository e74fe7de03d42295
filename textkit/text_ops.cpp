#include "textkit/text_ops.h"

#include "textkit/byte_kernels.h"

ShortText UpperText(ShortText text) {
    UpperTextInPlace(text);
    return text;
}

void UpperTextInPlace(ShortText& text) { UpperCopy(text.data, text.data, text.len); }

ShortText LowerText(ShortText text) {
    for (int i = 0; i < text.len; i++) {
        const unsigned char c = static_cast<unsigned char>(text.data[i]);
        if (unsigned(c - 'A') < 26u) text.data[i] = char(c + 0x20);
    }
    return text;
}

int FindText(const ShortText& pattern, const ShortText& text) {
    if (pattern.len > text.len) return 0;
    if (pattern.len == 0) return 1;
    const size_t last = size_t(text.len - pattern.len); // the last place the pattern may start at
    const size_t rest = size_t(pattern.len - 1);
    for (size_t at = 0; at <= last; at++) {
        at += FindByte(text.data + at, last + 1 - at, pattern.data[0]);
        if (at > last) return 0;
        if (std::memcmp(text.data + at + 1, pattern.data + 1, rest) == 0) return int(at) + 1;
    }
    return 0;
}

void AppendField(ShortText& out, const ShortText& key, const ShortText& line,
                 const ShortText& stop) {
    const int p = FindText(key, line);
    if (p == 0) return;
    const size_t from = size_t(p - 1 + key.len);
    size_t count = size_t(line.len) - from;
    if (stop.len == 1) count = FindByte(line.data + from, count, stop.data[0]);
    out.Append(line.data + from, count);
}

ShortText ExtractField(const ShortText& key, const ShortText& line, const ShortText& stop) {
    ShortText value;
    AppendField(value, key, line, stop);
    return value;
}

int32_t DigitsValue(const ShortText& text) {
    int64_t value = 0;
    for (int i = 0; i < text.len; i++) {
        const char c = text.data[i];
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        // Once past the limit the result is 0 whatever follows; stop before int64 overflows.
        if (value > 2147483647) return 0;
    }
    return int32_t(value);
}
