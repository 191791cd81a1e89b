/*
 * Derives the text forms, assembler names and element counts of the compiler's symbols and types,
 * and finds them by name. Setters store a value and at once compute what depends on it, but do not
 * refresh names built earlier. So file name, owner, constness and scope have to be set before the
 * name that is built from them. Lookups go through lazily built name indexes that hold list
 * positions, which is why a removal resets them. Walks along type chains stop at a fixed depth.
 */
#include "unCompilerClasses.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "Paths.h"
#include "UnitFreshness.h"

namespace {

// Type chains come from sources and from compiled-unit files; a chain that loops back on
// itself must not hang the text or the walk, so no walk goes deeper than this.
constexpr int kMaxTypeDepth = 64;

// Saturates at the int limits, so an oversized count stays huge instead of wrapping to a small or
// negative one.
int ClampToInt(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// Appends to `out` while descending the chain. An unnamed array 0..3 of unnamed pointers to a
// simple type named "byte" gives "array[0..3] of ^ byte".
void TypeTextInto(const TStructuredType* t, std::string& out, int depth) {
  if (!t || depth > kMaxTypeDepth) {
    out += "Unknown";
    return;
  }
  // A named type ends the descent, so a type that refers to itself through a name prints that name
  // once.
  if (t->Named || t->Kind == tkSimple) {
    out += t->Name;
    return;
  }
  switch (t->Kind) {
    case tkArray:
      out += "array[" + std::to_string(t->LowBound) + ".." + std::to_string(t->HighBound) + "] of ";
      TypeTextInto(t->BaseType, out, depth + 1);
      return;
    case tkRecord:
      out += "record";
      return;
    case tkPointer:
      out += "^ ";
      TypeTextInto(t->BaseType, out, depth + 1);
      return;
    default:
      out += "Unknown";
      return;
  }
}

}  // namespace

std::string TypeText(const TStructuredType* type) {
  std::string out;
  TypeTextInto(type, out, 0);
  return out;
}

// Follows BaseType through pointers as well as arrays. A looping chain yields whichever type the
// walk has reached after 64 steps; only a null argument gives null.
const TStructuredType* InnermostType(const TStructuredType* type) {
  if (!type) return nullptr;
  for (int depth = 0; type->BaseType && depth < kMaxTypeDepth; ++depth) type = type->BaseType;
  return type;
}

TStructuredType* InnermostType(TStructuredType* type) {
  return const_cast<TStructuredType*>(InnermostType(static_cast<const TStructuredType*>(type)));
}

std::string UnitNameOfFile(const std::string& fileName) { return UnitNameFromPath(fileName); }

// The tens digit carries FrameOrPrivate: an ordinary global is 2, a private one 12. Scopes without
// a case of their own, vsAbsolute among them, share 3.
int RecordScopeCode(const TVariable& v) {
  int code;
  switch (v.Scope) {
    case vsParameter: code = 1; break;
    case vsLocal: code = 0; break;
    case vsGlobal: code = 2; break;
    default: code = 3; break;
  }
  return v.FrameOrPrivate ? code + 10 : code;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The name of an owning list's item, for an index over the list.
template <typename List, typename Field>
auto ItemKey(const List& list, Field field) {
  // The callback holds the list by reference and hands out pointers into its items, so it must not
  // outlive the lookup it is passed to.
  return [&list, field](std::size_t i) -> const std::string* { return &(list[i]->*field); };
}

template <typename List>
auto ItemAt(const List& list, std::size_t i) {
  return i == TNameIndex::npos ? nullptr : list[i];
}

}  // namespace

// A removal shifts the positions behind it, and the index would then name the wrong items. Growth
// needs no reset here, as each lookup passes the current Count().
void TVariablesList::Sync() const {
  if (removals_ == Removals()) return;
  removals_ = Removals();
  byName_.Reset();
}

TVariable* TVariablesList::FindByName(const std::string& name) const {
  Sync();
  return ItemAt(*this, byName_.FindFirst(Count(), ItemKey(*this, &TVariable::Name), name));
}

TVariable* TVariablesList::FindLastByName(const std::string& name) const {
  Sync();
  return ItemAt(*this, byName_.FindLast(Count(), ItemKey(*this, &TVariable::Name), name));
}

void TProceduresList::Sync() const {
  if (removals_ == Removals()) return;
  removals_ = Removals();
  byName_.Reset();
  byAsmName_.Reset();
}

TFunction* TProceduresList::FindByName(const std::string& name) const {
  Sync();
  return ItemAt(*this, byName_.FindFirst(Count(), ItemKey(*this, &TFunction::Name), name));
}

TFunction* TProceduresList::FindLastByName(const std::string& name) const {
  Sync();
  return ItemAt(*this, byName_.FindLast(Count(), ItemKey(*this, &TFunction::Name), name));
}

TFunction* TProceduresList::FindLastByAsmName(const std::string& name) const {
  Sync();
  return ItemAt(*this, byAsmName_.FindLast(Count(), ItemKey(*this, &TFunction::AsmName), name));
}

// The later declaration wins, whichever name matched: a hit by name at 4 and one by assembler name
// at 9 return routine 9.
TFunction* TProceduresList::FindLastByNameOrAsmName(const std::string& name) const {
  Sync();
  const std::size_t byName = byName_.FindLast(Count(), ItemKey(*this, &TFunction::Name), name);
  const std::size_t byAsm = byAsmName_.FindLast(Count(), ItemKey(*this, &TFunction::AsmName), name);
  if (byName == TNameIndex::npos) return ItemAt(*this, byAsm);
  if (byAsm == TNameIndex::npos) return ItemAt(*this, byName);
  return (*this)[std::max(byName, byAsm)];
}

// ---------------------------------------------------------------------------------------------
// TRoutineVariables

TVariable* TRoutineVariables::FindLastByName(const std::string& name) const {
  // Slots may be null; the callback then returns a null key instead of reading a name.
  const std::size_t i = byName_.FindLast(
      items_.size(), [this](std::size_t k) { return items_[k] ? &items_[k]->Name : nullptr; }, name);
  return i == TNameIndex::npos ? nullptr : items_[i];
}

TVariable* TRoutineVariables::FindLastByAsmName(const std::string& name) const {
  const std::size_t i = byAsmName_.FindLast(
      items_.size(), [this](std::size_t k) { return items_[k] ? &items_[k]->AsmName : nullptr; }, name);
  return i == TNameIndex::npos ? nullptr : items_[i];
}

// ---------------------------------------------------------------------------------------------
// TVariable

void TVariable::SetName(const std::string& name) {
  // Without an owner AsmName keeps its old value. A local "Count" of a routine whose AsmName is
  // "main_blink" becomes "main_blink_local_count"; a global that is not private has an empty
  // prefix and becomes "_count".
  Name = name;
  if (!Owner) return;
  if (Scope == vsAbsolute) {
    AsmName = name;  // absolute and register symbols keep their declared names
    return;
  }
  std::string prefix;
  switch (Scope) {
    case vsParameter: prefix = Owner->AsmName + "_param"; break;
    case vsLocal: prefix = Owner->AsmName + "_local"; break;
    case vsGlobal:
      // A private global is qualified by its unit's main routine so that globals of the
      // same name in different units stay apart.
      if (FrameOrPrivate) prefix = Owner->Name + "_global";
      break;
    default: prefix = "unknown_scope"; break;
  }
  AsmName = platform::LowerCase(prefix + "_" + name);
}

// The symbol takes over its owner's file and unit; a null owner leaves both as they were.
void TVariable::SetOwner(TFunction* owner) {
  Owner = owner;
  if (owner) SetFileName(owner->FileName);
}

void TVariable::SetScope(uint8_t scope) {
  Scope = scope;
  switch (scope) {
    case vsAbsolute:
      Used = true;
      FrameOrPrivate = false;
      break;
    case vsParameter:
      FrameOrPrivate = true;
      break;
    case vsLocal:
      // A local constant keeps the flag it had, so Constness must be set before the scope.
      if (Constness != vcConstant) FrameOrPrivate = true;
      break;
    default:
      break;
  }
}

// The text is a snapshot: changing the type afterwards does not update it. The leading :: is
// needed because the member hides the function of that name.
void TVariable::SetType(TStructuredType* type) {
  VarType = type;
  TypeText = ::TypeText(type);
}

void TVariable::SetFileName(const std::string& fileName) {
  FileName = fileName;
  UnitName = UnitNameOfFile(fileName);
}

// Multiplies the counts of directly nested arrays: 3 elements of 4 each give 12, and a type that
// is no array gives 1.
int TVariable::ElementCount() const {
  int64_t n = 1;
  const TStructuredType* t = VarType;
  for (int depth = 0; t && t->Kind == tkArray && depth < kMaxTypeDepth; ++depth, t = t->BaseType) {
    n *= t->Count;
    // Checked after each factor: n fits an int before the next multiplication, so the 64-bit
    // product cannot overflow.
    if (n > INT_MAX || n < INT_MIN) return ClampToInt(n);
  }
  return static_cast<int>(n);
}

// ---------------------------------------------------------------------------------------------
// TFunction

void TFunction::SetName(const std::string& name) {
  // UnitName must be set already: unit "main" and name "Blink" give "main_blink".
  Name = name;
  AsmName = platform::LowerCase(UnitName + "_" + name);
}

void TFunction::SetResultVar(TVariable* var) {
  ResultVar = var;
  ResultTypeText = var ? var->TypeText : std::string();
}

void TFunction::SetFileName(const std::string& fileName) {
  FileName = fileName;
  UnitName = UnitNameOfFile(fileName);
}

int TFunction::ParameterCount() const {
  int n = 0;
  for (const TVariable* v : Variables)
    if (v && v->Scope == vsParameter) ++n;
  return n;
}

// Keeps each callee once, in the order of first addition, which is also the order in which the
// call graph walk visits them.
void TFunction::AddCallee(TFunction* callee) {
  for (const TFunction* f : Callees)
    if (f == callee) return;
  Callees.push_back(callee);
}

// ---------------------------------------------------------------------------------------------
// TStructuredType

void TStructuredType::SetName(const std::string& name) {
  Name = name;
  QualifiedName = UnitName + "_" + name;
}

// Count is provisional until both bounds are set, in either order. Bounds 1 and 10 give 10; the
// 64-bit difference keeps extreme bounds from overflowing before the clamp.
void TStructuredType::SetLowBound(int low) {
  LowBound = low;
  Count = ClampToInt(int64_t(HighBound) - int64_t(LowBound) + 1);
}

void TStructuredType::SetHighBound(int high) {
  HighBound = high;
  Count = ClampToInt(int64_t(HighBound) - int64_t(LowBound) + 1);
}

void TStructuredType::SetFileName(const std::string& fileName) {
  FileName = fileName;
  UnitName = UnitNameOfFile(fileName);
}

// ---------------------------------------------------------------------------------------------
// TStructuredTypeKontejner

TStructuredType* TStructuredTypeKontejner::Add(const std::string& name, std::unique_ptr<TStructuredType> type) {
  // Duplicate names are accepted: Find returns the first entry, LastIndexOf the newest. The
  // returned pointer stays valid as the list grows, since only the owning pointers move.
  items_.emplace_back(name, std::move(type));
  return items_.back().second.get();
}

long TStructuredTypeKontejner::IndexOf(const std::string& name) const {
  const std::size_t i =
      byName_.FindFirst(items_.size(), [this](std::size_t k) { return &items_[k].first; }, name);
  return i == TNameIndex::npos ? -1 : static_cast<long>(i);
}

long TStructuredTypeKontejner::LastIndexOf(const std::string& name) const {
  const std::size_t i =
      byName_.FindLast(items_.size(), [this](std::size_t k) { return &items_[k].first; }, name);
  return i == TNameIndex::npos ? -1 : static_cast<long>(i);
}

TStructuredType* TStructuredTypeKontejner::Find(const std::string& name) const {
  const long i = IndexOf(name);
  return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)].second.get();
}

