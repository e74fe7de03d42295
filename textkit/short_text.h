// ShortText: the length-limited text value every part of the converter works with.
//
// A ShortText holds 0 to 255 bytes; every byte value may occur and no code-page conversion ever
// happens. It is a plain value: copying it copies the bytes. Building a longer text keeps the
// first 255 bytes and drops the rest, so no operation on it can fail.
#pragma once

#include <cstddef>
#include <cstring>

// memmove out of line: where a compiler knows the count to be short it would inline the copy as
// a string instruction, slow for the few dozen bytes a text usually has.
void CopyBytes(char* to, const char* from, size_t count);

// Copies count bytes in pieces of sixteen, the last one running on up to fifteen bytes past
// them: for the few dozen bytes of a line, where calling memmove costs more than the copy. Both
// sides must have room for the pieces, and they must not overlap.
inline void CopyInPieces(char* to, const char* from, size_t count) {
    for (size_t i = 0; i < count; i += 16) std::memcpy(to + i, from + i, 16);
}

struct ShortText {
    static constexpr int kCapacity = 255;

    unsigned char len = 0;
    char data[kCapacity];

    ShortText() = default;
    // A C string literal or any NUL-terminated text, cut to 255 bytes.
    ShortText(const char* text) { Assign(text, std::strlen(text)); }
    ShortText(const char* bytes, size_t count) { Assign(bytes, count); }

    int Length() const { return len; }
    // The byte at a 1-based position; the caller keeps 1 <= position <= Length().
    char At(int position) const { return data[position - 1]; }

    void Assign(const char* bytes, size_t count) {
        len = static_cast<unsigned char>(count < kCapacity ? count : kCapacity);
        CopyBytes(data, bytes, len);
    }
    // Appends as much of the bytes as still fits.
    void Append(const char* bytes, size_t count) {
        size_t room = kCapacity - len;
        if (count > room) count = room;
        CopyBytes(data + len, bytes, count);
        len = static_cast<unsigned char>(len + count);
    }
    void Append(const ShortText& text) { Append(text.data, text.len); }
    void Append(char c) {
        if (len < kCapacity) data[len++] = c;
    }
};

// The left text followed by as much of the right text as fits into 255 bytes.
inline ShortText operator+(ShortText left, const ShortText& right) {
    left.Append(right);
    return left;
}

inline bool operator==(const ShortText& a, const ShortText& b) {
    return a.len == b.len && std::memcmp(a.data, b.data, a.len) == 0;
}
inline bool operator!=(const ShortText& a, const ShortText& b) { return !(a == b); }

// A single byte as a text of length 1.
inline ShortText CharText(char c) { return ShortText(&c, 1); }

// The first count bytes of a text: all of it when count is at least its length.
inline ShortText LeftText(const ShortText& text, int count) {
    return ShortText(text.data, count < text.len ? (count > 0 ? count : 0) : text.len);
}
