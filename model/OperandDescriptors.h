#pragma once
// Small tests on operand descriptors (unIntermObj.h) and the making of a real constant's
// descriptor, shared by the optimizer, the code generator and the tests. Stateless; reports
// no message.
#include <cstdint>
#include <memory>

class TIntermObj;

// A new real constant descriptor: StorageClass 1, ScopeClass 0, the real type template,
// TypeCode 7, Size 4, and the value as IEEE single bytes in ValueBytes (its ConstValue
// holds the same 32 bits).
std::unique_ptr<TIntermObj> NewFloatConstant(double v);
// The real value of a constant descriptor: TypeCode 7 reads the four ValueBytes as an IEEE
// single; any other type code reads the three-byte form (ValueBytes 0..2 as the single's
// bytes 1..3, byte 0 zero).
double FloatConstantValue(const TIntermObj& d);

// StorageClass 1 or 2. False for nullptr (so for the tests below).
bool IsConstant(const TIntermObj* d);
// Whether an integer operand makes the operation it joins signed: a variable of a signed
// type, or a negative constant. A constant that is not negative fits the unsigned type of
// any operation it joins, whatever type its literal or folding gave it (100000 types as a
// longint, yet a dword divided by it divides unsigned).
bool MakesOperationSigned(const TIntermObj* d);
// The frame mark (Descriptor byte 5) is 3.
bool IsFrameVariable(const TIntermObj* d);
// Whether an operand reaches a by-reference object: for a pointer (or untyped) d, the
// access mark of e when d has no child, else the first of d's child chain that is a
// pointer (false) or carries the reference mark (true).
bool PointsToReference(const TIntermObj* d, const TIntermObj* e);
// Whether an operand is (or leads through its children to) a routine.
bool IsRoutineOperand(const TIntermObj* d);
// k when v is 2 to the power k (k 0..31), 0 also for v = 0; -1 for anything else,
// negative values and 2^32 or more included.
int PowerOfTwoExponent(int64_t v);
