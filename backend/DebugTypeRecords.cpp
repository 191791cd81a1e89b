#include "DebugTypeRecords.h"

#include <deque>
#include <map>
#include <utility>

#include "UlbRecords.h"
#include "unULBFile.h"

namespace {

bool IsChainRecord(int kind) { return kind == rkTypeStep || kind == rkTypeBase; }

// The end of the chain records behind the record at `i`.
std::size_t ChainEnd(const TULBFile& lib, std::size_t i) {
  std::size_t j = i + 1;
  while (j < lib.Count() && IsChainRecord(lib[j].Kind())) ++j;
  return j;
}

class TypeCopier {
public:
  explicit TypeCopier(TULBFile& out) : Out(out) {}

  // Copies the records [from, to) of `lib`, giving every record type number in them its new
  // number. The step record after a record or structured code carries the type's number.
  void CopyRange(const TULBFile& lib, std::size_t from, std::size_t to, TULBFile& into) {
    for (std::size_t i = from; i < to && i < lib.Count(); ++i) {
      auto copy = std::make_unique<TULBStructure>(lib[i]);
      const bool head = copy->Kind() == rkVariable || copy->Kind() == rkTypeBase;
      into.Add(std::move(copy));
      const int code = UlbSymbol(lib[i]).TypeCode();
      if (head && (code == rtRecord || code == rtStructured) && i + 1 < to && lib[i + 1].Kind() == rkTypeStep) {
        auto step = std::make_unique<TULBStructure>(lib[i + 1]);
        const UlbTypeStep renumbered(*step);
        renumbered.SetRecordTypeId(NumberOf(lib, renumbered.RecordTypeId()));
        into.Add(std::move(step));
        ++i;
      }
    }
  }

  // Writes every type reached so far (and those their fields reach) to Out.
  void WriteTypes() {
    while (!Pending.empty()) {
      const auto [lib, header, number] = Pending.front();
      Pending.pop_front();
      const TULBStructure& h = (*lib)[header];
      // The block: the header, then for each field its marker, its record and its chain.
      std::size_t end = header + 1;
      const int fields = UlbRecordType(h).FieldCount();
      for (int k = 0; k < fields && end < lib->Count() && (*lib)[end].Kind() == rkRecordField; ++k)
        end = end + 1 < lib->Count() ? ChainEnd(*lib, end + 1) : lib->Count();
      auto copy = std::make_unique<TULBStructure>(h);
      UlbRecordType(*copy).SetTypeId(number);
      Out.Add(std::move(copy));
      CopyRange(*lib, header + 1, end, Out);
    }
  }

private:
  int NumberOf(const TULBFile& lib, int old) {
    const auto key = std::make_pair(&lib, old);
    if (auto it = Numbers.find(key); it != Numbers.end()) return it->second;
    const int number = static_cast<int>(Numbers.size()) + 1;
    Numbers.emplace(key, number);
    for (std::size_t i = 0; i < lib.Count(); ++i)
      if (lib[i].Kind() == rkRecordType && UlbRecordType(lib[i]).TypeId() == old) {
        Pending.push_back({&lib, i, number});
        break;
      }
    return number;
  }

  struct PendingType {
    const TULBFile* lib;
    std::size_t header;
    int number;
  };
  TULBFile& Out;
  std::map<std::pair<const TULBFile*, int>, int> Numbers;
  std::deque<PendingType> Pending;
};

}  // namespace

void AppendDebugTypeRecords(TULBFile& out, const std::vector<TDebugTypeSource>& variables) {
  if (variables.empty()) return;
  TypeCopier copier(out);
  // The variables' chains first into a side list, which finds the types they use; the types
  // go before the variables, so the debugger meets every type before its first use.
  TULBFile chains;
  for (const TDebugTypeSource& v : variables) {
    if (!v.Lib || v.Index >= v.Lib->Count()) continue;
    const std::size_t first = chains.Count();
    copier.CopyRange(*v.Lib, v.Index, ChainEnd(*v.Lib, v.Index), chains);
    if (chains.Count() == first) continue;
    // The head (a variable, or a field's 1500 record in the same layout) takes the debug
    // variable's name and address.
    const UlbSymbol head(chains[first]);
    head.SetAsmName(v.Name);
    head.SetAddress(v.Address);
  }
  copier.WriteTypes();
  for (auto& r : chains.Records()) out.Add(std::move(r));
  chains.Records().clear();
}
