/*
 * Turns a register variable's name and size into a mask of the registers it holds.
 */
#include "RegisterVariables.h"

int RegisterVariableNumber(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || (name[0] != 'R' && name[0] != 'r')) return -1;
  int n = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n <= 31 ? n : -1;
}

uint32_t RegisterVariableMask(std::string_view name, int size) {
  const int n = RegisterVariableNumber(name);
  if (n < kFirstRegisterVariable || size < 1 || n + size - 1 > kLastRegisterVariable) return 0;
  // "R4" with size 2 gives 3 << 4, the bits of R4 and R5.
  return ((1u << size) - 1) << n;
}
