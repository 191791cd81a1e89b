#pragma once
// The one chip window of every chip: its controls and handlers, its connection to the
// programming device, and the read, verify, write and erase sequences, all driven by the
// chip's table row (TChipInfo) and its layout (TChipLayout).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ATForm.h"
#include "ChipLayout.h"
#include "ChipTable.h"
#include "ControlModel.h"
#include "Primitives.h"

namespace platform {
class IniFile;
}

namespace chipburn {

class TChipForm final : public TATForm {
public:
  // FormCreate: the layout's controls, the default fuses, the LB hint.
  TChipForm(ProgrammerCore& core, const TChipInfo& info, const TChipLayout& layout);

  // The rest of ShowChipForm: becomes the current chip window, restores the stored
  // controls from `ini` (when given), fills the buffers, shows the device panel and the
  // gauge, sets the write delays.
  void Show(const platform::IniFile* ini);
  // Closing: the stored controls go to `ini` (when given); the window is no longer current.
  void Close(platform::IniFile* ini);

  OpResult Read() override;
  OpResult Verify() override;
  OpResult Write() override;
  OpResult Erase() override;
  void EraseFlashBuffer() override;
  void EraseEepromBuffer() override;
  void RandomizeFlashBuffer() override;
  void RandomizeEepromBuffer() override;
  std::uint32_t EepromSize() const override { return info_.EepromSize; }
  std::uint8_t* EepromBuffer() override { return core_.state.EepromImage.data(); }
  std::uint32_t FlashSize() const override { return info_.FlashSize; }
  std::uint8_t* FlashBuffer() override { return core_.state.FlashImage.data(); }

  bool Connect();
  void Disconnect();
  bool CheckAbort();
  bool ProgrammingEnable();
  bool ReadSignature();
  bool ChipErase();

  std::uint16_t LockFromControls() const;
  std::uint32_t FusesFromControls() const;
  void LockToControls(std::uint8_t lock);
  void FusesToControls(std::uint32_t fuses);
  bool LockMatches(std::uint8_t lock) const;
  bool FusesMatch(std::uint32_t fuses) const;
  // The bytes of the instructions that carry `value` (fuses or lock) in `list`.
  static std::vector<std::uint8_t> WriteBytes(const std::vector<TWriteInstr>& list, std::uint32_t value);

  TControlModel& Controls() { return controls_; }
  const TControlModel& Controls() const { return controls_; }
  const TChipInfo& Info() const { return info_; }
  const TChipLayout& Layout() const { return layout_; }
  std::string SectionName() const { return std::string("Form_") + info_.Name; }

private:
  bool Spi(const std::vector<std::uint8_t>& bytes, std::uint16_t instrCount, std::uint16_t bytesBack,
           std::uint16_t bytesPerInstr, std::uint16_t delayMs);
  bool Block(OpResult r);
  OpResult Finish();
  OpResult Ended();
  void SetStatus(const std::string& text);
  bool WriteFuses(std::uint32_t fuses, std::uint16_t delayMs);
  bool WriteWith(const std::vector<TWriteInstr>& list, std::uint32_t value, std::uint16_t delayMs);
  std::vector<TWriteInstr> FuseWrites() const;
  std::vector<TWriteInstr> LockWrites() const;
  std::vector<TEraseStep> EraseSteps() const;
  bool VerifyLockAndFuseBytes();  // false: the operation ended at an abort test
  TControl* Mutable(const std::string& name);
  void BodClick();
  void ClockSourceClick();
  void CrystalClick();
  void LockHint(std::size_t field);
  std::uint8_t SpiByte(std::size_t i) const { return core_.queue.prog.SpiResult[i]; }

  // The control of each fuse field, found once (the fuse conversions run for every read).
  TControl& FieldControl(std::size_t field) const;
  mutable std::vector<TControl*> fieldControls_;
  mutable const TControl* resolvedBase_ = nullptr;

  ProgrammerCore& core_;
  const TChipInfo& info_;
  const TChipLayout& layout_;
  TControlModel controls_;
  bool buffersCleared_ = false;
  bool failed_ = false;  // a transfer of the running operation failed
};

// Creates the window of the named chip (a chip-list name, any case) and shows it; null
// when the chip is unknown or has no layout yet.
std::unique_ptr<TChipForm> ShowChipForm(ProgrammerCore& core, const std::string& chip, const platform::IniFile* ini);

}  // namespace chipburn
