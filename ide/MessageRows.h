#pragma once
// How a build message shows as a row of the messages window: the position as line:column,
// the message number with its kind ("E-3", "H-10", "W-101", "S-100"), the text with every tab
// as four blanks, and the unit (the message's file name).
#include <string>

#include "unMessages.h"

struct TMessageRow {
  std::string LineColumn;
  std::string Number;
  std::string Text;
  std::string Unit;
};

// The row of a message; the position shows only when `showPosition` (the window shows 0:0
// when no editor page is open or the message names the open file).
TMessageRow MakeMessageRow(const TErrorStructure& message, bool showPosition);
// "E-3 10:3 unit.apas: text" for a command-line build; the memory summary rows, whose unit
// column holds the RAM line, read "W-101 0:0 <ROM line>  <RAM line>".
std::string MessageRowLine(const TMessageRow& row);
// The kind letter and number: "H-" for hints, "W-" for warnings, "S-" for status rows, "E-"
// for any other kind.
std::string MessageNumberText(int code, uint8_t kind);
