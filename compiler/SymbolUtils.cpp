/*
 * Works out sizes, argument offsets and assembler names for the compiler's symbols, and builds the
 * marked-up texts of the completion list. The sizing functions build on each other: StorageSize
 * settles the cases held as an address and leaves the rest to TypeSize, ParameterOffset adds up
 * storage sizes, and PrepareParam turns that sum into a name. A changed size therefore moves the
 * names of the parameters behind it. The display texts are built once for symbols and once for
 * code-model elements, sharing the colour helpers and ConstantItem. Nothing is kept between calls:
 * results are returned or written into the symbol passed in.
 */
#include "SymbolUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "NumberText.h"
#include "unCompilerClasses.h"
#include "unElements.h"
#include "unULBFile.h"

// The counting is done by TVariable::ElementCount, so a throwaway variable is given the type. The
// cast is there because VarType does not point to a const type.
int TypeElementCount(const TStructuredType* type) {
  TVariable holder;
  holder.VarType = const_cast<TStructuredType*>(type);
  return holder.ElementCount();
}

int TypeSize(const TStructuredType* t) {
  // Deeply nested or self-referring types from hostile input are cut short.
  struct Walk {
    static int64_t Size(const TStructuredType* t, int depth) {
      if (!t || depth > kMaxTypeDepth) return 0;
      switch (t->Kind) {
        // A negative Count is taken as 0. Fields are summed without padding, so an array of 10
        // records with a 2-byte and a 1-byte field takes 10 * 3 = 30 bytes.
        case tkArray: return Size(t->BaseType, depth + 1) * std::max(t->Count, 0);
        case tkRecord: {
          int64_t n = 0;
          for (const auto& f : t->Fields) n += Size(f->VarType, depth + 1);
          return n;
        }
        // The type pointed to is not visited, so a record holding a pointer to its own type ends
        // the walk here.
        case tkPointer: return 2;
        default: return t->Size;
      }
    }
  };
  // The walk counts in 64 bits and only the final result is cut to int: 70000 * 70000 bytes gives
  // 4900000000 and is returned as 2147483647.
  return static_cast<int>(std::clamp<int64_t>(Walk::Size(t, 0), 0, INT32_MAX));
}

int StorageSize(const TVariable* v) {
  if (!v) return 0;
  // This has to come before the type is looked at: an array passed by reference takes 2 bytes,
  // whatever its own size.
  if (v->PassMode == 1) return 2;
  const TStructuredType* t = v->VarType;
  if (t && t->Kind == tkPointer) return v->Constness == vcProgramMemory ? 4 : 2;
  if (t && t->Kind == tkArray && v->Constness == vcConstant) return 4;
  return TypeSize(t);
}

int ParameterOffset(const TVariable* param) {
  if (!param || param->Scope != vsParameter || !param->Owner) return 0;
  int offset = 0;
  // The order of the owner's Variables is the layout of the argument area, and entries that are no
  // parameters take no room in it. After a byte and a parameter passed by reference, the third one
  // lies at 1 + 2 = 3.
  for (TVariable* v : param->Owner->Variables) {
    if (v == param) break;
    if (v && v->Scope == vsParameter) offset += StorageSize(v);
  }
  return offset;
}

// The name holds the offset, so it has to be made again when a parameter before this one changes
// its size. For a routine Foo the first parameter becomes "FARG_Foo", and one at offset 3
// "FARG_Foo+3".
void PrepareParam(TVariable* param) {
  if (!param || param->Scope != vsParameter || !param->Owner) return;
  const int offset = ParameterOffset(param);
  std::string asmName = "FARG_" + param->Owner->Name + (offset > 0 ? "+" + std::to_string(offset) : std::string());
  // The owner's variable list is told only of a real change, after the new name is in place.
  if (asmName == param->AsmName) return;
  param->AsmName = std::move(asmName);
  param->Owner->Variables.AsmNamesChanged();
}

FloatBytes SingleBytesOfText(const TVariable& v) {
  return SingleBytesOfValueText(v.Value).value_or(FloatBytes{});
}

// ---------------------------------------------------------------------------------------
// Code-assistant texts.

namespace {

std::string Color(int c) { return "\\color{" + std::to_string(c) + "}"; }
std::string EndColor(int c) { return "\\color{-" + std::to_string(c) + "}"; }
const char* const kBold = "\\style{+B}";
const char* const kPlain = "\\style{-B}";
const char* const kColumn = "\\column{}";

// The display text of a constant, for symbols and code-model elements alike.
std::string ConstantItem(const std::string& name, const std::string& value) {
  return Color(kColorConstant) + " const " + EndColor(kColorConstant) + " " + kColumn + " " +
         Color(kColorName) + " " + kBold + name + kPlain + " = " + value + "; ";
}

}  // namespace

void VariableCompletionItem(TVariable& v) {
  v.CompletionName = v.Name;
  if (v.Constness == vcConstant) {
    v.CompletionItem = ConstantItem(v.Name, v.Value);
  } else {
    v.CompletionItem = Color(kColorVariable) + " var" + kPlain + " " + EndColor(kColorVariable) +
                       " " + kBold + kColumn + " " + Color(kColorName) + " " + v.Name + kPlain +
                       ": " + v.TypeText + "; ";
  }
}

