/*
 * Runs one chip's window: it converts between the lock and fuse controls and the chip's bit
 * values, and carries out read, verify, write and erase through the programmer. The chip info and
 * the layout supply the instructions, bit positions and delays. A chip operation begins with
 * Connect, makes its transfers and normally ends in Finish or CheckAbort, which both disconnect.
 * Failed transfers set failed_, which Connect clears and later steps turn into the result. The
 * images, the abort request and the error counts live in the shared core state.
 */
#include "ChipForm.h"

#include <algorithm>
#include <random>

#include "IniFile.h"

namespace chipburn {

namespace {
const char kProgrammerName[] = "Chipburn prog - AVR";

// One generator for the whole process, seeded once from the clock.
std::mt19937& Random(IClock& clock) {
  static std::mt19937 gen(static_cast<std::uint32_t>(clock.EpochSeconds()));
  return gen;
}
}  // namespace

TChipForm::TChipForm(ProgrammerCore& core, const TChipInfo& info, const TChipLayout& layout)
    : core_(core), info_(info), layout_(layout) {
  for (const TControl& c : layout.controls) controls_.Add(c);
  for (std::size_t i = 0; i < layout_.lock.size(); ++i) {
    // The handlers capture this form's address and the field's index, so the form must not move
    // and the lock list must keep its order while they are bound.
    controls_.Bind(layout_.lock[i].control, "Click", [this, i] { LockHint(i); });
    controls_.Bind(layout_.lock[i].control, "Enter", [this, i] { LockHint(i); });
  }
  // The bindings below depend on the layout: a control the chip lacks, or one with no alternative
  // texts, gets no handler.
  if (controls_.Find("ComboBox_CKSEL")) controls_.Bind("ComboBox_CKSEL", "Click", [this] { ClockSourceClick(); });
  if (controls_.Find("CheckBox_FuseCKOPT") && !layout_.crystalChecked.empty())
    controls_.Bind("CheckBox_FuseCKOPT", "Click", [this] { CrystalClick(); });
  if (controls_.Find("ComboBox_BOD") && !layout_.bodCkselItems.empty())
    controls_.Bind("ComboBox_BOD", "Click", [this] { BodClick(); });
  // The default fuses are applied after the bindings, because FusesToControls runs click handlers
  // that adapt the dependent lists.
  FusesToControls(info_.DefaultFuses);
  if (!layout_.lock.empty()) LockHint(0);
}

void TChipForm::LockHint(std::size_t field) {
  const TLockField& f = layout_.lock[field];
  const int i = controls_[f.control].ItemIndex;
  // No selection, or an item without a hint, empties the label.
  if (TControl* label = const_cast<TControl*>(controls_.Find(layout_.lbHintControl)))
    label->Caption = i >= 0 && i < int(f.hints.size()) ? f.hints[std::size_t(i)] : "";
}

void TChipForm::ClockSourceClick() {
  TControl* sut = Mutable("ComboBox_SUT");
  TControl* ckopt = Mutable("CheckBox_FuseCKOPT");
  TControl* pllck = Mutable("CheckBox_FusePLLCK");
  // The start-up choice is kept by index, not by text: entry 2 stays entry 2 when the clock source
  // brings a new list.
  const int sutIndex = sut ? sut->ItemIndex : -1;
  if (ckopt) {
    ckopt->Enabled = true;
    ckopt->Hint.clear();
  }
  if (pllck) {
    // PLLCK starts disabled and unchecked, and just a matching row can enable it again. The check
    // mark does not come back here; FusesToControls restores it from the fuse value after the
    // handlers have run.
    pllck->Enabled = false;
    pllck->Checked = false;
  }
  const int k = controls_["ComboBox_CKSEL"].ItemIndex;
  for (const TClockRow& row : layout_.clockRows) {
    // The first row that fits wins, so the row order matters. A negative parity accepts every
    // index in the range; parity 1 with the range 4 to 9 accepts 5, 7 and 9.
    if (k < row.firstIndex || k > row.lastIndex || (row.parity >= 0 && k % 2 != row.parity)) continue;
    if (sut && !row.sutItems.empty()) sut->Items = row.sutItems;
    if (ckopt && row.ckoptDisabled) {
      ckopt->Enabled = false;
      ckopt->Checked = false;
    } else if (ckopt) {
      ckopt->Hint = row.ckoptHint;
    }
    if (pllck && row.pllckEnabled) pllck->Enabled = true;
    break;
  }
  if (sut) sut->ItemIndex = sutIndex;
}

void TChipForm::BodClick() {
  TControl& cksel = controls_["ComboBox_CKSEL"];
  const int keep = cksel.ItemIndex;
  const int bod = controls_["ComboBox_BOD"].ItemIndex;
  // An index without a list of its own leaves the clock texts as they are; the clock choice is put
  // back in both cases.
  if (bod >= 0 && bod < int(layout_.bodCkselItems.size())) cksel.Items = layout_.bodCkselItems[std::size_t(bod)];
  cksel.ItemIndex = keep;
}

TControl* TChipForm::Mutable(const std::string& name) {
  return const_cast<TControl*>(controls_.Find(name));
}

void TChipForm::CrystalClick() {
  TControl& cksel = controls_["ComboBox_CKSEL"];
  const int index = cksel.ItemIndex;
  const std::vector<std::string>& texts =
      controls_["CheckBox_FuseCKOPT"].Checked ? layout_.crystalChecked : layout_.crystalUnchecked;
  // The texts that depend on CKOPT start at item 10. The loop ends with the shorter list: four
  // texts and twelve items change items 10 and 11.
  for (std::size_t i = 0; i < texts.size() && 10 + i < cksel.Items.size(); ++i) cksel.Items[10 + i] = texts[i];
  // Putting the index back runs no handler, so the start-up texts stay.
  controls_.SetClickAttached("ComboBox_CKSEL", false);
  cksel.ItemIndex = index;
  controls_.SetClickAttached("ComboBox_CKSEL", true);
}

std::uint16_t TChipForm::LockFromControls() const {
  std::uint8_t lock = layout_.lockUnusedBits;
  for (const TLockField& f : layout_.lock) {
    const int i = controls_[f.control].ItemIndex;
    const std::uint8_t v = i >= 0 && i < int(f.values.size()) ? f.values[std::size_t(i)] : 0;
    // Each box owns two bits. With unused bits 0xC0, the value 2 at lowBit 2 gives 0xC8. A box
    // without a valid selection adds zeros.
    lock = std::uint8_t(lock | ((v & 3) << f.lowBit));
  }
  return std::uint16_t(0xFF00 | lock);
}

void TChipForm::LockToControls(std::uint8_t lock) {
  for (std::size_t k = 0; k < layout_.lock.size(); ++k) {
    const TLockField& f = layout_.lock[k];
    // The two raw bits select the list item. A negative entry means that no item stands for this
    // pattern, and the box keeps its selection.
    const int idx = f.readIndex[(lock >> f.lowBit) & 3];
    if (idx >= 0) controls_[f.control].ItemIndex = idx;
    // Setting the index alone does not refresh the hint here, so the handler of the first box is
    // run, and the label describes that box.
    if (k == 0) controls_.RunHandler(f.control, "Click");
  }
}

TControl& TChipForm::FieldControl(std::size_t field) const {
  const std::vector<TControl>& all = controls_.All();
  // Caches the control of each fuse field to avoid repeated lookups by name. The cache is rebuilt
  // when the control array has a new address or the field count differs, so controls must not be
  // reordered in place.
  if (resolvedBase_ != all.data() || fieldControls_.size() != layout_.fuses.size()) {
    fieldControls_.clear();
    for (const TFuseField& f : layout_.fuses) fieldControls_.push_back(const_cast<TControl*>(&controls_[f.control]));
    resolvedBase_ = all.data();
  }
  return *fieldControls_[field];
}

std::uint32_t TChipForm::FusesFromControls() const {
  // Fields are only ORed in, so fuseUnusedBits must hold zeros at the positions of written fields;
  // a field that is not written gets its bits from there.
  std::uint32_t v = layout_.fuseUnusedBits;
  for (std::size_t i = 0; i < layout_.fuses.size(); ++i) {
    const TFuseField& f = layout_.fuses[i];
    if (!f.written) continue;
    const TControl& c = FieldControl(i);
    const std::uint32_t mask = (1u << f.width) - 1;
    std::uint32_t field = 0;
    // A programmed AVR fuse reads 0, so a checked box gives 0 and an unchecked one gives 1.
    if (f.kind == TFuseField::Check) field = c.Checked ? 0 : 1;
    else if (f.kind == TFuseField::Index) field = c.ItemIndex < 0 ? 0 : std::uint32_t(c.ItemIndex);
    else field = c.ItemIndex >= 0 && c.ItemIndex < int(f.values.size()) ? f.values[std::size_t(c.ItemIndex)] : 0;
    // For a width of 4 the mask is 0x0F, and index 5 at lowBit 4 adds 0x50.
    v |= (field & mask) << f.lowBit;  // each field stays inside its own bits
  }
  return v;
}

void TChipForm::FusesToControls(std::uint32_t fuses) {
  for (std::size_t i = 0; i < layout_.fuses.size(); ++i) {
    const TFuseField& f = layout_.fuses[i];
    TControl& c = FieldControl(i);
    const std::uint32_t field = (fuses >> f.lowBit) & ((1u << f.width) - 1);
    if (f.kind == TFuseField::Check) {
      c.Checked = field == 0;
    } else if (f.kind == TFuseField::Index) {
      c.ItemIndex = int(field);
    } else {
      // Rules are tried in order and the first match sets the item, so narrow masks belong before
      // wide ones. Without a match the selection stays.
      for (const TFuseField::Rule& r : f.readRules)
        if ((field & r.mask) == r.match) {
          c.ItemIndex = r.index;
          break;
        }
    }
    // The handler runs in the middle of the loop, so the order of the layout's fields matters: it
    // sees the new values of this field and earlier ones, but still the old values of later ones.
    if (!f.afterHandler.empty()) controls_.RunHandler(f.afterHandler, "Click");
  }
  // A read never changes what it read: a handler that unchecked a box (CKOPT for the
  // internal oscillators, PLLCK) does not drop the chip's programmed bit, so Read then
  // Write keeps the fuses and Verify right after Read agrees with the chip.
  for (std::size_t i = 0; i < layout_.fuses.size(); ++i)
    if (layout_.fuses[i].kind == TFuseField::Check)
      FieldControl(i).Checked = ((fuses >> layout_.fuses[i].lowBit) & 1) == 0;
}

bool TChipForm::LockMatches(std::uint8_t lock) const {
  // LockFromControls sets the whole upper byte, so a match requires lockCompareOr to supply those
  // bits; it also forces to 1 any lock bits that should not count.
  return LockFromControls() == std::uint16_t(lock | layout_.lockCompareOr);
}

bool TChipForm::FusesMatch(std::uint32_t fuses) const {
  // Both sides are masked, so a difference in a bit outside fuseCompareMask is no error.
  return (FusesFromControls() & layout_.fuseCompareMask) == (fuses & layout_.fuseCompareMask);
}

void TChipForm::Show(const platform::IniFile* ini) {
  core_.state.CurrentChipForm = this;
  if (ini) {
    controls_.Restore(*ini, SectionName(), layout_.stored);
    // The stored hint comes back only when it is the hint of a lock box as restored; any
    // other text would describe a lock the chip does not get.
    if (TControl* label = Mutable(layout_.lbHintControl); label && !layout_.lock.empty()) {
      bool truthful = false;
      for (const TLockField& f : layout_.lock) {
        const int i = controls_[f.control].ItemIndex;
        truthful = truthful || (i >= 0 && i < int(f.hints.size()) && f.hints[std::size_t(i)] == label->Caption);
      }
      if (!truthful) LockHint(0);
    }
  }
  // The images are blanked to 0xFF, the erased state of the memory, at the first showing after a
  // Close. Showing an open form again keeps the loaded data.
  if (!buffersCleared_) {
    std::fill(core_.state.FlashImage.begin(), core_.state.FlashImage.end(), 0xFF);
    std::fill(core_.state.FlashVerifyImage.begin(), core_.state.FlashVerifyImage.end(), 0xFF);
    std::fill(core_.state.EepromImage.begin(), core_.state.EepromImage.end(), 0xFF);
    std::fill(core_.state.EepromVerifyImage.begin(), core_.state.EepromVerifyImage.end(), 0xFF);
    controls_["Label_ProgMemSize"].Caption = std::to_string(info_.FlashSize / 1024) + " K";
    controls_["Label_EEPROMSize"].Caption = std::to_string(info_.EepromSize) + " Bytes";
    buffersCleared_ = true;
  }
  core_.status.SetPanel(StatusBar::Main, 0, std::string(" Device: ") + info_.Name);
  core_.progress.SetVisible(true);
  core_.state.FlashWriteDelay = info_.FlashWriteDelay;
  core_.state.EepromWriteDelay = info_.EepromWriteDelay;
}

void TChipForm::Close(platform::IniFile* ini) {
  if (ini) controls_.Save(*ini, SectionName(), layout_.stored);
  buffersCleared_ = false;
  // Another form may have become current in the meantime; its pointer must survive this Close.
  if (core_.state.CurrentChipForm == this) core_.state.CurrentChipForm = nullptr;
}

void TChipForm::SetStatus(const std::string& text) {
  std::string shown = text;
  // The layout can replace a common status text with its own wording. A text without an entry is
  // shown as passed; if two entries match, the later one wins.
  for (const auto& [common, own] : layout_.statusTexts)
    if (common == text) shown = own;
  controls_["Label_DevStatus"].Caption = shown;
}

bool TChipForm::Spi(const std::vector<std::uint8_t>& bytes, std::uint16_t instrCount, std::uint16_t bytesBack,
                    std::uint16_t bytesPerInstr, std::uint16_t delayMs) {
  const bool ok = SpiTransfer(core_, bytes, std::uint16_t(bytes.size()), instrCount, bytesBack, bytesPerInstr, delayMs);
  // The failure stays noted until the next Connect, so a caller may ignore the result and leave it
  // to CheckAbort or Finish to end the operation.
  if (!ok) failed_ = true;
  return ok;
}

bool TChipForm::Block(OpResult r) {
  // A user stop also returns false but leaves failed_ alone, which lets Ended tell the two apart.
  if (r == OpResult::Failed) failed_ = true;
  return r == OpResult::Completed;
}

void TChipForm::Disconnect() {
  controls_["GroupBox_LOCK"].Enabled = true;
  controls_["GroupBox_FUSE"].Enabled = true;
  // A device that cannot be taken out of programming mode (unplugged, or failing) fails
  // the operation: the queue has shown the one box that reports it.
  bool left = !core_.usb.DeviceGone();
  if (left) {
    core_.queue.QueueAdd(Command(ProgCommand::cmdProgMode, {kProgModeLeave}), 1, 0);
    left = core_.queue.QueueRun();
    core_.usb.WaitSeconds(0.2);
    for (const std::vector<std::uint8_t>& cmd : layout_.disconnectExtra) {
      // After one failed command the remaining ones are not sent, but the device is closed below
      // in either case.
      if (!left) break;
      core_.queue.QueueAdd(cmd, 1, 0);
      left = core_.queue.QueueRun();
      core_.usb.WaitSeconds(0.2);
    }
  }
  if (!left) failed_ = true;
  core_.usb.CloseDevice();
}

bool TChipForm::CheckAbort() {
  // The user's stop request, or a transfer of this operation that failed: either ends it.
  if (!core_.state.AbortRequested && !failed_) return false;
  // The request is used up here so that it cannot stop the next operation. After a true result the
  // device is closed, and the caller must return Ended without further transfers.
  core_.state.AbortRequested = false;
  Disconnect();
  SetStatus("Idle");
  return true;
}

// When a stop request and a failed transfer coincide, the failure decides the result.
OpResult TChipForm::Ended() { return failed_ ? OpResult::Failed : OpResult::Aborted; }

OpResult TChipForm::Finish() {
  // A stop request that arrives after the last check is dropped, since the work is already done.
  core_.state.AbortRequested = false;
  Disconnect();
  SetStatus("Idle");
  // Read after Disconnect, which can itself set failed_ when the device does not leave programming
  // mode.
  return failed_ ? OpResult::Failed : OpResult::Completed;
}

bool TChipForm::ProgrammingEnable() {
  const std::vector<std::uint8_t> resync = info_.ResyncCommand == TResync::Resync
                                               ? Command(ProgCommand::cmdResync, {kResyncBetweenTries})
                                               : Command(ProgCommand::cmdSpiTiming, {kSpiTimingBetweenTries});
  // Sends the AVR programming enable instruction until the chip echoes 0x53, resynchronizing
  // between tries. There are two ways to get false: a failed transfer also sets failed_, while 32
  // tries without the echo do not. Connect relies on this difference to choose its message.
  for (int tries = 0; tries < 32; ++tries) {
    if (!Spi({0xAC, 0x53}, 1, 2, 2, 0)) return false;
    if (SpiByte(0) == 0x53) return true;
    core_.queue.QueueAdd(resync, 1, 0);
    core_.queue.QueueRun();
  }
  return false;
}

// Three instructions of three bytes each, with one answer byte apiece, leave the signature in
// SpiByte(0) to SpiByte(2).
bool TChipForm::ReadSignature() { return Spi({0x30, 0x00, 0x00, 0x30, 0x00, 0x01, 0x30, 0x00, 0x02}, 3, 1, 3, 0); }

bool TChipForm::Connect() {
  // Clears the failure left by the previous operation; otherwise the first CheckAbort would end
  // this one.
  failed_ = false;
  if (!core_.usb.OpenDevice()) return false;
  controls_["GroupBox_LOCK"].Enabled = false;
  controls_["GroupBox_FUSE"].Enabled = false;
  // Used before programming mode is entered: it drops queued commands and closes without sending
  // the leave command. Later errors go through fail, which uses the full Disconnect.
  auto giveUp = [&] {
    core_.queue.Clear();
    core_.usb.CloseDevice();
    controls_["GroupBox_LOCK"].Enabled = true;
    controls_["GroupBox_FUSE"].Enabled = true;
    return false;
  };
  if (!CheckProgrammerIdentity(core_, kProgrammerName)) {
    if (!core_.usb.DeviceGone())
      core_.ui.MessageBox(std::string("Device currently selected is not  [") + kProgrammerName + "] !", "Error",
                          BoxIcon::Error, BoxButtons::Ok);
    return giveUp();
  }
  if (!CheckFirmware(core_, kProgrammerName, 0x0205080Fu, 0xFFFFFFFFu)) return giveUp();
  char version[64];
  const auto& v = core_.queue.prog.FirmwareVersionBytes;
  std::snprintf(version, sizeof version, "%02u.%02u.%02u.%02u", unsigned(v[0]), unsigned(v[1]), unsigned(v[2]),
                unsigned(v[3]));
  core_.status.SetPanel(StatusBar::Main, 2, " HW:  " + core_.state.ProgrammerName + "   v" + version);
  core_.state.ShownProgrammerPath = core_.usb.OpenDevicePath;
  // The SPI timing is queued ahead of entering programming mode, so it is in place before the
  // first instruction to the chip.
  core_.queue.QueueAdd(Command(ProgCommand::cmdSpiTiming, {SpiTimingForClock(info_.SpiCycles, core_.state.TargetClockMHz)}),
                       1, 0);
  core_.queue.QueueAdd(Command(ProgCommand::cmdTargetSelect, {info_.TargetSelect}), 0, 0);
  core_.queue.QueueAdd(Command(ProgCommand::cmdProgMode, {kProgModeEnter}), 1, 0);
  core_.queue.QueueAdd(Command(ProgCommand::cmdDelay, {20}), 1, 0);
  core_.queue.QueueRun();
  auto fail = [&](const char* text) {
    // A transfer that failed has shown its own box already: one failure, one box.
    const bool reported = failed_ || core_.usb.DeviceGone();
    failed_ = true;
    Disconnect();
    if (!reported) core_.ui.MessageBox(text, "Error", BoxIcon::Error, BoxButtons::Ok);
    return false;
  };
  bool enabled = false;
  // Runs at least once, even with EnablePasses 0, and the echo of the last pass decides. The empty
  // text passed to fail is never shown, because failed_ is already set at that point.
  for (int pass = 0; pass < std::max<int>(1, info_.EnablePasses); ++pass) {
    enabled = ProgrammingEnable();
    // Also the first pass, whose echo is not looked at: a failed transfer ends here.
    if (failed_) return fail("");
  }
  if (!enabled) return fail("Can not synchronize device with programmer.");
  if (!ReadSignature()) return fail("Can not read signature bytes.");
  if (SpiByte(0) == info_.Signature[0] && SpiByte(1) == info_.Signature[1] && SpiByte(2) == info_.Signature[2]) {
    controls_["Label_DevType"].Caption = info_.DisplayName;
    return true;
  }
  controls_["Label_DevType"].Caption = "Unknown";
  // Yes goes on with the selected chip's sizes and instructions, whatever chip answered. No leaves
  // programming mode and makes the calling operation return Failed.
  if (core_.ui.MessageBox(std::string("Device detected is not ") + info_.DisplayName + "\r\nContinue anyway ?",
                          "Warning !", BoxIcon::Warning, BoxButtons::YesNo) == BoxResult::Yes)
    return true;
  Disconnect();
  return false;
}

namespace {
// The instructions of the common write form: the prefixes with the value's bytes last.
std::vector<TWriteInstr> FromPrefixes(const std::vector<std::vector<std::uint8_t>>& prefixes) {
  std::vector<TWriteInstr> list;
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    // A skipped prefix still uses up its index: if the middle one of three is empty, the others
    // keep value bytes 0 and 2.
    if (prefixes[i].size() < 3) continue;
    TWriteInstr w{{prefixes[i][0], prefixes[i][1], prefixes[i][2], 0}, 3, 0xFF, int(i)};
    list.push_back(w);
  }
  return list;
}
}  // namespace

