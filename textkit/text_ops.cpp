#include "textkit/text_ops.h"

ShortText UpperText(ShortText text) {
    for (int i = 0; i < text.len; i++)
        if (text.data[i] >= 'a' && text.data[i] <= 'z') text.data[i] = char(text.data[i] - 0x20);
    return text;
}

ShortText LowerText(ShortText text) {
    for (int i = 0; i < text.len; i++)
        if (text.data[i] >= 'A' && text.data[i] <= 'Z') text.data[i] = char(text.data[i] + 0x20);
    return text;
}

int FindText(const ShortText& pattern, const ShortText& text) {
    if (pattern.len > text.len) return 0;
    if (pattern.len == 0) return 1;
    const char first = pattern.data[0];
    const int last = text.len - pattern.len;
    for (int i = 0; i <= last; i++) {
        if (text.data[i] == first && std::memcmp(text.data + i, pattern.data, pattern.len) == 0)
            return i + 1;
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
