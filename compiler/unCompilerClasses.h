#pragma once
// The compiler's symbol objects: TVariable (variable, parameter, constant, record field),
// TFunction (routine) and TStructuredType (type), their owning lists, the bit-field type and
// the code generator's label holder. The same objects make up the symbol table, into which
// used units are rebuilt from their compiled-unit files, and they feed code completion.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NameIndex.h"
#include "unMessages.h"

class TFunction;
class TStructuredType;

// A list that owns its items and frees them last first when it is destroyed.
template <typename T>
class TOwningList {
public:
  TOwningList() = default;
  TOwningList(const TOwningList&) = delete;
  TOwningList& operator=(const TOwningList&) = delete;
  ~TOwningList() { Clear(); }

  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  T* Add() { return Add(std::make_unique<T>()); }
  // Removes the item without freeing it; nullptr when it is not in the list.
  std::unique_ptr<T> Extract(const T* item) {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) {
        std::unique_ptr<T> p = std::move(items_[i]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        ++removals_;
        return p;
      }
    return nullptr;
  }
  // Frees the item at `index`; an index out of range does nothing.
  void Delete(std::size_t index) {
    if (index >= items_.size()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    ++removals_;
  }
  // Frees every item for which pred(item) holds, in one pass; the others keep their order.
  template <typename Pred>
  void DeleteIf(Pred pred) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), [&](const std::unique_ptr<T>& p) { return pred(p.get()); }),
                 items_.end());
    ++removals_;
  }
  void Clear() {
    while (!items_.empty()) items_.pop_back();
    ++removals_;
  }
  // Counts the removals, so that an index over the list knows when to start anew.
  std::size_t Removals() const { return removals_; }
  long IndexOf(const T* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) return static_cast<long>(i);
    return -1;
  }
  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  T* operator[](std::size_t i) const { return items_.at(i).get(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  std::vector<std::unique_ptr<T>> items_;
  std::size_t removals_ = 0;
};

class TVariable;

// Owning lists of variables and routines; lookups by name ignore case and are hashed. Names
// are set before an item is added and stay: the one name that changes later, a parameter's
// AsmName, is never looked up in these lists.
class TVariablesList : public TOwningList<TVariable> {
public:
  // The first / the last variable of that Name, or nullptr.
  TVariable* FindByName(const std::string& name) const;
  TVariable* FindLastByName(const std::string& name) const;

private:
  void Sync() const;
  mutable TNameIndex byName_;
  mutable std::size_t removals_ = 0;
};

class TProceduresList : public TOwningList<TFunction> {
public:
  // The first / the last routine of that Name, or nullptr.
  TFunction* FindByName(const std::string& name) const;
  TFunction* FindLastByName(const std::string& name) const;
  // The last routine of that AsmName, or nullptr.
  TFunction* FindLastByAsmName(const std::string& name) const;
  // The last routine whose Name or AsmName is `name`, or nullptr.
  TFunction* FindLastByNameOrAsmName(const std::string& name) const;

private:
  void Sync() const;
  mutable TNameIndex byName_;
  mutable TNameIndex byAsmName_;
  mutable std::size_t removals_ = 0;
};

// The variables of a routine in declaration order (not owned): its parameters, its result
// and its locals; a unit's main routine holds the unit's globals. Lookups by name ignore case
// and are hashed. A variable's AsmName may change after it was added (a parameter's becomes
// its place in the argument block, a register variable's its register): whoever changes it
// calls AsmNamesChanged.
class TRoutineVariables {
public:
  TRoutineVariables() = default;
  TRoutineVariables(std::initializer_list<TVariable*> items) : items_(items) {}
  TRoutineVariables& operator=(std::initializer_list<TVariable*> items) {
    items_ = items;
    byName_.Reset();
    byAsmName_.Reset();
    return *this;
  }

  void push_back(TVariable* v) { items_.push_back(v); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  TVariable* operator[](std::size_t i) const { return items_[i]; }
  TVariable* back() const { return items_.back(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // The last variable of that Name / AsmName, or nullptr.
  TVariable* FindLastByName(const std::string& name) const;
  TVariable* FindLastByAsmName(const std::string& name) const;
  void AsmNamesChanged() const { byAsmName_.Reset(); }
  // Removes the variables for which `drop` holds.
  template <typename Pred>
  void RemoveIf(Pred drop) {
    items_.erase(std::remove_if(items_.begin(), items_.end(), drop), items_.end());
    byName_.Reset();
    byAsmName_.Reset();
  }

private:
  std::vector<TVariable*> items_;
  mutable TNameIndex byName_;
  mutable TNameIndex byAsmName_;
};

// Scope of a symbol (TVariable::Scope).
enum TVariableScope : uint8_t { vsParameter = 0, vsLocal = 1, vsGlobal = 2, vsAbsolute = 3 };
// Constness of a symbol (TVariable::Constness).
enum TVariableConstness : uint8_t { vcVariable = 0, vcConstant = 1, vcProgramMemory = 2 };
// Kinds of a type (TStructuredType::Kind).
enum TTypeKind : uint8_t { tkSimple = 0, tkArray = 1, tkRecord = 2, tkPointer = 7 };

class TVariable {
public:
  std::string Name;       // source name as declared
  std::string AsmName;    // assembler-level name (SetName derives it)
  std::string FileName;   // path of the declaring source file
  std::string UnitName;   // FileName without folder and extension
  TFunction* Owner = nullptr;  // owning routine (not owned); a unit's globals: its main routine
  uint8_t Scope = vsParameter;
  uint8_t Constness = vcVariable;
  int ParamIndex = 0;
  TStructuredType* VarType = nullptr;  // not owned
  std::string TypeText;
  uint8_t PassMode = 0;  // 0 by value, 1 by reference
  int Address = -1;      // absolute address; -1 none
  std::string Value;     // a constant's value as text
  TSourcePos Position = 0;  // line and column (MakePosition)
  bool Reportable = true;
  bool Used = false;
  bool FrameOrPrivate = false;  // parameters; and symbols declared after "implementation"
  bool Volatile = false;
  // An element named directly is marked volatile, so that no pass takes it for a plain
  // variable; this says that the variable it belongs to was not declared volatile.
  bool ElementOfPlainVariable = false;
  bool IsRegister = false;
  bool IsResult = false;
  bool CallResult = false;
  bool IsTemporary = false;
  int OwnerIndex = -1;  // the owning routine's index as read from a compiled-unit file
  std::vector<double> ArrayValues;
  std::string CompletionName;
  std::string CompletionItem;

  // Sets Name and derives AsmName from the owner and the scope.
  void SetName(const std::string& name);
  // Sets Owner and takes the owner's FileName.
  void SetOwner(TFunction* owner);
  // Sets Scope and the flags that go with it.
  void SetScope(uint8_t scope);
  void SetConstness(uint8_t constness) { Constness = constness; }
  // Sets VarType and TypeText.
  void SetType(TStructuredType* type);
  // Sets FileName and UnitName.
  void SetFileName(const std::string& fileName);
  void SetParamIndex(int index) { ParamIndex = index; }
  // The product of the counts of all array levels of VarType; 1 for a non-array.
  int ElementCount() const;
};

class TFunction {
public:
  TFunction() = default;
  TFunction(const TFunction&) = delete;
  TFunction& operator=(const TFunction&) = delete;

  std::string AsmName;   // UnitName, "_", the source name; all lower case
  std::string FileName;  // path of the declaring source file
  std::string Name;      // a unit's main routine: unit name + "_main"; a program's: "main"
  std::string UnitName;
  TStructuredType* ResultType = nullptr;  // nullptr for a procedure (not owned)
  TVariable* ResultVar = nullptr;         // not owned
  std::string ResultTypeText;
  int OrgAddress = -1;  // fixed address (interrupt vector) from "org"; -1 none
  TRoutineVariables Variables;  // parameters and locals in declaration order
  std::vector<TFunction*> Callees;    // routines it calls, each once (not owned)
  std::vector<std::string> Labels;
  std::vector<std::string> UsedGlobals;
  std::string ExitLabel;
  TSourcePos Position = 0;  // line and column (MakePosition)
  TSourcePos BeginPosition = 0;
  TSourcePos EndPosition = 0;
  int Index = 0;  // place in the unit's routine list, set when the records are written
  std::string CompletionName;
  std::string CompletionItem;
  std::string ParamHint;

  // Sets Name and derives AsmName.
  void SetName(const std::string& name);
  void SetAsmName(const std::string& asmName) { AsmName = asmName; }
  void SetOrg(int address) { OrgAddress = address; }
  void SetResultType(TStructuredType* type) { ResultType = type; }
  // Sets ResultVar and copies its TypeText into ResultTypeText.
  void SetResultVar(TVariable* var);
  // Sets FileName and UnitName.
  void SetFileName(const std::string& fileName);
  // The number of Variables that are parameters.
  int ParameterCount() const;
  // Adds a callee unless it is there already.
  void AddCallee(TFunction* callee);
};

class TStructuredType {
public:
  TStructuredType() = default;
  TStructuredType(const TStructuredType&) = delete;
  TStructuredType& operator=(const TStructuredType&) = delete;

  std::string FileName;
  std::string Name;
  std::string UnitName;
  std::string QualifiedName;  // UnitName, "_", Name
  std::string StringText;     // "string[n]" for the type of a string literal
  uint8_t Kind = tkSimple;
  int LowBound = 0;
  int HighBound = 0;
  int Count = 0;  // HighBound - LowBound + 1, kept up to date by both bound setters
  TVariablesList Fields;                // fields of a record type, owned
  TStructuredType* BaseType = nullptr;  // element of an array, target of a pointer (not owned)
  bool Named = true;
  bool Private = true;
  int Size = 1;
  int TypeId = 0;
  TSourcePos Position = 0;  // line and column (MakePosition)

  // Sets Name and QualifiedName.
  void SetName(const std::string& name);
  void SetLowBound(int low);
  void SetHighBound(int high);
  // Sets FileName and UnitName.
  void SetFileName(const std::string& fileName);
};

// The type as text: "Unknown" for none, the name of a named or simple type,
// "array[l..h] of " + element, "record", "^ " + target.
std::string TypeText(const TStructuredType* type);
// Follows BaseType to the end.
TStructuredType* InnermostType(TStructuredType* type);
const TStructuredType* InnermostType(const TStructuredType* type);
// The unit name of a source path: the file name without folder and extension.
std::string UnitNameOfFile(const std::string& fileName);
// The scope code of a symbol in compiled-unit records: 0 local, 1 parameter, 2 global,
// 3 absolute, plus 10 when FrameOrPrivate is set.
int RecordScopeCode(const TVariable& v);

// Type names mapped to the types, which it owns; lookups ignore case (the first of equal
// names wins).
class TStructuredTypeKontejner {
public:
  TStructuredTypeKontejner() = default;
  TStructuredTypeKontejner(const TStructuredTypeKontejner&) = delete;
  TStructuredTypeKontejner& operator=(const TStructuredTypeKontejner&) = delete;
  ~TStructuredTypeKontejner() { Clear(); }

  TStructuredType* Add(const std::string& name, std::unique_ptr<TStructuredType> type);
  TStructuredType* Find(const std::string& name) const;
  long IndexOf(const std::string& name) const;
  // The last entry of that name (-1 when none): what a table that gets the types of units
  // imported again finds, the newest.
  long LastIndexOf(const std::string& name) const;
  std::size_t Count() const { return items_.size(); }
  const std::string& NameAt(std::size_t i) const { return items_.at(i).first; }
  TStructuredType* TypeAt(std::size_t i) const { return items_.at(i).second.get(); }
  void Delete(std::size_t index);
  void Clear();
  // Gives the entry at `index` another name; an index out of range does nothing.
  void Rename(std::size_t index, const std::string& name) {
    if (index >= items_.size()) return;
    byName_.Renamed(index, items_[index].first, name);
    items_[index].first = name;
  }

private:
  std::vector<std::pair<std::string, std::unique_ptr<TStructuredType>>> items_;
  mutable TNameIndex byName_;
};

class TBitField;

// One named bit range of a bit-field type.
class TBit {
public:
  std::string Name;
  std::string SourceText;  // the name as written
  uint8_t StartBit = 0;
  uint8_t Width = 1;
  TBitField* Owner = nullptr;
};

// A bit-field type: named bit ranges that cover 16 bits.
class TBitField {
public:
  std::string Name;
  TOwningList<TBit> Bits;

  // Appends a bit owned by this field.
  TBit* AddBit(const std::string& name, const std::string& sourceText, uint8_t startBit, uint8_t width);
  // The bit of that name (ignoring case), or nullptr.
  TBit* FindBit(const std::string& name) const;
  // The sum of the widths (a complete declaration has 16).
  int TotalWidth() const;
};

// The label list that the code generator keeps while it emits a routine.
class TLabelStack {
public:
  std::vector<std::string> Labels;

  void Push(const std::string& label) { Labels.push_back(label); }
  // The last label, removed; "" when there is none.
  std::string Pop();
  // The last label; "" when there is none.
  std::string Top() const { return Labels.empty() ? std::string() : Labels.back(); }
  std::size_t Count() const { return Labels.size(); }
  void Clear() { Labels.clear(); }
};
