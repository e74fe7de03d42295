/*
 * Checks ShortText, a string of at most 255 bytes, and the functions over it for folding case,
 * searching, cutting out fields and reading digits. Most tests walk a table of named cases, with
 * SCOPED_TRACE putting the name into any failure. One test instead generates texts of every length
 * and compares the results with std::string::find, after filling the bytes past the length with
 * misleading content. No state is shared between tests, so they can run in any order.
 */
#include "textkit/text_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Passing the length keeps NUL bytes and leaves out whatever lies in data past len.
std::string S(const ShortText& t) { return std::string(t.data, t.len); }
ShortText T(const std::string& s) { return ShortText(s.data(), s.size()); }

TEST(ShortText, concatenation_keeps_first_255) {
    // 200 and 100 bytes make 300, so all the a's and the first 55 b's remain.
    ShortText joined = T(std::string(200, 'a')) + T(std::string(100, 'b'));
    EXPECT_EQ(S(joined), std::string(200, 'a') + std::string(55, 'b'));
    EXPECT_EQ(S(T(std::string(300, 'x'))), std::string(255, 'x'));
    EXPECT_EQ(S(LeftText("abc", 0)), "");
    EXPECT_EQ(S(LeftText("abc", 2)), "ab");
    EXPECT_EQ(S(LeftText("abc", 9)), "abc");
    EXPECT_EQ(T(std::string("a\0b", 3)), T(std::string("a\0b", 3)));
    EXPECT_NE(T("ab"), T("AB"));
    // A trailing space makes a different text: comparison neither pads nor trims.
    EXPECT_NE(T("ab"), T("ab "));
}

TEST(TextOps, case_folding_touches_only_ascii_letters) {
    // Every byte value, in two texts of 255 bytes: 0 to 254 and 1 to 255.
    for (int start : {0, 1}) {
        std::string all;
        for (int c = start; c < start + 255; c++) all += char(c);
        const std::string upper = S(UpperText(T(all)));
        const std::string lower = S(LowerText(T(all)));
        for (int i = 0; i < 255; i++) {
            const int c = start + i;
            SCOPED_TRACE(c);
            // The two cases lie 32 apart: 'a' is 97 and becomes 65, 'A'. Neighbours of the ranges
            // such as '[' and '{', and bytes from 128 up, must come back unchanged.
            EXPECT_EQ(upper[size_t(i)], c >= 'a' && c <= 'z' ? char(c - 32) : char(c));
            EXPECT_EQ(lower[size_t(i)], c >= 'A' && c <= 'Z' ? char(c + 32) : char(c));
        }
    }
    EXPECT_EQ(S(UpperText("")), "");
}

TEST(TextOps, find_text) {
    struct Case {
        const char* name;
        std::string pattern, text;
        // The place counted from 1, with 0 for no match: "ab" in "xabab" gives 2.
        int expected;
    };
    // An empty pattern matches at 1 even in an empty text. In "aaab" the try for "aab" at place 1
    // fails on its third byte, and the search must still start again at place 2. The NUL case
    // needs explicit lengths, as a plain literal would end at its first NUL.
    const std::vector<Case> cases = {
        {"empty_pattern_in_empty_text", "", "", 1},
        {"empty_pattern", "", "abc", 1},
        {"pattern_longer_than_text", "abcd", "abc", 0},
        {"pattern_equal_to_text", "abc", "abc", 1},
        {"first_of_two", "ab", "xabab", 2},
        {"other_case_only", "AB", "xab", 0},
        {"at_the_very_end", "yz", "xyz", 2},
        {"overlapping_start", "aab", "aaab", 2},
        {"absent", "q", "abc", 0},
        {"nul_bytes_are_characters", std::string("\0b", 2), std::string("a\0b", 3), 2},
        {"key_in_mixed_case_text", "MATERIAL {", "  Material {", 0},
        {"letters_past_the_eighth_byte", "KEY", "0123456789abckey", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindText(T(c.pattern), T(c.text)), c.expected);
    }
}