std::vector<TWriteInstr> TChipForm::FuseWrites() const {
  // A list given by the layout takes precedence over the common prefix form.
  return layout_.fuseWrites.empty() ? FromPrefixes(layout_.writeFuse) : layout_.fuseWrites;
}

std::vector<TWriteInstr> TChipForm::LockWrites() const {
  // An empty result means that the chip has no lock write, and Write then skips that step.
  if (!layout_.lockWrites.empty()) return layout_.lockWrites;
  return layout_.writeLock.empty() ? std::vector<TWriteInstr>{} : FromPrefixes({layout_.writeLock});
}

std::vector<std::uint8_t> TChipForm::WriteBytes(const std::vector<TWriteInstr>& list, std::uint32_t value) {
  std::vector<std::uint8_t> bytes;
  for (const TWriteInstr& w : list) {
    std::uint8_t b[4] = {w.bytes[0], w.bytes[1], w.bytes[2], w.bytes[3]};
    const std::uint8_t v = std::uint8_t(value >> (8 * w.valueByte));
    // Bits outside dataMask keep the template's value: template 0xE0, mask 0x1F and value byte
    // 0x12 give 0xF2. valueByte picks the byte first, so 1 takes 0xD9 from 0xD962.
    b[w.dataByte] = std::uint8_t((b[w.dataByte] & ~w.dataMask) | (v & w.dataMask));
    bytes.insert(bytes.end(), b, b + 4);
  }
  return bytes;
}

