#pragma once
// The symbol table of one device: the variables, routines and types of every unit compiled
// or imported for it, with an index by assembler-level name, the loaded units, the search
// path and the compiled-unit files for the linker. It lives across builds, so that units
// whose compiled files are still current need not be imported again; every compiler of a
// build shares it.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "unCompilerClasses.h"
#include "unElements.h"

// Orders names without regard to case (ASCII letters).
struct TNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class TProcessor {
public:
  TProcessor();
  ~TProcessor();
  TProcessor(const TProcessor&) = delete;
  TProcessor& operator=(const TProcessor&) = delete;

  // All variables, parameters and constants of the loaded units, in load order; starts with
  // the 60 stack pseudo variables.
  TVariablesList Variables;
  // All routines of the loaded units, in load order.
  TProceduresList Routines;
  // Assembler-level name to variable, without regard to case; the first variable added under
  // a name keeps the entry.
  std::map<std::string, TVariable*, TNameLess> NameIndex;
  TStructuredTypeKontejner Types;
  // The code-assistant model built by BuildElements.
  std::unique_ptr<TElementList> Elements;
  // Folders, each ending with a separator; the build copies the project's search path here.
  std::vector<std::string> SearchPath;
  // Names of the loaded units, in load order.
  std::vector<std::string> Units;
  // During a compile: the units named in uses clauses (each once); after a build the main
  // unit's compiled-unit file, which the linker takes.
  std::vector<std::string> LinkFiles;
  // Units that UnloadUnit leaves in place (validated in the last successful build).
  std::vector<std::string> KeptUnits;
  // The stamp (UnitFileStamp) of the compiled-unit file each loaded unit was imported from,
  // by unit name: a unit that exists only compiled is imported again once its file changed.
  std::map<std::string, std::string, TNameLess> UnitFileStamps;
  // The low registers (bit k: Rk) that the temporaries of each imported routine take, as its
  // unit file records them, by assembler-level name: a register variable that the routine's
  // unit did not know must not be one of them.
  std::map<std::string, uint32_t, TNameLess> RoutineRegisters;
  // Emptied by the build driver before every build; nothing fills it.
  std::vector<std::string> PendingUnits;
  std::string DeviceName;
  double Clock = 0;  // MHz

  // Creates the 30 "STACK_n" and 30 "STACK_I_n" pseudo variables.
  void AddStackVariables();
  // Reduces `name` to its bare file name without extension, then looks for name + extension
  // in each search folder (case-insensitively inside the folder); the first hit replaces
  // `name` with its full path and answers true.
  bool FindUnitSource(std::string& name, const std::string& extension) const;
  // The last routine / variable whose source name equals `name` (ignoring case), or null.
  TFunction* FindRoutine(const std::string& name) const;
  TVariable* FindGlobal(const std::string& name) const;
  // The type of that name, or of that record type id: the one imported last. A unit compiled
  // again in a session adds its types anew (the old ones stay, for what still refers to
  // them), and its users must see the new ones. An alias (AddTypeAlias) counts as imported
  // where it was added.
  TStructuredType* FindType(const std::string& name) const;
  TStructuredType* FindTypeById(int id) const;
  // Makes `name` another name of `type`, a type of the table.
  void AddTypeAlias(const std::string& name, TStructuredType* type);
  // Drops a unit's symbols (and first those of the units it uses) unless it is kept.
  void UnloadUnit(const std::string& sourcePath);
  // Starts a build: the units loaded from here on are this build's. (A new table starts its
  // first build by itself.)
  void BeginBuild();
  // Drops a unit that is about to be compiled again, unless it is kept. The units its old
  // compiled file names as used stay when this build loaded them: they were checked or
  // compiled in this build, so their symbols are those of their files, and a nested compile
  // would only read them back. Units loaded before this build go as UnloadUnit takes them.
  // This keeps a build linear in the number of units: with UnloadUnit every recompile in a
  // chain of units would unload and read back every unit below it.
  void UnloadForRecompile(const std::string& sourcePath);
  // Whether this build loaded the unit (ignoring case).
  bool LoadedThisBuild(const std::string& name) const { return loadedThisBuild_.count(name) != 0; }
  // Rebuilds Elements from the routines.
  void BuildElements();

  // Adds a variable to the name index unless its name is there already.
  void AddToIndex(TVariable* v);
  // The variable indexed under an assembler-level name, or null.
  TVariable* IndexLookup(const std::string& asmName) const;
  // Whether a unit is among the loaded units (ignoring case).
  bool HasUnit(const std::string& name) const;
  // Adds a unit name to the loaded units unless it is there (ignoring case).
  void AddUnit(const std::string& name);
  // Removes a unit name from the loaded units (ignoring case).
  void RemoveUnit(const std::string& name);
  // Removes a loaded unit's name, variables and routines (types stay).
  void DropUnit(const std::string& unit);
  // Removes these variables and routines, which an import added before it failed (types
  // stay), and every reference that the remaining routines and the index hold to them.
  void DropSymbols(const std::set<const void*>& symbols);

private:
  void UnloadUnit(const std::string& sourcePath, std::set<std::string, TNameLess>& visiting);
  template <typename VariablePred, typename RoutinePred>
  void DeleteSymbols(VariablePred dropVariable, RoutinePred dropRoutine);

  std::set<std::string, TNameLess> loadedThisBuild_;
  // Other names that imported units give to types of the table (an alias of "word", of a
  // record type), not owned: the table's types stay as long as the table, so an alias never
  // outlives its type. Each with the number of types the table held when it was added.
  struct TTypeAlias {
    TStructuredType* type = nullptr;
    std::size_t after = 0;
  };
  std::map<std::string, TTypeAlias, TNameLess> typeAliases_;
};