// The search and the field's copy look at sixteen bytes at a time and read the room past a
// text's length: on texts of every length, with the pattern at every place and copies of it
// left in the room past the length, they answer what a plain search does, and a field appended
// to a text of any length is the field cut where the text reaches 255 bytes.
TEST(TextOps, find_text_and_field_agree_with_a_plain_search_at_every_place) {
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the higher ones are used.
        return (seed >> 16) % n;
    };
    const std::vector<std::string> patterns = {"X", "X:", "AB:", "VERTEX", "XX"};
    for (int length = 0; length <= ShortText::kCapacity; length++) {
        for (const std::string& pattern : patterns) {
            for (int trial = 0; trial < 4; trial++) {
                // Bytes from a small alphabet, so that partial matches are frequent.
                std::string text(size_t(length), ' ');
                // The alphabet has nine characters, so next(9) picks index 0 to 8 and stays clear
                // of the literal's closing NUL.
                for (char& c : text) c = "XAB:VERT "[next(9)];
                // Trial 0 keeps the random bytes; later ones plant the pattern. At length 10,
                // "VERTEX" has 10 - 6 + 1 = 5 possible places, 0 to 4. The length check also keeps
                // the unsigned subtraction from wrapping.
                if (trial > 0 && length >= int(pattern.size()))
                    text.replace(next(unsigned(length - pattern.size() + 1)), pattern.size(),
                                 pattern);
                ShortText t;
                // The whole room is filled with pattern copies before the text overwrites the
                // front. With "X:" and length 5, byte 5 is ':' (5 % 2 = 1), so a text ending in
                // 'X' seems to match across its end, and FindText must reject that.
                for (int i = 0; i < ShortText::kRoom; i++)
                    t.data[i] = pattern[size_t(i) % pattern.size()];
                std::memcpy(t.data, text.data(), text.size());
                // Set by hand, because writing into data directly does not change the length.
                t.len = static_cast<unsigned char>(length);
                SCOPED_TRACE(pattern + " in \"" + text + "\"");
                const size_t plain = text.find(pattern);
                // ASSERT ends the test at the first mismatch, where EXPECT could repeat it through
                // all these loops.
                ASSERT_EQ(FindText(T(pattern), t), plain == std::string::npos ? 0 : int(plain) + 1);
                for (const char* stop : {"X", "", "XB"}) {
                    std::string field;
                    if (plain != std::string::npos) {
                        const size_t from = plain + pattern.size();
                        // The stop is sought from just behind the key, so a stop byte inside the
                        // key does not count. A stop of any length but one byte ends nothing, and
                        // the field runs to the end of the text.
                        const size_t end =
                            std::strlen(stop) == 1 ? text.find(stop[0], from) : std::string::npos;
                        field = text.substr(from, end == std::string::npos ? end : end - from);
                    }
                    ASSERT_EQ(S(ExtractField(T(pattern), t, stop)), field) << "stop " << stop;
                    // Appended behind texts of several lengths, whose room holds other bytes.
                    for (size_t before : {size_t(0), size_t(1), size_t(100), size_t(240),
                                          size_t(254), size_t(255)}) {
                        ShortText out;
                        // The '#' bytes past the length would show up in the result if the append
                        // miscounted where the text ends.
                        std::memset(out.data, '#', sizeof out.data);
                        out.Assign(std::string(before, 'o').data(), before);
                        AppendField(out, T(pattern), t, stop);
                        // With 254 bytes before it, a field "AB" adds just its 'A'; with 255 it
                        // adds nothing.
                        ASSERT_EQ(S(out), (std::string(before, 'o') + field).substr(0, 255))
                            << "stop " << stop << ", after " << before << " bytes";
                    }
                }
            }
        }
    }
}

TEST(TextOps, extract_field) {
    struct Case {
        const char* name;
        const char *key, *line, *stop, *expected;
    };
    // A missing key and an empty value both give "", so the result cannot tell them apart. In
    // "RED=0.3 GREEN=0.3" the stop "G" ends the field at GREEN, leaving "0.3 " with its space.
    const std::vector<Case> cases = {
        {"key_absent", "X:", "Y:1", "Y", ""},
        {"key_at_end_of_line", "X:", "A X:", "Y", ""},
        {"stop_right_after_key", "X:", "X:Y", "Y", ""},
        {"stop_absent", "X:", "X:1 2 3", "Y", "1 2 3"},
        {"empty_stop_runs_to_end", "X:", "X:1Y2", "", "1Y2"},
        {"two_character_stop_never_matches", "X:", "X:1YZ2", "YZ", "1YZ2"},
        {"first_occurrence_of_key", "X:", "X:1Y X:2Y", "Y", "1"},
        {"empty_key_starts_at_line_start", "", "abc:d", ":", "abc"},
        {"spaces_before_stop_kept", "RED=", "RED=0.3 GREEN=0.3", "G", "0.3 "},
        {"stop_is_case_sensitive", "X:", "X:1y2Y", "Y", "1y2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S(ExtractField(c.key, c.line, c.stop)), c.expected);
        // Appended in place, the same value follows what the text held.
        ShortText out = "    ";
        // Where the expected field is empty, out must keep its four spaces unchanged.
        AppendField(out, c.key, c.line, c.stop);
        EXPECT_EQ(S(out), std::string("    ") + c.expected);
    }
}

TEST(TextOps, digits_value) {
    struct Case {
        const char* name;
        const char* text;
        int32_t expected;
    };
    // The digits are joined into one number and all else is skipped, so "3.75" gives 375 and "-5"
    // gives 5. A value above 2147483647 gives 0, the same as a text without digits. The leading
    // zeros show that the limit is on the value and not on the number of digits.
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"no_digits", "abc", 0},
        {"digits_around_letters", "12a34", 1234},
        {"sign_dropped", "-5", 5},
        {"decimal_point_dropped", "3.75", 375},
        {"largest", "2147483647", 2147483647},
        {"one_past_largest", "2147483648", 0},
        {"far_past_largest", "99999999999999999999999", 0},
        {"leading_zeros", "0000000000000000000007", 7},
        {"spaces_between", " 1 2 ", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DigitsValue(c.text), c.expected);
    }
}

} // namespace
