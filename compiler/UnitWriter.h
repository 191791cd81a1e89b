#pragma once
// The compiled-unit file of the unit being compiled, in memory, and the records the
// end-of-unit pass writes into it: routine, uses, record-type and symbol records with
// their type chains and constant data, the head records, the call graph and the source's
// date stamp. The back end appends the instruction records between them.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TFunction;
class TProceduresList;
class TProcessor;
class TStructuredType;
class TStructuredTypeKontejner;
class TULBFile;
class TULBStructure;
class TUnitSymbols;
class TVariable;

class TUnitWriter {
public:
  // The record types' codes come from the unit's `symbols`, which outlive the writer.
  explicit TUnitWriter(const TUnitSymbols& symbols);
  ~TUnitWriter();
  TUnitWriter(const TUnitWriter&) = delete;
  TUnitWriter& operator=(const TUnitWriter&) = delete;

  TULBFile& File() { return *file_; }
  const TULBFile& File() const { return *file_; }
  // Empties the file for a new unit.
  void Clear();

  // A routine record for each routine of the source file `fileName`, numbering them by
  // their place in the list; put at the head, the last declared first.
  void WriteRoutineRecords(TProceduresList& routines, const std::string& fileName);
  // A uses record for a used unit and its export fingerprint, at the head.
  void WriteUsesRecordAtHead(const std::string& unit, const std::string& fingerprint);
  // The record types' identities (`firstId` on, in list order) and the records of the named
  // ones with their fields.
  void WriteRecordTypes(TStructuredTypeKontejner& types, int firstId);
  // The pointer, array and alias types that the unit declares by name in its interface, each
  // with the chain of the type it stands for, so that its users can name them. An alias is
  // resolved through `table` as the unit's own lookups resolve it.
  void WriteNamedTypes(const TProcessor* table);
  // A symbol's 2001/2002 record, its type chain and its constant data.
  void WriteSymbolRecords(const TVariable& v, bool asField);
  // The source name, device and clock records at the head; the clock is written again
  // as the last record by WriteClosingClock.
  void WriteHeadRecords(const std::string& fileName, const std::string& deviceName, bool clockDependent,
                        double clock);
  void WriteClosingClock();
  // The call graph from `main`, then from "interrupt", then from every routine placed at
  // an address of its own (the interrupt routines at their vectors): the linker places what
  // an interrupt routine calls only through these edges. The edges go to the head.
  void WriteCallGraph(TFunction* main, const TProceduresList& routines);
  // The source's date stamp and the unit's export fingerprint, at the head.
  void WriteSourceDate(int32_t sourceDate);

private:
  void WriteTypeChain(const TVariable& v, const TStructuredType* t, int depth);
  void WriteNamedType(const std::string& name, TStructuredType* t, int32_t position);
  void WriteConstData(const TVariable& v);
  // Appends the call edges of `root` and of the routines of its unit that it reaches, in walk
  // order; the unit file stores them in the reverse order at its head.
  void WalkCallGraph(TFunction* root, std::set<TFunction*>& visited, std::vector<std::unique_ptr<TULBStructure>>& edges);

  const TUnitSymbols& symbols_;
  std::unique_ptr<TULBFile> file_;
  std::unique_ptr<TULBStructure> closingClock_;
};
