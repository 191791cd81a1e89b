/*
 * Sorts the arguments into eight slots and later hands the operations out one at a time.
 * ParseCommandLine collects the values, then checks the chip and the file; a bad argument, an
 * unknown chip or a file that is not found empties the operation slots but leaves the others for
 * the caller's report. TakeNextAction scans what remains from csErase to csRead, so the order of
 * TCmdSlot is the running order.
 */
#include "CommandLine.h"

#include <cctype>
#include <filesystem>

#include "ChipTable.h"
#include "Paths.h"

namespace {

// The slot an option letter selects, or -1 for a letter that is no option.
int SlotOfLetter(char c) {
  // The cast matters because toupper is undefined for a negative char, which a non-ASCII byte may
  // be.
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

// Relies on the five operation slots standing side by side in TCmdSlot.
bool IsActionSlot(int slot) { return slot >= csErase && slot <= csRead; }

// The recent lists compare names exactly, so "./" and "../" are resolved here.
std::string AbsoluteTo(const std::string& dir, const std::string& path) {
  if (path.empty()) return path;
  // From "/home/x", "../a.hex" becomes "/home/x/../a.hex" and then "/home/a.hex". The normalising
  // works on the text alone and follows no symbolic links.
  const std::string full = path[0] == '/' || dir.empty() ? path : platform::IncludeTrailingSeparator(dir) + path;
  return std::filesystem::path(full).lexically_normal().string();
}

}  // namespace

TCommandLine ParseCommandLine(std::span<const std::string> args, const std::string& callerDir) {
  TCommandLine cl;
  int slot = -1;  // the option whose value is being collected
  // The first argument that is no option, or that an option cannot take.
  auto bad = [&cl](const std::string& arg) {
    if (cl.BadArgument.empty()) cl.BadArgument = arg;
  };
  for (const std::string& arg : args) {
    if (!arg.empty() && arg[0] == '-') {
      // One letter after the dash decides, so "-flash.hex" is -f with the value "lash.hex". A dash
      // argument that opens nothing sets the slot to -1, so that words after it are not added to
      // the option before.
      slot = arg.size() >= 2 && std::isalpha(static_cast<unsigned char>(arg[1])) ? SlotOfLetter(arg[1]) : -1;
      if (slot < 0) {
        bad(arg);
        continue;
      }
      std::string& value = cl.Slots[slot];
      // Assigning here is what makes a repeated option replace the earlier value. An operation
      // starts with its letter, which marks its slot as pending.
      value = IsActionSlot(slot) ? std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])))) : "";
      value += arg.substr(2);
      // An operation takes no value: "-w prog.hex" lacks its -f.
      if (IsActionSlot(slot) && arg.size() > 2) bad(arg);
      continue;
    }
    if (slot < 0 || IsActionSlot(slot)) {
      bad(arg);
      if (slot < 0) continue;
    }
    std::string& value = cl.Slots[slot];
    // The blank goes between words but not after a lone operation letter: "-f", "my", "file.hex"
    // gives "my file.hex".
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
  if (!cl.BadArgument.empty()) ClearPendingActions(cl.Slots);
  cl.ShowTimes = platform::SameText(cl.Slots[csTiming], "ON");
  if (!cl.Slots[csFlashFile].empty()) {
    // The path is made absolute before the test, since the process that started this line may have
    // run in another folder.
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
  // Indexed by distance from csErase, so this list must keep the enum's order: csWrite lies two
  // places after csErase and gives Write.
  static constexpr TChainAction kActions[] = {TChainAction::Erase, TChainAction::Blank, TChainAction::Write,
                                              TChainAction::Verify, TChainAction::Read};
  for (int s = csErase; s <= csRead; ++s) {
    if (slots[s].empty()) continue;
    // Emptying the slot before returning lets a caller loop until None without running an
    // operation twice.
    slots[s].clear();
    return kActions[s - csErase];
  }
  return TChainAction::None;
}

bool AsksForHelp(std::span<const std::string> args) {
  // Whole arguments are compared, so "-help" does not count.
  for (const std::string& a : args)
    if (a == "--help" || a == "-h" || a == "-H") return true;
  return false;
}

const char* CommandLineHelp() {
  return "Usage: chipburn [-p CHIP] [-f FILE] [-e] [-b] [-w] [-v] [-r] [-t on]\n"
         "\n"
         "Programs AVR chips through the USB programming device. The options, in either case:\n"
         "  -p CHIP   select the chip, a name of the chip list such as ATmega16\n"
         "  -f FILE   load this FLASH HEX file (without -f the last one is loaded again)\n"
         "  -e        erase the chip\n"
         "  -b        blank check (does nothing yet)\n"
         "  -w        write what the Setup window names (FLASH, EEPROM, lock and fuse bits),\n"
         "            then verify when \"Verify Chip Writes\" is on\n"
         "  -v        verify the chip against the buffers\n"
         "  -r        read the chip into the buffers\n"
         "  -t on     show how long each operation took\n"
         "  --help    show this text and exit\n"
         "\n"
         "The operations run in the order erase, blank check, write, verify, read. A chipburn\n"
         "started while another one runs hands its command line to that one and exits 0 once\n"
         "it has been taken.\n"
         "\n"
         "Exit status, when the window closes (with CHIPBURN_QUIT_WHEN_DONE=1 in the\n"
         "environment it closes by itself once the command line's operations have ended):\n"
         "  0  every operation completed, and every verify found no difference\n"
         "  1  an operation failed, was aborted or refused, or a verify found differences\n"
         "  2  a command line was refused and nothing of it was done: an unknown option or\n"
         "     argument, an unknown chip, or a HEX file that is missing or does not load\n"
         "  3  chipburn could not work: no display, or the running chipburn did not take the\n"
         "     command line handed to it\n";
}
