// libFuzzer entry point for chipburn's command line: the input is the argument list, one
// argument per NUL-separated piece, read against a caller folder that holds a file
// ("a.hex") and a folder ("d"). Whatever the line, the parse keeps its promises: a chip it
// names is one of the list, an unknown chip, a missing -f file or a bad argument leaves no
// operation pending, an operation slot holds its own letter first, and the pending
// operations come out once each in the fixed order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ChipTable.h"
#include "CommandLine.h"
#include "Paths.h"
#include "TempDir.h"

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const TempDir dir = [] {
    PreferMemoryTempDir();
    return TempDir("chipburn-cmdline-fuzz");
  }();
  static const bool laid = [] {
    dir.Write("a.hex", ":00000001FF\r\n");
    dir.Write("d/b.hex", ":00000001FF\r\n");
    return true;
  }();
  (void)laid;
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) args.emplace_back();
    else args.back() += char(data[i]);
  }
  const TCommandLine cl = ParseCommandLine(args, dir.Path());
  const auto chips = ChipTable();

  Check(cl.ChipIndex >= -1 && cl.ChipIndex < int(chips.size()));
  if (cl.ChipIndex >= 0) Check(platform::SameText(chips[std::size_t(cl.ChipIndex)].Name, cl.Slots[csDevice]));
  Check(cl.UnknownChip == (!cl.Slots[csDevice].empty() && cl.ChipIndex < 0));
  Check(!cl.FlashFileIsFolder || cl.FlashFileMissing);
  if (!cl.Slots[csFlashFile].empty()) {
    Check(cl.Slots[csFlashFile][0] == '/');
    Check(cl.FlashFileMissing != platform::FileExists(cl.Slots[csFlashFile]));
  } else {
    Check(!cl.FlashFileMissing);
  }
  Check(cl.ShowTimes == platform::SameText(cl.Slots[csTiming], "ON"));
  for (const std::string& s : cl.Slots)
    Check(s.empty() || ((unsigned char)s.front() > ' ' && (unsigned char)s.back() > ' '));
  static const char kLetters[] = "EBWVR";
  bool pending = false;
  for (int s = csErase; s <= csRead; ++s) {
    if (cl.Slots[s].empty()) continue;
    pending = true;
    Check(cl.Slots[s][0] == kLetters[s - csErase]);
  }
  if (cl.UnknownChip || cl.FlashFileMissing || !cl.BadArgument.empty()) Check(!pending);

  // The chain runs each pending operation once, in the order erase, blank, write, verify, read.
  TPendingOptions slots = cl.Slots;
  int last = -1;
  for (int n = 0;; ++n) {
    Check(n <= 5);
    const TChainAction a = TakeNextAction(slots);
    if (a == TChainAction::None) break;
    const int order = int(a) - int(TChainAction::Erase);
    Check(order > last && !cl.Slots[csErase + order].empty());
    last = order;
  }
  for (int s = csErase; s <= csRead; ++s) Check(slots[s].empty());
  Check(slots[csDevice] == cl.Slots[csDevice] && slots[csFlashFile] == cl.Slots[csFlashFile]);
  return 0;
}
