// The compiler object: creation, the pipeline of one compile, messages and error recovery,
// the program and unit headers, QIR operands, and the end-of-unit pass that writes the unit's
// compiled-unit file.
#include "unPascalCompilerAVR.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <iterator>

#include "DosDateTime.h"
#include "NumberText.h"
#include "Paths.h"
#include "TextLines.h"
#include "BackEnd.h"
#include "unCompilerUtils.h"
#include "SymbolUtils.h"
#include "unIntermObj.h"
#include "unPascalParser.h"
#include "unPascalPreprocessor.h"
#include "unProcessor.h"
#include "unQIR.h"
#include "unULBFile.h"

namespace {

// Type chains are walked recursively; a chain deeper than this is cut rather than followed.
constexpr int kMaxChainDepth = kMaxTypeDepth;

void AppendUnique(std::vector<std::string>& list, const std::string& name) {
  for (const std::string& s : list)
    if (platform::SameText(s, name)) return;
  list.push_back(name);
}

// The value of a constant's text as a 64-bit integer: decimal integers exactly, anything
// else that reads as a number truncated toward zero; 0 when it is no number.
int64_t ValueAsInt64(const std::string& text) {
  if (auto i = platform::TextToInt(text)) return *i;
  if (auto d = platform::TextToFloat(text)) {
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<int64_t>(*d);
  }
  return 0;
}

}  // namespace

int RecordTypeIdBase(const std::string& unitName) {
  // FNV-1a over the lower-case name; 256 identities per unit, below 2^31.
  uint32_t h = 2166136261u;
  for (unsigned char ch : platform::LowerCase(unitName)) {
    h ^= ch;
    h *= 16777619u;
  }
  return static_cast<int>(256u * (1u + h % 8000000u));
}

// ---------------------------------------------------------------------------------------------
// Creation

TPascalCompiler::TPascalCompiler()
    : Routines(std::make_unique<TProceduresList>()),
      Symbols(std::make_unique<TVariablesList>()),
      Types(std::make_unique<TStructuredTypeKontejner>()),
      QIR(std::make_unique<TQIRmachine>()),
      Parser(std::make_unique<TPascalParser>()),
      Preprocessor(std::make_unique<TPascalPreprocessor>()),
      emptyToken_(std::make_unique<TToken>()),
      unitFile_(std::make_unique<TULBFile>()) {
  QIR->OnPosition = [this](std::string& fileName, int& line) {
    fileName = SourceFileName();
    line = Cur().Line - (InAsmBlock ? 1 : 0);
  };
  RegisterBuiltinRoutines();
}

TPascalCompiler::~TPascalCompiler() {
  // Instructions refer to operand descriptors: the list goes first.
  QIR.reset();
  Operands.clear();
}

TULBFile& TPascalCompiler::UnitFile() { return *unitFile_; }

void TPascalCompiler::SetDevice(const std::string& name) { DeviceName = name; }

void TPascalCompiler::SetFileName(const std::string& path) {
  SourcePath = platform::ToNativeSeparators(path);
  UnitName = platform::LowerCase(UnitNameFromPath(SourcePath));
}

std::string TPascalCompiler::SourceFileName() const { return platform::ExtractFileName(SourcePath); }

void TPascalCompiler::SetSource(const std::string& text, int /*firstLine*/) {
  // The stamp belongs to the text being compiled: a source saved again while the compile
  // runs must make the unit stale, not look compiled.
  const int32_t age = SourcePath.empty() ? -1 : platform::FileAgeDos(SourcePath);
  SourceDate = age != -1 ? age : platform::ToDosDateTime(std::time(nullptr));

  std::string t = text;
  // A UTF-8 byte-order mark some editors put first is no part of the program.
  if (t.compare(0, 3, "\xEF\xBB\xBF") == 0) t.erase(0, 3);
  if (Preprocess) {
    Preprocessor->FileName = SourcePath;
    Preprocessor->IncludePaths = SearchPaths;
    if (!Preprocessor->Process(t)) Error(ecPreprocessor, CurPosition(), Preprocessor->ErrorMessage);
    t = Preprocessor->Output;
  }
  Parser->SetText(t);
  SourceText = t;
  SourceLines = platform::SplitLines(t);
  SourceLength = static_cast<int>(t.size());
}

// ---------------------------------------------------------------------------------------------
// Tokens

const TToken& TPascalCompiler::Cur() const { return Parser->CurToken ? *Parser->CurToken : *emptyToken_; }
const TToken& TPascalCompiler::Next() const { return Parser->NextToken ? *Parser->NextToken : *emptyToken_; }
const TToken& TPascalCompiler::Next2() const { return Parser->NextToken2 ? *Parser->NextToken2 : *emptyToken_; }
void TPascalCompiler::Advance() { Parser->Advance(); }
bool TPascalCompiler::AtEnd() const { return Next().Kind == tokEnd; }
TSourcePos TPascalCompiler::CurPosition() const { return MakePosition(Cur().Line, Cur().Column); }
bool TPascalCompiler::NextIs(const char* lowerText) const { return Next().LowerText == lowerText; }
bool TPascalCompiler::NextIsReservedWord() const { return Next().Kind == tokKeyword; }

