/*
 * Runs the programmer's operations as a chain of posted messages. A parsed command line fills the
 * option slots in the shared state, WM_NEXT_ACTION takes one action from them and posts its run
 * message, and the driver behind that message calls the chip window and then EndOperation, which
 * posts WM_NEXT_ACTION again or clears the slots. A chip window has to exist before a HEX file
 * loads or an operation runs, so the chip is selected before the files are handled. The memory
 * images, file names, stop request and error counters live in ProgrammerState, where the chip
 * windows reach them too.
 */
#include "ProgrammerMain.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "CommandLine.h"
#include "HexFile.h"
#include "IniFile.h"
#include "Paths.h"
#include "RecordingPorts.h"
#include "Registry.h"

namespace chipburn {

namespace {
const char kAbortPanel[] = " Press <ESC> to Abort Operation...";

void ErrorBox(ProgrammerCore& core, const std::string& text) {
  core.ui.MessageBox(text, "Error", BoxIcon::Error, BoxButtons::Ok);
}

// The reader's one box: its error, or what it skipped of a file that loaded.
void ReportRead(ProgrammerCore& core, const THexReadResult& r) {
  if (!r.Ok) ErrorBox(core, r.Message());
  else if (!r.Notice.empty()) core.ui.MessageBox(r.Notice, "Warning", BoxIcon::Warning, BoxButtons::Ok);
}

// A `from` past the end is cut to the image size, so a chip as large as the image leaves an empty
// range and the answer false. Only 0xFF counts as blank; a single 0x00 beyond the chip is already
// data.
bool NonBlankBeyond(const std::vector<std::uint8_t>& image, std::size_t from) {
  return std::any_of(image.begin() + long(std::min(from, image.size())), image.end(),
                     [](std::uint8_t b) { return b != 0xFF; });
}
}  // namespace

// Frequencies in MHz. The registry stores the index and not the frequency, so reordering this
// table changes what a stored setting means. The default index 2 gives 4.0, which matches the
// initial TargetClockMHz.
const double TProgrammerMain::kClocks[16] = {1.0,  2.0,  4.0,  6.0,  8.0,  10.0, 11.0592, 12.0,
                                             16.0, 20.0, 24.0, 25.0, 27.0, 30.0, 32.0,    33.0};

const char* OpResultName(OpResult r) {
  switch (r) {
    case OpResult::Completed: return "Completed";
    case OpResult::Aborted: return "Aborted";
    default: return "Failed";
  }
}

TProgrammerMain::TProgrammerMain(ProgrammerCore& core, platform::Registry* registry, platform::IniFile* mcuSettings)
    : core_(core), registry_(registry), ini_(mcuSettings) {}

// Hands ini_ to the chip window, so the INI object has to outlive this one. The registry is not
// touched here.
TProgrammerMain::~TProgrammerMain() {
  if (chip_) chip_->Close(ini_);
}

// The chip window puts its state into the INI object first, and UpdateFile comes after it so that
// this state is part of what is written. The stop request is raised last, for an operation that
// may still be running.
void TProgrammerMain::Close() {
  if (chip_) chip_->Close(ini_);
  if (ini_) ini_->UpdateFile();
  if (registry_) {
    registry_->WriteInteger(kChipburnRegistryKey, "AT Index", chipIndex_);
    registry_->WriteInteger(kChipburnRegistryKey, "AT SPI Clk", clockIndex_);
  }
  core_.state.AbortRequested = true;
}

std::string TProgrammerMain::Caption() const { return "Veltrona - CHIPBURN Programmer    [ v2.08 ]"; }

std::string TProgrammerMain::FormatHardwareInfo() const {
  char v[64];
  const auto& b = core_.queue.prog.FirmwareVersionBytes;
  std::snprintf(v, sizeof v, "%02u.%02u.%02u.%02u", unsigned(b[0]), unsigned(b[1]), unsigned(b[2]), unsigned(b[3]));
  return " HW:  " + core_.state.ProgrammerName + "   v" + v;
}

// Works from core_.usb.Devices, so that list has to be refreshed before this call. Devices are
// matched by path alone: a programmer that comes back under another path counts as gone, and its
// name leaves the panel.
void TProgrammerMain::DevicesChanged() {
  std::string& shown = core_.state.ShownProgrammerPath;
  if (shown.empty()) return;
  const auto& devices = core_.usb.Devices;
  if (std::any_of(devices.begin(), devices.end(), [&](const TDevice& d) { return d.Path == shown; })) return;
  shown.clear();
  core_.status.SetPanel(StatusBar::Main, 2, "");
}

void TProgrammerMain::UpdateFilePanels() {
  core_.status.SetPanel(StatusBar::FlashFile, 0, "    FLASH HEX File: " + core_.state.FlashFileName);
  core_.status.SetPanel(StatusBar::EepromFile, 0, " EEPROM HEX File: " + core_.state.EepromFileName);
}

// The recent lists have to be loaded before their first entries are taken as the current file
// names, and those names have to be set before ParseCommandLine, which reloads these files.
// Without a registry the defaults of the members stay.
void TProgrammerMain::FirstActivation(const std::vector<std::string>& args, const std::string& callerDir) {
  long index = 0;
  if (registry_) {
    index = registry_->ReadInteger(kChipburnRegistryKey, "AT Index", 0);
    clockIndex_ = int(registry_->ReadInteger(kChipburnRegistryKey, "AT SPI Clk", 2));
    Setup.VerifyChipWrites = registry_->ReadBool(kChipburnRegistryKey, "Verify WR", true);
    Setup.ProgramMemory = registry_->ReadBool(kChipburnRegistryKey, "Program FLASH", true);
    Setup.Eeprom = registry_->ReadBool(kChipburnRegistryKey, "Program EE", true);
    Setup.LockBits = registry_->ReadBool(kChipburnRegistryKey, "Program LOCK", true);
    Setup.FuseBits = registry_->ReadBool(kChipburnRegistryKey, "Program FUSE", true);
    RecentFlash.Load(*registry_);
    RecentEeprom.Load(*registry_);
  }
  core_.state.FlashFileName = RecentFlash.Entry(0);
  core_.state.EepromFileName = RecentEeprom.Entry(0);
  // A stored index may not fit the chip table; it then falls back to the first chip. A chip named
  // on the command line still replaces it below.
  if (index < 0 || index >= long(ChipTable().size())) index = 0;
  chipIndex_ = int(index);
  SelectClock(clockIndex_);
  ParseCommandLine(args, callerDir);
  // Posted even when no operation is pending: TakeNextAction then yields None and the chain ends
  // at once.
  core_.poster.Post(WM_NEXT_ACTION);
}

// Choosing the chip whose window is already open keeps that window. A chip whose window could not
// be created is tried again each time, because chip_ is null then. On such a failure chipIndex_
// has still moved to the new chip, and the drivers refuse to run until another chip is selected.
bool TProgrammerMain::SelectChip(int index) {
  if (index < 0 || index >= int(ChipTable().size())) return false;
  chipIndex_ = index;
  if (index == lastChipIndex_ && chip_) return true;
  if (chip_) {
    chip_->Close(ini_);
    chip_.reset();
  }
  // The window this pointer may name has just been destroyed, so it is cleared before anything
  // else can follow it.
  core_.state.CurrentChipForm = nullptr;
  lastChipIndex_ = index;
  core_.progress.SetVisible(false);
  const char* name = ChipTable()[std::size_t(index)].Name;
  chip_ = ShowChipForm(core_, name, ini_);
  if (!chip_)
    ErrorBox(core_, std::string("The ") + name +
                        " cannot be programmed yet: its lock and fuse layout is missing.\r\nNothing will run on it.");
  return chip_ != nullptr;
}

// An index outside the table changes neither the index nor the frequency. Index 6, for example,
// sets 11.0592 MHz.
void TProgrammerMain::SelectClock(int index) {
  if (index < 0 || index >= 16) return;
  clockIndex_ = index;
  core_.state.TargetClockMHz = kClocks[index];
}

// Looks at the slots from csErase to csRead only; the chip, file and timing slots ask for no
// operation. The loop relies on the operation slots being consecutive.
bool TProgrammerMain::ActionsPending() const {
  for (int s = csErase; s <= csRead; ++s)
    if (!core_.state.PendingOptions[std::size_t(s)].empty()) return true;
  return false;
}

void TProgrammerMain::ClearPendingActions() {
  for (int s = csErase; s <= csRead; ++s) core_.state.PendingOptions[std::size_t(s)].clear();
}

// The order matters: the slots are filled first so that a later refusal can clear them, and the
// chip is selected before any file is loaded, because the load functions do nothing without a chip
// window.
void TProgrammerMain::ParseCommandLine(const std::vector<std::string>& args, const std::string& callerDir) {
  // The leading :: picks the free parser, which this member's own name would otherwise hide.
  const TCommandLine cl = ::ParseCommandLine(std::span<const std::string>(args), callerDir);
  std::copy(cl.Slots.begin(), cl.Slots.end(), core_.state.PendingOptions.begin());
  core_.state.HasPendingOptions = true;
  // A negative index means the line gave no usable chip, and the current selection stays.
  if (cl.ChipIndex >= 0) chipIndex_ = cl.ChipIndex;
  SelectChip(chipIndex_);
  // A line nobody knows the meaning of runs nothing.
  if (!cl.BadArgument.empty()) {
    ErrorBox(core_, (cl.BadArgument[0] == '-' ? "Unknown option \"" : "Unexpected argument \"") + cl.BadArgument +
                        "\" (chipburn --help lists the options).\r\nNothing was done.");
    NoteExit(ecCommandLine);
  }
  // An unknown chip is never taken to mean the one that happens to be selected.
  if (cl.UnknownChip) {
    ErrorBox(core_, "Unknown chip \"" + cl.Slots[csDevice] + "\": it is not in the chip list.\r\nNothing was done.");
    NoteExit(ecCommandLine);
  }
  core_.state.ShowTimes = cl.ShowTimes;
  // A file that does not load leaves nothing to program: the pending operations go.
  auto refuse = [this] {
    ClearPendingActions();
    NoteExit(ecCommandLine);
  };
  const std::string file = cl.Slots[csFlashFile];
  if (!file.empty() && !cl.FlashFileMissing) {
    if (!LoadFlashHexFile(file)) refuse();
  } else {
    // Reached when the line names no FLASH file or one that cannot be used. In the second case
    // refuse has emptied the slots before the last file is reloaded, so ActionsPending is false
    // and a failed reload does not refuse again.
    if (cl.FlashFileIsFolder) {
      ErrorBox(core_, "\"" + file + "\" is a folder, not a HEX file.\r\nNothing was done.");
      refuse();
    } else if (cl.FlashFileMissing) {
      ErrorBox(core_, "Error at line 0\r\nFile not found !");
      refuse();
    }
    // The last file, loaded again: one that no longer loads leaves the buffer of before,
    // which the line's operations must not program.
    if (!core_.state.FlashFileName.empty() && !ReloadFlash() && ActionsPending()) refuse();
  }
  // The EEPROM file is always the last one used. If it fails to load, the line is refused only
  // when operations are pending; with none, the reader's box is all that happens.
  if (!core_.state.EepromFileName.empty() && !ReloadEeprom() && ActionsPending()) refuse();
  UpdateFilePanels();
}

void TProgrammerMain::SaveRecent() {
  if (!registry_) return;
  RecentFlash.Save(*registry_);
  RecentEeprom.Save(*registry_);
}

// The name becomes current and enters the recent list even when the read fails; only the return
// value and the box tell the difference.
bool TProgrammerMain::LoadFlashHexFile(const std::string& fileName) {
  if (!chip_ || fileName.empty()) return false;
  core_.state.FlashFileName = fileName;
  const THexReadResult r = ReadFlashHex(fileName, std::span<std::uint8_t>(core_.state.FlashImage),
                                        [this](std::size_t i, std::size_t n) {
                                          core_.progress.SetRange(0, long(n) - 1);
                                          core_.progress.SetPosition(long(i));
                                        });
  core_.progress.SetPosition(0);
  ReportRead(core_, r);
  RecentFlash.PutAtFront(fileName);
  SaveRecent();
  UpdateFilePanels();
  return r.Ok;
}

bool TProgrammerMain::LoadEepromHexFile(const std::string& fileName) {
  if (!chip_ || fileName.empty()) return false;
  core_.state.EepromFileName = fileName;
  const THexReadResult r = ReadEepromHex(fileName, std::span<std::uint8_t>(core_.state.EepromImage),
                                         [this](std::size_t i, std::size_t n) {
                                           core_.progress.SetRange(0, long(n) - 1);
                                           core_.progress.SetPosition(long(i));
                                           // Lets window messages through during the load, so
                                           // other handlers can run before the image is complete.
                                           // The FLASH load does not do this.
                                           core_.pump.ProcessMessages();
                                         });
  core_.progress.SetPosition(0);
  ReportRead(core_, r);
  RecentEeprom.PutAtFront(fileName);
  SaveRecent();
  UpdateFilePanels();
  return r.Ok;
}

// True means that no present file failed to load, not that one was loaded: a missing chip window
// or file also gives true. A file that is gone has its name cleared so that the panel stops
// showing it.
bool TProgrammerMain::ReloadFlash() {
  if (!chip_) return true;
  const std::string& f = core_.state.FlashFileName;
  if (!f.empty() && platform::FileExists(f)) {
    const THexReadResult r = ReadFlashHex(f, std::span<std::uint8_t>(core_.state.FlashImage));
    ReportRead(core_, r);
    return r.Ok;
  }
  core_.state.FlashFileName.clear();
  UpdateFilePanels();
  return true;
}

bool TProgrammerMain::ReloadEeprom() {
  if (!chip_) return true;
  const std::string& f = core_.state.EepromFileName;
  if (!f.empty() && platform::FileExists(f)) {
    const THexReadResult r = ReadEepromHex(f, std::span<std::uint8_t>(core_.state.EepromImage));
    ReportRead(core_, r);
    return r.Ok;
  }
  core_.state.EepromFileName.clear();
  UpdateFilePanels();
  return true;
}

// Writes only as many bytes as the chip holds, not the whole image. The chip's size must not
// exceed the image, since the span is built without a check.
bool TProgrammerMain::SaveFlash(const std::string& fileName) {
  if (!chip_) return false;
  const THexWriteResult r =
      WriteFlashHex(fileName, std::span<const std::uint8_t>(core_.state.FlashImage.data(), chip_->FlashSize()));
  if (!r.Ok) ErrorBox(core_, r.Error);
  return r.Ok;
}

bool TProgrammerMain::SaveEeprom(const std::string& fileName) {
  if (!chip_) return false;
  const THexWriteResult r =
      WriteEepromHex(fileName, std::span<const std::uint8_t>(core_.state.EepromImage.data(), chip_->EepromSize()));
  if (!r.Ok) ErrorBox(core_, r.Error);
  return r.Ok;
}

// The choice is saved before the file is read, so it stays in the recent list even if loading
// fails. If the file no longer exists, ReloadFlash clears the name again and refreshes the panel.
void TProgrammerMain::ChooseRecentFlash(int n) {
  const std::string name = RecentFlash.Choose(n);
  if (name.empty()) return;
  core_.state.FlashFileName = name;
  SaveRecent();
  UpdateFilePanels();
  ReloadFlash();
}

void TProgrammerMain::ChooseRecentEeprom(int n) {
  const std::string name = RecentEeprom.Choose(n);
  if (name.empty()) return;
  core_.state.EepromFileName = name;
  SaveRecent();
  UpdateFilePanels();
  ReloadEeprom();
}

// The settings take effect even without a registry. The drivers copy them at the start of each
// run, so a change applies from the next operation on. The key names have to match those
// FirstActivation reads.
void TProgrammerMain::ApplySetup(const TSetup& setup) {
  Setup = setup;
  if (!registry_) return;
  registry_->WriteInteger(kChipburnRegistryKey, "AT Index", chipIndex_);
  registry_->WriteInteger(kChipburnRegistryKey, "AT SPI Clk", clockIndex_);
  registry_->WriteBool(kChipburnRegistryKey, "Verify WR", setup.VerifyChipWrites);
  registry_->WriteBool(kChipburnRegistryKey, "Program FLASH", setup.ProgramMemory);
  registry_->WriteBool(kChipburnRegistryKey, "Program EE", setup.Eeprom);
  registry_->WriteBool(kChipburnRegistryKey, "Program LOCK", setup.LockBits);
  registry_->WriteBool(kChipburnRegistryKey, "Program FUSE", setup.FuseBits);
}

void TProgrammerMain::ShowDuration(const char* caption, std::int64_t startMs) {
  if (!core_.state.ShowTimes) return;
  // Taken before the box opens, so the time the user leaves it open is not counted.
  const std::int64_t ms = core_.clock.NowMs() - startMs;
  char text[64];
  std::snprintf(text, sizeof text, "%.2d:%.2d.%.2d", int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
  core_.ui.MessageBox(text, caption, BoxIcon::None, BoxButtons::Ok);
}

// Needs an open chip window, which the callers check first. Only the selected memories are tested:
// with 8192 bytes of FLASH, a 0x00 at offset 8192 refuses the run, but not when FLASH is switched
// off in Setup. FLASH is tested first, and one box at most is shown.
bool TProgrammerMain::RefuseDataBeyondChip(bool flash, bool eeprom, const char* nothingDone) {
  // An image with data the chip cannot hold would be programmed or compared cut short.
  if (flash && NonBlankBeyond(core_.state.FlashImage, chip_->FlashSize())) {
    ErrorBox(core_, std::string("The FLASH buffer holds data beyond the chip's FLASH size.\r\n") + nothingDone);
    return true;
  }
  if (eeprom && NonBlankBeyond(core_.state.EepromImage, chip_->EepromSize())) {
    ErrorBox(core_, std::string("The EEPROM buffer holds data beyond the chip's EEPROM size.\r\n") + nothingDone);
    return true;
  }
  return false;
}

// Every driver that got past its chip check ends here, once. The name also picks the abort text,
// and any name other than Write, Read or Verify gets the Erase text. A failure gets no box here;
// refused data, for one, has already shown its own.
void TProgrammerMain::EndOperation(const char* name, OpResult r, bool chainGoesOn) {
  core_.status.SetPanel(StatusBar::Main, 1, "");
  Log.push_back({name, r, core_.state.FlashErrors, core_.state.EepromErrors, core_.state.LockErrors,
                 core_.state.FuseErrors});
  if (r == OpResult::Aborted) {
    const std::string what = std::string(name) == "Write"  ? "Write aborted!\r\nThe chip may be only partly programmed."
                             : std::string(name) == "Read" ? "Read aborted!\r\nThe buffers may hold only part of the chip."
                             : std::string(name) == "Verify" ? "Verify aborted!\r\nThe chip was only partly verified."
                                                             : "Erase aborted!\r\nThe chip may be only partly erased.";
    core_.ui.MessageBox(what, "Warning", BoxIcon::Warning, BoxButtons::Ok);
  }
  if (r != OpResult::Completed) {
    // A failed or aborted operation ends the chain: nothing runs after it.
    NoteExit(ecOperationFailed);
    ClearPendingActions();
    return;
  }
  // Completed is all that counts here, so a verify that found differences lets the chain go on.
  if (chainGoesOn) core_.poster.Post(WM_NEXT_ACTION);
}

// Without a chip window it returns before EndOperation, so there is no log record and no next
// action is posted. Otherwise the duration box comes before EndOperation, so the next action is
// posted only after the user has closed it.
OpResult TProgrammerMain::RunRead() {
  if (!chip_) {
    NoteExit(ecOperationFailed);  // no chip window: the chip cannot be programmed
    return OpResult::Failed;
  }
  core_.status.SetPanel(StatusBar::Main, 1, kAbortPanel);
  core_.status.SetPanel(StatusBar::Main, 2, "");
  const std::int64_t start = core_.clock.NowMs();
  const OpResult r = chip_->Read();
  if (r == OpResult::Completed) ShowDuration("Read Time", start);
  EndOperation("Read", r, true);
  return r;
}

OpResult TProgrammerMain::RunVerify() {
  if (!chip_) {
    NoteExit(ecOperationFailed);  // no chip window: the chip cannot be programmed
    return OpResult::Failed;
  }
  core_.status.SetPanel(StatusBar::Main, 1, kAbortPanel);
  core_.status.SetPanel(StatusBar::Main, 2, "");
  ProgrammerState& st = core_.state;
  // The choices are copied to the shared state because that is where the chip window finds what to
  // compare.
  st.VerifyFlash = Setup.ProgramMemory;
  st.VerifyEeprom = Setup.Eeprom;
  st.VerifyLock = Setup.LockBits;
  st.VerifyFuse = Setup.FuseBits;
  if (RefuseDataBeyondChip(st.VerifyFlash, st.VerifyEeprom, "Nothing was verified.")) {
    EndOperation("Verify", OpResult::Failed, true);
    return OpResult::Failed;
  }
  const std::int64_t start = core_.clock.NowMs();
  const OpResult r = chip_->Verify();
  if (r == OpResult::Completed) {
    ShowDuration("Verify Time", start);
    // Differences do not change the result, which stays Completed; the counters decide between the
    // two boxes and raise the exit status.
    if (st.FlashErrors || st.EepromErrors || st.LockErrors || st.FuseErrors) {
      NoteExit(ecOperationFailed);
      ErrorBox(core_, "\tDifferences found !\t\r\n\r\n- FLASH:  " + std::to_string(st.FlashErrors) + " Error(s)\r\n" +
                          "- EEPROM: " + std::to_string(st.EepromErrors) + " Error(s)\r\n" +
                          "- LOCK bits: " + std::to_string(st.LockErrors) + " Error(s)\r\n" +
                          "- FUSE bits: " + std::to_string(st.FuseErrors) + " Error(s)");
    } else {
      core_.ui.MessageBox("There are no differences.\r\nVerification SUCCESS!", "Information", BoxIcon::Information,
                          BoxButtons::Ok);
    }
  }
  EndOperation("Verify", r, true);
  return r;
}

OpResult TProgrammerMain::RunWrite() {
  if (!chip_) {
    NoteExit(ecOperationFailed);  // no chip window: the chip cannot be programmed
    return OpResult::Failed;
  }
  core_.status.SetPanel(StatusBar::Main, 1, kAbortPanel);
  core_.status.SetPanel(StatusBar::Main, 2, "");
  ProgrammerState& st = core_.state;
  st.ProgFlash = Setup.ProgramMemory;
  st.ProgEeprom = Setup.Eeprom;
  st.ProgLock = Setup.LockBits;
  st.ProgFuse = Setup.FuseBits;
  st.VerifyAfterWrite = Setup.VerifyChipWrites;
  if (RefuseDataBeyondChip(st.ProgFlash, st.ProgEeprom, "Nothing was programmed.")) {
    EndOperation("Write", OpResult::Failed, true);
    return OpResult::Failed;
  }
  const std::int64_t start = core_.clock.NowMs();
  const OpResult r = chip_->Write();
  if (r == OpResult::Completed) {
    ShowDuration("Write Time", start);
    // Asks for the verify by filling its slot, so it runs as a separate action with its own
    // record. This has to happen before EndOperation posts WM_NEXT_ACTION. Without a parsed
    // command line RunNextAction would ignore the slot, so it is left alone.
    if (st.VerifyAfterWrite && st.HasPendingOptions) st.PendingOptions[csVerify] = "V";
  }
  EndOperation("Write", r, true);
  return r;
}

// Follows the same path as the other drivers, but shows neither the abort hint nor a duration.
OpResult TProgrammerMain::RunErase() {
  if (!chip_) {
    NoteExit(ecOperationFailed);  // no chip window: the chip cannot be programmed
    return OpResult::Failed;
  }
  core_.status.SetPanel(StatusBar::Main, 2, "");
  const OpResult r = chip_->Erase();
  EndOperation("Erase", r, true);
  return r;
}

// Takes one action per message and posts it instead of calling the driver, so control returns to
// the message loop between operations. If Erase and then Write come up, the messages are
// WM_NEXT_ACTION, WM_RUN_ERASE, WM_NEXT_ACTION, WM_RUN_WRITE, WM_NEXT_ACTION; the last finds None
// and posts nothing.
void TProgrammerMain::RunNextAction() {
  if (!core_.state.HasPendingOptions) return;
  switch (TakeNextAction(core_.state.PendingOptions)) {
    case TChainAction::Erase: core_.poster.Post(WM_RUN_ERASE); break;
    case TChainAction::Blank: core_.poster.Post(WM_RUN_BLANK); break;
    case TChainAction::Write: core_.poster.Post(WM_RUN_WRITE); break;
    case TChainAction::Verify: core_.poster.Post(WM_RUN_VERIFY); break;
    case TChainAction::Read: core_.poster.Post(WM_RUN_READ); break;
    case TChainAction::None: break;
  }
}

// The drivers' results are dropped here because EndOperation has already logged them and decided
// how the chain goes on.
void TProgrammerMain::HandleMessage(int message) {
  switch (message) {
    case WM_NEXT_ACTION: RunNextAction(); break;
    case WM_RUN_ERASE: RunErase(); break;
    // The blank check does nothing yet; the chain goes on past it.
    case WM_RUN_BLANK: core_.poster.Post(WM_NEXT_ACTION); break;
    case WM_RUN_WRITE: RunWrite(); break;
    case WM_RUN_VERIFY: RunVerify(); break;
    case WM_RUN_READ: RunRead(); break;
    default: break;
  }
}

// A message leaves the queue before it is handled, because its handler may post the next one to
// the same queue. The limit bounds a chain that keeps posting; messages beyond it stay queued. An
// action takes two messages, one to choose it and one to run it.
void RunPostedMessages(TProgrammerMain& main, QueuePoster& poster, std::size_t limit) {
  for (std::size_t n = 0; n < limit && !poster.posted.empty(); ++n) {
    const int m = poster.posted.front();
    poster.posted.pop_front();
    main.HandleMessage(m);
  }
}

}  // namespace chipburn