bool TChipForm::WriteFuses(std::uint32_t fuses, std::uint16_t delayMs) {
  return WriteWith(FuseWrites(), fuses, delayMs);
}

bool TChipForm::WriteWith(const std::vector<TWriteInstr>& list, std::uint32_t value, std::uint16_t delayMs) {
  // Having nothing to send counts as success and makes no transfer.
  if (list.empty()) return true;
  return Spi(WriteBytes(list, value), std::uint16_t(list.size()), 0, 4, delayMs);
}

std::vector<TEraseStep> TChipForm::EraseSteps() const {
  if (!layout_.erase.empty()) return layout_.erase;
  // The common sequence: erase, wait, then write the fuses again. The erase step has no delay of
  // its own because the wait follows as a separate step. EraseWait must fit in one byte, and an
  // EraseFuseDelay of 0 falls back to FuseWriteDelay.
  return {{TEraseStep::Spi, layout_.eraseInstruction, 0},
          DelayStep(std::uint8_t(info_.EraseWait)),
          {TEraseStep::RewriteFuses, {}, std::uint16_t(info_.EraseFuseDelay ? info_.EraseFuseDelay : info_.FuseWriteDelay)}};
}

bool TChipForm::ChipErase() {
  bool erased = false;
  for (const TEraseStep& step : EraseSteps()) {
    switch (step.kind) {
      case TEraseStep::Spi:
        // A failed erase ends here: nothing is programmed onto a chip that was not erased.
        if (!Spi(step.bytes, std::uint16_t(step.bytes.size() / 4), 0, 4, step.delayMs) && !erased) return false;
        // 0xAC 0x80 is the AVR chip erase instruction. Once it has gone through, a failed later
        // SPI step no longer returns false; failed_ carries that failure to the caller's next
        // check.
        if (step.bytes.size() >= 2 && step.bytes[0] == 0xAC && step.bytes[1] == 0x80) erased = true;
        break;
      case TEraseStep::Queue:
        core_.queue.QueueAdd(step.bytes, 1, 0);
        core_.queue.QueueRun();
        break;
      case TEraseStep::Enable:
        if (!ProgrammingEnable()) return false;
        break;
      case TEraseStep::RewriteFuses: {
        // The chip info decides whether the fuses come from the window or from the defaults. A
        // failure of this write is passed on through failed_.
        const std::uint32_t fuses = info_.EraseFusesFromControls ? FusesFromControls() : info_.DefaultFuses;
        WriteWith(layout_.eraseFuseWrites.empty() ? FuseWrites() : layout_.eraseFuseWrites, fuses, step.delayMs);
        break;
      }
    }
  }
  return true;
}

