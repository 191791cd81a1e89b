// Hostile and damaged input to chipburn, one row each: HEX files that are empty, cut short,
// endless or no files at all; stored chip-window settings that no window could hold; and
// command lines that name no chip or a folder. Each row runs the command line the IDE
// would give on the emulated device and must end in a clear message that names the cause,
// with nothing programmed, or program exactly what a sound file or setting says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "IniFile.h"
#include "ProgrammerMain.h"
#include "TempDir.h"
#include "programmer_test_support.h"

namespace chipburn {
namespace {

const char kData[] = ":0400000001020304F2\r\n";
const char kEnd[] = ":00000001FF\r\n";

struct Scene : EmuBench {
  Scene() : ini(tmp / "MCU Settings.INI") {}
  void Start() {
    main = std::make_unique<TProgrammerMain>(core, nullptr, &ini);
  }
  std::vector<std::string> Run(const std::vector<std::string>& args) {
    main->FirstActivation(args, tmp.Path());
    RunPostedMessages(*main, poster);
    std::vector<std::string> ops;
    for (const TOperationRecord& r : main->Log) ops.push_back(r.Name + " " + OpResultName(r.Result));
    return ops;
  }
  std::string AllBoxes() const {
    std::string all;
    for (const std::string& t : ui.Texts()) all += t + "\n";
    return all;
  }
  TempDir tmp{"chipburn-hostile"};
  platform::IniFile ini;
  std::unique_ptr<TProgrammerMain> main;
};

struct Row {
  const char* name;
  // Prepares the scene (files, settings) and returns the command line.
  std::function<std::vector<std::string>(Scene&)> prepare;
  // Empty: nothing runs, the chip stays blank, and the one box holds every `said` part.
  std::vector<std::string> ops;
  std::vector<std::string> said;
};

std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::vector<std::string> WriteHex(Scene& s, const std::string& text) {
  const std::string f = s.tmp.Write("p.hex", text);
  return {"-w", "-f" + f, "-pATmega8"};
}

const Row kRows[] = {
    // H7: HEX files.
    {"empty HEX file", [](Scene& s) { return WriteHex(s, ""); }, {}, {"No data record!", "p.hex\" holds nothing"}},
    {"HEX file cut in half, inside a line",
     [](Scene& s) {
       std::string text = Repeat(kData, 40) + kEnd;
       return WriteHex(s, text.substr(0, text.size() / 2));
     },
     {},
     {"Error at line 21\r\n"}},
    {"HEX file cut at a line break",
     [](Scene& s) { return WriteHex(s, Repeat(kData, 20)); },
     {},
     {"Error at line 20\r\nNo end record!", "p.hex\" ends before its end record: it is incomplete."}},
    {"HEX file of the end record alone", [](Scene& s) { return WriteHex(s, kEnd); }, {}, {"No data record!"}},
    {"HEX file with data only in empty records",
     [](Scene& s) { return WriteHex(s, std::string(":0000000000\r\n") + kEnd); },
     {},
     {"No data record!"}},
    {"lines after the end record are still read",
     [](Scene& s) { return WriteHex(s, std::string(kEnd) + kData); },
     {"Write Completed", "Verify Completed"},
     {"Verification SUCCESS!"}},
    {"100 MB of blank lines",
     [](Scene& s) {
       {
         std::ofstream out(s.tmp / "p.hex", std::ios::binary);
         const std::string mb(1 << 20, '\n');
         for (int i = 0; i < 100; ++i) out << mb;
       }
       return std::vector<std::string>{"-w", "-f" + (s.tmp / "p.hex"), "-pATmega8"};
     },
     {},
     {"Error at line 0\r\nFile too large!", "p.hex\" is larger than any HEX file"}},
    {"8 MB of blank lines before the records, read line by line",
     [](Scene& s) { return WriteHex(s, std::string(8 << 20, '\n') + kData + kEnd); },
     {"Write Completed", "Verify Completed"},
     {"Verification SUCCESS!"}},
    {"a line of 1 MB",
     [](Scene& s) { return WriteHex(s, ":" + std::string(1 << 20, '0') + "\r\n" + kEnd); },
     {},
     {"Error at line 1\r\nLine too long!"}},
    {"a FIFO is no HEX file",
     [](Scene& s) {
       const std::string f = s.tmp / "fifo.hex";
       ::mkfifo(f.c_str(), 0600);
       return std::vector<std::string>{"-w", "-f" + f, "-pATmega8"};
     },
     {},
     {"Can not read file!", "fifo.hex\" is not a regular file."}},
    {"/dev/zero is no HEX file",
     [](Scene&) { return std::vector<std::string>{"-w", "-f/dev/zero", "-pATmega8"}; },
     {},
     {"\"/dev/zero\" is not a regular file."}},
    // H8: stored settings no window could hold fall back to the chip's defaults.
    {"stored indexes of -1 and out of range",
     [](Scene& s) {
       for (const char* box : {"CKSEL", "SUT", "BOD", "BOOTSZ", "LB", "BLB0"})
         s.ini.WriteString("Form_ATmega8", std::string("ComboBox_") + box + "_ItemIndex", "-1");
       s.ini.WriteString("Form_ATmega8", "ComboBox_BLB1_ItemIndex", "99");
       s.ini.WriteString("Form_ATmega8", "Label_LockHint_Caption", " No memory lock features enabled.");
       s.core.state.FlashImage[0] = 0x01;
       return std::vector<std::string>{"-w", "-pATmega8"};
     },
     {"Write Completed", "Verify Completed"},
     {"Verification SUCCESS!"}},
    {"a stored hint that describes another lock",
     [](Scene& s) {
       s.ini.WriteString("Form_ATmega8", "ComboBox_LB_ItemIndex", "2");
       s.ini.WriteString("Form_ATmega8", "Label_LockHint_Caption", " No memory lock features enabled.");
       return std::vector<std::string>{"-pATmega8"};
     },
     {},
     {}},
    // H9: command lines.
    {"-p with an unknown chip",
     [](Scene& s) {
       const std::string f = s.tmp.Write("p.hex", std::string(kData) + kEnd);
       return std::vector<std::string>{"-w", "-f" + f, "-pATmega8x"};
     },
     {},
     {"Unknown chip \"ATmega8x\"", "Nothing was done."}},
    {"-f naming a folder",
     [](Scene& s) {
       s.tmp.Write("folder.hex/inside", "");
       return std::vector<std::string>{"-w", "-f" + (s.tmp / "folder.hex"), "-pATmega8"};
     },
     {},
     {"folder.hex\" is a folder, not a HEX file."}},
};

TEST(HostileInput, EachRowEndsClearlyAndProgramsNothingItShouldNot) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Scene s;
    const std::vector<std::string> args = row.prepare(s);
    s.Start();
    const std::vector<std::string> ops = s.Run(args);
    EXPECT_EQ(ops, row.ops);
    for (const std::string& part : row.said) EXPECT_NE(s.AllBoxes().find(part), std::string::npos) << s.AllBoxes();
    const SimChip& chip = s.emu.Chip();
    if (row.ops.empty()) {
      if (!row.said.empty()) {
        EXPECT_EQ(s.ui.boxes.size(), 1u) << s.AllBoxes();
      }
      EXPECT_EQ(s.emu.counts.Total(), 0) << "nothing reached the device";
      EXPECT_TRUE(std::all_of(chip.flash.begin(), chip.flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
    }
    // Whatever was written carries the chip's default fuses and no lock unless asked for.
    if (!row.ops.empty()) {
      EXPECT_EQ(chip.lfuse, 0xE1);
      EXPECT_EQ(chip.hfuse, 0xD9);
      EXPECT_EQ(chip.lock, 0xFF);
    }
    // The lock hint always describes a lock box as it stands.
    const TChipForm* form = s.main->Chip();
    ASSERT_NE(form, nullptr);
    const std::string hint = form->Controls()["Label_LockHint"].Caption;
    bool described = false;
    for (const TLockField& f : form->Layout().lock) {
      const int i = form->Controls()[f.control].ItemIndex;
      EXPECT_TRUE(i >= 0 && i < int(f.values.size())) << f.control << " " << i;
      described = described || (i >= 0 && i < int(f.hints.size()) && f.hints[std::size_t(i)] == hint);
    }
    EXPECT_TRUE(described) << hint;
  }
}

}  // namespace
}  // namespace chipburn
