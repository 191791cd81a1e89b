/*
 * Formats build messages for display. MakeMessageRow splits a message into column texts, and
 * MessageRowLine joins such a row into one line for a command-line build. Both rely on
 * MessageNumberText for the number, so the two forms agree.
 */
#include "MessageRows.h"

#include "MemorySummary.h"

std::string MessageNumberText(int code, uint8_t kind) {
  const char* prefix = kind == mkHint ? "H-" : kind == mkWarning ? "W-" : kind == mkStatus ? "S-" : "E-";
  return prefix + std::to_string(code);
}

TMessageRow MakeMessageRow(const TErrorStructure& message, bool showPosition) {
  TMessageRow row;
  int line = 0, column = 0;
  // Without a positive position both numbers stay 0, and the row reads "0:0".
  if (showPosition && message.Position > 0) {
    line = PositionLine(message.Position);
    column = PositionColumn(message.Position);
  }
  row.LineColumn = std::to_string(line) + ":" + std::to_string(column);
  row.Number = MessageNumberText(message.Code, message.Kind);
  // A tab becomes four blanks wherever it stands; it is not aligned to a tab stop.
  for (char c : message.Text) row.Text += c == '\t' ? std::string("    ") : std::string(1, c);
  row.Unit = message.FileName;
  return row;
}

std::string MessageRowLine(const TMessageRow& row) {
  std::string line = row.Number + " " + row.LineColumn + " ";
  // The row no longer holds the numeric code, so the summary rows are known by their finished
  // text, "W-101" and "W-102". A hint numbered 101 reads "H-101" and takes the ordinary form.
  const bool summary = row.Number == MessageNumberText(kUsedMemoryMessage, mkWarning) ||
                       row.Number == MessageNumberText(kFreeMemoryMessage, mkWarning);
  if (summary) return line + row.Text + (row.Unit.empty() ? "" : "  " + row.Unit);
  if (!row.Unit.empty()) line += row.Unit + ": ";
  return line + row.Text;
}
