// chipburn-trace: runs chipburn's command line, or single operations, headless on the
// emulated programming device and prints what went over the wire and what the user saw.
//
//   chipburn-trace [options] [-- chipburn arguments]
//
// Options:
//   --device-chip NAME    chip on the emulated device (default ATmega8)
//   --chip-state FILE     load the device chip's saved state
//   --save-chip FILE      save the device chip's state at the end
//   --select NAME         chip selected in the chip list (default ATmega8)
//   --flash FILE          FLASH HEX file loaded before the operations
//   --eeprom FILE         EEPROM HEX file loaded before the operations
//   --ini FILE            "MCU Settings.INI" with the stored controls (read only)
//   --setup LIST          Setup boxes, e.g. flash=1,eeprom=0,lock=1,fuse=1,verify=0
//   --clock MHZ           target clock, one of the clock list's values (default 4.0)
//   --product TEXT        the device's product text
//   --fault NAME[=VALUE]  a fault of the device (repeatable): fail-send=N, fail-bulk=N,
//                         timeout=N, short-answer=N, short-bulk-in=N, corrupt-bulk=N,
//                         bad-status=COMMAND:K, no-echo=K, fail-enable=K, no-info, wrong-name,
//                         wrong-version, bit-flips=K, unplug=N, signature=1E9403
//   --answer yes|no       answer to the next Yes/No box (repeatable; default no)
//   --op read|verify|write|erase  one operation, as its button runs it (repeatable)
//   --names               end each control write with its commands' names ("# cmdDelay")
//
// bad-status names a command that answers a status, by its code in hex ("09") or its name
// ("cmdEepromWrite"): the device refuses it K times.
//
// Output, one line per event: "C P|I <hex>" control write, "A P|I <hex>" answer,
// "O <n> <hex>" bulk OUT, "N <n> <hex>" bulk IN (four or more equal bytes as "XX*k"),
// "W <ms>" wait; then "BOX <caption> | <text>" per message box, "OP <name> <result>
// FLASH=.. EEPROM=.. LOCK=.. FUSE=.." per operation, "COUNTS ...", the chip window's
// stored controls as INI lines, and the device chip's state.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>
#include <vector>

#include "ChipTable.h"
#include "CommandSet.h"
#include "EmulatedProgrammer.h"
#include "IniFile.h"
#include "ProgrammerMain.h"
#include "RecordingPorts.h"
#include "WireTrace.h"

using namespace chipburn;

namespace {

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "chipburn-trace: " << why << "\n(see the comment at the top of tools/chipburn-trace/main.cpp)\n";
  std::exit(2);
}

long Number(const std::string& s, int base = 10) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, base);
  if (s.empty() || *end) Usage("not a number: " + s);
  return v;
}

void ArmFault(EmulatedProgrammer& emu, const std::string& spec) {
  const std::size_t eq = spec.find('=');
  const std::string name = spec.substr(0, eq);
  const std::string value = eq == std::string::npos ? "" : spec.substr(eq + 1);
  EmulatorFaults& f = emu.faults;
  if (name == "fail-send") f.failSendAt = int(Number(value));
  else if (name == "fail-bulk") f.failBulkAt = int(Number(value));
  else if (name == "timeout") f.timeoutAt = int(Number(value));
  else if (name == "short-answer") f.shortAnswerAt = int(Number(value));
  else if (name == "short-bulk-in") f.shortBulkInAt = int(Number(value));
  else if (name == "corrupt-bulk") f.corruptBulkAt = int(Number(value));
  else if (name == "bad-status") {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) Usage("bad-status=COMMAND:K");
    const std::string command = value.substr(0, colon);
    const CommandSpec<ProgCommand>* spec = FindProgCommand(std::string_view(command));
    if (!spec) {
      const long code = Number(command, 16);
      if (code >= 0 && code <= 0xFF) spec = FindProgCommand(std::uint8_t(code));
    }
    if (!spec || !spec->answersStatus) Usage("bad-status: " + command + " is no command that answers a status");
    f.badStatusCommand = spec->command;
    f.badStatusCount = int(Number(value.substr(colon + 1)));
  } else if (name == "no-echo") f.noEchoTries = int(Number(value));
  else if (name == "fail-enable") f.failEnableRuns = int(Number(value));
  else if (name == "no-info") f.noInfoBlock = true;
  else if (name == "wrong-name") f.wrongName = true;
  else if (name == "wrong-version") f.wrongVersion = true;
  else if (name == "bit-flips") f.bitFlipsAfterWrite = int(Number(value));
  else if (name == "unplug") f.unplugAt = int(Number(value));
  else if (name == "signature") {
    if (value.size() != 6) Usage("signature=XXXXXX");
    for (int i = 0; i < 3; ++i) emu.Chip().signature[std::size_t(i)] = std::uint8_t(Number(value.substr(2 * i, 2), 16));
  } else Usage("unknown fault " + name);
}

}  // namespace

