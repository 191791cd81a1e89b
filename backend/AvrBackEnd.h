#pragma once
// The AVR back end the compiler hands each unit to: the QIR optimizer and the AVR code
// generator behind the compiler's back-end interface. It keeps nothing between units (the
// optimizer of a list stays with the list), so one instance serves every compile of a build,
// nested compiles of used units included.
#include "BackEnd.h"

class Toptimizer;

class TAvrBackEnd final : public IBackEnd {
 public:
  void Optimize(TQIRmachine& unit, const TOptimizeSettings& settings) override;
  void Generate(TQIRmachine& unit, const TCodeSettings& settings, TULBFile& out) override;
};

// The optimizer that works on the list: made on first use and kept with the list, since the
// rewritten instructions refer to the descriptors it makes.
Toptimizer& OptimizerOf(TQIRmachine& unit);
// Runs the list's optimizer with its settings as they stand and the list's OptimizerOption.
// Whatever the optimizer throws reaches the caller.
void RunOptimizer(TQIRmachine& unit);
