#pragma once
// A thin owner of one simavr core for the tests that run programs on it: load a program image, set and
// read registers, status register, stack pointer and data memory, and run instruction by
// instruction until a given address or the program's final jump to itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct avr_t;

namespace testsupport {

class AvrCore {
public:
  // The simavr core of that name ("atmega16"), reset, with an erased flash; null when
  // simavr does not know the name.
  static std::unique_ptr<AvrCore> Make(const std::string& mcu);
  ~AvrCore();
  AvrCore(const AvrCore&) = delete;
  AvrCore& operator=(const AvrCore&) = delete;

  // Erases the flash (FFFF) and writes the words from word address `at` on; words beyond
  // the flash are an error (false).
  bool LoadFlash(const std::vector<uint16_t>& words, uint32_t at = 0);
  // Erases the flash and loads an Intel HEX file as simavr reads it; false when simavr cannot
  // read it or it reaches beyond the flash.
  bool LoadHex(const std::string& path);
  uint16_t FlashWord(uint32_t wordAddress) const;
  uint32_t FlashWords() const;
  // The last data address (RAMEND) and the clock the core counts time with.
  uint32_t RamEnd() const;
  void SetFrequency(uint32_t hz);

  uint8_t Reg(int n) const;
  void SetReg(int n, uint8_t v);
  uint8_t Sreg() const;
  void SetSreg(uint8_t v);
  uint16_t Sp() const;
  void SetSp(uint16_t v);
  uint8_t Data(uint32_t address) const;
  void SetData(uint32_t address, uint8_t v);
  uint32_t Pc() const;  // word address
  void SetPc(uint32_t wordAddress);
  uint64_t Cycles() const;

  enum class Stop { Reached, Limit, Crashed };
  // Executes instructions until the program counter is `wordAddress` (before executing
  // the instruction there), at most `maxInstructions` of them.
  Stop RunUntilPc(uint32_t wordAddress, uint64_t maxInstructions);
  // Executes instructions until `done` holds (asked before each), at most `maxInstructions`.
  Stop RunUntil(const std::function<bool()>& done, uint64_t maxInstructions);
  // Raises the interrupt of that vector number (1 is INT0); false when the core has none.
  bool RaiseInterrupt(int vector);
  // Executes until the next instruction is a relative jump to itself (CFFF), the end of a
  // compiled program, or until `maxCycles` have passed since the call; `afterStep`, when
  // given, runs after every instruction.
  Stop RunUntilSelfJump(uint64_t maxCycles, const std::function<void()>& afterStep = {});

private:
  explicit AvrCore(avr_t* avr) : avr_(avr) {}
  Stop Step();
  avr_t* avr_;
};

}  // namespace testsupport