void TPascalCompiler::SkipToSemicolon() {
  while (!AtEnd() && Next().LowerText != ";") Advance();
}

// ---------------------------------------------------------------------------------------------
// Messages

int TPascalCompiler::Error(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  ++ErrorCount;
  // Past a source nested too deeply the rules only unwind: what they would report are
  // follow-on errors of that one fault.
  if (ErrorCount >= 100 || NestingExceeded) return code;
  SendBuildMessage(OnError, code, position, SourceFileName(),
                   FormatTableMessage(TMessageTable::Errors, code, a1, a2), mkError);
  SkipToSemicolon();
  return code;
}

void TPascalCompiler::Hint(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  if (code == 1) return;  // "declared, but was not used" is never shown
  SendBuildMessage(OnHint, code, position, SourceFileName(), FormatTableMessage(TMessageTable::Hints, code, a1, a2),
                   mkHint);
}

void TPascalCompiler::Warning(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  SendBuildMessage(OnHint, code, position, SourceFileName(), FormatTableMessage(TMessageTable::Hints, code, a1, a2),
                   mkWarning);
}

void TPascalCompiler::NotifyUnitProgress() {
  if (!OnProgress) return;
  bool abort = false;
  OnProgress("Compiling " + SourceFileName(), Cur().Position, abort, SourceLength);
  if (abort) ErrorCount = 101;
}

