#include "unOptimizer.h"

void Toptimizer::Optimize(TQIRmachine& machine) { Machine = &machine; }

void Toptimizer::Reset() {}