OpResult TChipForm::Read() {
  core_.state.AbortRequested = false;
  if (!Connect()) return OpResult::Failed;
  SetStatus("Reading FLASH");
  // The data goes straight into the working image that Write programs and Verify compares against,
  // replacing what was loaded there.
  Block(ReadFlashBlocks(core_, info_.FlashSize, core_.state.FlashImage, info_.FlashSize));
  if (CheckAbort()) return Ended();
  SetStatus("Reading EEPROM");
  Block(ReadEepromBlocks(core_, info_.EepromSize, core_.state.EepromImage));
  if (CheckAbort()) return Ended();
  // A failed read leaves the controls as they were.
  switch (layout_.lockFuseRead) {
    case TLockFuseRead::Block:
      SetStatus("Reading LOCK & FUSE bits");
      if (!layout_.readLockFuse.empty()) {
        // Each instruction has three bytes and one answer byte. The first answer is the lock byte,
        // and the fuse bytes follow from the lowest up: answers 3F 62 D9 give lock 0x3F and fuses
        // 0xD962.
        const std::uint16_t n = std::uint16_t(layout_.readLockFuse.size() / 3);
        if (Spi(layout_.readLockFuse, n, 1, 3, 0)) {
          LockToControls(SpiByte(0));
          std::uint32_t f = 0;
          for (std::uint16_t i = 1; i < n; ++i) f |= std::uint32_t(SpiByte(i)) << (8 * (i - 1));
          FusesToControls(f & layout_.fuseReadMask);
        }
      }
      break;
    case TLockFuseRead::Separate:
      SetStatus("Reading LOCK bits");
      if (Spi(layout_.verifyLock, 1, 1, 3, 0)) LockToControls(SpiByte(0));
      if (CheckAbort()) return Ended();
      SetStatus("Reading FUSE bits");
      if (Spi(layout_.readFuse, 1, 1, 3, 0)) FusesToControls(SpiByte(0) & layout_.fuseReadMask);
      break;
    case TLockFuseRead::CombinedByte:
      SetStatus("Reading LOCK & FUSE bits");
      if (Spi(layout_.verifyLock, 1, 1, 3, 0)) {
        // One answer holds both kinds of bits: CombinedLock derives the lock value and
        // fuseReadMask picks out the fuses.
        const std::uint8_t b = SpiByte(0);
        LockToControls(layout_.CombinedLock(b));
        FusesToControls(b & layout_.fuseReadMask);
      }
      break;
    case TLockFuseRead::None:
      break;
  }
  // No check is needed after the last transfer, because Finish turns a noted failure into the
  // result.
  return Finish();
}

