// Keys from a terminal's bytes: one key taken whole, extended keys as 0 and a scan code.
#include "platform/keyboard_clock.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Every key that the bytes hold, read until none is waiting, and what is left unread after
// the first key.
struct Reading {
    std::vector<int> firstKey; // the codes of the first key: one, or 0 and a scan code
    std::string leftOver;
};

// Plays the bytes through a pipe in place of a terminal. They are all written before the first
// read, in one thread, so they must fit in the pipe's buffer.
Reading ReadFirstKey(const std::string& bytes) {
    int ends[2];
    if (pipe(ends) != 0) ADD_FAILURE() << "no pipe";
    if (write(ends[1], bytes.data(), bytes.size()) != ssize_t(bytes.size())) ADD_FAILURE();
    Keyboard keyboard{ends[0]};
    Reading reading;
    // The write end is still open here, so a lone escape is followed by silence and not by the end
    // of input; with no bytes, firstKey stays empty.
    if (KeyWaiting(keyboard, 0)) {
        reading.firstKey.push_back(ReadKey(keyboard));
        // A first code of 0 announces a second: "\x1b[Ax" gives 0, then 0x48.
        if (reading.firstKey[0] == 0) reading.firstKey.push_back(ReadKey(keyboard));
    }
    // Without this close, the read below would block forever once the key has used up every byte;
    // now it returns 0 and leftOver stays empty.
    close(ends[1]);
    char rest[64];
    ssize_t n = read(ends[0], rest, sizeof rest);
    if (n > 0) reading.leftOver.assign(rest, size_t(n));
    close(ends[0]);
    return reading;
}

struct KeyCase {
    std::string name;
    std::string bytes;
    std::vector<int> firstKey;
    std::string leftOver;
};

} // namespace

TEST(SplashKeyboard, TakesOneKeyWhole) {
    // The trailing "x" marks where a key must stop: "\x1b[15~x" has to use up five bytes and leave
    // one. The case starting with a zero byte gives its length, since a plain literal would end
    // there.
    const std::vector<KeyCase> cases = {
        {"ordinary_key", "ab", {'a'}, "b"},
        {"ctrl_c_reads_as_3", "\x03", {3}, ""},
        {"enter_reads_as_13", "\r", {13}, ""},
        {"lone_escape_is_the_esc_key", "\x1b", {27}, ""},
        {"arrow_up", "\x1b[Ax", {0, 0x48}, "x"},
        {"arrow_left_in_application_mode", "\x1bODx", {0, 0x4B}, "x"},
        {"arrow_with_ctrl_modifier", "\x1b[1;5Cx", {0, 0x4D}, "x"},
        {"function_key_f1", "\x1bOPx", {0, 0x3B}, "x"},
        {"function_key_f5", "\x1b[15~x", {0, 0x3F}, "x"},
        {"function_key_f12", "\x1b[24~x", {0, 0x86}, "x"},
        {"delete_key", "\x1b[3~x", {0, 0x53}, "x"},
        {"linux_console_f2", "\x1b[[Bx", {0, 0x3C}, "x"},
        {"unknown_sequence_reads_as_3", "\x1b[200~x", {3}, "x"},
        {"alt_key_reads_as_3", "\x1bxy", {3}, "y"},
        {"ctrl_at_is_extended", std::string("\0x", 2), {0, 3}, "x"},
        {"utf8_character_is_one_key", "\xc3\xa9x", {0xC3}, "x"},
        {"three_byte_utf8_character", "\xe2\x82\xacx", {0xE2}, "x"},
        {"nothing_waiting", "", {}, ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reading reading = ReadFirstKey(c.bytes);
        EXPECT_EQ(reading.firstKey, c.firstKey);
        EXPECT_EQ(reading.leftOver, c.leftOver);
    }
}

// With the write end closed and nothing written, the end of input must count as a waiting key and
// read as 3, the code Ctrl-C gives.
TEST(SplashKeyboard, EndedInputDoesNotKeepAWaitGoing) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    Keyboard keyboard{ends[0]};
    EXPECT_TRUE(KeyWaiting(keyboard, 1000));
    EXPECT_EQ(ReadKey(keyboard), 3);
    close(ends[0]);
}
