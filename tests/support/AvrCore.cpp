#include "AvrCore.h"

#include <cstdlib>
#include <cstring>

#include "sim_avr.h"
#include "sim_core.h"
#include "sim_hex.h"
#include "sim_interrupts.h"
#include "sim_io.h"

namespace testsupport {

namespace {

// Every address a load or store can form: a 16-bit pointer plus the largest displacement.
constexpr std::size_t kDataSpace = 0x10000 + 64;

}  // namespace

std::unique_ptr<AvrCore> AvrCore::Make(const std::string& mcu) {
  avr_t* avr = avr_make_mcu_by_name(mcu.c_str());
  if (!avr) return nullptr;
  avr_init(avr);
  // simavr marks a load or store beyond RAMEND as a crash but still makes it on its data
  // array, which is only RAMEND+1 bytes: a program with a wild pointer (a random state, a
  // miscompiled program) would read the host's heap and write over it. The array gets the
  // whole data space, so such an access stays inside the core.
  if (std::size_t(avr->ramend) + 1 < kDataSpace) {
    auto* data = static_cast<uint8_t*>(std::realloc(avr->data, kDataSpace));
    if (!data) {
      avr_terminate(avr);
      std::free(avr);
      return nullptr;
    }
    std::memset(data + avr->ramend + 1, 0, kDataSpace - (std::size_t(avr->ramend) + 1));
    avr->data = data;
  }
  avr->log = 0;
  avr_reset(avr);
  std::memset(avr->flash, 0xFF, avr->flashend + 1);
  return std::unique_ptr<AvrCore>(new AvrCore(avr));
}

AvrCore::~AvrCore() {
  avr_terminate(avr_);
  std::free(avr_);
}

void AvrCore::Reset() { avr_reset(avr_); }

bool AvrCore::LoadFlash(const std::vector<uint16_t>& words, uint32_t at, uint8_t erased) {
  std::memset(avr_->flash, erased, avr_->flashend + 1);
  if ((uint64_t(at) + words.size()) * 2 > uint64_t(avr_->flashend) + 1) return false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    avr_->flash[2 * (at + i)] = uint8_t(words[i]);
    avr_->flash[2 * (at + i) + 1] = uint8_t(words[i] >> 8);
  }
  return true;
}

bool AvrCore::LoadHex(const std::string& path) {
  std::memset(avr_->flash, 0xFF, avr_->flashend + 1);
  ihex_chunk_p chunks = nullptr;
  const int count = read_ihex_chunks(path.c_str(), &chunks);
  bool fits = count > 0;
  for (int i = 0; i < count && fits; ++i) {
    fits = uint64_t(chunks[i].baseaddr) + chunks[i].size <= uint64_t(avr_->flashend) + 1;
    if (fits) std::memcpy(avr_->flash + chunks[i].baseaddr, chunks[i].data, chunks[i].size);
  }
  // free_ihex_chunks frees the chunks' data but not the array read_ihex_chunks allocated:
  // both are freed here.
  for (int i = 0; i < count; ++i) std::free(chunks[i].data);
  std::free(chunks);
  return fits;
}

uint16_t AvrCore::FlashWord(uint32_t wordAddress) const {
  if (2 * uint64_t(wordAddress) + 1 > avr_->flashend) return 0xFFFF;
  return uint16_t(avr_->flash[2 * wordAddress] | (avr_->flash[2 * wordAddress + 1] << 8));
}

uint32_t AvrCore::FlashWords() const { return (avr_->flashend + 1) / 2; }
uint32_t AvrCore::RamEnd() const { return avr_->ramend; }
void AvrCore::SetFrequency(uint32_t hz) { avr_->frequency = hz; }

bool AvrCore::CaptureConsole(uint32_t address) {
  if (address < 0x20 || address - 0x20 >= MAX_IOs) return false;
  // simavr calls every writer registered on an address, so the chip's own register there
  // keeps working.
  avr_register_io_write(
      avr_, avr_io_addr_t(address),
      [](avr_t*, avr_io_addr_t, uint8_t v, void* self) { static_cast<AvrCore*>(self)->console_ += char(v); }, this);
  return true;
}