OpResult TChipForm::Verify() {
  // Cleared before connecting, so counts from an earlier run do not remain when this one fails or
  // skips a section.
  core_.state.FlashErrors = core_.state.EepromErrors = core_.state.LockErrors = core_.state.FuseErrors = 0;
  core_.state.AbortRequested = false;
  if (!Connect()) return OpResult::Failed;
  if (core_.state.VerifyFlash) {
    SetStatus("Verifying FLASH");
    // Each differing byte adds one. An incomplete read is not compared at all, so the count stays
    // 0 and the check below ends the operation.
    if (Block(ReadFlashBlocks(core_, info_.FlashSize, core_.state.FlashVerifyImage, info_.FlashSize)))
      for (std::uint32_t i = 0; i < info_.FlashSize; ++i)
        core_.state.FlashErrors += core_.state.FlashVerifyImage[i] != core_.state.FlashImage[i];
    if (CheckAbort()) return Ended();
  }
  if (core_.state.VerifyEeprom) {
    SetStatus("Verifying EEPROM");
    if (Block(ReadEepromBlocks(core_, info_.EepromSize, core_.state.EepromVerifyImage)))
      for (std::uint32_t i = 0; i < info_.EepromSize; ++i)
        core_.state.EepromErrors += core_.state.EepromVerifyImage[i] != core_.state.EepromImage[i];
    if (CheckAbort()) return Ended();
  }
  if (layout_.lockFuseRead != TLockFuseRead::Block) {
    // False means that CheckAbort has already disconnected, so Finish must not run a second time.
    if (!VerifyLockAndFuseBytes()) return Ended();
    return Finish();
  }
  if (core_.state.VerifyLock && !layout_.verifyLock.empty()) {
    SetStatus("Verifying LOCK bits");
    if (Spi(layout_.verifyLock, 1, 1, 3, 0)) core_.state.LockErrors = LockMatches(SpiByte(0)) ? 0 : 1;
    if (CheckAbort()) return Ended();
  }
  if (core_.state.VerifyFuse && !layout_.verifyFuses.empty()) {
    SetStatus("Verifying FUSE bits");
    const std::uint16_t n = std::uint16_t(layout_.verifyFuses.size() / 3);
    if (Spi(layout_.verifyFuses, n, 1, 3, 0)) {
      std::uint32_t f = 0;
      // There is no lock byte in front here, so the first answer is the lowest fuse byte and the
      // shift is 8 * i, unlike in Read.
      for (std::uint16_t i = 0; i < n; ++i) f |= std::uint32_t(SpiByte(i)) << (8 * i);
      core_.state.FuseErrors = FusesMatch(f & layout_.fuseReadMask) ? 0 : 1;
    }
    if (CheckAbort()) return Ended();
  }
  return Finish();
}

