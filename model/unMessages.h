#pragma once
// Messages of the build tools (compiler, linker, final assembler) and the two callbacks through
// which they reach the IDE: the numbered message tables, the message record and the progress
// and message events.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Kinds of a message record.
enum TMessageKind : uint8_t {
  mkError = 0,
  mkHint = 1,
  mkWarning = 2,
  mkStatus = 3,  // a status line ("Success")
};

// One message for the message window.
struct TErrorStructure {
  int Code = 0;      // message number in its table
  int Position = 0;  // line in the high 16 bits, column in the low 16 bits; 0 when unknown
  std::string FileName;  // source file name without folder; may be empty
  std::string Text;      // the formatted message
  uint8_t Kind = mkError;
};

// Packs and unpacks a source position (line high, column low, each 16 bits).
constexpr int MakePosition(int line, int column) {
  return static_cast<int>((static_cast<uint32_t>(line) << 16) | (static_cast<uint32_t>(column) & 0xFFFFu));
}
constexpr int PositionLine(int position) { return static_cast<int>(static_cast<uint32_t>(position) >> 16); }
constexpr int PositionColumn(int position) { return static_cast<int>(static_cast<uint32_t>(position) & 0xFFFFu); }

// The message event: the sender creates a new record for every message and hands it over;
// from then on it belongs to the receiver. With no receiver assigned no record is created.
using TBuildMessageEvent = std::function<void(std::unique_ptr<TErrorStructure> message)>;
// The progress event: text, position, a flag the receiver sets when the user cancelled, and
// the total (in this order); the receiver shows position * 100 / total percent.
using TBuildProgressEvent = std::function<void(const std::string& text, int position, bool& abort, int total)>;

// The four message tables. Compiler errors and hints are numbered from 1 (code n is text n),
// the linker and final-assembler tables from 0.
enum class TMessageTable { Errors, Hints, Linker, Asm };

inline constexpr int ErrorMessageCount = 54;     // codes 1..54
inline constexpr int HintMessageCount = 11;      // codes 1..11
inline constexpr int LinkerMessageCount = 5;     // indexes 0..4
inline constexpr int AsmErrorMessageCount = 11;  // indexes 0..10

// The raw text of a table entry ("%s" not filled in); empty for a code outside the table.
std::string_view MessageText(TMessageTable table, int code);
std::string_view ErrorMessageText(int code);
std::string_view HintMessageText(int code);
std::string_view LinkerMessageText(int index);
std::string_view AsmErrorMessageText(int index);

// A table entry with its first "%s" filled by a1 and its second by a2 (arguments beyond the
// text's "%s" are ignored). A code outside the table gives "Unknown message <n>" so that a
// wrong number still shows up as a message rather than as an empty row.
std::string FormatTableMessage(TMessageTable table, int code, const std::string& a1 = {}, const std::string& a2 = {});

// The text as a message may show it: control bytes (except TAB), DEL and bytes that are not
// part of a valid UTF-8 character become "#nn" (their decimal code), as a character constant
// is written in a source; everything else stays as it is.
std::string PrintableText(std::string_view text);

// Creates and sends one message when `onMessage` is assigned; nothing is created otherwise.
// The text goes through PrintableText: a message never carries raw bytes of a damaged source.
// A failure inside the receiver is swallowed: reporting must never end a build.
void SendBuildMessage(const TBuildMessageEvent& onMessage, int code, int position, const std::string& fileName,
                      const std::string& text, uint8_t kind);

// Counting and sending of numbered messages, as the compiler, the linker and the final
// assembler report them: every error is counted, the first 99 are sent, from the 100th on they
// are only counted. Hints and warnings are neither limited nor counted.
class TMessageReporter {
public:
  static constexpr int MaxReportedErrors = 99;

  TBuildMessageEvent OnError;  // errors
  TBuildMessageEvent OnHint;   // hints and warnings (the linker and assembler use OnError only)
  std::string FileName;        // the current source file's name without folder, or ""
  int ErrorCount = 0;

  // Counts the error and, while under the limit, sends the table entry (kind error) when
  // OnError is assigned. Answers whether the error was within the limit: only then does the
  // caller recover (the compiler skips to the next ";").
  bool Error(TMessageTable table, int code, int position, const std::string& a1 = {}, const std::string& a2 = {});
  // Sends compiler hint-table entry `code` as a hint (kind 1); code 1 ("declared, but was not
  // used") is never reported.
  void Hint(int code, int position, const std::string& a1 = {}, const std::string& a2 = {});
  // Sends compiler hint-table entry `code` as a warning (kind 2).
  void Warning(int code, int position, const std::string& a1 = {}, const std::string& a2 = {});
};
