// ShortText: the length-limited text value every part of the converter works with.
//
// A ShortText holds 0 to 255 bytes; every byte value may occur and no code-page conversion ever
// happens. It is a plain value: copying it copies the bytes. Building a longer text keeps the
// first 255 bytes and drops the rest, so no operation on it can fail. Its room has sixteen
// bytes more, so that the byte kernels may work on it in whole pieces.
#pragma once

#include <cstddef>
#include <cstring>

struct ShortText {
    static constexpr int kCapacity = 255;
    static constexpr int kRoom = kCapacity + 17; // the capacity, rounded up to pieces of 16

    unsigned char len = 0;
    char data[kRoom];

    ShortText() = default;
    // A C string literal or any NUL-terminated text, cut to 255 bytes.
    ShortText(const char* text) { Assign(text, std::strlen(text)); }
    ShortText(const char* bytes, size_t count) { Assign(bytes, count); }
    ShortText(const ShortText& other) : len(other.len) { std::memcpy(data, other.data, len); }
    ShortText& operator=(const ShortText& other) {
        len = other.len;
        std::memmove(data, other.data, len);
        return *this;
    }

    int Length() const { return len; }
    // The byte at a 1-based position; the caller keeps 1 <= position <= Length().
    char At(int position) const { return data[position - 1]; }

    void Assign(const char* bytes, size_t count) {
        len = static_cast<unsigned char>(count < kCapacity ? count : kCapacity);
        std::memmove(data, bytes, len);
    }
    // Appends as much of the bytes as still fits.
    void Append(const char* bytes, size_t count) {
        const size_t room = size_t(kCapacity - len);
        if (count > room) count = room;
        std::memcpy(data + len, bytes, count);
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

// The first count bytes of a text: all of it when count is at least its length.
inline ShortText LeftText(const ShortText& text, int count) {
    return ShortText(text.data, count < text.len ? (count > 0 ? count : 0) : text.len);
}