int main(int argc, char** argv) {
  std::string deviceChip = "ATmega8", chipState, saveChip, select = "ATmega8", flash, eeprom, iniPath, setup, product;
  double clockMHz = 4.0;
  bool names = false;
  std::vector<std::string> faults, ops, args;
  std::deque<bool> answers;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--") {
      for (++i; i < argc; ++i) args.push_back(argv[i]);
      break;
    }
    if (a == "--device-chip") deviceChip = next();
    else if (a == "--chip-state") chipState = next();
    else if (a == "--save-chip") saveChip = next();
    else if (a == "--select") select = next();
    else if (a == "--flash") flash = next();
    else if (a == "--eeprom") eeprom = next();
    else if (a == "--ini") iniPath = next();
    else if (a == "--setup") setup = next();
    else if (a == "--clock") clockMHz = std::strtod(next().c_str(), nullptr);
    else if (a == "--product") product = next();
    else if (a == "--fault") faults.push_back(next());
    else if (a == "--answer") answers.push_back(next() == "yes");
    else if (a == "--op") ops.push_back(next());
    else if (a == "--names") names = true;
    else Usage("unknown option " + a);
  }

  EmulatedProgrammer emu;
  if (!emu.SetChip(deviceChip)) Usage("unknown device chip " + deviceChip);
  if (!chipState.empty()) {
    std::string error;
    if (!emu.LoadChip(chipState, error)) Usage("chip state: " + error);
  }
  if (!product.empty()) emu.devices[0].product = product;
  for (const std::string& f : faults) ArmFault(emu, f);

  WireTrace trace;
  trace.nameCommands = names;
  emu.SetTrace(&trace);
  VirtualClock clock;
  clock.onWait = [&](std::int64_t ms) { trace.Wait(ms); };
  RecordingUi ui;
  ui.answers = answers;
  RecordingProgress progress;
  RecordingStatus status;
  QueuePoster poster;
  ProgrammerCore core(emu, ui, progress, status, clock, platform::NoPump(), poster);
  core.usb.Enumerate();
  platform::IniFile ini = iniPath.empty() ? platform::IniFile::FromText("") : platform::IniFile(iniPath);

  {
    TProgrammerMain main(core, nullptr, &ini);
    for (std::size_t at = 0; at < setup.size();) {
      std::size_t comma = setup.find(',', at);
      if (comma == std::string::npos) comma = setup.size();
      const std::string item = setup.substr(at, comma - at);
      at = comma + 1;
      const std::size_t eq = item.find('=');
      const bool on = eq != std::string::npos && item.substr(eq + 1) == "1";
      const std::string key = item.substr(0, eq);
      if (key == "flash") main.Setup.ProgramMemory = on;
      else if (key == "eeprom") main.Setup.Eeprom = on;
      else if (key == "lock") main.Setup.LockBits = on;
      else if (key == "fuse") main.Setup.FuseBits = on;
      else if (key == "verify") main.Setup.VerifyChipWrites = on;
      else Usage("unknown setup box " + key);
    }
    int clockIndex = -1;
    for (int k = 0; k < 16; ++k)
      if (TProgrammerMain::kClocks[k] == clockMHz) clockIndex = k;
    if (clockIndex < 0) Usage("the clock is not in the clock list");

    const int chipIndex = ChipIndex(select);
    if (chipIndex < 0) Usage("unknown chip " + select);
    std::vector<std::string> line{"-p" + select};
    line.insert(line.end(), args.begin(), args.end());
    main.FirstActivation(line, ".");
    main.SelectClock(clockIndex);
    if (!flash.empty()) main.LoadFlashHexFile(flash);
    if (!eeprom.empty()) main.LoadEepromHexFile(eeprom);
    RunPostedMessages(main, poster);
    for (const std::string& op : ops) {
      if (op == "read") main.RunRead();
      else if (op == "verify") main.RunVerify();
      else if (op == "write") main.RunWrite();
      else if (op == "erase") main.RunErase();
      else Usage("unknown operation " + op);
      RunPostedMessages(main, poster);
    }

    std::cout << trace.Text();
    for (const RecordedBox& b : ui.boxes) std::cout << "BOX " << b.caption << " | " << EscapeControls(b.text) << "\n";
    for (const TOperationRecord& r : main.Log)
      std::cout << "OP " << r.Name << " " << OpResultName(r.Result) << " FLASH=" << r.FlashErrors
                << " EEPROM=" << r.EepromErrors << " LOCK=" << r.LockErrors << " FUSE=" << r.FuseErrors << "\n";
    std::cout << "COUNTS control-write=" << emu.counts.controlWrites << " control-read=" << emu.counts.controlReads
              << " bulk-out=" << emu.counts.bulkOut << " bulk-in=" << emu.counts.bulkIn << "\n";
    if (TChipForm* form = main.Chip()) {
      std::cout << "[" << form->SectionName() << "]\n";
      for (const std::string& l : form->Controls().StoredLines(form->Layout().stored)) std::cout << l << "\n";
    }
  }
  std::cout << "CHIP\n" << emu.SaveChipText();
  if (!saveChip.empty() && !emu.SaveChip(saveChip)) {
    std::cerr << "chipburn-trace: cannot write " << saveChip << "\n";
    return 1;
  }
  return 0;
}
