// The message tables of the build tools, their formatting, and the message callback contract.
#include "unMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Counts matches that do not overlap, as the search resumes behind each hit. The searched text
// must not be empty, or the position would stop advancing.
int CountOf(std::string_view text, std::string_view what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Valid codes run from first to first + count - 1.
struct TableInfo {
  TMessageTable table;
  int first, count;
};
// The compiler's two tables start at 1 and the other two at 0. With 59 errors the codes are 1 to
// 59, so 0 and 60 must be empty; the assembler's 11 entries are 0 to 10, so -1 and 11 must be.
const TableInfo kTables[] = {
    {TMessageTable::Errors, 1, ErrorMessageCount},
    {TMessageTable::Hints, 1, HintMessageCount},
    {TMessageTable::Linker, 0, LinkerMessageCount},
    {TMessageTable::Asm, 0, AsmErrorMessageCount},
};

}  // namespace

TEST(Messages, TableSizesAndBounds) {
  // The sizes are pinned as numbers, so adding or removing a message has to be a deliberate change
  // here too. The loop below takes its bounds from the constants and would follow a wrong count
  // without complaint.
  EXPECT_EQ(ErrorMessageCount, 59);
  EXPECT_EQ(HintMessageCount, 11);
  EXPECT_EQ(LinkerMessageCount, 5);
  EXPECT_EQ(AsmErrorMessageCount, 11);
  for (const TableInfo& t : kTables) {
    SCOPED_TRACE(static_cast<int>(t.table));
    // Every entry exists, carries at most two "%s" and no other "%" that formatting would eat.
    for (int code = t.first; code < t.first + t.count; ++code) {
      const std::string_view text = MessageText(t.table, code);
      ASSERT_FALSE(text.empty()) << code;
      EXPECT_LE(CountOf(text, "%s"), 2) << text;
      // Equal counts mean that each "%" begins a "%s", so a literal percent sign is ruled out;
      // that is why the baud rate warning spells out "percent".
      EXPECT_EQ(CountOf(text, "%"), CountOf(text, "%s")) << text;
    }
    // Just outside each end there is nothing.
    EXPECT_TRUE(MessageText(t.table, t.first - 1).empty());
    EXPECT_TRUE(MessageText(t.table, t.first + t.count).empty());
  }
  // The extremes of int must be handled as well. An index worked out as code - 1 before the range
  // check would overflow for the smallest int, which is written as a difference because 2147483648
  // does not fit an int literal.
  EXPECT_TRUE(ErrorMessageText(-2147483647 - 1).empty());
  EXPECT_TRUE(HintMessageText(2147483647).empty());
}

