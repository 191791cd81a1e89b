// chipburn-trace, run as a program: its wire trace and its summary lines.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the tool through the shell and returns its output as lines without their newline. The 2>&1
// folds stderr into the same pipe, so refusal messages can be checked like the trace. A pipe that
// can't be opened gives an empty list, which is why tests that index the first line assert on
// emptiness before.
std::vector<std::string> RunTool(const std::string& args) {
  const std::string cmd = std::string(KESTREL_BIN_DIR) + "/chipburn-trace " + args + " 2>&1";
  std::vector<std::string> lines;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return lines;
  std::string line;
  std::array<char, 4096> buf;
  while (fgets(buf.data(), int(buf.size()), p)) {
    // One fgets call yields at most 4095 characters, so a longer line arrives in pieces and is
    // joined here until its newline comes.
    line += buf.data();
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  pclose(p);
  return lines;
}

// Matches a whole line, not a part of one, and says nothing about where in the output it stands.
bool Has(const std::vector<std::string>& lines, const std::string& want) {
  for (const std::string& l : lines)
    if (l == want) return true;
  return false;
}

TEST(TraceTool, EraseOfAnAtmega8) {
  const auto out = RunTool("--op erase");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], "W 200");
  // Eight bytes are spelled out and the zeros that follow are run-length written: 8 + 504 = 512.
  EXPECT_TRUE(Has(out, "O 512 AC A0 00 E1 AC A8 00 D9 00*504"));
  EXPECT_TRUE(Has(out, "C P 03 02 5A 04"));
  EXPECT_TRUE(Has(out, "OP Erase Completed FLASH=0 EEPROM=0 LOCK=0 FUSE=0"));
  EXPECT_TRUE(Has(out, "[Form_ATmega8]"));
  EXPECT_TRUE(Has(out, "ComboBox_LB_ItemIndex=0"));
  EXPECT_TRUE(Has(out, "lfuse E1"));
}

TEST(TraceTool, CommandLineWithAFault) {
  const auto out = RunTool("--fault bad-status=09:5 -- -w -r");
  EXPECT_TRUE(Has(out, "BOX Error | USB Transfer error,\\r\\nDATA Memory Programming FAILED !"));
  EXPECT_TRUE(Has(out, "OP Write Failed FLASH=0 EEPROM=0 LOCK=0 FUSE=0"));
  // rfind with position 0 can only match at the start, so a result of 0 means the line begins with
  // "OP Read".
  for (const std::string& l : out) EXPECT_NE(l.rfind("OP Read", 0), 0u) << "the chain must end at the failed write";
}

// The status fault names its command by name or by code; the trace names commands only
// when asked, and its plain lines stay as they were.
TEST(TraceTool, CommandNames) {
  EXPECT_EQ(RunTool("--fault bad-status=cmdEepromWrite:5 -- -w -r"), RunTool("--fault bad-status=09:5 -- -w -r"));
  const auto named = RunTool("--names --op erase");
  EXPECT_TRUE(Has(named, "C P 03 02 5A 04 # cmdSpiRun"));
  EXPECT_TRUE(Has(named, "C I 05 00 # cmdInfoBlock"));
  // Even with names switched on, this line carries no name suffix.
  EXPECT_TRUE(Has(named, "A P 00"));
  const auto refused = RunTool("--fault bad-status=08:1");
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused[0], "chipburn-trace: bad-status: 08 is no command that answers a status");
}

TEST(TraceTool, RefusesUnknownOptions) {
  const auto out = RunTool("--bogus");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].rfind("chipburn-trace: unknown option --bogus", 0), 0u);
}

}  // namespace
