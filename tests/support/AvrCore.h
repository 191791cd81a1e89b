#pragma once
// The one owner of a simavr core for the tests, tools and benchmarks that use simavr as their
// independent oracle: load a program (flash words or an Intel HEX file), set and read
// registers, status register, stack pointer, program counter and data memory, capture what
// the program writes to a console address, and run to a stop condition (an address, the
// program's final jump to itself, its end in SLEEP with interrupts off, a condition of the
// caller, or a limit of instructions or cycles). Nothing else creates a simavr core.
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

  // simavr's own reset of the core: its registers and peripherals as at power-up, PC at the
  // reset address. The flash is kept.
  void Reset();

  // Erases the flash (every byte `erased`) and writes the words from word address `at` on;
  // words beyond the flash are an error (false).
  bool LoadFlash(const std::vector<uint16_t>& words, uint32_t at = 0, uint8_t erased = 0xFF);
  // Erases the flash and loads an Intel HEX file as simavr reads it; false when simavr cannot
  // read it or it reaches beyond the flash.
  bool LoadHex(const std::string& path);
  uint16_t FlashWord(uint32_t wordAddress) const;
  uint32_t FlashWords() const;
  // The last data address (RAMEND) and the clock the core counts time with.
  uint32_t RamEnd() const;
  void SetFrequency(uint32_t hz);

  // Every byte the program writes to the I/O data address `address` (0x20 up to the end of
  // the extended I/O) from now on is appended to Console(); false for any other address.
  bool CaptureConsole(uint32_t address);
  const std::string& Console() const { return console_; }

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

  // Reached: the condition held. Limit: the instructions or cycles ran out first. Ended: the
  // program slept with interrupts off, simavr's end of a program. Crashed: simavr stopped
  // the core.
  enum class Stop { Reached, Limit, Ended, Crashed };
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
  // Runs as the simavr program does, until the program sleeps with interrupts off (Ended) or
  // simavr stops the core (Crashed), or until `maxCycles` have passed since the call (Limit).
  // A SLEEP with interrupts on waits for an interrupt as on the chip.
  Stop RunToEnd(uint64_t maxCycles);
  // Executes the instruction at PC alone: no timers of the peripherals and no interrupt
  // after it, and SLEEP only ends the step. The one-instruction oracle cases compare exactly
  // this.
  void StepInstruction();
  // `passes` passes of simavr's own run loop (instruction, timers, interrupts) with nothing
  // of ours in between: the rate the benchmarks compare with.
  void RunPasses(uint64_t passes);

private:
  explicit AvrCore(avr_t* avr) : avr_(avr) {}
  // One pass of simavr's run loop; a sleep with interrupts on ends only this pass. False,
  // with `stopped` set to Ended or Crashed, when the core stopped.
  bool Step(Stop& stopped);
  // True, with `stop` set to Ended or Crashed, when simavr has stopped the core.
  bool Halted(Stop& stop) const;
  avr_t* avr_;
  std::string console_;
};

}  // namespace testsupport
