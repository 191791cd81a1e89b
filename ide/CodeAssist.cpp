/*
 * Answers the editor's questions about names from two sources: the elements parsed from its text,
 * which come first, and the symbol table, which may be null. Completion gathers entries from both
 * in layers, while the parameter hint and Find Declaration stop at the first match. Names are
 * compared without regard to the case of ASCII letters. The label scan stands apart and works from
 * the assembly highlighter's tokens alone.
 */
#include "CodeAssist.h"

#include <algorithm>

#include "BuiltIns.h"
#include "PascalParser30.h"
#include "SynHighlighterAvrAsm.h"
#include "SymbolUtils.h"
#include "UnitFreshness.h"
#include "unProcessor.h"

namespace {

// Folds only A to Z, whatever the locale; other bytes stay as they are, so accented letters that
// differ in case remain different.
std::string LowerCase(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool SameText(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

// Takes an unsigned char so that bytes above 127 compare as large values and not as negative ones;
// 0xD7 and 0xF7 end a name although their neighbours belong to it.
bool IsIdentChar(unsigned char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

void AddElement(std::vector<TCompletionEntry>& list, const TElement& e) {
  // An element with an empty display text is not offered.
  std::string display = ElementCompletionItem(e);
  if (!display.empty()) list.push_back({e.Name, std::move(display)});
}

const TElement* FindRoutineElement(const std::string& name, const TElementList& elements,
                                   const TProcessor* table) {
  const std::string lower = LowerCase(name);
  // Walks from the last element to the first, so the later of two equal names wins. Testing before
  // the decrement suits the unsigned index: three elements are visited as 2, 1, 0, and an empty
  // list not at all.
  for (std::size_t i = elements.Count(); i-- > 0;)
    if (LowerCase(elements[i]->Name) == lower) return elements[i];
  if (table && table->Elements) {
    for (std::size_t i = table->Elements->Count(); i-- > 0;) {
      const TElement* e = (*table->Elements)[i];
      // The table may hold other kinds of element under the same name, so only procedures and
      // functions count here. The pointer returned still belongs to its list.
      if ((e->Kind == ekProcedure || e->Kind == ekFunction) && LowerCase(e->Name) == lower)
        return e;
    }
  }
  return nullptr;
}

}  // namespace

void AddBuiltinCompletions(std::vector<TCompletionEntry>& list) {
  for (const BuiltinEntry* b : ListedBuiltins()) {
    const BuiltinListing& l = b->Listing;
    if (!l.Kind) continue;
    // Any kind other than "procedure" takes the function colour; the same number with a minus sign
    // ends the colour in the display text.
    const std::string colour = std::string(l.Kind) == "procedure" ? std::to_string(kColorProcedure)
                                                                  : std::to_string(kColorFunction);
    list.push_back({l.Shown, "\\color{" + colour + "} " + l.Kind + "  \\color{-" + colour +
                                 "} \\column{} \\style{+B}" + l.Shown + "\\style{-B}" + l.Signature});
  }
}

std::vector<TCompletionEntry> BuildCompletionList(const TPascalParser30& parser, int caretLine,
                                                  TProcessor* table,
                                                  const std::string& fileName) {
  std::vector<TCompletionEntry> list;
  const TElementList& elements = parser.ElementList();
  const TElement* routine = parser.RoutineAtLine(caretLine);
  // The first element stands for the main part of the text, and its children are offered as the
  // globals.
  const TElement* main = elements.Empty() ? nullptr : elements[0];
  // With the caret outside every routine the text adds nothing, and the list starts with the
  // table's entries.
  if (routine) {
    for (const auto& c : routine->Children)
      if (c->Kind != ekUsedUnit) AddElement(list, *c);
    // When the caret is in the main part itself, the loop above has already added these children,
    // so they are not added twice.
    if (routine != main && main)
      for (const auto& c : main->Children) AddElement(list, *c);
    for (const auto& e : elements)
      if (e.get() != routine && e->Line <= routine->EndLine)
        list.push_back({e->Name, ElementCompletionItem(*e)});
  }
  if (table) {
    const std::string unit = UnitNameFromPath(fileName);
    // Keeps a routine already offered from the text, or from a unit visited earlier, from being
    // listed again by the table.
    auto inList = [&list](const std::string& name) {
      return std::any_of(list.begin(), list.end(),
                         [&](const TCompletionEntry& e) { return SameText(e.Insert, name); });
    };
    for (std::size_t i = table->Routines.Count(); i-- > 0;) {
      TFunction& f = *table->Routines[i];
      const std::string fUnit = UnitNameFromPath(f.FileName);
      // In the edited unit, a routine placed beyond the start of the caret line is not offered
      // from the table.
      if (SameText(fUnit, unit) && f.Position > MakePosition(caretLine, 0)) continue;
      // Must run before CompletionName and CompletionItem are read below; the same holds for the
      // variables further down.
      RoutineCompletionItem(f);
      // For a unit "Timer" this is the routine "Timer_main". It is never offered itself and only
      // leads to the unit's variables.
      const bool unitMain = f.Name == fUnit + "_main";
      if (!unitMain && !inList(f.CompletionName)) list.push_back({f.CompletionName, f.CompletionItem});
      if (!unitMain) continue;
      // The unit's main routine owns its globals; those private to another unit stay out.
      for (std::size_t k = f.Variables.size(); k-- > 0;) {
        TVariable* v = f.Variables[k];
        if (!v || !v->Reportable) continue;
        if (!SameText(UnitNameFromPath(v->FileName), unit) && v->FrameOrPrivate) continue;
        VariableCompletionItem(*v);
        list.push_back({v->CompletionName, v->CompletionItem});
      }
    }
  }
  AddBuiltinCompletions(list);
  return list;
}

TParamHint ScanParamHint(const std::string& line, int caretColumn, const TElementList& elements,
                         const TProcessor* table) {
  TParamHint hint;
  const int len = static_cast<int>(line.size());
  // Positions from 1, as the caret counts; L(t) is the character at position t.
  auto L = [&line](int t) { return static_cast<unsigned char>(line[static_cast<std::size_t>(t - 1)]); };
  // Starts at the character left of the caret, or at the last one when the caret is beyond the
  // text. In "Move(a, b" with the caret at column 10 the scan starts at 9, passes one comma and
  // reaches "Move" with index 1.
  int t = caretColumn > len ? len : caretColumn - 1;
  int count = 0;
  while (t >= 1 && !hint.Found) {
    const unsigned char c = L(t);
    if (c == ',') {
      ++count;
      --t;
    } else if (c == ')') {
      // Jumps over a closed pair of parentheses, so its commas do not count: in "Move(Max(a, b),
      // c" only the comma before "c" does.
      int depth = 1;
      while (t > 1 && depth > 0) {
        --t;
        if (L(t) == ')') ++depth;
        else if (L(t) == '(') --depth;
      }
      if (depth > 0) t = 0;  // no opening parenthesis on the line
      else if (t > 0) --t;
    } else if (c == '(') {
      // Remembers the parenthesis: if no routine is found for the name before it, the scan resumes
      // just left of it and may find an enclosing call.
      const int s = t;
      --t;
      while (t >= 1 && !IsIdentChar(L(t))) --t;
      if (t >= 1) {
        // Here t is the name's last character; first moves left to its beginning. Both count from
        // 1, hence the shifts in substr.
        int first = t;
        while (first > 1 && IsIdentChar(L(first - 1))) --first;
        const std::string name = line.substr(static_cast<std::size_t>(first - 1),
                                              static_cast<std::size_t>(t - first + 1));
        if (const TElement* e = FindRoutineElement(name, elements, table)) {
          hint.Found = true;
          hint.Index = count;
          hint.Name = e->Name;
          hint.Text = ElementParamHint(*e);
          if (hint.Text.empty()) hint.Text = "\"* no parameters expected *\"";
          break;
        }
      }
      t = s - 1;
    } else {
      --t;
    }
  }
  return hint;
}

TDeclarationTarget FindDeclaration(const std::string& word, const TElementList& elements,
                                   const TProcessor* table,
                                   const std::function<std::string(const std::string&)>& findInSearchPath) {
  TDeclarationTarget target;
  if (word.empty()) return target;
  // Later elements win over earlier ones, and each element is tested before its own children.
  for (std::size_t i = elements.Count(); i-- > 0;) {
    const TElement& e = *elements[i];
    if (SameText(e.Name, word)) {
      // A routine: its line, the caret at the line's start.
      target.What = TDeclarationTarget::GotoLine;
      target.Line = std::max(1, e.Line);
      target.Column = 1;
      return target;
    }
    for (std::size_t k = e.Children.Count(); k-- > 0;) {
      const TElement& c = *e.Children[k];
      // Used units are passed over here so that a unit's name can reach the file lookup at the
      // end.
      if (c.IsRegister != 1 && c.Kind != ekUsedUnit && SameText(c.Name, word)) {
        target.What = TDeclarationTarget::GotoLine;
        target.Line = std::max(1, c.Line);
        target.Column = std::max(1, c.Column);
        return target;
      }
    }
  }
  if (!table) return target;
  // Leaves the target untouched when the file is not found, so the search goes on to the next kind
  // of declaration.
  auto openAt = [&](const std::string& file, TSourcePos position) {
    // The function may be unset, and calling an empty std::function throws.
    const std::string path = findInSearchPath ? findInSearchPath(file) : std::string();
    if (path.empty()) return false;
    target.What = TDeclarationTarget::OpenFile;
    target.Path = path;
    target.Line = std::max(1, PositionLine(position));
    target.Column = std::max(1, PositionColumn(position));
    return true;
  };
  if (const TFunction* f = table->FindRoutine(word); f && openAt(f->FileName, f->Position))
    return target;
  if (const TVariable* v = table->FindGlobal(word); v && openAt(v->FileName, v->Position))
    return target;
  // Last resort: the word may be the name of a unit, whose source is looked up as a file.
  const std::string unit = findInSearchPath ? findInSearchPath(word + ".apas") : std::string();
  if (!unit.empty()) {
    target.What = TDeclarationTarget::OpenFile;
    target.Path = unit;
    target.Line = 0;
  }
  return target;
}

void ScanAsmLabels(const std::string& text, TElementList& out) {
  out.Clear();
  TSynAvrAsmSyn scanner;
  // The whole text goes in as one line, so line numbers must be counted from the tokens.
  scanner.SetLine(text, 0);
  int line = 1;
  for (; !scanner.GetEol(); scanner.Next()) {
    const int kind = scanner.GetTokenKind();
    if (kind == asmSpace) {
      const std::string t = scanner.GetToken();
      // A token adds one line however many breaks it holds, so the count relies on the highlighter
      // giving each break its own token.
      if (t.find('\n') != std::string::npos) ++line;
    } else if (kind == asmLabel) {
      TElement* e = out.Add();
      e->Name = scanner.GetToken();
      e->Line = line;
      e->Column = 0;
      // rfind with position 0 matches only at the beginning: "L_end_3" and "Foo_L_2" are inner
      // labels, "Foo" is a routine.
      const bool inner = e->Name.find("_L_") != std::string::npos || e->Name.rfind("L_end_", 0) == 0;
      e->Kind = inner ? ekProcedure : ekFunction;
      e->TypeText = inner ? "" : ": type";
    }
  }
}
