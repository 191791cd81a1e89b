// Reading a ".dbg" file: the program's instruction records, its variables with their type
// trees, and its source files.
#include <charconv>

#include "Paths.h"
#include "unDebugger.h"
#include "unIntermObj.h"
#include "UlbRecords.h"
#include "unULBFile.h"
#include "unUlbReader.h"

namespace {

// An opcode word as the final assembler writes it: one to four hexadecimal digits.
bool ParseOpcodeWord(std::string_view text, uint16_t& word) {
  if (text.empty() || text.size() > 4) return false;
  unsigned v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  word = static_cast<uint16_t>(v);
  return true;
}

// The size class of a value: 0 one byte, 1 two bytes, 2 four bytes.
uint8_t SizeClassOf(int size) {
  const int sizeClass = size / 2;
  return static_cast<uint8_t>(sizeClass > 2 ? 2 * sizeClass : sizeClass);
}

TProgramRecord InstructionOf(const TULBStructure& rec) {
  const UlbInstruction s(rec);
  TProgramRecord r;
  r.Kind = s.Kind();
  r.Number = s.Number();
  r.Line = s.Line();
  r.FileIndex = s.FileIndex();
  r.Address = s.Address();
  r.Op1 = s.Op1();
  r.Op2 = s.Op2();
  r.OpcodeValid = ParseOpcodeWord(s.Word(), r.Word1);
  if (!s.Word2().empty()) {
    r.TwoWord = true;
    r.OpcodeValid = ParseOpcodeWord(s.Word2(), r.Word2) && r.OpcodeValid;
  }
  return r;
}

// A debug-variable record (10000) as a watch.
std::unique_ptr<TWatchClass> WatchOf(const TULBStructure& rec) {
  const UlbDebugVariable s(rec);
  auto w = std::make_unique<TWatchClass>();
  w->Address = s.Address();
  w->DisplayAddress = s.Address();
  w->ByReference = s.ByReference();
  w->ScopeStart = s.ScopeStart();
  w->ScopeEnd = s.ScopeEnd();
  w->Offset = s.FrameOffset();
  const int size = s.Size();
  w->Size = static_cast<uint8_t>(size);
  w->SizeClass = SizeClassOf(size);
  w->Name = s.DisplayName();
  w->DecoratedName = s.AsmName();
  const int code = s.TypeCode();
  w->Signed = !(code == otByte || code == otWord || code == otDword || code == otPointer);
  if (code == otReal) w->Representation = 3;
  else if (code == otArray) w->Representation = 4;
  else if (code == otPointer) {
    w->Representation = 5;
    w->IsPointer = true;
    // The size of what the pointer points to; an untyped pointer has none, and its target
    // stays unknown (size 0).
    int target = 0;
    const std::string_view t = s.Pointee();
    auto r = std::from_chars(t.data(), t.data() + t.size(), target);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || target < 0) target = 0;
    w->SizeClass = static_cast<uint8_t>(target / 2);
    w->Size = static_cast<uint8_t>(target);
  }
  return w;
}

}  // namespace

int TAbstractDebuger::LoadDebugInfo(const std::string& FileName) {
  if (!platform::FileExists(FileName)) return 0;
  VariableList = std::make_unique<TVarStringList>();
  TULBFile file;
  // A file cut short still gives the records before the cut; one changed after it was written
  // (its check does not match) is no program of any build, and never runs.
  if (file.LoadFromFile(FileName) != 0 && file.Check() == TULBCheck::Damaged) {
    LoadProgram({}, {});
    LoadErrorText = "The debug file \"" + FileName + "\" is damaged: " + file.LastError() + ". Build the project again.";
    return 1;
  }

  std::vector<std::string> files;
  size_t firstSource = file.Count();
  while (firstSource > 0 && file[firstSource - 1].Kind() == rkSourceFile) --firstSource;
  for (size_t i = firstSource; i < file.Count(); ++i) files.emplace_back(UlbSourceFile(file[i]).FileName());
  // The reader resolves file indexes while the variables are read.
  SourceFileList = files;

  std::vector<TProgramRecord> instructions;
  SetFlashWords(0);  // a file without a memory summary: the flash size stays unknown
  TUlbReader& reader = *ReaderObj;
  for (size_t i = 0; i < file.Count(); ++i) {
    const TULBStructure& s = file[i];
    reader.SetSearchStart(static_cast<int>(i));
    switch (s.Kind()) {
      case rkDebugVariable: {
        auto w = WatchOf(s);
        const std::string key = w->DecoratedName;
        VariableList->Add(key, std::move(w));
        break;
      }
      case rkRecordType:
        reader.ReadStructType(static_cast<int>(i), file);
        break;
      case rkVariable:
        // A field of a record type (behind its marker) is not a variable.
        if (i > 0 && file[i - 1].Kind() == rkRecordField) break;
        if (TIntermObj* tree = reader.ReadVariable(static_cast<int>(i), file)) {
          int at = VariableList->IndexOf(tree->Name);
          if (at < 0) break;
          TWatchClass* w = VariableList->Objects(at);
          if (w->ByReference) {
            // The type of the value a by-reference parameter refers to: its size and sign.
            const int code = tree->TypeCode;
            if (code == otArray || code == otRecord || code == otStructured || tree->Size <= 0 || tree->Size > 4)
              break;
            w->Size = static_cast<uint8_t>(tree->Size);
            w->SizeClass = SizeClassOf(tree->Size);
            w->Signed = !(code == otByte || code == otWord || code == otDword || code == otPointer);
            if (code == otReal) w->Representation = 3;
          } else {
            w->TypeInfo = tree;
          }
        }
        break;
      case rkMemorySummary:
        SetFlashWords(UlbMemorySummary(s).FlashEnd());
        break;
      case rkInstruction: case rkAsmInstruction:
        instructions.push_back(InstructionOf(s));
        break;
      default:
        break;
    }
  }
  reader.SetSearchStart(0);
  return LoadProgram(std::move(instructions), std::move(files));
}