// The entries whose exact spelling matters most: the first and last of each table, the
// embedded double quotes, the blanks and the old spellings users search for.
TEST(Messages, TextsAsUsersKnowThem) {
  struct Case {
    TMessageTable table;
    int code;
    const char* text;
  };
  // The comparison is exact to the character, so the two blanks in hint 4 and the quote style of
  // each entry count. Changing a text in the tables means changing its row here.
  const Case cases[] = {
      {TMessageTable::Errors, 1, "'%s' is not a valid identifier"},
      {TMessageTable::Errors, 4, "Syntax error: Expected '%s' but '%s' found"},
      {TMessageTable::Errors, 7, "File '%s' not found"},
      {TMessageTable::Errors, 13, "Invalid ASM instruction: \"%s\""},
      {TMessageTable::Errors, 14, "Identifier \"%s\" has been already declared in %s"},
      {TMessageTable::Errors, 20, "External procedure \"%s\" used in \"%s\" was not found"},
      {TMessageTable::Errors, 21, "Internal error: %s"},
      {TMessageTable::Errors, 29, "Soft_Uart cannot be initialized with selected baud rate/device clock"},
      {TMessageTable::Errors, 37, "Unknown type \"%s\""},
      {TMessageTable::Errors, 38, "File not found \"%s\""},
      {TMessageTable::Errors, 44, "Error occured while compiling %s"},
      {TMessageTable::Errors, 46, "Adding strings is not allowed, use \"concat\" procedure instead"},
      {TMessageTable::Errors, 47, "Cannot declare pointer to array, use pointer to structure which has array field"},
      {TMessageTable::Errors, 48, "Return value of the function '%s' is not defined"},
      {TMessageTable::Errors, 49, "Recursive function call is not allowed"},
      {TMessageTable::Hints, 1, "Hint: Variable '%s' has been declared, but was not used"},
      {TMessageTable::Hints, 4, "Hint: Constant '%s' has been declared, but was  not used"},
      {TMessageTable::Hints, 5, "Warning: Identifier \"%s\" overrides declaration in unit \"%s\""},
      {TMessageTable::Hints, 6, "Warning: Generated baud rate is %s bps (error = %s percent)"},
      {TMessageTable::Hints, 10, "Hint: Unit '%s' has been recompiled"},
      {TMessageTable::Hints, 11, "Hint: Variable '%s' has been eliminated by optimizer"},
      {TMessageTable::Linker, 0, "Linker error: %s %s"},
      {TMessageTable::Linker, 3, "Hint: Constant '%s' has been declared, but was not used"},
      {TMessageTable::Linker, 4, "Warning: Identifier \"%s\" overrides declaration in unit \"%s\""},
      {TMessageTable::Asm, 0, "Error in ASM code: Argument must be register \"%s\""},
      {TMessageTable::Asm, 3, "Error in ASM code: Label not found \"%s\""},
      {TMessageTable::Asm, 4, "Error in ASM code: Address is out of range \"%s\""},
      {TMessageTable::Asm, 10, "Error in ASM code: Address is out of range \"%s\""},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageText(c.table, c.code), c.text) << c.code;

  // The final assembler's table has six texts over eleven entries.
  std::set<std::string_view> asmTexts;
  // The set compares contents, not addresses. Entries 0 to 3 give four texts, 4, 9 and 10 share
  // the fifth, and 5 to 8 share the sixth.
  for (int i = 0; i < AsmErrorMessageCount; ++i) asmTexts.insert(AsmErrorMessageText(i));
  EXPECT_EQ(asmTexts.size(), 6u);
  for (int i : {5, 6, 7, 8}) EXPECT_EQ(AsmErrorMessageText(i), "Error in ASM code: Duplicate label found \"%s\"");
  EXPECT_EQ(AsmErrorMessageText(9), AsmErrorMessageText(4));
  // The compiler's copy of a text differs from the linker's by one blank.
  EXPECT_NE(HintMessageText(4), LinkerMessageText(3));
  // The same message has different codes in the two tables, since hints start at 1 and linker
  // messages at 0: hint 2 matches linker entry 1, and hint 4 corresponds to linker entry 3.
  EXPECT_EQ(HintMessageText(2), LinkerMessageText(1));
}

