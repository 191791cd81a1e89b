// The chip table against avrdude's chip database: signature, FLASH size, FLASH page and
// EEPROM size of every row (AT90S2323 and ATmega323 are not in the database), and the
// list's order and name lookup.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ChipTable.h"

namespace {

// One part of avrdude.conf after its parent's values are filled in.
struct ConfPart {
  // Parent holds the parent's Id, while the tests look chips up by Desc, so a part needs both
  // names.
  std::string Id, Parent, Desc;
  std::vector<unsigned> Signature;
  std::map<std::string, std::map<std::string, std::string>> Memories;  // memory -> key -> value
};

// Strips trailing semicolons and spaces first, because the closing quote is at the end only after
// that: "ATmega8"; becomes ATmega8. An unquoted value such as 0x1e 0x93 0x07; just loses its
// semicolon.
std::string Unquote(std::string v) {
  while (!v.empty() && (v.back() == ';' || v.back() == ' ')) v.pop_back();
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

// Reads the parts of avrdude.conf: "part" or "part parent "id"", key = value; lines,
// "memory "name"" blocks closed by ";", the part closed by ";" in the first column.
std::map<std::string, ConfPart> ReadAvrdudeConf(const std::string& path) {
  std::ifstream in(path);
  // byId serves the parent lookups while reading; byDesc is the result.
  std::map<std::string, ConfPart> byDesc, byId;
  std::optional<ConfPart> part;
  std::string memory, line;
  while (std::getline(in, line)) {
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string text = line.substr(first);
    // The length and space tests keep longer words that merely begin with "part" from opening a
    // new part.
    if (text.rfind("part", 0) == 0 && (text.size() == 4 || text[4] == ' ')) {
      part = ConfPart{};
      if (const auto q = text.find('"'); q != std::string::npos) part->Parent = Unquote(text.substr(q));
      continue;
    }
    // Skips what stands outside a part, such as the settings ahead of the first one.
    if (!part) continue;
    // A lone semicolon closes the innermost open block: the memory if one is open, otherwise the
    // part.
    if (text == ";") {
      if (!memory.empty()) {
        memory.clear();
        continue;
      }
      ConfPart done = *part;
      part.reset();
      // The parent must have been closed earlier in the file. Its stored entry is already merged
      // with its own parent, so one lookup covers a chain of any depth.
      if (!done.Parent.empty() && byId.count(done.Parent)) {
        ConfPart merged = byId[done.Parent];
        // Merges key by key, so a child that restates just the size of its flash keeps the
        // parent's page_size.
        for (auto& [m, keys] : done.Memories)
          for (auto& [k, v] : keys) merged.Memories[m][k] = v;
        if (!done.Signature.empty()) merged.Signature = done.Signature;
        merged.Id = done.Id;
        merged.Desc = done.Desc;
        done = merged;
      }
      byId[done.Id] = done;
      byDesc[done.Desc] = done;
      continue;
    }
    if (text.rfind("memory ", 0) == 0) {
      memory = Unquote(text.substr(7));
      part->Memories[memory];
      continue;
    }
    const auto eq = text.find('=');
    // Continuation lines of a multi-line value carry no equals sign and are dropped here.
    if (eq == std::string::npos) continue;
    std::string key = text.substr(0, eq);
    // For an empty key find_last_not_of gives npos, and npos + 1 wraps to 0, so the erase stays in
    // range.
    key.erase(key.find_last_not_of(' ') + 1);
    const auto valueAt = text.find_first_not_of(' ', eq + 1);
    const std::string value = valueAt == std::string::npos ? "" : Unquote(text.substr(valueAt));
    if (!memory.empty()) part->Memories[memory][key] = value;
    else if (key == "id") part->Id = value;
    else if (key == "desc") part->Desc = value;
    else if (key == "signature") {
      // Splits a value like "0x1e 0x93 0x07" at the blanks; stoul in base 16 accepts the 0x
      // prefix.
      std::istringstream s(value);
      std::string b;
      part->Signature.clear();
      while (s >> b) part->Signature.push_back(std::stoul(b, nullptr, 16));
    }
  }
  return byDesc;
}

TEST(ChipTable, AgreesWithAvrdudeConf) {
  const std::string conf = "/etc/avrdude.conf";
  ASSERT_TRUE(std::ifstream(conf).good()) << "avrdude is not installed";
  const auto parts = ReadAvrdudeConf(conf);
  // Guards against a parse that yields next to nothing, which would otherwise show up as one
  // confusing failure per chip.
  ASSERT_GT(parts.size(), 100u);
  const std::set<std::string> notInDatabase = {"AT90S2323", "ATmega323"};
  for (const TChipInfo& chip : ChipTable()) {
    SCOPED_TRACE(chip.Name);
    const auto it = parts.find(chip.Name);
    if (notInDatabase.count(chip.Name)) {
      // The exceptions are checked too: once the installed database lists one of these chips, this
      // fails and the name has to leave the set.
      EXPECT_EQ(it, parts.end());
      continue;
    }
    ASSERT_NE(it, parts.end());
    const ConfPart& p = it->second;
    EXPECT_EQ(p.Signature, (std::vector<unsigned>{chip.Signature[0], chip.Signature[1], chip.Signature[2]}));
    ASSERT_TRUE(p.Memories.count("flash"));
    const auto& flash = p.Memories.at("flash");
    // Base 0 lets stoul take both decimal and 0x sizes.
    EXPECT_EQ(std::stoul(flash.at("size"), nullptr, 0), chip.FlashSize);
    // PageWords 0 marks a chip written byte by byte; a missing "paged" key counts as "no".
    if (chip.PageWords == 0)
      EXPECT_NE(flash.count("paged") ? flash.at("paged") : "no", "yes") << "byte-wise FLASH";
    else
      EXPECT_EQ(std::stoul(flash.at("page_size"), nullptr, 0), chip.PageBytes());
    const auto eeprom = p.Memories.find("eeprom");
    ASSERT_NE(eeprom, p.Memories.end());
    EXPECT_EQ(std::stoul(eeprom->second.at("size"), nullptr, 0), chip.EepromSize);
  }
}

TEST(ChipTable, OrderNamesAndLookup) {
  const auto chips = ChipTable();
  // A chip's index is stored in the user's settings ("AT Index"): these stay where they are.
  for (const auto& [name, index] : {std::pair<const char*, std::size_t>{"ATtiny12", 0}, {"ATmega8", 15},
                                    {"ATmega8535", 44}}) {
    ASSERT_LT(index, chips.size()) << name;
    EXPECT_STREQ(chips[index].Name, name);
  }
  std::set<std::string> names;
  for (const TChipInfo& c : chips) {
    // The set folds duplicates, so the size comparison after the loop fails if two rows share a
    // name.
    names.insert(c.Name);
    EXPECT_EQ(std::string(c.Caption), std::string("PIC ") + c.Name);
    EXPECT_EQ(c.Signature[0], 0x1E) << c.Name;
    EXPECT_EQ(c.FlashSize % 1024, 0u) << c.Name;
  }
  EXPECT_EQ(names.size(), chips.size());
  // Lookup ignores case but needs the whole name: the bare prefix "ATmega" gives -1, not the first
  // ATmega row.
  EXPECT_EQ(ChipIndex("atmega16"), 16);
  EXPECT_EQ(ChipIndex("ATMEGA2560"), 37);
  EXPECT_EQ(ChipIndex("ATmega"), -1);
  EXPECT_EQ(ChipIndex(""), -1);
  ASSERT_NE(FindChip("at90s8535"), nullptr);
  EXPECT_STREQ(FindChip("at90s8535")->DisplayName, "AT 90S8535");
  // The low fuse byte E1 sits in bits 0-7 and the high byte D9 above it.
  EXPECT_EQ(FindChip("ATmega8")->DefaultFuses, 0xD9E1u);
  EXPECT_EQ(FindChip("ATmega8")->EnablePasses, 2);
  EXPECT_EQ(FindChip("ATmega645")->EraseFusesFromControls, true);
  EXPECT_EQ(FindChip("AT90S4433")->EraseFuseDelay, 44);
  EXPECT_EQ(FindChip("ATmega161")->EraseFuseDelay, 9);
  EXPECT_EQ(FindChip("ATtiny12")->ResyncCommand, TResync::SpiTiming);
}

}  // namespace
