// The chip layouts against independent chip data: the boot block items against avrdude's
// boot_section_size, and each fuse control's bit against avr-libc's FUSE_ names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "ChipLayout.h"
#include "ChipTable.h"

namespace chipburn {
namespace {

struct ConfPart {
  std::string parent, desc;
  long bootSectionSize = -1;
};

// The parts of avrdude.conf by id, with what these tests read of them.
std::map<std::string, ConfPart> ReadAvrdudeConf(const std::string& path) {
  std::map<std::string, ConfPart> parts;
  std::ifstream in(path);
  std::string line;
  ConfPart cur;
  std::string id;
  const std::regex partLine(R"re(^part(\s+parent\s+"([^"]+)")?\s*$)re");
  const std::regex keyLine(R"re(^\s*(id|desc|boot_section_size)\s*=\s*"?([^";]*)"?\s*;)re");
  auto flush = [&] {
    if (!id.empty()) parts[id] = cur;
    cur = ConfPart{};
    id.clear();
  };
  std::smatch m;
  while (std::getline(in, line)) {
    const std::string code = line.substr(0, line.find('#'));
    if (std::regex_match(code, m, partLine)) {
      flush();
      cur.parent = m[2];
    } else if (std::regex_search(code, m, keyLine)) {
      if (m[1] == "id") id = m[2];
      else if (m[1] == "desc") cur.desc = m[2];
      else cur.bootSectionSize = std::stol(m[2]);
    }
  }
  flush();
  return parts;
}

long BootSectionSize(const std::map<std::string, ConfPart>& parts, const std::string& desc) {
  for (const auto& [id, p] : parts) {
    if (p.desc != desc) continue;
    const ConfPart* q = &p;
    for (int depth = 0; q && depth < 8; ++depth) {
      if (q->bootSectionSize >= 0) return q->bootSectionSize;
      const auto it = parts.find(q->parent);
      q = it == parts.end() ? nullptr : &it->second;
    }
    return -1;
  }
  return -1;
}

TEST(ChipOracles, BootBlockItemsAgreeWithAvrdude) {
  const std::string conf = "/etc/avrdude.conf";
  if (!std::ifstream(conf)) GTEST_SKIP() << conf << " (avrdude) is not installed";
  const auto parts = ReadAvrdudeConf(conf);
  int checked = 0;
  for (const TChipLayout* l : AllChipLayouts()) {
    const TControl* box = nullptr;
    for (const TControl& c : l->controls)
      if (c.Name == "ComboBox_BOOTSZ") box = &c;
    if (!box) continue;
    ASSERT_EQ(box->Items.size(), 4u) << l->chip;
    // Largest first, halving: index 3 is the smallest boot section.
    std::vector<long> words;
    for (const std::string& item : box->Items) {
      long w = 0;
      ASSERT_EQ(std::sscanf(item.c_str(), "Boot block %ld Words", &w), 1) << item;
      words.push_back(w);
    }
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(words[i] * 2, words[i - 1]) << l->chip;
    for (const std::string& chip : l->chips) {
      const long bytes = BootSectionSize(parts, chip);
      if (bytes < 0) continue;  // a chip avrdude does not know
      EXPECT_EQ(words[3] * 2, bytes) << chip;
      ++checked;
    }
  }
  EXPECT_GE(checked, 25);  // all but the ATmega323, which avrdude does not list
}

// FUSE_ names of avr-libc's header for the chip, as bit positions in the fuse value (low
// byte bits 0-7, high 8-15, extended 16-23); empty when avr-gcc does not know the chip.
std::map<std::string, int> AvrLibcFuseBits(const std::string& chip) {
  std::string mcu;
  for (char c : chip) mcu += char(std::tolower(static_cast<unsigned char>(c)));
  const std::string cmd = "echo '#include <avr/io.h>' | avr-gcc -mmcu=" + mcu + " -E -dD -x c - 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  std::map<std::string, int> bits;
  if (!p) return bits;
  std::string text;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) text.append(buf, n);
  if (pclose(p) != 0) return {};
  // Each byte's bits come before its default: LFUSE_DEFAULT, HFUSE_DEFAULT, EFUSE_DEFAULT
  // (FUSE_DEFAULT for a single byte).
  std::istringstream lines(text);
  std::string line;
  const std::regex bit(R"re(^#define FUSE_(\w+) \(unsigned char\)~_BV\((\d)\))re");
  const std::regex end(R"re(^#define ([LHE]?)FUSE_DEFAULT\b)re");
  std::vector<std::pair<std::string, int>> pending;
  std::smatch m;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, m, bit)) {
      pending.push_back({m[1], std::stoi(m[2])});
    } else if (std::regex_search(line, m, end)) {
      const int byte = m[1] == "H" ? 1 : m[1] == "E" ? 2 : 0;
      for (const auto& [name, b] : pending) bits[name] = byte * 8 + b;
      pending.clear();
    }
  }
  return bits;
}

TEST(ChipOracles, FuseBitsAgreeWithAvrLibc) {
  if (std::system("avr-gcc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "avr-gcc is not installed";
  const std::map<std::string, std::string> alias = {
      {"RSTDIS", "RSTDISBL"}, {"SPI", "SPIEN"}, {"8515C", "S8515C"}, {"8535C", "S8535C"}};
  int checked = 0, chips = 0;
  for (const TChipInfo& info : ChipTable()) {
    const TChipLayout* l = FindChipLayout(info.Name);
    ASSERT_NE(l, nullptr);
    // The AT90S chips and the ATmega103 read and write their fuse bits over the serial
    // interface in other places than avr-libc's fuse byte; the sweep checks them through
    // avrdude's instruction patterns instead.
    if (info.Family == TChipFamily::AT90S || std::string(info.Name) == "ATmega103") continue;
    const std::map<std::string, int> lib = AvrLibcFuseBits(info.Name);
    if (lib.empty()) continue;
    ++chips;
    for (const TFuseField& f : l->fuses) {
      std::vector<std::string> names;
      if (f.kind == TFuseField::Check) {
        std::string n = f.control.substr(std::string("CheckBox_Fuse").size());
        if (alias.count(n)) n = alias.at(n);
        names = {n};
      } else {
        const std::string n = f.control.substr(std::string("ComboBox_").size());
        names = n == "BOD" ? std::vector<std::string>{"BODLEVEL0", "BODEN"} : std::vector<std::string>{n + "0"};
      }
      for (const std::string& n : names) {
        const auto it = lib.find(n);
        if (it == lib.end()) continue;
        EXPECT_EQ(f.lowBit, it->second) << info.Name << " " << f.control << " as FUSE_" << n;
        ++checked;
        break;
      }
    }
  }
  EXPECT_GE(chips, 30);
  EXPECT_GE(checked, 250);
}

}  // namespace
}  // namespace chipburn
