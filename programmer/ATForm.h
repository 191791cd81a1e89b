#pragma once
// The abstract chip window: the twelve operations through which the main window, the
// views, the block transfers and the HEX writers reach the current chip.
#include <cstdint>

namespace chipburn {

enum class OpResult;

class TATForm {
public:
  virtual ~TATForm() = default;
  // Each reports to the user itself and leaves its results in the buffers, the controls
  // and the shared counters; the result tells the caller how it ended.
  virtual OpResult Read() = 0;
  virtual OpResult Verify() = 0;
  virtual OpResult Write() = 0;
  virtual OpResult Erase() = 0;
  virtual void EraseFlashBuffer() = 0;
  virtual void EraseEepromBuffer() = 0;
  virtual void RandomizeFlashBuffer() = 0;
  virtual void RandomizeEepromBuffer() = 0;
  virtual std::uint32_t EepromSize() const = 0;
  virtual std::uint8_t* EepromBuffer() = 0;
  virtual std::uint32_t FlashSize() const = 0;
  virtual std::uint8_t* FlashBuffer() = 0;
};

}  // namespace chipburn
