/*
 * Keeps one device's symbols consistent while units are loaded, dropped and loaded again between
 * builds. Lookups by source name take the last match, while the index by assembler name keeps the
 * first variable added. Unloading walks down the uses recorded in the compiled files, drops the
 * used units before their user, and ends in DropUnit and DeleteSymbols, which clear an index entry
 * before its variable goes. BeginBuild must come before a build's first unit is loaded, because
 * UnloadForRecompile spares what has been loaded since then. BuildElements derives the
 * code-assistant tree from the routines and has to run again after they change.
 */
#include "unProcessor.h"

#include <algorithm>
#include <cctype>

#include "Paths.h"
#include "UnitHeader.h"
#include "unULBFile.h"

namespace {

bool ContainsText(const std::vector<std::string>& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return platform::SameText(s, name); });
}

}  // namespace

bool TNameLess::operator()(const std::string& a, const std::string& b) const {
  // Both sides are folded to lower case, so "Timer1" and "TIMER1" are one key in every map and set
  // that uses this order. The casts are needed because tolower is undefined for negative char
  // values.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// The stack variables go in before any unit can add symbols, so they are the first to claim their
// names in the index.
TProcessor::TProcessor() : Elements(std::make_unique<TElementList>()) { AddStackVariables(); }

TProcessor::~TProcessor() {
  // The index and the elements refer to variables and routines; drop them first.
  NameIndex.clear();
  Elements.reset();
}

void TProcessor::AddStackVariables() {
  for (const char* prefix : {"STACK_", "STACK_I_"})
    for (int i = 0; i < 30; ++i) {
      TVariable* v = Variables.Add();
      v->AsmName = prefix + std::to_string(i);
      // A Pascal identifier cannot contain "?", so a name written in a source does not find
      // "?STACK_0"; the index knows the same variable as "STACK_0".
      v->Name = "?" + v->AsmName;
      AddToIndex(v);
    }
}

void TProcessor::AddToIndex(TVariable* v) {
  if (!v) return;
  NameIndex.emplace(v->AsmName, v);  // an existing entry stays
}

TVariable* TProcessor::IndexLookup(const std::string& asmName) const {
  auto it = NameIndex.find(asmName);
  return it == NameIndex.end() ? nullptr : it->second;
}

bool TProcessor::HasUnit(const std::string& name) const { return ContainsText(Units, name); }

void TProcessor::AddUnit(const std::string& name) {
  if (HasUnit(name)) return;
  Units.push_back(name);
  // Reached only for a unit that was not loaded yet. One left over from an earlier build returns
  // above and does not count as this build's until it has been removed and added again.
  loadedThisBuild_.insert(name);
}

void TProcessor::RemoveUnit(const std::string& name) {
  loadedThisBuild_.erase(name);
  Units.erase(std::remove_if(Units.begin(), Units.end(),
                             [&](const std::string& s) { return platform::SameText(s, name); }),
              Units.end());
}

bool TProcessor::FindUnitSource(std::string& name, const std::string& extension) const {
  // The caller's string is cut down even when the search fails: "src/Timer.pas" comes back as
  // "Timer" with the answer false.
  name = platform::ChangeFileExt(platform::ExtractFileName(name), "");
  if (name.empty()) return false;
  for (const std::string& dir : SearchPath) {
    if (dir.empty()) continue;  // never the process's current folder
    std::string found = platform::FindFileInFolder(platform::ToNativeSeparators(dir), name + extension);
    if (!found.empty()) {
      name = found;
      return true;
    }
  }
  return false;
}

TFunction* TProcessor::FindRoutine(const std::string& name) const { return Routines.FindLastByName(name); }

TVariable* TProcessor::FindGlobal(const std::string& name) const { return Variables.FindLastByName(name); }

TStructuredType* TProcessor::FindType(const std::string& name) const {
  const long at = Types.LastIndexOf(name);
  const auto alias = typeAliases_.find(name);
  // The later of the type and the alias wins. An alias added while the table held 5 types has
  // after = 5: it beats a type at index 4, which was there before it, but loses to one at index 5,
  // which came after it.
  if (alias != typeAliases_.end() && (at < 0 || alias->second.after > static_cast<std::size_t>(at)))
    return alias->second.type;
  return at < 0 ? nullptr : Types.TypeAt(static_cast<std::size_t>(at));
}

TStructuredType* TProcessor::FindTypeById(int id) const {
  // Runs from the newest type down, so that a type added again under the same id hides the older
  // one; an empty table ends the loop at once.
  for (std::size_t i = Types.Count(); i-- > 0;)
    if (Types.TypeAt(i)->TypeId == id) return Types.TypeAt(i);
  return nullptr;
}

void TProcessor::AddTypeAlias(const std::string& name, TStructuredType* type) {
  // Giving a name a second time replaces its alias and also renews its place in the order, so it
  // then outranks types of that name added in between.
  typeAliases_[name] = {type, Types.Count()};
}

void TProcessor::UnloadUnit(const std::string& sourcePath) {
  std::set<std::string, TNameLess> visiting;
  UnloadUnit(sourcePath, visiting);
}

void TProcessor::UnloadUnit(const std::string& sourcePath, std::set<std::string, TNameLess>& visiting) {
  const std::string path = platform::ToNativeSeparators(sourcePath);
  if (!platform::FileExists(path)) return;
  const std::string unit = platform::ChangeFileExt(platform::ExtractFileName(path), "");
  // A kept unit ends the walk here, so the units it uses are not reached through it.
  if (ContainsText(KeptUnits, unit)) return;
  // Units whose compiled files use each other would recurse without end: a unit already
  // being unloaded further up is not entered again.
  if (!visiting.insert(unit).second) return;

  // Only the head of the compiled file is read: a unit that is unloaded is mostly one whose
  // file is about to be replaced.
  std::vector<TUnitHeader::Use> uses;
  // These are the uses of the last compile, not those of the present source. With an empty list
  // only the unit itself is dropped.
  ReadUnitUses(UlbPathOfSource(path), uses);
  for (const TUnitHeader::Use& use : uses) {
    std::string used = use.Name;
    // On a hit `used` becomes the full path that UnloadUnit expects. A used unit without a source
    // in the search path stays loaded.
    if (FindUnitSource(used, ".apas")) UnloadUnit(used, visiting);
  }
  DropUnit(unit);
}

// Only the marks go; the units and their symbols stay in the table for reuse.
void TProcessor::BeginBuild() { loadedThisBuild_.clear(); }

void TProcessor::UnloadForRecompile(const std::string& sourcePath) {
  const std::string path = platform::ToNativeSeparators(sourcePath);
  if (!platform::FileExists(path)) return;
  const std::string unit = platform::ChangeFileExt(platform::ExtractFileName(path), "");
  if (ContainsText(KeptUnits, unit)) return;
  // The unit is entered as visited from the start, so a chain of uses that leads back to it stops
  // there and it is dropped just once, at the end.
  std::set<std::string, TNameLess> visiting{unit};
  std::vector<TUnitHeader::Use> uses;
  ReadUnitUses(UlbPathOfSource(path), uses);
  for (const TUnitHeader::Use& use : uses) {
    if (LoadedThisBuild(use.Name)) continue;
    std::string used = use.Name;
    if (FindUnitSource(used, ".apas")) UnloadUnit(used, visiting);
  }
  DropUnit(unit);
}

template <typename VariablePred, typename RoutinePred>
void TProcessor::DeleteSymbols(VariablePred dropVariable, RoutinePred dropRoutine) {
  Variables.DeleteIf([&](TVariable* v) {
    if (!dropVariable(v)) return false;
    // The index must let go of the variable before DeleteIf removes it. The entry is erased only
    // if it points to this very variable: another one with the same assembler name may own it.
    auto idx = NameIndex.find(v->AsmName);
    if (idx != NameIndex.end() && idx->second == v) NameIndex.erase(idx);
    return true;
  });
  Routines.DeleteIf([&](TFunction* f) { return dropRoutine(f); });
  // Elements refer to routines and variables by copy of their texts only; types stay.
}

void TProcessor::DropUnit(const std::string& unit) {
  // The list of loaded units decides: for a name that is not in it, nothing is touched, neither
  // stamp nor symbols.
  if (!HasUnit(unit)) return;
  RemoveUnit(unit);
  UnitFileStamps.erase(unit);
  DeleteSymbols([&](const TVariable* v) { return platform::SameText(v->UnitName, unit); },
                [&](const TFunction* f) { return platform::SameText(f->UnitName, unit); });
}

// Symbols are matched by address, not by name, so older ones with equal names survive. References
// are unhooked first, while the pointers can still be compared with live objects; only then are
// the symbols deleted.
void TProcessor::DropSymbols(const std::set<const void*>& symbols) {
  // A variable may hang in the list of a routine that stays (one of a unit imported before).
  for (const auto& f : Routines) {
    // A routine that is itself dropped needs no tidying of its list.
    if (symbols.count(&*f)) continue;
    f->Variables.RemoveIf([&](const TVariable* v) { return symbols.count(v) != 0; });
    if (symbols.count(f->ResultVar)) f->SetResultVar(nullptr);
  }
  DeleteSymbols([&](const TVariable* v) { return symbols.count(v) != 0; },
                [&](const TFunction* f) { return symbols.count(f) != 0; });
}

void TProcessor::BuildElements() {
  // The old tree goes with this assignment, so pointers to its elements do not outlast a rebuild.
  Elements = std::make_unique<TElementList>();
  for (const auto& f : Routines) {
    TElement* e = Elements->Add();
    e->Name = f->Name;
    e->Kind = ekProcedure;
    if (f->ResultVar) {
      e->Kind = ekFunction;
      e->TypeText = ": " + f->ResultVar->TypeText;
    }
    e->Line = PositionLine(f->Position);
    e->Column = PositionColumn(f->Position);
    for (const TVariable* v : f->Variables) {
      if (!v) continue;
      if (v->Scope == vsGlobal && v->FrameOrPrivate) continue;  // private to its unit
      TElement* c = e->Children.Add();
      c->Name = v->Name;
      // Children carry the position of their routine, not one of their own.
      c->Line = e->Line;
      c->Column = e->Column;
      switch (v->Constness) {
        case vcVariable:
          c->Kind = ekVariable;
          c->IsRegister = v->IsRegister ? 1 : 0;
          // Pass mode is tested before scope, since a parameter passed this way would otherwise be
          // listed as pmValue.
          if (v->PassMode == 1)
            c->ParamMode = pmVar;
          else if (v->Scope == vsParameter)
            c->ParamMode = pmValue;
          else if (v->Scope == vsLocal)
            c->ParamMode = pmLocal;
          else
            c->ParamMode = pmNone;
          c->TypeText = v->TypeText;
          break;
        case vcConstant:
          c->Kind = ekConstant;
          // For a constant the type text holds its value.
          c->TypeText = v->Value;
          break;
        default:
          c->Kind = ekNone;
          break;
      }
    }
  }
}
