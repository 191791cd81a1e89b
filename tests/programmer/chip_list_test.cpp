// One chip list for both programs: kestrel's device list (the device units under Defs/,
// as ide/DeviceList scans them), the device constants in those units, chipburn's chip table
// and the instruction patterns of the emulated chips name the same chips with the same
// signatures and sizes; and the Python generators read ChipList.h as the compiler does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChipList.h"
#include "ChipTable.h"
#include "DeviceList.h"
#include "InstructionPatterns.h"
#include "Paths.h"

namespace {

const std::string kSource = KESTREL_SOURCE_DIR;

// The device constants of a device unit: "  NAME = value;" lines of its const sections,
// decimal or "$" hex.
std::map<std::string, long> DeviceConstants(const std::string& path) {
  std::map<std::string, long> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string name, eq, value;
    if (!(s >> name >> eq >> value) || eq != "=" || value.empty() || value.back() != ';') continue;
    value.pop_back();
    const bool hex = value[0] == '$';
    try {
      std::size_t used = 0;
      const long v = std::stol(value.substr(hex ? 1 : 0), &used, hex ? 16 : 10);
      if (used == value.size() - (hex ? 1 : 0)) out.emplace(name, v);
    } catch (const std::exception&) {
    }
  }
  return out;
}

std::vector<std::string> UpperNames() {
  std::vector<std::string> names;
  for (const TChipInfo& c : ChipTable()) names.push_back(platform::UpperCase(c.Name));
  return names;
}

TEST(ChipList, KestrelsDeviceListIsChipburnsChipList) {
  const std::string defs = kSource + "/Defs";
  TDeviceList list;
  std::vector<std::string> scanned;
  for (const std::string& path : ScanDeviceUnits(defs)) {
    if (!IsDeviceUnitPath(path, defs)) continue;
    list.AddDevice(DeviceNameFromPath(path));
    scanned.push_back(DeviceNameFromPath(path));
  }
  std::vector<std::string> table = UpperNames();
  std::sort(scanned.begin(), scanned.end());
  std::sort(table.begin(), table.end());
  EXPECT_EQ(scanned, table);
  // Each chip once, below the separator.
  ASSERT_EQ(list.Items().size(), ChipTable().size() + 1);
  EXPECT_EQ(list.Items().front(), kDeviceSeparator);
  for (const TChipInfo& c : ChipTable()) EXPECT_GT(list.IndexOf(c.Name), 0) << c.Name;
}

TEST(ChipList, DeviceUnitsCarryTheTablesFacts) {
  for (const TChipInfo& c : ChipTable()) {
    SCOPED_TRACE(c.Name);
    const auto k = DeviceConstants(kSource + "/Defs/" + c.Name + ".apas");
    const auto get = [&](const char* name) -> std::optional<long> {
      const auto it = k.find(name);
      return it == k.end() ? std::nullopt : std::optional<long>(it->second);
    };
    EXPECT_EQ(get("FLASH_SIZE"), long(c.FlashSize));
    EXPECT_EQ(get("FLASHEND"), long(c.FlashSize / 2));
    EXPECT_EQ(get("FLASH_PAGE_SIZE"), long(c.PageBytes()));
    EXPECT_EQ(get("EEPROM_SIZE"), long(c.EepromSize));
    EXPECT_EQ(get("SRAM_SIZE"), long(c.RamSize));
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(get(("SIGNATURE_" + std::to_string(i)).c_str()), long(c.Signature[std::size_t(i)])) << i;
    EXPECT_EQ(!get("___NO_CALL"), c.HasCallJmp);
    EXPECT_EQ(get("HAS_MUL").has_value(), c.HasMul);
    const long core = get("CORE_VERSION").value_or(0);
    EXPECT_EQ(core == 3 || core == 5, c.EnhancedCore) << "CORE_VERSION " << core;
  }
}

TEST(ChipList, EmulatedChipsFollowTheTable) {
  ASSERT_EQ(chipburn::ChipPatternCount(), ChipTable().size());
  for (std::size_t i = 0; i < ChipTable().size(); ++i) {
    const TChipInfo& c = ChipTable()[i];
    const chipburn::ChipPatterns& p = chipburn::ChipPatternsAt(i);
    SCOPED_TRACE(c.Name);
    EXPECT_STREQ(p.name, c.Name);
    for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(p.signature[b], c.Signature[b]) << b;
    EXPECT_EQ(p.flashSize, c.FlashSize);
    EXPECT_EQ(p.flashPageBytes, c.PageBytes());
    EXPECT_EQ(p.eepromSize, c.EepromSize);
  }
}

// The generators' reader (chip_list.py) against the compiled rows, field by field.
TEST(ChipList, PythonReaderSeesTheCompiledRows) {
  const std::string cmd = "python3 -c \"import sys; sys.path.insert(0, '" + kSource +
                          "/programmer/chips'); import chip_list\n"
                          "for c in chip_list.read(): print(c.name, c.family, *c.signature, c.flash, c.flash_page, "
                          "c.eeprom, c.ram, int(c.call_jmp), int(c.mul), int(c.enhanced_core))\" 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string got;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) got.append(buf, n);
  ASSERT_EQ(pclose(p), 0) << got;

  // The family names as ChipTable.h declares them, in their order.
  const char* const families[] = {"Tiny12_15",     "Tiny",          "AT90S",        "ClassicMega",
                                  "Mega165Family", "Mega640Family", "Mega48Family", "OldMega"};
  std::string want;
  for (const TChipRow& r : kChipRows) {
    want += std::string(r.Name) + " " + families[int(r.Family)];
    for (auto b : r.Signature) want += " " + std::to_string(b);
    for (auto v : {r.FlashBytes, r.FlashPageBytes, r.EepromBytes, r.RamBytes}) want += " " + std::to_string(v);
    for (bool f : {r.CallJmp, r.Mul, r.EnhancedCore}) want += f ? " 1" : " 0";
    want += "\n";
  }
  EXPECT_EQ(got, want);
}

}  // namespace
