#include "SimavrOracle.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "sim_avr.h"
#include "sim_core.h"

namespace simcheck {

namespace {

// simavr cores are expensive to make; one per core name, reset before every case, freed
// when the program ends.
struct Cores {
  std::map<std::string, avr_t*> ByName;
  ~Cores() {
    for (auto& [name, avr] : ByName) {
      avr_terminate(avr);
      std::free(avr);
    }
  }
};

avr_t* CoreFor(const std::string& name) {
  static Cores holder;
  auto& cores = holder.ByName;
  auto it = cores.find(name);
  if (it != cores.end()) return it->second;
  avr_t* avr = avr_make_mcu_by_name(name.c_str());
  if (!avr) return nullptr;
  avr_init(avr);
  avr->log = 0;
  cores[name] = avr;
  return avr;
}

}  // namespace

bool RunInSimavr(OracleCase& c, std::string& error) {
  avr_t* avr = CoreFor(c.Core);
  if (!avr) {
    error = "simavr has no core " + c.Core;
    return false;
  }
  avr_reset(avr);
  avr->log = 0;
  std::memset(avr->flash, 0, avr->flashend + 1);
  for (const auto& [a, w] : c.Flash) {
    if (2 * a + 1 > avr->flashend) continue;
    avr->flash[2 * a] = uint8_t(w);
    avr->flash[2 * a + 1] = uint8_t(w >> 8);
  }
  std::memset(avr->data + kSramStart, 0, kSramEnd - kSramStart + 1);
  for (uint16_t g : kGpior) avr->data[g] = 0;
  const CpuState& b = c.Before;
  for (int i = 0; i < 32; ++i) avr->data[i] = b.R[i];
  for (const auto& [a, v] : b.Mem) avr->data[a] = v;
  avr->data[R_SREG] = b.SREG;
  SET_SREG_FROM(avr, b.SREG);
  _avr_sp_set(avr, b.SP);
  avr->data[0x5B] = b.RAMPZ;
  avr->data[0x5C] = b.EIND;
  avr->pc = c.PC * 2;
  avr->state = cpu_Running;
  const avr_cycle_count_t start = avr->cycle;
  int steps = 0;
  do {
    avr->pc = avr_run_one(avr);
    avr->state = cpu_Running;  // SLEEP only ends the step here
    ++steps;
  } while (c.UntilPC != 0xFFFFFFFF && avr->pc != c.UntilPC * 2 && steps < 2000);

  CpuState& s = c.After;
  s = CpuState();
  for (int i = 0; i < 32; ++i) s.R[i] = avr->data[i];
  uint8_t sreg = 0;
  READ_SREG_INTO(avr, sreg);
  s.SREG = sreg;
  s.SP = _avr_sp_get(avr);
  s.RAMPZ = avr->data[0x5B];
  s.EIND = avr->data[0x5C];
  s.PC = avr->pc / 2;
  s.Cycles = avr->cycle - start + c.CycleAdjust;
  for (uint16_t g : kGpior)
    if (avr->data[g]) s.Mem.emplace_back(g, avr->data[g]);
  for (uint32_t a = kSramStart; a <= kSramEnd; ++a)
    if (avr->data[a]) s.Mem.emplace_back(uint16_t(a), avr->data[a]);
  return true;
}

}  // namespace simcheck
