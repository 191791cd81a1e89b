#pragma once
// The QIR operand descriptors (TIntermObj) of one compile, by assembler-level name: the
// descriptor of a symbol, of a routine, and of the memory an indirect operand stands for.
// Each name has one descriptor, made when it is first asked for; the instructions the rules
// emit point to them, and the end-of-unit pass reads them. Once an error was counted no new
// descriptor is made: the unit will not be written.
#include <map>
#include <memory>
#include <string>

class TCompileMessages;
class TFunction;
class TIntermObj;
class TStructuredType;
class TVariable;

class TOperandTable {
public:
  using TOperands = std::map<std::string, std::unique_ptr<TIntermObj>>;

  explicit TOperandTable(const TCompileMessages& messages);
  ~TOperandTable();
  TOperandTable(const TOperandTable&) = delete;
  TOperandTable& operator=(const TOperandTable&) = delete;

  // The descriptor of an assembler-level name, or null.
  TIntermObj* FindObject(const std::string& name) const;
  // The descriptor of a symbol, of a routine (with its result, locals and parameters), and
  // of the memory an indirect operand stands for (its Parent is the address).
  TIntermObj* VariableOperand(TVariable* v);
  TIntermObj* RoutineOperand(TFunction* f);
  TIntermObj* IndirectOperand(TVariable* v);
  // Takes a descriptor made elsewhere under `key`.
  TIntermObj* Adopt(const std::string& key, std::unique_ptr<TIntermObj> d);

  const TOperands& All() const { return operands_; }
  void Clear();

private:
  const TCompileMessages& messages_;
  TOperands operands_;
};

// The width tag of an operation whose result has this type (operand type codes); a pointer
// into program memory is a dword.
int WidthTag(const TStructuredType* t, bool programMemory = false);
// Gives a descriptor the type class and signedness bytes of a simple type.
void SetTypeTemplateOf(TIntermObj* d, const TStructuredType* t);
// Makes a descriptor a pointer into program memory (read through it with LPM).
void MarkProgramMemoryPointer(TIntermObj* d);

// What an operand (a symbol, a literal constant or a temporary) is, as the rules ask it.
// An array or a record (pointers are simple).
bool IsStructured(const TVariable* v);
bool IsReal(const TVariable* v);
// An indirect operand: it holds an address and stands for the memory there.
bool IsIndirect(const TVariable* v);
// A value known now; a "const" parameter is not one (the caller gives its value).
bool IsConstantValue(const TVariable* v);
bool IsProgramMemory(const TVariable* v);
int WidthTagOf(const TVariable* v);
// The operand's size in bytes as an operation sees it (the type's size).
int ValueSize(const TVariable* v);
