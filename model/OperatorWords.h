#pragma once
// Words of the expression parser, compared exactly (the parser passes lower case), and the
// value of a bit-string literal. Stateless; reports no message.
#include <cstdint>
#include <string_view>

bool IsRelationalOperator(std::string_view w);      // < <= = <> >= >
bool IsAdditiveOperator(std::string_view w);        // + - or xor
bool IsMultiplicativeOperator(std::string_view w);  // * / div mod and shl shr in
bool IsUnaryOperator(std::string_view w);           // + - not @
// 1 for "record", 0 for "bitfield" (any case), 2 for any other word.
int StructKeywordKind(std::string_view w);
// Blanks removed, each "1" adds 2 to the power of its place counted from the right end
// (the last character has place 0); other characters add nothing, and so do places of 64
// or more.
int64_t BitStringValue(std::string_view text);
