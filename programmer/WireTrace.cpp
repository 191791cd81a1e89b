/*
 * Turns programmer traffic into text lines, one per event, kept in order in a single vector. The
 * recording methods share HexRun for the bytes, and control writes can also have their command
 * names appended. Waits are the exception to one line per call, since a wait that follows another
 * is added to its line.
 */
#include "WireTrace.h"

#include <cstdio>

#include "CommandSet.h"

namespace chipburn {

std::string HexRun(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  // Room for the longest run text: two hex digits, the star, 20 digits of a 64-bit count and the
  // terminator.
  char buf[24];
  std::size_t i = 0;
  while (i < count) {
    std::size_t j = i;
    while (j < count && bytes[j] == bytes[i]) ++j;
    if (!out.empty()) out += ' ';
    const std::size_t run = j - i;
    if (run >= 4) {
      std::snprintf(buf, sizeof buf, "%02X*%zu", bytes[i], run);
      out += buf;
      i = j;
    } else {
      std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
      out += buf;
      // Short runs go out byte by byte: AA AA AA stays as it is, while a fourth AA gives AA*4.
      ++i;
    }
  }
  return out;
}

std::string CommandNames(char channel, const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  for (std::size_t at = 0; at < count;) {
    std::string_view name = "?";
    std::size_t length = 0;
    if (channel == 'P') {
      if (const auto* c = FindProgCommand(bytes[at])) name = c->name, length = c->length;
    } else if (const auto* c = FindInfoCommand(bytes[at])) {
      name = c->name, length = c->length;
    }
    if (!out.empty()) out += ' ';
    out += name;
    // Without a length the start of the next command is unknown, and the loop would not advance.
    if (length == 0) break;
    at += length;
  }
  return out;
}

static std::string Join(const std::string& head, const std::string& hex) {
  return hex.empty() ? head : head + " " + hex;
}

void WireTrace::Control(char channel, const std::uint8_t* bytes, std::size_t count) {
  std::string line = Join(std::string("C ") + channel, HexRun(bytes, count));
  if (nameCommands && count > 0) line += " # " + CommandNames(channel, bytes, count);
  lines_.push_back(line);
}

void WireTrace::Answer(char channel, const std::uint8_t* bytes, std::size_t count) {
  lines_.push_back(Join(std::string("A ") + channel, HexRun(bytes, count)));
}

void WireTrace::BulkOut(const std::uint8_t* bytes, std::size_t count) {
  lines_.push_back(Join("O " + std::to_string(count), HexRun(bytes, count)));
}

void WireTrace::BulkIn(const std::uint8_t* bytes, std::size_t count) {
  lines_.push_back(Join("N " + std::to_string(count), HexRun(bytes, count)));
}

void WireTrace::Wait(std::int64_t ms) {
  // rfind from position 0 tests just the start of the line. "W 200" followed by a wait of 50
  // becomes "W 250".
  if (!lines_.empty() && lines_.back().rfind("W ", 0) == 0) {
    lines_.back() = "W " + std::to_string(std::stoll(lines_.back().substr(2)) + ms);
    return;
  }
  lines_.push_back("W " + std::to_string(ms));
}

std::string WireTrace::Text() const {
  std::string out;
  for (const std::string& l : lines_) out += l + "\n";
  return out;
}

}  // namespace chipburn
