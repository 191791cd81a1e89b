#pragma once
// The QIR optimizer, owned by the QIR machine and run once per unit at its end.
// For now it leaves the instruction list as the parser emitted it.
#include <cstdint>

#include "unQIR.h"

class Toptimizer {
 public:
  Toptimizer() = default;
  virtual ~Toptimizer() = default;
  Toptimizer(const Toptimizer&) = delete;
  Toptimizer& operator=(const Toptimizer&) = delete;

  // Optimises the machine's instruction list in place.
  void Optimize(TQIRmachine& machine);
  // Forgets the routine list and restarts the numbering of temporaries.
  void Reset();

  TQIRmachine* Machine = nullptr;  // the machine of the current run
  uint8_t OptimizerOption = 0;     // copied from the machine before each run
};