void RoutineCompletionItem(TFunction& f) {
  std::string list, hint;
  // Parameters are looked up by ParamIndex, so the text follows that numbering and not the order
  // in Variables. The first index without a parameter ends the list: with 0, 1 and 3 present, 3 is
  // not shown.
  for (int index = 0;; ++index) {
    const TVariable* param = nullptr;
    for (const TVariable* v : f.Variables)
      if (v && v->Scope == vsParameter && v->ParamIndex == index) {
        param = v;
        break;
      }
    if (!param) break;
    const bool byRef = param->PassMode == 1;
    if (byRef) list += std::string(kBold) + "var" + kPlain + " ";
    list += param->Name + ": " + param->TypeText + "; ";
    // Each hint item has a leading blank, a semicolon inside the quotes and a comma after them, as
    // in ' "a: byte;", "var b: word;",'. ElementParamHint uses a different form.
    hint += " \"";
    if (byRef) hint += "var ";
    hint += param->Name + ": " + param->TypeText + ";\",";
  }
  f.CompletionName = f.Name;
  f.ParamHint = hint;
  if (!list.empty()) {
    list = std::string(" ") + kPlain + "(" + list + ")";
    // Every parameter was added with a trailing "; ", so the closing bracket makes "(a: byte; )",
    // which is shortened to "(a: byte)".
    const size_t at = list.find("; )");
    if (at != std::string::npos) list.replace(at, 3, ")");
  }
  if (f.ResultVar) {
    list += ": " + f.ResultTypeText;
    f.CompletionItem = " " + Color(kColorFunction) + " function  " + EndColor(kColorFunction) +
                       " " + kColumn + f.Name + list + ";";
  } else {
    f.CompletionItem = " " + Color(kColorProcedure) + " procedure  " +
                       EndColor(kColorProcedure) + " " + kColumn + f.Name + list + ";";
  }
}

// Code-model elements (unElements.h).

namespace {

std::string ElementKindText(const TElement& e, int color, const char* word) {
  std::string text = Color(color) + " " + word + " " + EndColor(color) + " " + kColumn + e.Name +
                     kPlain + " (" + ElementParamList(e) + ")";
  if (e.Kind == ekFunction) text += e.TypeText;
  // A routine without parameters has an empty pair of brackets here. They are taken out, while the
  // blank before them stays.
  const size_t empty = text.find("()");
  if (empty != std::string::npos) text.erase(empty, 2);
  return text;
}

}  // namespace

std::string ElementParamList(const TElement& e) {
  std::string list;
  bool first = true;
  for (const auto& child : e.Children) {
    // Children that are no parameters are passed over before the separator is added, so they leave
    // no stray "; " behind.
    if (child->ParamMode != pmValue && child->ParamMode != pmVar) continue;
    if (!first) list += "; ";
    first = false;
    if (child->ParamMode == pmVar) list += std::string(kBold) + " var " + kPlain;
    list += child->Name + ": " + child->TypeText;
  }
  return list;
}

std::string ElementCompletionItem(const TElement& e) {
  switch (e.Kind) {
    case ekProcedure:
      return ElementKindText(e, kColorProcedure, "procedure");
    case ekFunction:
      return ElementKindText(e, kColorFunction, "function");
    case ekVariable: {
      std::string word;
      // The register test comes first, so a register is shown as one even if its ParamMode marks a
      // parameter.
      if (e.IsRegister)
        word = "register";
      else if (e.ParamMode == pmValue)
        word = "parameter";
      else if (e.ParamMode == pmVar)
        word = Color(kColorVarParameter) + "var parameter" + EndColor(kColorVarParameter);
      else
        word = "var";
      return Color(kColorVariable) + " " + word + kPlain + " " + EndColor(kColorVariable) + " " +
             kBold + kColumn + " " + Color(kColorName) + " " + e.Name + kPlain + kColumn +
             " : " + e.TypeText + "; ";
    }
    case ekConstant:
      return ConstantItem(e.Name, e.TypeText);
    default:
      return e.Name;
  }
}

std::string ElementParamHint(const TElement& e) {
  std::string hint;
  bool first = true;
  for (const auto& child : e.Children) {
    if (child->ParamMode != pmValue && child->ParamMode != pmVar) continue;
    // Items are parted by one blank, and a hint whose first parameter is a var parameter also
    // starts with one.
    if (first && child->ParamMode == pmVar) hint += " ";
    if (!first) hint += " ";
    first = false;
    hint += "\"";
    if (child->ParamMode == pmVar) hint += "var ";
    hint += child->Name + ": " + child->TypeText + "\"";
  }
  return hint;
}

int64_t ValueAsInt64(const std::string& text) {
  // Integers are tried first because a double holds whole numbers exactly only up to 2^53; larger
  // ones would lose digits on the way through it.
  if (auto i = platform::TextToInt(text)) return *i;
  if (auto d = platform::TextToFloat(text)) {
    // Converting a double outside the int64_t range is undefined, so the limit lies just below
    // 2^63 (about 9.223e18). "-2.7" gives -2, while "1e19", infinities and NaN give 0.
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<int64_t>(*d);
  }
  return 0;
}
