// libFuzzer entry point for chipburn's "MCU Settings.INI": the stored control states of the
// chip windows. The first byte picks the chip, the rest is the INI text. Whatever the file
// holds, a restored window shows only states its controls can take (a combo box index
// inside its items, a lock hint that is the hint of a lock box as restored), so no stored
// value reaches the chip's fuses or lock bits unless the user could have chosen it; and
// what the window stores reads back to the same states.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ChipForm.h"
#include "ChipTable.h"
#include "IniFile.h"
#include "programmer_test_support.h"

using namespace chipburn;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// One bench for the whole run: building the emulated device per input costs more than the
// reading itself.
// The images are emptied: a window fills them when it shows, which costs more than all the
// rest, and none of the checks here reads them.
EmuBench& Bench() {
  static EmuBench* bench = [] {
    auto* b = new EmuBench();
    for (auto* image : {&b->core.state.FlashImage, &b->core.state.FlashVerifyImage, &b->core.state.EepromImage,
                        &b->core.state.EepromVerifyImage})
      image->clear();
    return b;
  }();
  return *bench;
}

void CheckStates(const TChipForm& restored, const TChipForm& fresh) {
  const TChipLayout& layout = restored.Layout();
  for (const TControl& c : restored.Controls().All()) {
    const TControl& d = fresh.Controls()[c.Name];
    // Only the stored properties change; the items are the window's own.
    Check(c.Items == d.Items && c.Kind == d.Kind && c.Enabled == d.Enabled);
    if (c.Kind == ControlKind::ComboBox)
      Check(c.ItemIndex == d.ItemIndex || (c.ItemIndex >= 0 && c.ItemIndex < int(c.Items.size())));
  }
  for (const TLockField& f : layout.lock) {
    const int i = restored.Controls()[f.control].ItemIndex;
    Check(i == fresh.Controls()[f.control].ItemIndex || (i >= 0 && i < int(f.values.size())));
  }
  if (const TControl* label = restored.Controls().Find(layout.lbHintControl); label && !layout.lock.empty()) {
    bool truthful = label->Caption.empty() || label->Caption == fresh.Controls()[layout.lbHintControl].Caption;
    for (const TLockField& f : layout.lock) {
      const int i = restored.Controls()[f.control].ItemIndex;
      truthful = truthful || (i >= 0 && i < int(f.hints.size()) && f.hints[std::size_t(i)] == label->Caption);
    }
    Check(truthful);
  }
  // The bits built from the states; the sanitizers watch the table look-ups.
  (void)restored.FusesFromControls();
  (void)restored.LockFromControls();
}

}  // namespace

// With KESTREL_FUZZ_WRITE_SEEDS=<folder> the target writes one seed per chip (its window's
// stored states as the window saves them) into the folder and ends; tools/fuzz/run-fuzzers
// seeds the runs so.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = std::getenv("KESTREL_FUZZ_WRITE_SEEDS");
  if (!folder) return 0;
  const auto chips = ChipTable();
  for (std::size_t i = 0; i < chips.size() && i < 256; ++i) {
    auto form = ShowChipForm(Bench().core, chips[i].Name, nullptr);
    if (!form) continue;
    platform::IniFile saved = platform::IniFile::FromText("");
    form->Close(&saved);
    std::ofstream(std::string(folder) + "/" + chips[i].Name + ".ini", std::ios::binary)
        << char(i) << saved.ToText();
  }
  std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto chips = ChipTable();
  const TChipInfo& chip = chips[data[0] % chips.size()];
  const platform::IniFile ini = platform::IniFile::FromText(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  ProgrammerCore& core = Bench().core;

  auto fresh = ShowChipForm(core, chip.Name, nullptr);
  if (!fresh) return 0;  // a chip without a window yet
  auto restored = ShowChipForm(core, chip.Name, &ini);
  Check(restored != nullptr);
  CheckStates(*restored, *fresh);

  // What the window stores comes back as it was.
  platform::IniFile saved = platform::IniFile::FromText("");
  restored->Close(&saved);
  auto again = ShowChipForm(core, chip.Name, &saved);
  Check(again != nullptr);
  Check(again->Controls().StoredLines(again->Layout().stored) ==
        restored->Controls().StoredLines(restored->Layout().stored));
  again->Close(nullptr);
  fresh->Close(nullptr);
  return 0;
}