bool TChipForm::VerifyLockAndFuseBytes() {
  ProgrammerState& st = core_.state;
  switch (layout_.lockFuseRead) {
    case TLockFuseRead::Block:
      break;
    case TLockFuseRead::Separate:
      if (st.VerifyLock) {
        SetStatus("Reading LOCK bits");
        if (Spi(layout_.verifyLock, 1, 1, 3, 0)) st.LockErrors = LockMatches(SpiByte(0)) ? 0 : 1;
        // abortAfterLockAlways selects one of two places for the check: here just after a lock
        // transfer, or below even when the lock bits are not verified.
        if (!layout_.abortAfterLockAlways && CheckAbort()) return false;
      }
      if (layout_.abortAfterLockAlways && CheckAbort()) return false;
      if (st.VerifyFuse) {
        SetStatus("Reading FUSE bits");
        if (Spi(layout_.readFuse, 1, 1, 3, 0)) st.FuseErrors = FusesMatch(SpiByte(0) & layout_.fuseReadMask) ? 0 : 1;
        // Without abortAfterFuse, a failed transfer is left for Finish to report, and a stop
        // request at this point is dropped there.
        if (layout_.abortAfterFuse && CheckAbort()) return false;
      }
      break;
    case TLockFuseRead::CombinedByte: {
      if (!st.VerifyLock && !st.VerifyFuse) break;
      // One transfer serves both comparisons. After a failure ok keeps the answer byte from being
      // compared, and the error counts stay 0.
      const bool ok = Spi(layout_.verifyLock, 1, 1, 3, 0);
      const std::uint8_t b = SpiByte(0);
      if (st.VerifyLock) {
        if (ok) st.LockErrors = LockMatches(layout_.CombinedLock(b)) ? 0 : 1;
        if (CheckAbort()) return false;
      }
      if (st.VerifyFuse) {
        if (ok) st.FuseErrors = FusesMatch(b & layout_.fuseReadMask) ? 0 : 1;
        if (CheckAbort()) return false;
      }
      break;
    }
    case TLockFuseRead::None:
      // This chip type has nothing to read, so the ticked options merely give a stop request a
      // chance to take effect.
      if (st.VerifyLock && CheckAbort()) return false;
      if (st.VerifyFuse && CheckAbort()) return false;
      break;
  }
  return true;
}

