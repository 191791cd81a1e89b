#include "RtlRunner.h"

namespace e2e {

namespace {

// The chip the checks run on: an enhanced core (with MUL and MOVW) with enough flash and
// SRAM, so that the "_hw" routines run too; the others use no instruction beyond the
// classic set (checked with avr-as for "avr2").
constexpr const char* kCore = "atmega16";
constexpr uint32_t kFirstRam = 0x60;
// Steps after which a call counts as hanging: the slowest routine needs about 1500.
constexpr uint64_t kStepLimit = 20000;
// The stack pointer at every call, and how far below it a call may write.
constexpr uint16_t kStackTop = 0x400;
constexpr uint16_t kStackWindow = 16;

}  // namespace

RtlRunner& RtlRunner::Math() {
  static RtlRunner runner;
  return runner;
}

RtlRunner::RtlRunner() {
  const std::string path = std::string(KESTREL_SOURCE_DIR) + "/Uses/math.apas";
  if (!ReadUnitAsm(path, unit_, problem_)) return;
  if (!BuildLibraryImage(unit_, image_, problem_)) return;
  core_ = AvrCore::Make(kCore);
  if (!core_) {
    problem_ = std::string("simavr has no core ") + kCore;
    return;
  }
  if (!core_->LoadFlash(image_.Words)) {
    problem_ = "the library does not fit the flash";
    return;
  }
  memory_.resize(core_->RamEnd() + 1);
  for (uint32_t a = kFirstRam; a < memory_.size(); ++a) {
    memory_[a] = uint8_t(random_());
    core_->SetData(a, memory_[a]);
  }
}

RtlRunner::Result RtlRunner::Call(const std::string& routine, uint32_t a, uint32_t b, int width) {
  Result res;
  auto stub = image_.Stubs.find(routine);
  if (!problem_.empty() || stub == image_.Stubs.end()) {
    res.Violation = problem_.empty() ? "no routine " + routine : problem_;
    return res;
  }
  uint8_t before[32];
  for (int r = 0; r < 32; ++r) before[r] = uint8_t(random_());
  for (int k = 0; k < width; ++k) {
    before[16 + k] = uint8_t(a >> (8 * k));
    before[20 + k] = uint8_t(b >> (8 * k));
  }
  for (int r = 0; r < 32; ++r) core_->SetReg(r, before[r]);
  const uint8_t sreg = uint8_t(random_());
  core_->SetSreg(sreg);
  core_->SetSp(kStackTop);
  core_->SetPc(stub->second);
  const uint64_t start = core_->Cycles();
  const AvrCore::Stop stop = core_->RunUntilPc(stub->second + 1, kStepLimit);
  // The stub's RCALL takes 3 cycles; what remains is the routine with its RET.
  res.Cycles = core_->Cycles() - start - 3;
  for (int r = 0; r < 32; ++r) res.R[r] = core_->Reg(r);

  std::string& v = res.Violation;
  if (stop != AvrCore::Stop::Reached) {
    v = stop == AvrCore::Stop::Limit ? "no return within the step limit" : "the core stopped";
    core_->LoadFlash(image_.Words);
    return res;
  }
  for (int r = 0; r < 32; ++r)
    if (!MayChange(r) && res.R[r] != before[r]) v += " R" + std::to_string(r) + " changed;";
  if (core_->Sp() != kStackTop) v += " stack pointer not restored;";
  if ((core_->Sreg() ^ sreg) & 0x80) v += " I flag changed;";
  // Data memory outside the stack window, on every 16th call (it costs more than a call).
  if ((calls_++ & 15) == 0) {
    for (uint32_t addr = kFirstRam; addr < memory_.size(); ++addr) {
      if (addr > kStackTop - kStackWindow && addr <= kStackTop) continue;
      if (core_->Data(addr) != memory_[addr]) {
        v += " data memory written at " + std::to_string(addr) + ";";
        core_->SetData(addr, memory_[addr]);
      }
    }
  }
  return res;
}

}  // namespace e2e
