#pragma once
// Register variables: variables declared "register", named after the register that holds
// them ("R4"; a wider one takes the registers above it too). The generated code leaves
// R4..R11 to them: the run-time routines preserve those registers, function results, the
// multiplier and the code generator's scratch use R0..R3, and the run-time routines R12 and
// up. The register allocator hands none of them to a temporary while a variable holds it.
#include <cstdint>
#include <string_view>

inline constexpr int kFirstRegisterVariable = 4;
inline constexpr int kLastRegisterVariable = 11;

// The registers that the register allocator gives temporaries of the low class: R0..R14.
inline constexpr uint32_t kLowRegisters = 0x7FFF;

// The register number a register variable's name gives ("R4" or "r4": 4), or -1 when the
// name is no register name ("R", "R32", "R4x", "count").
int RegisterVariableNumber(std::string_view name);

// The registers (bit k: Rk) that a register variable of `size` bytes named `name` holds,
// or 0 when they do not all lie within R4..R11.
uint32_t RegisterVariableMask(std::string_view name, int size);
