#pragma once
// Runs an oracle case in simavr (libsimavr): one instruction, or a delay loop up to its end.
#include <string>

#include "OracleCase.h"

namespace simcheck {

// Fills c.After from simavr. False with a message when simavr cannot run the case.
bool RunInSimavr(OracleCase& c, std::string& error);

}  // namespace simcheck