TEST(Messages, Formatting) {
  struct Case {
    TMessageTable table;
    int code;
    std::string a1, a2, want;
  };
  // Arguments without a "%s" to fill are dropped: error 3 uses one and error 9 none. The linker
  // row shows two blanks because the first argument ends in one and the text adds its own. For an
  // unknown code, formatting returns "Unknown message" with the number, where MessageText returns
  // an empty text.
  const Case cases[] = {
      {TMessageTable::Errors, 4, "begin", "end", "Syntax error: Expected 'begin' but 'end' found"},
      {TMessageTable::Errors, 3, "x", "ignored", "Identifier 'x' was not declared"},
      {TMessageTable::Errors, 9, "a", "b", "Not enough parameters"},
      {TMessageTable::Errors, 4, "", "", "Syntax error: Expected '' but '' found"},
      // An argument that looks like a format is inserted as it is and not scanned again.
      {TMessageTable::Errors, 4, "%s", "%s%%", "Syntax error: Expected '%s' but '%s%%' found"},
      {TMessageTable::Hints, 6, "9615", "0.16", "Warning: Generated baud rate is 9615 bps (error = 0.16 percent)"},
      {TMessageTable::Linker, 0, "Corrupted ulb file: ", "lcd.ulb", "Linker error: Corrupted ulb file:  lcd.ulb"},
      {TMessageTable::Asm, 1, "R40", "", "Error in ASM code: Register is out of range \"R40\""},
      {TMessageTable::Errors, 55, "x", "outer", "Identifier 'x' belongs to routine outer and cannot be used in another routine"},
      {TMessageTable::Errors, ErrorMessageCount + 1, "x", "", "Unknown message " + std::to_string(ErrorMessageCount + 1)},
      {TMessageTable::Linker, -1, "", "", "Unknown message -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTableMessage(c.table, c.code, c.a1, c.a2), c.want) << c.code;
  // Bytes above 127 pass through unchanged.
  EXPECT_EQ(FormatTableMessage(TMessageTable::Errors, 1, "\xe9t\xe9"), "'\xe9t\xe9' is not a valid identifier");
}

TEST(Messages, RecordsAndPositions) {
  TErrorStructure e;
  EXPECT_EQ(e.Kind, mkError);
  EXPECT_EQ(e.Code, 0);
  EXPECT_EQ(e.Position, 0);
  // Declaring the position constexpr makes the compiler check that MakePosition can be used in
  // constant expressions.
  constexpr TSourcePos p = MakePosition(1234, 56);
  EXPECT_EQ(PositionLine(p), 1234);
  EXPECT_EQ(PositionColumn(p), 56);
  // Both parts have all 16 low bits set, so a line that spilled into the column, or the reverse,
  // would show up here.
  EXPECT_EQ(PositionLine(MakePosition(65535, 65535)), 65535);
  EXPECT_EQ(PositionColumn(MakePosition(65535, 65535)), 65535);
  // Lines and columns beyond 16 bits keep their values in memory.
  for (const auto& [line, column] : {std::pair{65536, 1}, std::pair{70000, 65537}, std::pair{2000000000, 3000000}}) {
    EXPECT_EQ(PositionLine(MakePosition(line, column)), line);
    EXPECT_EQ(PositionColumn(MakePosition(line, column)), column);
  }
}

TEST(Messages, CallbackReceivesANewRecordEachTimeAndOwnsIt) {
  std::vector<std::unique_ptr<TErrorStructure>> received;
  // The receiver gets the record by value as a unique_ptr, so it has to move it to keep it;
  // otherwise the record is destroyed when the callback returns.
  TBuildMessageEvent onMessage = [&](std::unique_ptr<TErrorStructure> m) { received.push_back(std::move(m)); };
  SendBuildMessage(onMessage, 7, MakePosition(3, 9), "main.apas", "File 'x' not found", mkError);
  SendBuildMessage(onMessage, 10, 0, "", "Hint: Unit 'lcd' has been recompiled", mkHint);
  ASSERT_EQ(received.size(), 2u);
  // Both records are still held at this point, so different addresses show that the second message
  // did not reuse the first one's storage.
  EXPECT_NE(received[0].get(), received[1].get());
  EXPECT_EQ(received[0]->Code, 7);
  EXPECT_EQ(received[0]->Position, MakePosition(3, 9));
  EXPECT_EQ(received[0]->FileName, "main.apas");
  EXPECT_EQ(received[0]->Text, "File 'x' not found");
  EXPECT_EQ(received[0]->Kind, mkError);
  EXPECT_EQ(received[1]->Kind, mkHint);

  // No receiver: nothing happens. A receiver that throws does not end the sender.
  SendBuildMessage(TBuildMessageEvent(), 1, 0, "", "x", mkError);
  TBuildMessageEvent throwing = [](std::unique_ptr<TErrorStructure>) { throw std::runtime_error("window gone"); };
  // The exception has to be caught inside SendBuildMessage, so a build goes on when its message
  // window fails. The record is lost in that case.
  EXPECT_NO_THROW(SendBuildMessage(throwing, 1, 0, "", "x", mkError));
}

TEST(Messages, ReporterLimitsErrorsButNotHints) {
  std::vector<std::unique_ptr<TErrorStructure>> errors, hints;
  TMessageReporter r;
  r.OnError = [&](std::unique_ptr<TErrorStructure> m) { errors.push_back(std::move(m)); };
  r.OnHint = [&](std::unique_ptr<TErrorStructure> m) { hints.push_back(std::move(m)); };
  // The reporter puts this name into its messages by itself; the calls below pass a position but
  // no file.
  r.FileName = "blink.apas";

  EXPECT_TRUE(r.Error(TMessageTable::Errors, 3, MakePosition(4, 2), "x"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]->Text, "Identifier 'x' was not declared");
  EXPECT_EQ(errors[0]->FileName, "blink.apas");
  EXPECT_EQ(errors[0]->Position, MakePosition(4, 2));
  EXPECT_EQ(errors[0]->Kind, mkError);
  EXPECT_EQ(errors[0]->Code, 3);

  // These are 97 calls. With the one above they make 98, so the next call is the 99th and the last
  // to reach the receiver.
  for (int i = 2; i <= 98; ++i) r.Error(TMessageTable::Errors, 9, 0);
  EXPECT_TRUE(r.Error(TMessageTable::Errors, 10, 0));  // the 99th is reported
  EXPECT_EQ(errors.size(), 99u);
  // The result tells the caller whether the error was still within the limit. Counting goes on
  // regardless, which gives 99 + 2 = 101 below.
  EXPECT_FALSE(r.Error(TMessageTable::Errors, 11, 0));  // the 100th only counts
  EXPECT_FALSE(r.Error(TMessageTable::Errors, 11, 0));
  EXPECT_EQ(errors.size(), 99u);
  EXPECT_EQ(r.ErrorCount, 101);

  // Hints and warnings go on past the limit and do not count; hint 1 never shows.
  r.Hint(1, 0, "unused");
  r.Hint(10, 0, "lcd");
  r.Warning(8, MakePosition(7, 1));
  r.Warning(6, 0, "9615", "0.16");
  // Four calls leave three records, because hint 1 is suppressed even though it has a text in the
  // table.
  ASSERT_EQ(hints.size(), 3u);
  EXPECT_EQ(hints[0]->Text, "Hint: Unit 'lcd' has been recompiled");
  EXPECT_EQ(hints[0]->Kind, mkHint);
  EXPECT_EQ(hints[1]->Text, "Warning: Infinite loop");
  // Hints and warnings share one table and one callback, so Kind is what tells them apart for the
  // receiver.
  EXPECT_EQ(hints[1]->Kind, mkWarning);
  EXPECT_EQ(hints[2]->Text, "Warning: Generated baud rate is 9615 bps (error = 0.16 percent)");
  EXPECT_EQ(r.ErrorCount, 101);
}

TEST(Messages, ReporterWithoutReceiversStillCounts) {
  TMessageReporter r;
  // True here means that the limit was not reached, not that somebody received the message: no
  // callback is set yet.
  EXPECT_TRUE(r.Error(TMessageTable::Linker, 0, 0, "Corrupted ulb file: ", "x.ulb"));
  r.Hint(10, 0, "x");
  r.Warning(8, 0);
  EXPECT_EQ(r.ErrorCount, 1);
  // The linker's and the assembler's tables go through the same counting.
  std::vector<std::string> texts;
  // A receiver may be attached at any time, but earlier messages are not repeated, so the error
  // counted above is missing from texts. The text is copied out because the record is destroyed
  // when the callback returns.
  r.OnError = [&](std::unique_ptr<TErrorStructure> m) { texts.push_back(m->Text); };
  r.Error(TMessageTable::Asm, 3, 0, "loop1");
  EXPECT_EQ(texts, std::vector<std::string>{"Error in ASM code: Label not found \"loop1\""});
}
