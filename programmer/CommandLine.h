#pragma once
// chipburn's command line: the option slots and the order in which their operations run.
//
// The arguments come as the program received them (kestrel passes "-w", "-f<hex file>"
// and "-p<chip>" as three arguments). An argument opens an option only when it is "-"
// followed by one of the letters P, F, E, B, W, V, R, T (either case); the option's value
// is the rest of that argument plus every following argument that does not start with
// "-", joined by one blank, then trimmed. Anything else starting with "-" ("--help", "-x",
// "-1") opens nothing, ends the value before it and is a bad argument, and so is a word
// before any option or after an operation (E, B, W, V, R take no value: "-w prog.hex"
// lacks its -f); "/" never opens an option; quotes are plain characters (the shell has
// already removed them). A repeated option replaces the earlier value.
//
// Slot values: csDevice the chip name as given (looked up without regard to case);
// csFlashFile the file name with its case kept, made absolute against the caller's
// folder ("./" and "../" resolved); csErase ... csRead the upper-case letter followed by the value (non-empty =
// pending); csTiming the value, "ON" in any case switching the duration boxes on.
#include <array>
#include <span>
#include <string>

enum TCmdSlot { csDevice, csFlashFile, csErase, csBlank, csWrite, csVerify, csRead, csTiming };
using TPendingOptions = std::array<std::string, 8>;

struct TCommandLine {
  TPendingOptions Slots;
  // The -p chip's index in ChipTable(); -1 when there is no -p or it names no chip (the
  // current chip then stays selected).
  int ChipIndex = -1;
  // -p named no chip of the list: the pending operations have been cleared, so nothing is
  // programmed into whatever chip happens to be selected. The caller reports it.
  bool UnknownChip = false;
  bool ShowTimes = false;
  // -f named a file that does not exist: the pending operations have been cleared, so
  // nothing runs on whatever image happens to be loaded. The caller reports it (loading the
  // file through ReadFlashHex gives "Error at line 0\r\nFile not found !").
  bool FlashFileMissing = false;
  // -f named a folder (FlashFileMissing is set too): reported as a folder, not as missing.
  bool FlashFileIsFolder = false;
  // The first bad argument (see above), "" when there is none: the pending operations have
  // been cleared, as nobody knows what the line meant. The caller reports it.
  std::string BadArgument;
};

// The exit status of chipburn: how its command lines and operations went.
enum TExitCode {
  ecSuccess = 0,          // every operation completed, every verify found no difference
  ecOperationFailed = 1,  // an operation failed, was aborted or refused, or a verify found differences
  ecCommandLine = 2,      // a command line was refused: bad argument, unknown chip, HEX file not loaded
  ecCannotRun = 3,        // no display, or the running chipburn did not take a handed-over line
};

// "--help" or "-h" among the arguments: chipburn prints CommandLineHelp() and exits.
bool AsksForHelp(std::span<const std::string> args);
const char* CommandLineHelp();

// `args` without the program path; `callerDir` is the folder the starting process ran in
// (for a line handed over by a second start, that start's folder).
TCommandLine ParseCommandLine(std::span<const std::string> args, const std::string& callerDir);

// Empties the five operation slots. The caller runs this when the -f file fails to load,
// so that a bad file never gets programmed or verified.
void ClearPendingActions(TPendingOptions& slots);

enum class TChainAction { None, Erase, Blank, Write, Verify, Read };
// The next pending operation in the order erase, blank check, write, verify, read (whatever
// their order on the line); its slot is emptied. None when nothing is pending.
TChainAction TakeNextAction(TPendingOptions& slots);
