/*
 * Changes case, finds and cuts out fields, and reads numbers. ExtractField starts from an empty
 * text and calls AppendField, which locates the key with FindText and hands the place behind it to
 * AppendValue. Searches work in pieces of sixteen and may look at bytes past a text's length, so
 * hits there have to be discarded.
 */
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
        // Bytes below 'A' wrap to huge unsigned values, so one comparison checks both ends of the
        // range.
        if (unsigned(c - 'A') < 26u) text.data[i] = char(c + 0x20);
    }
    return text;
}

int FindText(const ShortText& pattern, const ShortText& text) {
    // Must come first: a longer pattern would make the subtraction for places wrap.
    if (pattern.len > text.len) return 0;
    if (pattern.len == 0) return 1;
    const size_t places = size_t(text.len - pattern.len) + 1; // where the pattern may start
    if (pattern.len == 1) {
        const size_t at = FindByte(text.data, places, pattern.data[0]);
        return at < places ? int(at) + 1 : 0;
    }
    for (size_t piece = 0; piece < places; piece += 16) {
        unsigned hits = PairHits(text.data + piece, pattern.data[0], pattern.data[1]);
        // Drops hits where the pattern would run past the end: with 20 places, the second piece
        // keeps only its lowest 4 bits.
        if (places - piece < 16) hits &= (1u << (places - piece)) - 1;
        // Clearing the lowest bit each time tries candidates from left to right, so the first
        // match wins.
        for (; hits; hits &= hits - 1) {
            const size_t at = piece + size_t(__builtin_ctz(hits));
            int i = 2; // keys are short: compared here rather than through a call
            while (i < pattern.len && text.data[at + size_t(i)] == pattern.data[i]) i++;
            if (i == pattern.len) return int(at) + 1;
        }
    }
    return 0;
}

void AppendField(ShortText& out, const ShortText& key, const ShortText& line,
                 const ShortText& stop) {
    const int p = FindText(key, line);
    // Turns the 1-based position into the 0-based place after the key: a 3-byte key found at 5
    // gives 7.
    if (p > 0) AppendValue(out, line, p - 1 + key.len, stop);
}

void AppendValue(ShortText& out, const ShortText& line, int from, const ShortText& stop) {
    // Needs from to lie within 0 to line.len, or the count wraps.
    size_t count = size_t(line.len - from);
    if (stop.len == 1) { // the stop's first place from there, found in the line's own pieces
        size_t piece = size_t(from) & ~size_t(15);
        // The shift removes hits before from: for 21, the piece starts at 16 and its lowest 5 bits
        // go.
        unsigned hits = ByteHits(line.data + piece, stop.data[0]) & (~0u << (size_t(from) - piece));
        while (!hits && (piece += 16) < line.len) hits = ByteHits(line.data + piece, stop.data[0]);
        const size_t at = hits ? piece + size_t(__builtin_ctz(hits)) : line.len;
        // A hit beyond the line's length is a leftover byte, so the value then runs to the end.
        if (at < line.len) count = at - size_t(from);
    }
    const size_t room = size_t(ShortText::kCapacity - out.len);
    if (count > room) count = room;
    // A value mostly fits one piece of sixteen, which both rooms always have space for.
    if (count <= 16)
        std::memcpy(out.data + out.len, line.data + from, 16);
    else
        std::memcpy(out.data + out.len, line.data + from, count);
    // Only count bytes join the text, even when sixteen were copied.
    out.len = static_cast<unsigned char>(out.len + count);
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
        // Skipping does not end the number: "1,250" gives 1250 and "-5" gives 5.
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        // Once past the limit the result is 0 whatever follows; stop before int64 overflows.
        if (value > 2147483647) return 0;
    }
    return int32_t(value);
}