bool TPascalCompiler::Expect(const std::string& text) {
  if (Cur().LowerText == text) return false;
  Error(ecExpected, CurPosition(), text, Cur().Text);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The pipeline

void TPascalCompiler::ResetCompile() {
  TypeAliases.clear();
  TypeAliasIndex.Reset();
  MainRoutine = CurrentRoutine = nullptr;
  Symbols = std::make_unique<TVariablesList>();
  Routines = std::make_unique<TProceduresList>();
  Types = std::make_unique<TStructuredTypeKontejner>();
  CreateBuiltinTypes();
  if (Processor) {
    BooleanType = FindType("boolean");
    ByteType = FindType("byte");
    CharType = FindType("char");
    WordType = FindType("word");
    ShortType = FindType("short");
    IntegerType = FindType("integer");
    LongintType = FindType("longint");
    DwordType = FindType("dword");
    RealType = FindType("real");
    UnknownType = FindType("unknown");
  } else {
    UnknownType = FindType("unknown");
    BooleanType = ByteType = CharType = WordType = ShortType = IntegerType = LongintType = DwordType = RealType =
        UnknownType;
  }
  ErrorCount = 0;
  TempCounter = 0;
  AtGlobalLevel = true;
  UsedUnits.clear();
  for (const std::string& u : ProcessedUnits) AppendUnique(UsedUnits, u);
  QIR->Reset();
  ResetStatementState();
}

int TPascalCompiler::Compile(bool isUnit) {
  int result = 0;
  try {
    DirectUses.clear();
    ResetCompile();
    Parser->Prime();

    auto main = std::make_unique<TFunction>();
    main->SetFileName(SourcePath);
    main->SetName(isUnit ? UnitName + "_main" : std::string("main"));
    MainRoutine = CurrentRoutine = Routines->Add(std::move(main));

    if (isUnit) {
      result = ParseUnitHeader();
      IsUnit = true;
    } else {
      IsUnit = false;
      result = ParseProgramHeader();
    }
    result += ParseUsesClause();
    if (result == 0) result = ProcessUses();
    if (result == 0) {
      result = ParseBlock();
      if (NextIs("implementation")) {
        // A unit whose implementation part is empty.
        Advance();
        Advance();
        Expect("end");
      }
      Advance();
      Expect(".");
      result += ErrorCount;
      result += FinishUnit();
    }
  } catch (...) {
    ReportInternalFault();
    result = 1;
  }
  faultStage_ = FaultStage::Parse;
  // Whatever an earlier compile left must not outlive a failed one: the next build compiles
  // the unit again instead of linking the old or a partial file.
  if (result != 0 || ErrorCount != 0) RemoveUnitFile(UlbPathOfSource(SourcePath));
  return result;
}

void TPascalCompiler::ReportInternalFault() {
  const std::string text = InternalFaultText();
  TSourcePos position = 0;
  try {
    if (faultStage_ == FaultStage::Parse) {
      position = CurPosition();
    } else if (faultStage_ == FaultStage::CodeGen) {
      // The generator hands back what it appended; its last line-bearing record carries the
      // source line it had reached.
      const TULBFile& out = UnitFile();
      for (std::size_t i = out.Count(); i-- > 0 && position == 0;) {
        const TULBStructure& r = out[i];
        if ((r.Kind() == rkInstruction || r.Kind() == rkLabel || r.Kind() == rkSourceLine) && r.Ints[2] > 0)
          position = MakePosition(r.Ints[2], 0);
      }
    }
  } catch (...) {
    // The position is a help; the message goes out without it.
  }
  ++ErrorCount;
  if (ErrorCount < 100)
    SendBuildMessage(OnError, ecInternalError, position, SourceFileName(),
                     FormatTableMessage(TMessageTable::Errors, ecInternalError, text), mkError);
  // Neither this compile's half nor an older compile may link in its place: the unit file is
  // left empty, which makes the unit stale, so it is compiled again when it is next met.
  try {
    if (!SourcePath.empty()) {
      TULBFile& out = UnitFile();
      out.Clear();
      out.SaveToFile(UlbPathOfSource(SourcePath));
    }
  } catch (...) {
    // Reported already; a unit file that cannot be emptied stays as the fault left it.
  }
}

int TPascalCompiler::ParseHeader(const char* word) {
  const int errors = ErrorCount;
  // Leading comments and compiler switches ({$R+} passes the preprocessor) precede the header.
  while (Cur().Kind == tokComment || Cur().Kind == tokDirective) {
    if (AtEnd()) return 1;
    Advance();
  }
  if (Expect(word)) return 1;
  Advance();
  if (Cur().Kind != tokIdentifier) Error(ecInvalidIdentifier, CurPosition(), Cur().Text);
  Advance();
  Expect(";");
  return ErrorCount != errors ? 1 : 0;
}

int TPascalCompiler::ParseProgramHeader() { return ParseHeader("program"); }

int TPascalCompiler::ParseUnitHeader() { return ParseHeader("unit"); }

TVariable* TPascalCompiler::NewTemporary(TStructuredType* type) {
  auto v = std::make_unique<TVariable>();
  v->SetOwner(MainRoutine);
  v->SetScope(vsGlobal);
  v->Reportable = false;
  v->IsTemporary = true;
  v->Name = "?T" + std::to_string(TempCounter);
  v->AsmName = "T" + std::to_string(TempCounter);
  v->SetType(type ? type : ByteType);
  ++TempCounter;
  return Symbols->Add(std::move(v));
}

// ---------------------------------------------------------------------------------------------
// QIR operands

TIntermObj* TPascalCompiler::FindObject(const std::string& name) const {
  auto it = Operands.find(name);
  return it == Operands.end() ? nullptr : it->second.get();
}

int TPascalCompiler::OperandTypeOf(const TVariable* v) const {
  return WidthTag(v ? v->VarType : nullptr, v && v->Constness == vcProgramMemory);
}

TIntermObj* TPascalCompiler::VariableOperand(TVariable* v) {
  if (!v) return nullptr;
  if (TIntermObj* d = FindObject(v->AsmName)) return d;
  if (ErrorCount > 0) return nullptr;
  auto obj = std::make_unique<TIntermObj>();
  TIntermObj* d = obj.get();
  Operands[v->AsmName] = std::move(obj);

  const TStructuredType* t = v->VarType;
  const bool structured = t && t->Kind != tkSimple;
  const bool isPointer = t && t->Kind == tkPointer;
  const bool byRef = v->Scope == vsParameter && v->PassMode == 1;
  d->Name = v->AsmName;
  d->DisplayName = (v->Scope == vsGlobal && v->FrameOrPrivate) ? v->AsmName : v->Name;
  d->Address = v->Address;
  d->FileName = platform::ExtractFileName(v->FileName);
  d->SourcePos = PositionToRecord(v->Position);
  switch (v->Scope) {
    case vsParameter: d->ScopeClass = skParameter; break;
    case vsLocal: d->ScopeClass = skLocal; break;
    case vsGlobal: d->ScopeClass = skGlobal; break;
    default: d->ScopeClass = skAbsolute; break;
  }
  d->IsArray = t && t->Kind == tkArray;
  d->StorageClass = v->Constness == vcVariable ? scRamVariable : scConstValue;
  if (isPointer && v->Constness == vcProgramMemory) d->StorageClass = scRamVariable;
  // A "const" parameter holds the caller's value in the frame; only its name is constant.
  if (v->Scope == vsParameter) d->StorageClass = scRamVariable;
  if (structured && v->Constness != vcConstant) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = otByte;
    child->Size = 1;
    if (v->Constness == vcProgramMemory) child->Descriptor[kDescAccess] = kAccessReference;
    d->AdoptChild(std::move(child));
  } else if (byRef && !structured) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = OperandTypeOf(v);
    child->Size = TypeSize(t);
    d->AdoptChild(std::move(child));
  }
  d->CompletionName = v->CompletionName;
  d->CompletionItem = v->CompletionItem;
  if (v->IsTemporary) d->ScopeClass = skTemporary;
  if (v->Volatile) d->Descriptor[kDescAccess] = kAccessVolatile;
  SetTypeTemplateOf(d, t);
  d->Size = StorageSize(v);
  if (byRef && !isPointer && !(v->Constness != vcVariable && t && t->Kind == tkArray)) d->Size = 2;
  d->TypeCode = isPointer ? otPointer : OperandTypeOf(v);
  if ((v->Constness != vcVariable && t && t->Kind == tkArray) || v->Constness == vcProgramMemory || byRef)
    d->TypeCode = otPointer;
  if (v->Constness == vcProgramMemory) {
    auto child = std::make_unique<TIntermObj>();
    child->TypeCode = otByte;
    child->Size = 1;
    child->Descriptor[kDescAccess] = kAccessReference;
    d->AdoptChild(std::move(child));
  }
  if (v->IsResult) d->ScopeClass = v->CallResult ? skCallResult : skLocal;
  if (v->Constness == vcConstant && d->StorageClass == scConstValue) {
    if (t && t->TypeId == rtReal && t->Kind == tkSimple) {
      const FloatBytes b = SingleBytesOfText(*v);
      std::copy(b.begin(), b.end(), d->ValueBytes.begin());
    } else if (!(t && t->Kind == tkArray)) {
      d->SetConstValue(ValueAsInt64(v->Value));
    }
  }
  if (d->StorageClass == scConstValue) d->ScopeClass = skConstant;
  return d;
}