OpResult TChipForm::Write() {
  core_.state.AbortRequested = false;
  if (!Connect()) return OpResult::Failed;
  // Returns Failed directly instead of through Finish: a missing enable echo makes ChipErase
  // return false without setting failed_, and Finish would then report Completed.
  if (!ChipErase()) {
    core_.state.AbortRequested = false;
    Disconnect();
    SetStatus("Idle");
    return OpResult::Failed;
  }
  if (CheckAbort()) return Ended();
  if (core_.state.ProgFlash) {
    SetStatus("Programming FLASH");
    Block(WriteFlashBlocks(core_, info_.FlashSize, info_.PageBytes(), info_.FlashSize));
    if (CheckAbort()) return Ended();
  }
  if (core_.state.ProgEeprom) {
    SetStatus("Programming EEPROM");
    Block(WriteEepromBlocks(core_, info_.EepromSize));
    if (CheckAbort()) return Ended();
  }
  // A chip without fuse instructions skips the section, status text included.
  if (core_.state.ProgFuse && !FuseWrites().empty()) {
    SetStatus("Prog. FUSE bits");
    WriteFuses(FusesFromControls(), info_.FuseWriteDelay);
    if (CheckAbort()) return Ended();
  }
  // The lock bits come last, because on an AVR they can block further programming of the memories
  // and fuses.
  if (core_.state.ProgLock && !LockWrites().empty()) {
    SetStatus("Prog. LOCK bits");
    WriteWith(LockWrites(), LockFromControls(), info_.LockWriteDelay);
  }
  return Finish();
}

