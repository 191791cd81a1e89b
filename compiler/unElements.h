#pragma once
// The code model: one node per routine, variable, constant, type or used unit, with its
// position, as the code tree, the code explorer, Find Declaration and the code assistant
// show them. The code-explorer parser builds it from editor text; the symbol table builds it
// from compiled routines.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Kind of a code-model element.
enum TElementKind : uint8_t {
  ekProcedure = 0,  // also the program's main element
  ekFunction = 1,
  ekVariable = 2,   // variable or parameter
  ekConstant = 3,
  ekUsedUnit = 4,
  ekType = 5,
  ekNone = 9,       // record fields, enumeration values, program-memory constants
};

// Parameter modes of a variable element.
enum TElementParamMode : uint8_t {
  pmLocal = 0,      // a declared variable
  pmValue = 1,      // value or const parameter
  pmVar = 2,        // var parameter
  pmNone = 255,
};

class TElement;

// A list of elements that owns them; destroying it frees them from the last to the first.
class TElementList {
public:
  TElementList() = default;
  TElementList(const TElementList&) = delete;
  TElementList& operator=(const TElementList&) = delete;
  ~TElementList() { Clear(); }

  // Appends an element and takes ownership; returns it.
  TElement* Add(std::unique_ptr<TElement> e);
  // Appends a new empty element and returns it.
  TElement* Add();
  std::size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  TElement* operator[](std::size_t i) const { return items_.at(i).get(); }
  // Frees the elements, the last first.
  void Clear();

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

private:
  std::vector<std::unique_ptr<TElement>> items_;
};

class TElement {
public:
  TElement() = default;
  TElement(const TElement&) = delete;
  TElement& operator=(const TElement&) = delete;

  int Line = 0;
  int Column = 0;
  int EndLine = 0;
  int EndColumn = 0;
  std::string Name;
  // Variables and parameters: their type; functions: ": " and the result type; constants: the value.
  std::string TypeText;
  uint8_t Kind = ekNone;
  TElementList Children;  // parameters, locals and other members in declaration order
  uint8_t ParamMode = pmNone;
  int IsRegister = 0;
};