// Destroys the type, so pointers to it elsewhere must be gone by then. An index past the end is
// ignored.
void TStructuredTypeKontejner::Delete(std::size_t index) {
  if (index >= items_.size()) return;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  byName_.Reset();
}

// Destroys the newest type first, an order that a plain clear() does not promise.
void TStructuredTypeKontejner::Clear() {
  while (!items_.empty()) items_.pop_back();
  byName_.Reset();
}

// ---------------------------------------------------------------------------------------------
// TBitField, TLabelStack

TBit* TBitField::AddBit(const std::string& name, const std::string& sourceText, uint8_t startBit, uint8_t width) {
  TBit* b = Bits.Add();
  b->Name = name;
  b->SourceText = sourceText;
  b->StartBit = startBit;
  b->Width = width;
  b->Owner = this;
  return b;
}

TBit* TBitField::FindBit(const std::string& name) const {
  for (const auto& b : Bits)
    if (platform::SameText(b->Name, name)) return b.get();
  return nullptr;
}

// Adds widths only, without gaps: widths 1 and 3 at start bits 0 and 4 give 4, although bit 6 is
// occupied.
int TBitField::TotalWidth() const {
  int n = 0;
  for (const auto& b : Bits) n += b->Width;
  return n;
}

// An empty stack yields an empty string rather than an error. The text is moved out first because
// pop_back destroys the element.
std::string TLabelStack::Pop() {
  if (Labels.empty()) return {};
  std::string s = std::move(Labels.back());
  Labels.pop_back();
  return s;
}
