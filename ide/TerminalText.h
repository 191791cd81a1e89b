#pragma once
// The serial terminal without a port: the texts of received bytes in each display format,
// the data a Send makes, and what a change of the send field typed.
#include <cstdint>
#include <string>

enum TReceiveFormat { rfAscii = 0, rfHex = 1, rfDec = 2 };

// "AB" as ASCII; "0x0D 0x41 " as HEX; "13 65 " as DEC.
std::string ReceivedText(const std::string& bytes, int format);

// What Send writes: the text, or with `asNumber` the one byte of the integer the text reads
// as (its low byte); then CR and LF when checked. False with the error box's text when the
// text is not an integer.
bool SendData(const std::string& text, bool asNumber, bool cr, bool lf, std::string& data, std::string& error);

// The characters that an edit of the send field added (typed or pasted), in order; empty
// when the edit deleted or replaced nothing new.
std::string TypedText(const std::string& before, const std::string& after);
