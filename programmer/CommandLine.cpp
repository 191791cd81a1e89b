#include "CommandLine.h"

#include <cctype>
#include <filesystem>

#include "ChipTable.h"
#include "Paths.h"

namespace {

// The slot an option letter selects, or -1 for a letter that is no option.
int SlotOfLetter(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'P': return csDevice;
    case 'F': return csFlashFile;
    case 'E': return csErase;
    case 'B': return csBlank;
    case 'W': return csWrite;
    case 'V': return csVerify;
    case 'R': return csRead;
    case 'T': return csTiming;
    default: return -1;
  }
}

bool IsActionSlot(int slot) { return slot >= csErase && slot <= csRead; }

// The recent lists compare names exactly, so "./" and "../" are resolved here.
std::string AbsoluteTo(const std::string& dir, const std::string& path) {
  if (path.empty()) return path;
  const std::string full = path[0] == '/' || dir.empty() ? path : platform::IncludeTrailingSeparator(dir) + path;
  return std::filesystem::path(full).lexically_normal().string();
}

}  // namespace

TCommandLine ParseCommandLine(std::span<const std::string> args, const std::string& callerDir) {
  TCommandLine cl;
  int slot = -1;  // the option whose value is being collected
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      slot = arg.size() >= 2 && std::isalpha(static_cast<unsigned char>(arg[1])) ? SlotOfLetter(arg[1]) : -1;
      if (slot < 0) continue;
      std::string& value = cl.Slots[slot];
      value = IsActionSlot(slot) ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])))) : "";
      value += arg.substr(2);
      continue;
    }
    if (slot < 0) continue;
    std::string& value = cl.Slots[slot];
    if (!value.empty() && !(IsActionSlot(slot) && value.size() == 1)) value += ' ';
    value += arg;
  }
  for (std::string& s : cl.Slots) s = platform::Trim(s);
  if (!cl.Slots[csDevice].empty()) {
    cl.ChipIndex = ChipIndex(cl.Slots[csDevice]);
    if (cl.ChipIndex < 0) {
      cl.UnknownChip = true;
      ClearPendingActions(cl.Slots);
    }
  }
  cl.ShowTimes = platform::SameText(cl.Slots[csTiming], "ON");
  if (!cl.Slots[csFlashFile].empty()) {
    cl.Slots[csFlashFile] = AbsoluteTo(callerDir, cl.Slots[csFlashFile]);
    if (!platform::FileExists(cl.Slots[csFlashFile])) {
      cl.FlashFileMissing = true;
      cl.FlashFileIsFolder = platform::DirectoryExists(cl.Slots[csFlashFile]);
      ClearPendingActions(cl.Slots);
    }
  }
  return cl;
}

void ClearPendingActions(TPendingOptions& slots) {
  for (int s = csErase; s <= csRead; ++s) slots[s].clear();
}

TChainAction TakeNextAction(TPendingOptions& slots) {
  static constexpr TChainAction kActions[] = {TChainAction::Erase, TChainAction::Blank, TChainAction::Write,
                                              TChainAction::Verify, TChainAction::Read};
  for (int s = csErase; s <= csRead; ++s) {
    if (slots[s].empty()) continue;
    slots[s].clear();
    return kActions[s - csErase];
  }
  return TChainAction::None;
}