TIntermObj* TPascalCompiler::RoutineOperand(TFunction* f) {
  if (!f) return nullptr;
  if (TIntermObj* d = FindObject(f->AsmName)) return d;
  if (ErrorCount > 0) return nullptr;
  auto obj = std::make_unique<TIntermObj>();
  TIntermObj* d = obj.get();
  Operands[f->AsmName] = std::move(obj);
  d->Name = f->AsmName;
  d->DisplayName = f->Name;
  d->Address = f->OrgAddress;
  d->FileName = f->FileName;
  d->SourcePos = PositionToRecord(f->Position);
  d->IsRoutine = true;
  d->TypeCode = otRoutine;
  d->CompletionName = f->CompletionName;
  d->CompletionItem = f->CompletionItem;
  d->ParamHint = f->ParamHint;
  d->ResultOperand = VariableOperand(f->ResultVar);
  for (TVariable* v : f->Variables)
    if (v && v->Scope == vsLocal) d->Locals.push_back(VariableOperand(v));
  for (TVariable* v : f->Variables)
    if (v && v->Scope == vsParameter) {
      PrepareParam(v);
      d->Params.push_back(VariableOperand(v));
    }
  return d;
}

TFunction* TPascalCompiler::FindRoutineByAsmName(const std::string& name) {
  if (TFunction* f = Routines->FindLastByAsmName(name)) return f;
  return Processor ? Processor->Routines.FindLastByAsmName(name) : nullptr;
}

TVariable* TPascalCompiler::FindVariableByAsmName(const std::string& name) {
  for (TFunction* f : {CurrentRoutine, MainRoutine}) {
    if (!f) continue;
    if (TVariable* v = f->Variables.FindLastByAsmName(name)) {
      v->Used = true;
      return v;
    }
  }
  if (Processor)
    for (std::size_t i = Processor->Variables.Count(); i-- > 0;) {
      TVariable* v = Processor->Variables[i];
      if (v->Scope == vsGlobal && v->FrameOrPrivate) continue;  // private to another unit
      if (platform::SameText(v->AsmName, name)) {
        v->Used = true;
        return v;
      }
    }
  return nullptr;
}

void TPascalCompiler::CallEmitted(const std::string& callerAsmName, const std::string& calleeAsmName) {
  TFunction* caller = FindRoutineByAsmName(callerAsmName);
  TFunction* callee = FindRoutineByAsmName(calleeAsmName);
  if (caller && callee) caller->AddCallee(callee);
}

void TPascalCompiler::AddCallee(const std::string& asmName) {
  TFunction* f = FindRoutineByAsmName(asmName);
  if (!f || !MainRoutine) return;
  MainRoutine->AddCallee(f);
  AppendUnique(DirectUses, platform::ExtractFileName(f->FileName));
}

// ---------------------------------------------------------------------------------------------
// The end-of-unit pass

int TPascalCompiler::RecordTypeCodeOf(const TStructuredType* t) const {
  if (!t) return rtNoType;
  switch (t->Kind) {
    case tkArray: return rtArray;
    case tkRecord: return rtRecord;
    case tkPointer: return rtPointer;
    default: break;
  }
  // Built-in simple types are known by their type id, which the symbol table's copies
  // share with the unit's own objects.
  switch (t->TypeId) {
    case rtByte: case rtShort: case rtWord: case rtDword: case rtInteger: case rtLongint: case rtReal:
    case rtChar:
      return t->TypeId;
    default: break;
  }
  if (t == BooleanType) return rtBoolean;
  return rtByte;
}

