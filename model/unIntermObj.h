#pragma once
// The operand and symbol descriptor of the intermediate code. The compiler makes one per
// symbol it uses (keyed by the assembler-level name), the optimizer and the code generator
// make temporaries and constants, and the linker and the debugger rebuild descriptors from
// compiled-unit records, so the fields and type codes below are shared by the toolchain.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Operand type codes (the descriptor's own numbering; record type codes differ and are
// converted by the readers of records).
enum OperandTypeCode : int {
  otByte = 0,  // also boolean and char
  otWord = 1,
  otDword = 2,
  otShort = 3,
  otInteger = 4,
  otLongint = 5,
  otReal = 7,
  otArray = 13,
  otRoutine = 14,
  otPointer = 15,
  otRecord = 16,
  otStructured = 17,
  otEnumeration = 19,
  otBit = 30,
  otVoid = 100,
  otNone = -1000,  // no type; on a variable: eliminated (never used)
};

// StorageClass values.
enum : uint8_t {
  scConstValue = 1,    // a constant value
  scConstData = 2,     // constant data in program memory
  scRamVariable = 3,   // a variable in RAM (default)
};

// ScopeClass values.
enum : uint8_t {
  skConstant = 0,
  skGlobal = 1,
  skLocal = 2,        // local or function result
  skParameter = 3,
  skTemporary = 4,
  skCallResult = 5,   // copy of a call result
  skAbsolute = 6,
};

// Indices and values of the six Descriptor bytes.
enum : int {
  kDescTypeClass = 0,   // type class (type templates below)
  kDescSignedness = 1,  // 1 unsigned, 2 signed, 0 none
  kDescAccess = 2,      // access mark
  kDescFrame = 5,       // frame mark
};
enum : uint8_t {
  kAccessReference = 1,  // the operand holds an address
  kAccessVolatile = 2,
  kFrameMark = 3,        // the symbol lives in its routine's frame
};

// Descriptor bytes 0 and 1 (type class, signedness) of the basic types.
struct TypeTemplate {
  uint8_t typeClass;
  uint8_t signedness;
};
constexpr TypeTemplate kTemplateByte{2, 1};
constexpr TypeTemplate kTemplateShort{3, 2};
constexpr TypeTemplate kTemplateWord{4, 1};
constexpr TypeTemplate kTemplateInteger{4, 2};
constexpr TypeTemplate kTemplateDword{5, 1};
constexpr TypeTemplate kTemplateLongint{5, 2};
constexpr TypeTemplate kTemplateReal{7, 0};

constexpr int kNoAddress = -1;
constexpr int kNoFrameExtent = 1000000;

class TIntermObj {
 public:
  TIntermObj() = default;
  TIntermObj(const TIntermObj&) = delete;
  TIntermObj& operator=(const TIntermObj&) = delete;

  std::string Name;         // unique key: the assembler-level name of a symbol
  std::string DisplayName;  // the source-level name (a private global: its assembler name)
  int TypeCode = otNone;
  uint8_t IsPointer = 0;    // 1 for a pointer type rebuilt from records

  // The value of an integer constant; setting it also sets ValueBytes to its low four
  // bytes, least significant first.
  int64_t ConstValue() const { return constValue_; }
  void SetConstValue(int64_t v);
  // The value as two 32-bit halves, as the record readers hold it.
  void SetValue(uint32_t low, uint32_t high);
  // A constant's four value bytes: the low bytes of ConstValue, or a real's IEEE single
  // bytes, least significant first.
  std::array<uint8_t, 4> ValueBytes{};

  // When set, this operand is the memory the parent points to; setting a parent makes the
  // operand's ScopeClass 0.
  TIntermObj* Parent() const { return parent_; }
  void SetParent(TIntermObj* parent);
  // Element or target of an array or pointer, or the object a by-reference operand refers
  // to. Not owned: AdoptChild hands a new child to this descriptor to keep.
  TIntermObj* Child = nullptr;
  TIntermObj* ResultOperand = nullptr;  // of a routine: its result variable
  // Of a routine, in declaration order; of a record type or enumeration its members or
  // values. The lists refer to descriptors owned elsewhere.
  std::vector<TIntermObj*> Params;
  std::vector<TIntermObj*> Locals;
  std::vector<TIntermObj*> Members;
  // Of a routine: the globals it refers to, by name with their descriptors.
  std::vector<std::pair<std::string, TIntermObj*>> ReferencedGlobals;

  std::string FileName;  // declaring source (a variable: without folder; a routine: the path)
  int SourcePos = -1;    // position as unit files hold it (PositionToRecord)
  int Address = kNoAddress;
  uint8_t StorageClass = scRamVariable;
  uint8_t ScopeClass = skConstant;
  int Size = 0;
  uint8_t Alignment = 1;  // a record member whose flag is 2 starts at an even offset
  bool IsArray = false;   // an array, or an operand that carries an address of data
  bool IsRoutine = false;
  std::array<uint8_t, 6> Descriptor{};
  std::vector<int> Dimensions;  // element counts of an array type rebuilt from records
  int FrameExtent = kNoFrameExtent;
  int RegClass = 1;
  // Memory that may change while the program does not write it: a variable declared
  // volatile (every device register is), or an element of one. Each read of it loads it
  // anew. The access mark alone does not tell, since every temporary of the optimizer and
  // every element named directly carry it too. It describes the place, like the address,
  // so AssignFrom leaves it.
  bool ChangesUnseen = false;
  std::string CompletionName;
  std::string CompletionItem;
  std::string ParamHint;

  // Descriptor byte tests and setters.
  uint8_t AccessMark() const { return Descriptor[kDescAccess]; }
  bool IsVolatile() const { return Descriptor[kDescAccess] == kAccessVolatile; }
  void SetTypeTemplate(TypeTemplate t) {
    Descriptor[kDescTypeClass] = t.typeClass;
    Descriptor[kDescSignedness] = t.signedness;
  }

  // Copies the storage class, the value, the size, the child, the members, the array and
  // routine flags, the descriptor bytes, the dimensions, the pointer flag and the type
  // code of another descriptor. Names, scope, address and parent stay.
  void AssignFrom(const TIntermObj& other);

  // Makes `child` this descriptor's Child and keeps it alive as long as this descriptor.
  TIntermObj* AdoptChild(std::unique_ptr<TIntermObj> child);

 private:
  int64_t constValue_ = 0;
  TIntermObj* parent_ = nullptr;
  std::vector<std::unique_ptr<TIntermObj>> adopted_;
};

// An owning list of descriptors, for the objects a stage creates and must keep alive while
// instructions refer to them.
class TIntermObjList {
 public:
  TIntermObj* Add(std::unique_ptr<TIntermObj> obj);
  TIntermObj* New() { return Add(std::make_unique<TIntermObj>()); }
  int Count() const { return int(items_.size()); }
  TIntermObj* operator[](int i) const { return items_.at(size_t(i)).get(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TIntermObj>> items_;
};
