/*
 * Turns the flat list of debug records into linked type trees. A pointer or array variable is
 * followed by a header record and then by its target or element, so the readers step forward by
 * fixed offsets and call each other for nested types, one depth level further down. Record types
 * are instead searched by number and shared through TypeCache. Each public read refills the object
 * budget, while the cache and the objects in Owned last as long as the reader. A cached type can
 * be reached again from its own members, so code that walks a tree must be ready for cycles.
 */
#include "unUlbReader.h"

#include <algorithm>
#include <charconv>

#include "unIntermObj.h"
#include "UlbRecords.h"
#include "unULBFile.h"

namespace {

// The whole text must be a number: "12" passes, while "12a", " 12" and "" fail. After "12a" v
// already holds 12, so a caller must not use v when the result is false.
bool ParseInt(std::string_view s, int& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Negative indexes are refused before the cast to size_t would turn them into huge values. The
// readers can therefore probe Index + 1 and Index + 2 without a check of their own and take null
// as the end of the container.
const TULBStructure* At(const TULBFile& f, int index) {
  if (index < 0 || static_cast<size_t>(index) >= f.Count()) return nullptr;
  return &f[static_cast<size_t>(index)];
}

}  // namespace

// The list is held by reference and must outlive the reader.
TUlbReader::TUlbReader(const std::vector<std::string>& sourceFiles) : SourceFiles(sourceFiles) {}
// Defined here, where TIntermObj is complete, because destroying the unique_ptrs in Owned needs
// its definition.
TUlbReader::~TUlbReader() = default;

TIntermObj* TUlbReader::ReadVariable(int Index, const TULBFile& Records) {
  StartRead();
  return ReadVariableAt(Index, Records, 0);
}

// ReadStructTypeAt fills in only the members; the type code and size are added by ReadVariableAt
// when a variable refers to the type.
TIntermObj* TUlbReader::ReadStructType(int Index, const TULBFile& Records) {
  StartRead();
  return ReadStructTypeAt(Index, Records, 0);
}

TIntermObj* TUlbReader::ReadRoutineType(int Index, const TULBFile& Records) {
  StartRead();
  return ReadRoutineTypeAt(Index, Records, 0);
}

// Tree links are raw pointers into Owned. They survive its growth because only the unique_ptrs
// move, not the objects.
TIntermObj* TUlbReader::NewObject() {
  --Budget;
  Owned.push_back(std::make_unique<TIntermObj>());
  return Owned.back().get();
}

std::string TUlbReader::SourceFileName(int Index) const {
  if (Index < 0) Index = 0;
  if (static_cast<size_t>(Index) >= SourceFiles.size()) return std::string();
  return SourceFiles[static_cast<size_t>(Index)];
}

TIntermObj* TUlbReader::ReadVariableAt(int Index, const TULBFile& Records, int depth) {
  const TULBStructure* r = At(Records, Index);
  if (!r || Exhausted(depth)) return nullptr;
  const UlbSymbol sym(*r);
  TIntermObj* obj = NewObject();
  obj->SourcePos = sym.Position();
  int align = 0;
  obj->Alignment = ParseInt(sym.PassMark(), align) ? static_cast<uint8_t>(align) : 2;
  obj->Address = sym.Address();
  obj->DisplayName = sym.DisplayName();
  obj->FileName = SourceFileName(sym.FileIndex());
  obj->Name = sym.AsmName();
  const bool isVolatile = sym.Volatile();

  switch (sym.TypeCode()) {
    case rtNoType: obj->TypeCode = otBit; obj->Descriptor[kDescTypeClass] = 1; obj->Size = 1; break;
    case rtByte: obj->TypeCode = otByte; obj->SetTypeTemplate(kTemplateByte); obj->Size = 1; break;
    case rtShort: obj->TypeCode = otShort; obj->SetTypeTemplate(kTemplateShort); obj->Size = 1; break;
    case rtWord: obj->TypeCode = otWord; obj->SetTypeTemplate(kTemplateWord); obj->Size = 2; break;
    case rtInteger: obj->TypeCode = otInteger; obj->SetTypeTemplate(kTemplateInteger); obj->Size = 2; break;
    case rtLongint: obj->TypeCode = otLongint; obj->SetTypeTemplate(kTemplateLongint); obj->Size = 4; break;
    case rtReal: obj->TypeCode = otReal; obj->SetTypeTemplate(kTemplateReal); obj->Size = 4; break;
    case rtDword: obj->TypeCode = otDword; obj->SetTypeTemplate(kTemplateDword); obj->Size = 4; break;
    case rtPointer: {
      obj->TypeCode = otPointer;
      obj->IsPointer = 1;
      // For a pointer at index 10 the header is 11 and the target 12; if that target is a pointer
      // too, its own header is 13 and its target 14.
      if (const TULBStructure* header = At(Records, Index + 1)) {
        const UlbTypeStep step(*header);
        obj->Size = step.Size();
        const int targetKind = step.TargetKind();
        TIntermObj* target = targetKind == 2 ? ReadRoutineTypeAt(Index + 2, Records, depth + 1)
                                             : ReadVariableAt(Index + 2, Records, depth + 1);
        obj->Child = target;
        // Target kind 1 is read by ReadVariableAt, so the constant marks land on an object made
        // for this pointer alone and not on a record type shared through the cache.
        if (target && targetKind == 1) {
          target->StorageClass = scConstData;
          target->Descriptor[kDescAccess] = 1;
        }
      }
      break;
    }
    case rtRecord: case rtStructured: {
      const bool isRecord = sym.TypeCode() == rtRecord;
      obj->TypeCode = isRecord ? otRecord : otStructured;
      if (const TULBStructure* header = At(Records, Index + 1)) obj->Size = UlbTypeStep(*header).Size();
      // The header record names the type by number, and variables with the same number get the
      // same object. A change to its fields is therefore seen by all of them.
      if (TIntermObj* type = ReadStructTypeAt(Index + 1, Records, depth + 1)) {
        type->Descriptor[kDescTypeClass] = isRecord ? 8 : 9;
        type->TypeCode = obj->TypeCode;
        type->Size = obj->Size;
        obj->Child = type;
      }
      break;
    }
    case rtEnum: {
      obj->TypeCode = otEnumeration;
      obj->Descriptor[kDescTypeClass] = 13;
      // Its values are the 7000 records right behind it. The record holds no count (its
      // slot 2 is the declaration position), and an untyped pointer's target has code 33
      // too but no values: the values of a later enumeration are never taken.
      for (int j = Index + 1;; ++j) {
        const TULBStructure* v = At(Records, j);
        if (!v || v->Kind() != rkEnumValue) break;
        const UlbEnumValue value(*v);
        TIntermObj* member = NewObject();
        member->Descriptor[kDescTypeClass] = 14;
        member->SetConstValue(value.Value());
        member->TypeCode = value.TypeCode();
        member->DisplayName = value.Name();
        obj->Members.push_back(member);
      }
      break;
    }
    case rtVoid: obj->TypeCode = otVoid; obj->Size = 0; break;
    case rtArray: {
      obj->TypeCode = otArray;
      obj->IsArray = true;
      if (const TULBStructure* header = At(Records, Index + 1)) {
        const UlbTypeStep step(*header);
        obj->Size = step.Size();
        // Each array object holds one dimension. When the element record is itself an array, the
        // next dimension sits in Child.
        obj->Dimensions = {step.Count()};
      }
      obj->Child = ReadVariableAt(Index + 2, Records, depth + 1);
      break;
    }
    default:  // boolean, char and unknown codes: no type
      break;
  }
  // Set after the switch, so a type template applied there cannot replace the mark.
  if (isVolatile) obj->Descriptor[kDescAccess] = kAccessVolatile;
  return obj;
}

TIntermObj* TUlbReader::ReadStructTypeAt(int Index, const TULBFile& Records, int depth) {
  const TULBStructure* r = At(Records, Index);
  if (!r || Exhausted(depth)) return nullptr;
  const int number = UlbTypeStep(*r).RecordTypeId();
  auto cached = TypeCache.find(number);
  if (cached != TypeCache.end()) return cached->second;
  TIntermObj* type = NewObject();
  // Entered before the members are read, so a type that refers to itself finds itself.
  TypeCache[number] = type;
  // Takes the first record type with this number at or after SearchStart. A negative start is
  // raised to 0, since the cast to size_t would make it huge.
  const long header = [&]() -> long {
    for (long j = Records.IndexOfKind(rkRecordType, size_t(std::max(SearchStart, 0))); j >= 0;
         j = Records.IndexOfKind(rkRecordType, size_t(j + 1)))
      if (UlbRecordType(Records[size_t(j)]).TypeId() == number) return j;
    return -1;
  }();
  // A number without a record type gives an object with no members, which stays in the cache for
  // later reads.
  if (header < 0) return type;
  long k = header;
  const int fieldCount = UlbRecordType(Records[size_t(header)]).FieldCount();
  for (int m = 0; m < fieldCount; ++m) {
    // Each marker is followed directly by its member's variable record. With the header at 100 and
    // a marker at 101, the member is read from 102 and the search for the next marker starts there
    // too.
    k = Records.IndexOfKind(rkRecordField, size_t(k + 1));
    if (k < 0) break;
    if (TIntermObj* member = ReadVariableAt(int(k + 1), Records, depth + 1)) type->Members.push_back(member);
  }
  return type;
}

TIntermObj* TUlbReader::ReadRoutineTypeAt(int Index, const TULBFile& Records, int depth) {
  const TULBStructure* r = At(Records, Index);
  if (!r || Exhausted(depth)) return nullptr;
  // A routine type met again while it is still being built gives null, which ends the recursion;
  // the inner pointer is then left without a child.
  for (int active : RoutinesInProgress)
    if (active == Index) return nullptr;
  // Must be matched by the pop at the end, so no return may be added in between; otherwise later
  // reads of this index would give null.
  RoutinesInProgress.push_back(Index);
  TIntermObj* routine = NewObject();
  routine->IsRoutine = true;
  const UlbRoutine rec(*r);
  routine->SourcePos = rec.Position();
  routine->DisplayName = rec.Name();
  routine->FileName = SourceFileName(rec.FileIndex());
  routine->Name = rec.AsmName();
  routine->FrameExtent = rec.Index();  // the owner index that its members carry

  TIntermObj* result = NewObject();
  routine->Child = result;
  switch (rec.ResultType()) {
    case rtByte: result->SetTypeTemplate(kTemplateByte); break;
    case rtShort: result->SetTypeTemplate(kTemplateShort); break;
    case rtWord: result->SetTypeTemplate(kTemplateWord); break;
    case rtInteger: result->SetTypeTemplate(kTemplateInteger); break;
    case rtLongint: result->SetTypeTemplate(kTemplateLongint); break;
    case rtReal: result->SetTypeTemplate(kTemplateReal); break;
    case rtDword: result->SetTypeTemplate(kTemplateDword); result->TypeCode = otDword; result->Size = 4; break;
    case rtNoType: result->Descriptor[kDescTypeClass] = 1; break;
    case rtPointer: {
      result->IsPointer = 1;
      const TULBStructure* header = At(Records, Index + 1);
      // Without a header there is no record at Index + 2 either, so kind 0 leads to a null child.
      const int targetKind = header ? UlbTypeStep(*header).TargetKind() : 0;
      if (targetKind == 1) result->Descriptor[kDescAccess] = 1;
      result->Child = targetKind == 2 ? ReadRoutineTypeAt(Index + 2, Records, depth + 1)
                                      : ReadVariableAt(Index + 2, Records, depth + 1);
      break;
    }
    case rtRecord: case rtStructured:
      if (TIntermObj* type = ReadStructTypeAt(Index + 1, Records, depth + 1)) {
        type->Descriptor[kDescTypeClass] = rec.ResultType() == rtRecord ? 8 : 9;
        result->Child = type;
      }
      break;
    default:
      break;
  }
  // Parameters and locals: the variable records that carry this routine's owner index.
  const int owner = rec.Index();
  for (long j = Records.IndexOfKind(rkVariable, size_t(std::max(SearchStart, 0))); j >= 0;
       j = Records.IndexOfKind(rkVariable, size_t(j + 1))) {
    const UlbSymbol v(Records[size_t(j)]);
    if (v.Owner() != owner) continue;
    const int scope = v.Scope();
    // Scopes 0 and 10 are locals, 1 and 11 are parameters; variables of other scopes are left out.
    if (scope != 0 && scope != 10 && scope != 1 && scope != 11) continue;
    TIntermObj* member = ReadVariableAt(int(j), Records, depth + 1);
    if (!member) continue;
    if (scope == 0 || scope == 10) {
      routine->Locals.push_back(member);
    } else {
      int pos = 0;
      // ParseInt may have changed pos before failing, hence the reset. Unreadable or negative
      // positions go to the front.
      if (!ParseInt(v.ParamPosition(), pos) || pos < 0) pos = 0;
      // Inserting beyond the end of the vector is undefined, so a position that is too large
      // appends. If position 1 arrives first it lands at 0, and position 0 then goes in before it.
      if (static_cast<size_t>(pos) > routine->Params.size()) pos = static_cast<int>(routine->Params.size());
      routine->Params.insert(routine->Params.begin() + pos, member);
      member->ScopeClass = skParameter;
      // The routine's constant value sums the parameter sizes: a byte and a word parameter add 1 +
      // 2 = 3.
      routine->SetConstValue(routine->ConstValue() + member->Size);
    }
  }
  RoutinesInProgress.pop_back();
  return routine;
}