OpResult TChipForm::Erase() {
  core_.state.AbortRequested = false;
  if (!Connect()) return OpResult::Failed;
  SetStatus("Erasing...");
  // Uses the same steps as Write, so the fuses may be written again here too.
  ChipErase();
  return Finish();
}

void TChipForm::EraseFlashBuffer() {
  // Fills just this chip's part of the shared image, which must hold at least FlashSize bytes.
  std::fill(core_.state.FlashImage.begin(), core_.state.FlashImage.begin() + info_.FlashSize, 0xFF);
}

void TChipForm::EraseEepromBuffer() {
  std::fill(core_.state.EepromImage.begin(), core_.state.EepromImage.begin() + info_.EepromSize, 0xFF);
}

void TChipForm::RandomizeFlashBuffer() {
  // The distribution uses int because the standard does not allow it for 8-bit types; each value
  // from 0 to 255 fits the cast below.
  std::uniform_int_distribution<int> d(0, 255);
  std::mt19937& g = Random(core_.clock);
  for (std::uint32_t i = 0; i < info_.FlashSize; ++i) core_.state.FlashImage[i] = std::uint8_t(d(g));
}

void TChipForm::RandomizeEepromBuffer() {
  std::uniform_int_distribution<int> d(0, 255);
  std::mt19937& g = Random(core_.clock);
  for (std::uint32_t i = 0; i < info_.EepromSize; ++i) core_.state.EepromImage[i] = std::uint8_t(d(g));
}

std::unique_ptr<TChipForm> ShowChipForm(ProgrammerCore& core, const std::string& chip, const platform::IniFile* ini) {
  const TChipInfo* info = FindChip(chip);
  if (!info) return nullptr;
  // The layout is looked up by the name in the chip table, not by the caller's text. If either
  // lookup fails, no form is created and the current one stays as it was.
  const TChipLayout* layout = FindChipLayout(info->Name);
  if (!layout) return nullptr;
  auto form = std::make_unique<TChipForm>(core, *info, *layout);
  // With a null ini nothing is restored, and the controls keep the defaults set by the
  // constructor.
  form->Show(ini);
  return form;
}

}  // namespace chipburn
