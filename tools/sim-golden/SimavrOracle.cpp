#include "SimavrOracle.h"

#include <map>
#include <memory>

#include "AvrCore.h"

namespace simcheck {

namespace {

using testsupport::AvrCore;

// simavr cores are expensive to make; one per core name, reset before every case, freed
// when the program ends.
AvrCore* CoreFor(const std::string& name) {
  static std::map<std::string, std::unique_ptr<AvrCore>> cores;
  auto it = cores.find(name);
  if (it != cores.end()) return it->second.get();
  std::unique_ptr<AvrCore> core = AvrCore::Make(name);
  if (!core) return nullptr;
  return (cores[name] = std::move(core)).get();
}

constexpr uint32_t kRampz = 0x5B, kEind = 0x5C;

}  // namespace

bool RunInSimavr(OracleCase& c, std::string& error) {
  AvrCore* core = CoreFor(c.Core);
  if (!core) {
    error = "simavr has no core " + c.Core;
    return false;
  }
  core->Reset();
  // The case's program on a flash of zeros (NOP): a skip or a load past the program reads
  // those. Words beyond the flash are not loaded.
  std::vector<uint16_t> program;
  for (const auto& [a, w] : c.Flash) {
    if (a >= core->FlashWords()) continue;
    if (a >= program.size()) program.resize(a + 1);
    program[a] = w;
  }
  core->LoadFlash(program, 0, 0x00);
  for (uint32_t a = kSramStart; a <= kSramEnd; ++a) core->SetData(a, 0);
  for (uint16_t g : kGpior) core->SetData(g, 0);
  const CpuState& b = c.Before;
  for (int i = 0; i < 32; ++i) core->SetReg(i, b.R[i]);
  for (const auto& [a, v] : b.Mem) core->SetData(a, v);
  core->SetSreg(b.SREG);
  core->SetSp(b.SP);
  core->SetData(kRampz, b.RAMPZ);
  core->SetData(kEind, b.EIND);
  core->SetPc(c.PC);
  const uint64_t start = core->Cycles();
  int steps = 0;
  do {
    core->StepInstruction();
    ++steps;
  } while (c.UntilPC != 0xFFFFFFFF && core->Pc() != c.UntilPC && steps < 2000);

  CpuState& s = c.After;
  s = CpuState();
  for (int i = 0; i < 32; ++i) s.R[i] = core->Reg(i);
  s.SREG = core->Sreg();
  s.SP = core->Sp();
  s.RAMPZ = core->Data(kRampz);
  s.EIND = core->Data(kEind);
  s.PC = core->Pc();
  s.Cycles = core->Cycles() - start + c.CycleAdjust;
  for (uint16_t g : kGpior)
    if (core->Data(g)) s.Mem.emplace_back(g, core->Data(g));
  for (uint32_t a = kSramStart; a <= kSramEnd; ++a)
    if (core->Data(a)) s.Mem.emplace_back(uint16_t(a), core->Data(a));
  return true;
}

}  // namespace simcheck