uint8_t AvrCore::Reg(int n) const { return avr_->data[n]; }
void AvrCore::SetReg(int n, uint8_t v) { avr_->data[n] = v; }

uint8_t AvrCore::Sreg() const {
  uint8_t s = 0;
  for (int i = 0; i < 8; ++i)
    if (avr_->sreg[i]) s |= uint8_t(1 << i);
  return s;
}

void AvrCore::SetSreg(uint8_t v) {
  SET_SREG_FROM(avr_, v);
  avr_->data[R_SREG] = v;
}

uint16_t AvrCore::Sp() const { return _avr_sp_get(avr_); }
void AvrCore::SetSp(uint16_t v) { _avr_sp_set(avr_, v); }

uint8_t AvrCore::Data(uint32_t address) const { return address <= avr_->ramend ? avr_->data[address] : 0; }
void AvrCore::SetData(uint32_t address, uint8_t v) {
  if (address <= avr_->ramend) avr_->data[address] = v;
}

uint32_t AvrCore::Pc() const { return avr_->pc / 2; }
void AvrCore::SetPc(uint32_t wordAddress) {
  avr_->pc = wordAddress * 2;
  avr_->state = cpu_Running;
}

uint64_t AvrCore::Cycles() const { return avr_->cycle; }

bool AvrCore::Halted(Stop& stop) const {
  if (avr_->state != cpu_Done && avr_->state != cpu_Crashed) return false;
  stop = avr_->state == cpu_Done ? Stop::Ended : Stop::Crashed;
  return true;
}

bool AvrCore::Step(Stop& stopped) {
  // One pass of simavr's own run loop: the instruction, then the peripherals' cycle timers
  // (timer counters and their overflow flags), then a pending interrupt. The instruction
  // alone would never let a timer interrupt happen.
  avr_run(avr_);
  if (Halted(stopped)) return false;
  // SLEEP only ends this step: nothing here wakes the core, and the checks need none.
  avr_->state = cpu_Running;
  return true;
}

AvrCore::Stop AvrCore::RunUntilPc(uint32_t wordAddress, uint64_t maxInstructions) {
  return RunUntil([this, wordAddress] { return avr_->pc == wordAddress * 2; }, maxInstructions);
}

AvrCore::Stop AvrCore::RunUntil(const std::function<bool()>& done, uint64_t maxInstructions) {
  for (uint64_t n = 0; n < maxInstructions; ++n) {
    if (done()) return Stop::Reached;
    if (Stop stopped = Stop::Crashed; !Step(stopped)) return stopped;
  }
  return done() ? Stop::Reached : Stop::Limit;
}

bool AvrCore::RaiseInterrupt(int vector) {
  for (int i = 0; i < avr_->interrupts.vector_count; ++i) {
    avr_int_vector_t* v = avr_->interrupts.vector[i];
    if (v && v->vector == vector) return avr_raise_interrupt(avr_, v) != 0;
  }
  return false;
}

AvrCore::Stop AvrCore::RunUntilSelfJump(uint64_t maxCycles, const std::function<void()>& afterStep) {
  const uint64_t start = avr_->cycle;
  for (;;) {
    if (FlashWord(avr_->pc / 2) == 0xCFFF) return Stop::Reached;
    if (avr_->cycle - start >= maxCycles) return Stop::Limit;
    if (Stop stopped = Stop::Crashed; !Step(stopped)) return stopped;
    if (afterStep) afterStep();
  }
}

AvrCore::Stop AvrCore::RunToEnd(uint64_t maxCycles) {
  const uint64_t start = avr_->cycle;
  while (avr_->cycle - start < maxCycles) {
    avr_run(avr_);
    if (Stop stop = Stop::Crashed; Halted(stop)) return stop;
  }
  return Stop::Limit;
}

void AvrCore::StepInstruction() {
  avr_->pc = avr_run_one(avr_);
  avr_->state = cpu_Running;
}

void AvrCore::RunPasses(uint64_t passes) {
  for (uint64_t i = 0; i < passes; ++i) avr_run(avr_);
}

}  // namespace testsupport
