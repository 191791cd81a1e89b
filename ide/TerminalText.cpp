/*
 * Converts between the bytes of a serial line and the texts the terminal shows or takes, keeping
 * no state between calls.
 */
#include "TerminalText.h"

#include "NumberText.h"

std::string ReceivedText(const std::string& bytes, int format) {
  if (format == rfAscii) return bytes;
  std::string out;
  // Unsigned, so that byte 0xFF reads as 255 and not as -1.
  for (unsigned char b : bytes)
    out += format == rfHex ? "0x" + platform::IntToHex(b, 2) + " " : std::to_string(b) + " ";
  return out;
}

bool SendData(const std::string& text, bool asNumber, bool cr, bool lf, std::string& data, std::string& error) {
  data = text;
  if (asNumber) {
    const auto n = platform::TextToInt(text);
    if (!n) {
      error = "'" + text + "' is not a valid integer.";
      return false;
    }
    // Only the low byte is kept: 300 sends 44, and -1 sends 255.
    data = std::string(1, static_cast<char>(static_cast<uint64_t>(*n) & 0xFF));
  }
  if (cr) data += '\r';
  if (lf) data += '\n';
  return true;
}

std::string TypedText(const std::string& before, const std::string& after) {
  if (after.size() <= before.size()) return {};
  size_t prefix = 0;
  while (prefix < before.size() && before[prefix] == after[prefix]) ++prefix;
  size_t suffix = 0;
  // The suffix may not reach into the prefix. For "aa" becoming "aaa" the prefix is 2 and the
  // suffix 0, which leaves one "a"; an overlap would make the length below wrap around.
  while (suffix < before.size() - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
    ++suffix;
  return after.substr(prefix, after.size() - prefix - suffix);
}
