#pragma once
// Free helpers over the compiler's symbols and code-model elements: sizes and element
// counts of types, parameters' assembler-level names, real constants' bytes, and the
// code-assistant display texts. Stateless; they report no message.
#include <cstdint>
#include <string>

#include "RealBytes.h"

// ---------------------------------------------------------------------------------------
// Symbols (unCompilerClasses.h).
class TVariable;
class TFunction;
class TStructuredType;

// 1 for a type that is not an array (or none); for an array its element count times that
// of its element type. (InnermostType and TVariable::ElementCount live with the symbols.)
int TypeElementCount(const TStructuredType* type);

// The size of a type in bytes (a pointer 2), and the storage size of a symbol: 2 for one
// passed by reference, 4 for a pointer into program memory or a constant array (their
// addresses). The compiler's rules, the unit writer and the import of compiled units agree
// on them through these.
int TypeSize(const TStructuredType* t);
int StorageSize(const TVariable* v);

// A parameter's offset in its routine's argument area: the storage sizes of the parameters
// before it.
int ParameterOffset(const TVariable* param);
// Gives a parameter its assembler-level name, which its place in the argument area makes:
// "FARG_", the routine's name and "+" the offset when it is not 0. Nothing for a symbol that
// is no parameter.
void PrepareParam(TVariable* param);

// The IEEE single bytes of a real constant's Value text; zero bytes when the text is no
// number (SingleBytesOfValueText tells the two apart).
FloatBytes SingleBytesOfText(const TVariable& v);

// The value of a constant's text as a 64-bit integer: decimal integers exactly, anything
// else that reads as a number truncated toward zero; 0 when it is no number.
int64_t ValueAsInt64(const std::string& text);

// ---------------------------------------------------------------------------------------
// Code-assistant texts, with the completion list's formatting commands ("\color{n}",
// "\color{-n}", "\style{+B}", "\style{-B}", "\column{}").
constexpr int kColorConstant = 16711808;
constexpr int kColorVariable = 8404992;
constexpr int kColorVarParameter = 458992;
constexpr int kColorProcedure = 4227140;
constexpr int kColorFunction = 136;
constexpr int kColorName = 0;

// Fills the variable's CompletionName and CompletionItem.
void VariableCompletionItem(TVariable& v);
// Fills the routine's CompletionName, CompletionItem and ParamHint.
void RoutineCompletionItem(TFunction& f);

// Code-model elements (unElements.h).
class TElement;
// The display text of an element: procedures and functions with their parameter lists,
// variables and parameters with their kind and type, constants with their value; any other
// element by its name.
std::string ElementCompletionItem(const TElement& e);
// The parameter list inside a routine element's display text ("a: byte; \style{+B} var
// \style{-B}b: word").
std::string ElementParamList(const TElement& e);
// The parameter hint of a routine element: one quoted item per parameter ("\"a: byte\"
// \"var b: word\""); empty when it has none.
std::string ElementParamHint(const TElement& e);