namespace {

std::unique_ptr<TULBStructure> NewRecord(int kind) { return std::make_unique<TULBStructure>(kind); }

void InsertAtHead(TULBFile& out, std::unique_ptr<TULBStructure> rec) { out.Insert(0, std::move(rec)); }

}  // namespace

void TPascalCompiler::WriteConstData(TULBFile& out, const TVariable& v) {
  const TStructuredType* t = v.VarType;
  if (t && t->Kind == tkArray) {
    const TStructuredType* elem = InnermostType(t);
    const int elemSize = std::clamp(TypeSize(elem), 1, 4);
    const bool real = elem && elem->Kind == tkSimple && elem->TypeId == rtReal;
    std::vector<uint8_t> image;
    for (double value : v.ArrayValues) {
      if (real) {
        const FloatBytes b = SingleBytes(value);
        image.insert(image.end(), b.begin(), b.end());
      } else {
        const int64_t n = std::isfinite(value) ? static_cast<int64_t>(value) : 0;
        for (int i = 0; i < elemSize; ++i) image.push_back(static_cast<uint8_t>((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF));
      }
    }
    for (std::size_t i = 0; i < image.size(); i += 4) {
      auto rec = NewRecord(rkConstData);
      const std::size_t n = std::min<std::size_t>(4, image.size() - i);
      for (std::size_t k = 0; k < n; ++k) rec->Ints[1 + k] = image[i + k];
      rec->Ints[5] = static_cast<int32_t>(n);
      out.Add(std::move(rec));
    }
    return;
  }
  auto rec = NewRecord(rkConstData);
  rec->Strs[0] = v.Name;
  rec->Strs[1] = v.Value;
  if (t && t->Kind == tkSimple && t->TypeId == rtReal) {
    // The byte with the sign first.
    const FloatBytes b = SingleBytesOfText(v);
    for (int k = 0; k < 4; ++k) rec->Ints[1 + k] = b[3 - k];
  } else {
    const uint64_t n = static_cast<uint64_t>(ValueAsInt64(v.Value));
    for (int k = 0; k < 4; ++k) rec->Ints[1 + k] = static_cast<int32_t>((n >> (8 * k)) & 0xFF);
  }
  out.Add(std::move(rec));
}

void TPascalCompiler::WriteTypeChain(TULBFile& out, const TVariable& v, const TStructuredType* t, int depth) {
  if (!t || depth > kMaxChainDepth) return;
  switch (t->Kind) {
    case tkArray: {
      auto step = NewRecord(rkTypeStep);
      step->Ints[1] = depth == 0 ? StorageSize(&v) : TypeSize(t);
      step->Ints[2] = t->Count;
      step->Ints[3] = t->LowBound;
      step->Ints[4] = t->HighBound;
      step->Strs[0] = t->Name;
      out.Add(std::move(step));
      const TStructuredType* elem = t->BaseType;
      auto base = NewRecord(rkTypeBase);
      base->Ints[1] = !elem ? rtEnum : elem->Kind == tkSimple ? elem->TypeId : RecordTypeCodeOf(elem);
      out.Add(std::move(base));
      if (elem && elem->Kind != tkSimple) WriteTypeChain(out, v, elem, depth + 1);
      return;
    }
    case tkRecord: {
      auto step = NewRecord(rkTypeStep);
      step->Ints[1] = TypeSize(t);
      step->Ints[2] = t->TypeId;
      out.Add(std::move(step));
      return;
    }
    case tkPointer: {
      const bool progmem = depth == 0 && v.Constness == vcProgramMemory;
      auto step = NewRecord(rkTypeStep);
      step->Ints[1] = progmem ? 4 : depth == 0 ? StorageSize(&v) : 2;
      step->Ints[2] = progmem ? 1 : 0;
      step->Ints[3] = progmem ? 1 : 0;
      out.Add(std::move(step));
      const TStructuredType* target = t->BaseType;
      if (target && target->Kind != tkSimple) {
        // The target's code first, as for array elements, so that readers know which steps
        // follow.
        auto base = NewRecord(rkTypeBase);
        base->Ints[1] = RecordTypeCodeOf(target);
        base->Ints[2] = PositionToRecord(v.Position);
        base->Strs[0] = v.Name;
        out.Add(std::move(base));
        WriteTypeChain(out, v, target, depth + 1);
      } else {
        auto base = NewRecord(rkTypeBase);
        base->Ints[1] = target ? target->TypeId : rtEnum;
        base->Ints[2] = PositionToRecord(v.Position);
        base->Strs[0] = v.Name;
        out.Add(std::move(base));
      }
      return;
    }
    default:
      return;
  }
}

void TPascalCompiler::WriteSymbolRecords(TULBFile& out, const TVariable& v, bool asField) {
  const TStructuredType* t = v.VarType;
  const bool structured = t && t->Kind != tkSimple;
  int kind;
  if (asField)
    kind = structured ? rkTypeBase : rkVariable;
  else if (v.Constness == vcVariable || (t && t->Kind == tkPointer && v.Constness == vcProgramMemory))
    kind = rkVariable;
  else
    kind = rkConstant;
  const bool isPrivate = v.Scope == vsGlobal && v.FrameOrPrivate;

  auto rec = NewRecord(kind);
  rec->Ints[1] = RecordTypeCodeOf(t);
  rec->Ints[2] = PositionToRecord(v.Position);
  rec->Ints[3] = v.Owner ? v.Owner->Index : -1;
  rec->Ints[4] = RecordScopeCode(v);
  rec->Ints[5] = 0;
  if (kind == rkConstant) {
    if (t && t->Kind == tkArray)
      rec->Ints[6] = TypeSize(InnermostType(t)) * v.ElementCount();
    else
      rec->Ints[6] = TypeSize(t);
  } else {
    rec->Ints[6] = v.Address;
  }
  rec->Strs[0] = isPrivate ? v.AsmName : v.Name;
  rec->Strs[1] = platform::ExtractFileName(v.FileName);
  rec->Strs[2] = v.AsmName;
  rec->Strs[3] = v.Scope == vsParameter ? std::to_string(v.ParamIndex) : "0";
  rec->Strs[4] = v.Volatile ? "VLTL" : "";
  rec->Strs[5] = (v.Scope == vsParameter && v.PassMode == 1) ? "0" : "1";
  rec->Strs[6] = isPrivate ? v.Name : "";
  out.Add(std::move(rec));
  if (structured) WriteTypeChain(out, v, t, 0);
  if (kind == rkConstant) WriteConstData(out, v);
}

void TPascalCompiler::WalkCallGraph(TFunction* f, std::set<TFunction*>& visited,
                                    std::vector<std::unique_ptr<TULBStructure>>& edges) {
  if (!f || !visited.insert(f).second) return;
  auto edge = [&](TFunction* callee) {
    auto rec = NewRecord(rkCallEdge);
    const int code = RecordTypeCodeOf(f->ResultType);
    rec->Ints[1] = (f->ResultType && f->ResultType->Kind != tkSimple) ? 0 : code;
    rec->Ints[2] = PositionToRecord(f->Position);
    rec->Ints[6] = callee ? 0 : f->OrgAddress;
    rec->Strs[0] = f->Name;
    rec->Strs[1] = platform::ExtractFileName(f->FileName);
    rec->Strs[2] = callee ? callee->Name : "nil";
    rec->Strs[3] = callee ? platform::ExtractFileName(callee->FileName) : "";
    edges.push_back(std::move(rec));
  };
  if (f->Callees.empty()) {
    edge(nullptr);
    return;
  }
  // Copy: the walk must not be disturbed by anything that adds callees meanwhile.
  const std::vector<TFunction*> callees = f->Callees;
  for (TFunction* callee : callees) {
    if (!callee) continue;
    if (platform::SameText(callee->UnitName, f->UnitName)) WalkCallGraph(callee, visited, edges);
    edge(callee);
  }
}

TDeviceLayout TPascalCompiler::Layout() const {
  if (DeviceLayout) return *DeviceLayout;
  return TDeviceLayout::Read([this](const char* name) -> std::optional<std::string> {
    if (Processor)
      if (const TVariable* v = Processor->FindGlobal(name)) return v->Value;
    return std::nullopt;
  });
}

int TPascalCompiler::DeviceVectorTableSize() { return Layout().VectorTableSize(); }

bool TPascalCompiler::DeviceHasNoRam() const { return Layout().HasNoRam(); }

int TPascalCompiler::FinishUnit() {
  faultStage_ = FaultStage::Finish;
  TULBFile& out = UnitFile();
  out.Clear();
  const std::string fileName = SourceFileName();
  const std::string ulbPath = UlbPathOfSource(SourcePath);
  // A unit of a read-only folder goes to the cache, whose folder may not exist yet.
  if (!platform::DirectoryExists(platform::ExtractFilePath(ulbPath)))
    platform::MakeFolders(platform::ExtractFilePath(ulbPath));

  // 1. SREG is used by every unit (the lookup marks it).
  FindVariable("SREG");

  // 2. Locals never used are dropped by the later stages.
  for (const auto& v : *Symbols)
    if (v->Scope == vsLocal && v->Constness != vcConstant && !v->Used)
      if (TIntermObj* d = FindObject(v->AsmName)) d->TypeCode = otNone;

  // 3. The optimizer.
  QIR->ProjectInfo = ProjectInfo;
  QIR->SourceFiles.assign(1, fileName);
  // Without a back end the unit fails here and leaves no unit file.
  if (!BackEnd) {
    Error(ecInternalError, 0, "no back end to optimize and generate the code");
  } else {
    TOptimizeSettings settings;
    settings.PrepareOperands = PrepareOperands;
    settings.OptimizePasses = OptimizePasses;
    faultStage_ = FaultStage::Optimize;
    BackEnd->Optimize(*QIR, settings);
    faultStage_ = FaultStage::Finish;
  }

  // 4. Routine records, the last declared first (put at the head in one move, not one
  //    move of the whole list per routine).
  std::vector<std::unique_ptr<TULBStructure>> routineRecords;
  for (std::size_t i = 0; i < Routines->Count(); ++i) {
    TFunction* f = (*Routines)[i];
    if (!platform::SameText(platform::ExtractFileName(f->FileName), fileName)) continue;
    f->Index = static_cast<int>(i);
    auto rec = NewRecord(rkRoutine);
    rec->Ints[1] = RecordTypeCodeOf(f->ResultType);
    rec->Ints[2] = PositionToRecord(f->Position);
    rec->Ints[3] = f->Index;
    rec->Ints[6] = f->OrgAddress;
    rec->Strs[0] = f->Name;
    rec->Strs[1] = platform::ExtractFileName(f->FileName);
    rec->Strs[2] = f->AsmName;
    routineRecords.push_back(std::move(rec));
  }
  out.Records().insert(out.Records().begin(), std::make_move_iterator(routineRecords.rbegin()),
                       std::make_move_iterator(routineRecords.rend()));

  // 5. Uses records, in the order of the uses list, each with the export fingerprint of
  //    the unit as this compile saw it.
  for (std::size_t i = UsedUnits.size(); i-- > 0;) {
    auto rec = NewRecord(rkUses);
    rec->Strs[0] = UsedUnits[i];
    rec->Strs[1] = UsedUnitFingerprint(UsedUnits[i]);
    InsertAtHead(out, std::move(rec));
  }

  // 6. A unit with errors leaves no unit file at all (Compile removes it): a partial one
  //    could be taken for a whole unit by a later build, and a missing one is simply
  //    compiled again whenever it is met.
  // A unit file that cannot be written is an error of its own: the users would otherwise
  // link whatever an older compile left there.
  auto save = [&]() {
    if (out.SaveToFile(ulbPath) != 0) Error(ecCannotWrite, 0, ulbPath, out.LastError());
  };
  auto failed = [&]() {
    out.Clear();
    return ErrorCount;
  };
  if (ErrorCount != 0) return failed();

  // 7. Record types. Their identities are numbers of this unit that do not change from
  //    one compile to the next (see RecordTypeIdBase).
  int nextId = RecordTypeIdBase(UnitName);
  for (std::size_t i = 0; i < Types->Count(); ++i) {
    TStructuredType* t = Types->TypeAt(i);
    if (t->Kind == tkRecord) t->TypeId = nextId++;
  }
  for (std::size_t i = 0; i < Types->Count(); ++i) {
    TStructuredType* t = Types->TypeAt(i);
    if (t->Kind != tkRecord || !t->Named) continue;
    auto rec = NewRecord(rkRecordType);
    rec->Ints[1] = static_cast<int32_t>(t->Fields.Count());
    rec->Ints[2] = t->TypeId;
    rec->Ints[3] = t->Private ? 1 : 0;
    rec->Strs[0] = t->Name;
    out.Add(std::move(rec));
    for (const auto& field : t->Fields) {
      out.Add(NewRecord(rkRecordField));
      WriteSymbolRecords(out, *field, true);
    }
  }

  // 8. Symbols.
  for (std::size_t i = 0; i < Symbols->Count(); ++i) {
    TVariable* v = (*Symbols)[i];
    const bool reportable = v->Reportable && !v->IsTemporary && !v->IsRegister;
    const bool ofThisFile = platform::SameText(platform::ExtractFileName(v->FileName), fileName);
    if (!v->Used && (v->Scope == vsLocal || v->Scope == vsAbsolute)) {
      if (platform::SameText(v->Name, "result")) {
        if (v->Owner) Error(ecResultUndefined, v->Owner->Position, v->Owner->Name);
      } else if (reportable && v->Constness == vcConstant && ofThisFile) {
        Hint(hcConstantNotUsed, v->Position, v->Name);
      }
      continue;
    }
    if (v->Used && v->Scope == vsLocal && v->Owner) {
      TIntermObj* d = FindObject(v->AsmName);
      TIntermObj* rd = FindObject(v->Owner->AsmName);
      if (d && rd && d->TypeCode == otNone) {
        Hint(hcEliminated, v->Position, v->Name + " (" + v->Owner->Name + ")");
        continue;
      }
    }
    if (v->Scope == vsAbsolute || !v->Reportable || v->IsTemporary) continue;
    WriteSymbolRecords(out, *v, false);
  }
  // An error reported by this pass (a function result never assigned) fails the unit
  // like any other error.
  if (ErrorCount != 0) return failed();

  // 9. Frame temporaries that the optimizer created without a name.
  for (std::size_t i = 0; i < Routines->Count(); ++i) {
    TFunction* f = (*Routines)[i];
    TIntermObj* rd = FindObject(f->AsmName);
    if (!rd) continue;
    for (TIntermObj* local : rd->Locals) {
      if (!local || !local->Name.empty()) continue;
      const std::string name = "?T" + std::to_string(Types->Count()) + "_" + f->AsmName;
      auto type = std::make_unique<TStructuredType>();
      type->SetFileName(SourcePath);
      type->Name = name;
      type->QualifiedName = name;
      type->Kind = tkArray;
      type->Named = false;
      type->BaseType = ByteType;
      type->SetLowBound(0);
      type->SetHighBound(local->Size - 1);
      TStructuredType* tt = Types->Add(name, std::move(type));
      auto sym = std::make_unique<TVariable>();
      sym->SetOwner(f);
      sym->SetScope(vsLocal);
      sym->Name = name;
      sym->AsmName = name;
      sym->SetType(tt);
      TVariable* s = Symbols->Add(std::move(sym));
      WriteSymbolRecords(out, *s, false);
    }
  }

  // 10. Code generation. A unit's interrupt routines need the device's vector table size
  //     as much as a program's do: without it they would end with RET.
  TCodeSettings code;
  if (Processor) IntVectorsSize = DeviceVectorTableSize();
  code.IntVectorsSize = IntVectorsSize;
  code.OnCall = [this](const std::string& caller, const std::string& callee) { CallEmitted(caller, callee); };
  // Chips with more than 64 KB of flash read program memory with ELPM and RAMPZ; the
  // classic core among them (CORE_VERSION 4) has only the form without operands.
  {
    const TDeviceLayout layout = Layout();
    using Reach = TProgramReach;
    code.ProgramMemoryReach = TDeviceLayout::ValueOr(layout.FlashEnd, 0) <= 32768       ? Reach::Near
                              : TDeviceLayout::ValueOr(layout.CoreVersion, 0) == 4 ? Reach::FarClassic
                                                                                   : Reach::Far;
    // The device unit declares HAS_MUL on the chips with MUL and MOVW.
    code.HardwareMultiplier = TDeviceLayout::ValueOr(layout.HasMul, 0) == 1;
  }
  faultStage_ = FaultStage::CodeGen;
  BackEnd->Generate(*QIR, code, out);
  faultStage_ = FaultStage::Finish;
  // Half-generated code must never link.
  if (ErrorCount != 0) return failed();

  // 11. Header records: 1001, 1003, 1002 at the head.
  auto clock = NewRecord(rkClock);
  if (ClockDependent) {
    clock->Ints[6] = 1;
    clock->Strs[1] = platform::FloatToText(Clock);
  } else {
    clock->Ints[6] = 0;
    clock->Strs[1] = "zzz";
  }
  auto clockCopy = NewRecord(rkClock);
  clockCopy->Assign(*clock);
  InsertAtHead(out, std::move(clock));
  auto device = NewRecord(rkDevice);
  device->Strs[0] = DeviceName;
  InsertAtHead(out, std::move(device));
  auto source = NewRecord(rkSourceName);
  source->Strs[0] = fileName;
  InsertAtHead(out, std::move(source));

  // 12. Call graph from the main routine, then from "interrupt", then from every routine
  //     placed at an address of its own (the interrupt routines at their vectors): the
  //     linker places what an interrupt routine calls only through these edges.
  std::set<TFunction*> visited;
  std::vector<std::unique_ptr<TULBStructure>> edges;
  WalkCallGraph(CurrentRoutine, visited, edges);
  for (const auto& f : *Routines)
    if (platform::SameText(f->Name, "interrupt")) {
      WalkCallGraph(f.get(), visited, edges);
      break;
    }
  for (const auto& f : *Routines)
    if (f->OrgAddress > 0) WalkCallGraph(f.get(), visited, edges);
  // Each edge goes to the head: the last one walked stands first. One move of the list
  // instead of one per edge.
  out.Records().insert(out.Records().begin(), std::make_move_iterator(edges.rbegin()),
                       std::make_move_iterator(edges.rend()));

  // 13. Frame extents recorded by the optimizer.
  for (const auto& rec : out.Records()) {
    if (rec->Ints[0] != rkRoutine) continue;
    TIntermObj* d = FindObject(rec->Strs[2]);
    if (d && d->FrameExtent != kNoFrameExtent) rec->Ints[4] = d->FrameExtent;
  }

  // 14. The clock again, as the last record.
  out.Add(std::move(clockCopy));

  // 15. The source's date stamp, taken when the source was read, and what the unit
  //     exports (see UnitExportFingerprint).
  auto date = NewRecord(rkSourceDate);
  date->Ints[1] = SourceDate;
  date->Strs[0] = UnitExportFingerprint(out);
  InsertAtHead(out, std::move(date));

  // 16.
  save();
  return ErrorCount;
}
