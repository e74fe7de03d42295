// The text operations that every section of the converter is built from.
//
// They take texts by value, return a new value and can never fail: results longer than 255
// bytes are cut like every ShortText, and DigitsValue answers 0 for anything it cannot read.
#pragma once

#include "textkit/short_text.h"

#include <cstdint>

// Each 'a'..'z' becomes 'A'..'Z'; every other byte, 0x80 and up included, stays.
ShortText UpperText(ShortText text);

// Each 'A'..'Z' becomes 'a'..'z'; every other byte stays.
ShortText LowerText(ShortText text);

// UpperText done on the text itself.
void UpperTextInPlace(ShortText& text);

// 1-based position of the first occurrence of pattern in text, 0 when absent. Case-sensitive;
// an empty pattern is found at position 1, also in an empty text.
int FindText(const ShortText& pattern, const ShortText& text);

// The value after the first occurrence of key in line, up to (not including) the first byte
// equal to stop, or to the end of the line. Only a stop of exactly one byte can end the value;
// "" when the key is absent.
ShortText ExtractField(const ShortText& key, const ShortText& line, const ShortText& stop);

// out + ExtractField(key, line, stop), appended in place: for building a line of several values.
void AppendField(ShortText& out, const ShortText& key, const ShortText& line,
                 const ShortText& stop);

// AppendField for a key whose first occurrence in line ends at the 0-based place from.
void AppendValue(ShortText& out, const ShortText& line, int from, const ShortText& stop);

// The decimal value of the digits '0'..'9' of text read in their order, every other byte
// dropped; 0 when there is no digit or the value exceeds 2147483647.
int32_t DigitsValue(const ShortText& text);
