/*
 * Answers questions about AVR instructions, reals, operand descriptors, compiled-unit files and
 * parser words. The instruction functions go from a number to its table row: the mnemonic and
 * effects found there decide how FormatAsmInstruction writes the operands and which register bits
 * RegisterUseOf collects. Reals pass through SingleBytes and SingleValue, with the older byte
 * layout converted on top of them. The unit-file functions read records through TULBFileCache or a
 * local TULBFile and copy out the text they return, so a result does not depend on the loaded file
 * staying alive.
 */
#include "unCompilerUtils.h"

#include "DosDateTime.h"
#include "NumberText.h"
#include "Paths.h"
#include "unIntermObj.h"
#include "unULBFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace {

enum class OperandShape { BothRegisters, FirstRegister, SecondRegister, Plain };

// Which operand texts are registers, as the effects column names them. An addressing variant
// has no mnemonic of its own: its operand texts stay as they are.
OperandShape ShapeOf(int n) {
  using namespace avr_effect;
  const AvrInstructionInfo& row = AvrInstructionOf(n);
  if (row.Mnemonic.empty()) return OperandShape::Plain;
  // Reading or writing makes the first operand a register; the second has a read flag only.
  const bool first = (row.Effects & (Op1R | Op1W)) != 0, second = (row.Effects & Op2R) != 0;
  if (first && second) return OperandShape::BothRegisters;
  if (first) return OperandShape::FirstRegister;
  if (second) return OperandShape::SecondRegister;
  return OperandShape::Plain;
}

}  // namespace

bool IsAvrInstruction(int n) { return n >= kFirstAvrInstruction && n <= kLastAvrInstruction; }

std::string_view MnemonicOf(int n) { return AvrInstructionOf(n).Mnemonic; }

void OpcodeToMnemonic(int n, std::string& text) {
  std::string_view m = MnemonicOf(n);
  if (!m.empty()) text.assign(m);
}

// Searches upward from the first instruction, so the lowest number wins if two rows share a
// mnemonic. Rows without a mnemonic are skipped, so an addressing variant is not found this way.
int MnemonicToOpcode(std::string_view text) {
  if (text.empty()) return 0;
  for (int n = kFirstAvrInstruction; n <= kLastAvrInstruction; ++n)
    if (const std::string_view m = MnemonicOf(n); !m.empty() && platform::SameText(std::string(m), std::string(text)))
      return n;
  return 0;
}

int InstructionFamily(int n) {
  // The walk below stops at a named row only. From 0 it would count down without meeting one, and
  // from a number above the table it would end in the last family.
  if (!IsAvrInstruction(n)) return 0;
  while (MnemonicOf(n).empty()) --n;  // variants follow their named instruction
  return n;
}

int InstructionWords(int n) { return AvrInstructionOf(n).Words; }

int PointerOperand(std::string_view operand, bool& steps) {
  const std::string t = platform::UpperCase(platform::Trim(std::string(operand)));
  steps = false;
  char p = 0;
  bool stepped = false;
  if (t.size() == 1) {
    p = t[0];
  } else if (t.size() == 2 && (t[0] == '-' || t[1] == '+')) {
    // "-X" has the pointer letter second, "X+" has it first. Other two-character texts such as
    // "-5" get this far too and are turned away by the letter test below.
    p = t[0] == '-' ? t[1] : t[0];
    stepped = true;
  } else if (t.size() > 2 && t[1] == '+' && (t[0] == 'Y' || t[0] == 'Z')) {
    p = t[0];  // "Y+5" addresses with a displacement and leaves Y as it is
  }
  const int low = p == 'X' ? 26 : p == 'Y' ? 28 : p == 'Z' ? 30 : -1;
  // Reported only for a real pointer, so "-5" answers -1 with steps still false.
  if (low >= 0) steps = stepped;
  return low;
}

// Collects bits from three sources: the register operands through the caller's reader, the pointer
// operands through PointerOperand, and the registers the instruction uses without naming them.
// They are combined with OR, so one register may stand in both Reads and Writes.
AvrRegisterUse RegisterUseOf(int n, std::string_view op1, std::string_view op2, RegisterTextReader reader) {
  using namespace avr_effect;
  AvrRegisterUse use;
  const uint32_t e = AvrInstructionOf(n).Effects;
  // With Pair set, both register operands cover two registers: an operand read as 24 gives 3 <<
  // 24, the bits of R24 and R25.
  const uint32_t width = (e & Pair) ? 3u : 1u;
  auto registerBits = [&](std::string_view text, bool& known) -> uint32_t {
    const int r = reader(text);
    // The range test also keeps the shift below 32, beyond which it would be undefined.
    known = r >= 0 && r <= 31;
    return known ? width << r : 0;
  };
  // Must come before the general case, which would hand the blank text to the reader as if it
  // named a register. With an operand present, the same instruction takes the general case.
  if ((e & BareR0) && platform::Trim(std::string(op1)).empty()) {
    use.Writes |= 1u;  // LPM / ELPM without operands: R0 from Z
  } else if (e & (Op1R | Op1W)) {
    bool known = false;
    const uint32_t bits = registerBits(op1, known);
    use.Operands |= bits;
    if (e & Op1R) use.Reads |= bits;
    if (e & Op1W) use.Writes |= bits;
    // Only writes raise the flag. An unrecognised register that is merely read adds no bit and
    // leaves no other trace.
    if ((e & Op1W) && !known) use.UnknownWrite = true;
  }
  if (e & Op2R) {
    bool known = false;
    const uint32_t bits = registerBits(op2, known);
    use.Operands |= bits;
    use.Reads |= bits;
  }
  // "Z+" gives 30 and a step, so R30 and R31 are both read and written; "Y+5" only reads R28 and
  // R29. Pointer pairs are not entered in Operands.
  for (const auto& [flag, text] : {std::pair{Ptr1, &op1}, std::pair{Ptr2, &op2}}) {
    if (!(e & flag)) continue;
    bool steps = false;
    const int p = PointerOperand(*text, steps);
    if (p < 0) continue;
    use.Reads |= 3u << p;
    if (steps) use.Writes |= 3u << p;
  }
  // Implied registers depend on the effects flags alone, whatever the operand texts say.
  constexpr uint32_t kX = 3u << 26, kY = 3u << 28, kZ = 3u << 30;
  if (e & XR) use.Reads |= kX;
  if (e & XW) use.Writes |= kX;
  if (e & YR) use.Reads |= kY;
  if (e & YW) use.Writes |= kY;
  if (e & ZR) use.Reads |= kZ;
  if (e & ZW) use.Writes |= kZ;
  if (e & R01R) use.Reads |= 3u;
  if (e & R01W) use.Writes |= 3u;
  return use;
}

// The first character is dropped without being looked at, so callers must pass a text that starts
// with the register letter. For "r24+1" the rest is "24+1", which splits at the first "+" into 24
// and 1.
std::string NormaliseRegister(std::string_view operand) {
  std::string rest;
  if (!operand.empty()) rest.assign(operand.substr(1));
  size_t plus = rest.find('+');
  if (plus != std::string::npos) {
    std::optional<int64_t> base = platform::TextToInt(rest.substr(0, plus));
    std::optional<int64_t> offset = platform::TextToInt(rest.substr(plus + 1));
    // The sum is formed unsigned so that huge numbers wrap instead of overflowing a signed type.
    // It is not checked against the register range: "r31+1" gives "R32".
    if (base && offset) return "R" + std::to_string(int64_t(uint64_t(*base) + uint64_t(*offset)));
  }
  return "R" + platform::UpperCase(rest);
}

std::string FormatAsmInstruction(int n, std::string_view first, std::string_view second) {
  std::string text(MnemonicOf(n));
  text += '\t';
  switch (ShapeOf(n)) {
    case OperandShape::BothRegisters:
      text += NormaliseRegister(first);
      text += ", ";
      text += NormaliseRegister(second);
      break;
    case OperandShape::FirstRegister:
      // LPM and ELPM without operands (R0 implied) are written with no operand at all,
      // not as a bare "R" that no assembler accepts.
      if (!first.empty() || !second.empty()) text += NormaliseRegister(first);
      if (!second.empty()) {
        text += ", ";
        text += second;
      }
      break;
    case OperandShape::SecondRegister:
      // The first operand is copied as written, and the separator follows even when that operand
      // is empty.
      text += first;
      text += ", ";
      text += NormaliseRegister(second);
      break;
    case OperandShape::Plain:
      text += first;
      if (!second.empty()) {
        text += ", ";
        text += second;
      }
      break;
  }
  return text;
}

bool SplitAsmLine(std::string_view line, AsmLineParts& parts) {
  if (line.empty()) return false;
  parts = AsmLineParts();
  size_t i = 0;
  const size_t n = line.size();
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n && !isBlank(line[i])) ++i;
  parts.mnemonic.assign(line.substr(0, i));
  // "ldd r16, Y+5" fills op1 with "r16" and op2 with "Y+5"; op3 then starts at the end of the line
  // and becomes empty. Text after a third comma is dropped.
  std::string* ops[3] = {&parts.op1, &parts.op2, &parts.op3};
  for (std::string* op : ops) {
    while (i < n && isBlank(line[i])) ++i;
    size_t start = i;
    while (i < n && line[i] != ',') ++i;
    *op = platform::Trim(std::string(line.substr(start, i - start)));
    if (i < n) ++i;  // the separating ","
  }
  return true;
}

void SplitAsmLine2(std::string_view line, std::string& mnemonic, std::string& op1,
                   std::string& op2) {
  // Parsing into a local copy keeps the outputs unchanged for an empty line, and lets `line` be a
  // view of one of the output strings.
  AsmLineParts parts;
  if (!SplitAsmLine(line, parts)) return;
  mnemonic = std::move(parts.mnemonic);
  op1 = std::move(parts.op1);
  op2 = std::move(parts.op2);
}

void SplitAsmLine3(std::string_view line, std::string& mnemonic, std::string& op1,
                   std::string& op2, std::string& op3) {
  AsmLineParts parts;
  if (!SplitAsmLine(line, parts)) return;
  mnemonic = std::move(parts.mnemonic);
  op1 = std::move(parts.op1);
  op2 = std::move(parts.op2);
  op3 = std::move(parts.op3);
}

// ---------------------------------------------------------------------------------------
// Real values.

namespace {

// Shifts rather than a memory copy fix the order on any host: 1.0 is 0x3F800000 and becomes 00 00
// 80 3F.
FloatBytes BytesOfBits(uint32_t bits) {
  return {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

uint32_t BitsOfBytes(const FloatBytes& b) {
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

}  // namespace

// Rounds the magnitude and puts the sign bit back at the end, so the overflow limit needs testing
// on one side only. NaN leaves first because its comparisons are all false and it would reach the
// cast.
FloatBytes SingleBytes(double v) {
  static_assert(std::numeric_limits<float>::is_iec559, "IEEE single precision required");
  if (std::isnan(v)) return BytesOfBits(0x7FC00000u);
  // False for negative zero, which is how that value loses its sign.
  const bool negative = v < 0;
  double a = std::fabs(v);
  uint32_t bits;
  // Halfway between the largest single and 2^128: from there on the nearest single is
  // infinity. Below it a value above the largest single rounds down to it. Converting
  // such values with a plain cast would be undefined behaviour.
  const double kOverflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
  if (a >= kOverflow) {
    bits = 0x7F800000u;
  } else {
    float f = a > double(std::numeric_limits<float>::max()) ? std::numeric_limits<float>::max()
                                                            : static_cast<float>(a);
    std::memcpy(&bits, &f, sizeof bits);
  }
  if (negative) bits |= 0x80000000u;
  return BytesOfBits(bits);
}

double SingleValue(const FloatBytes& bytes) {
  uint32_t bits = BitsOfBytes(bytes);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return double(f);
}

// IEEE splits the exponent over bytes 3 and 2; here it is gathered into byte 3 and the sign moves
// to byte 2. For -2.5, 00 00 20 C0 becomes 00 00 A0 80: C0 shifted left loses the sign and leaves
// 80. TargetFloatToIeee undoes exactly these moves.
FloatBytes IeeeToTargetFloat(const FloatBytes& ieee) {
  return {ieee[0], ieee[1], uint8_t((ieee[3] & 0x80) | (ieee[2] & 0x7F)),
          uint8_t((ieee[3] << 1) | (ieee[2] >> 7))};
}

FloatBytes TargetFloatToIeee(const FloatBytes& target) {
  return {target[0], target[1], uint8_t(((target[3] & 1) << 7) | (target[2] & 0x7F)),
          uint8_t((target[2] & 0x80) | (target[3] >> 1))};
}

FloatBytes TargetFloatBytes(double v) { return IeeeToTargetFloat(SingleBytes(v)); }

double TargetFloatValue(const FloatBytes& target) { return SingleValue(TargetFloatToIeee(target)); }

std::optional<FloatBytes> SingleBytesOfValueText(std::string_view text) {
  std::optional<double> v = platform::TextToFloat(std::string(text));
  if (!v) return std::nullopt;
  // A number that fits a double but not a single still succeeds: "1e300" gives the bytes of
  // infinity, not nullopt.
  return SingleBytes(*v);
}

// ---------------------------------------------------------------------------------------
// Operand descriptors.

namespace {

// Child chains come from the compiler's own descriptors and from records of untrusted
// files; a cyclic chain must not hang a test on it.
constexpr int kMaxChainLength = 4096;

}  // namespace

std::unique_ptr<TIntermObj> NewFloatConstant(double v) {
  auto d = std::make_unique<TIntermObj>();
  d->StorageClass = scConstValue;
  d->ScopeClass = skConstant;
  // Set before TypeCode and Size, so that the explicit values below have the last word.
  d->SetTypeTemplate(kTemplateReal);
  d->TypeCode = otReal;
  d->Size = 4;
  FloatBytes b = SingleBytes(v);
  // The bits are widened unsigned, so a negative real has a positive ConstValue: -1.0 is stored as
  // 3212836864. SetConstValue also refills ValueBytes, in the order of b.
  d->SetConstValue(int64_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                           (uint32_t(b[3]) << 24)));
  return d;
}

double FloatConstantValue(const TIntermObj& d) {
  const auto& v = d.ValueBytes;
  if (d.TypeCode == otReal) return SingleValue({v[0], v[1], v[2], v[3]});
  // ValueBytes 00 80 3F stand for 00 00 80 3F, which is 1.0; the lowest mantissa byte is lost in
  // this form.
  return SingleValue({0, v[0], v[1], v[2]});
}

bool IsConstant(const TIntermObj* d) {
  return d && (d->StorageClass == scConstValue || d->StorageClass == scConstData);
}

bool MakesOperationSigned(const TIntermObj* d) {
  if (!d) return false;
  // Only a free-standing constant value is judged by its sign. One linked to a child or parent,
  // and a real or pointer constant, falls through to the type tests below.
  if (d->StorageClass == scConstValue && !d->Child && !d->Parent() && d->TypeCode != otReal &&
      d->TypeCode != otPointer)
    return d->ConstValue() < 0;
  return d->Descriptor[kDescSignedness] == 2 || d->TypeCode == otShort || d->TypeCode == otInteger ||
         d->TypeCode == otLongint;
}

bool IsFrameVariable(const TIntermObj* d) { return d && d->Descriptor[kDescFrame] == kFrameMark; }

bool PointsToReference(const TIntermObj* d, const TIntermObj* e) {
  if (!d) return false;
  // A negative TypeCode counts as untyped and goes on.
  if (d->TypeCode >= 0 && d->TypeCode != otPointer) return false;
  if (!d->Child) return e && e->AccessMark() == kAccessReference;
  int steps = 0;
  // Starts at the child, so the access mark of d itself is not consulted. A chain that reaches the
  // length limit answers false.
  for (const TIntermObj* c = d->Child; c && steps < kMaxChainLength; c = c->Child, ++steps) {
    if (c->TypeCode == otPointer) return false;
    if (c->AccessMark() == kAccessReference) return true;
  }
  return false;
}

bool IsRoutineOperand(const TIntermObj* d) {
  for (int steps = 0; d && steps < kMaxChainLength; d = d->Child, ++steps) {
    // The order decides mixed cases: an array is refused even if it is marked as a routine, while
    // a routine also marked as a pointer is accepted because IsRoutine is tested first.
    if (d->Descriptor[kDescTypeClass] == 12 || d->IsArray) return false;
    if (d->IsRoutine) return true;
    if (d->IsPointer == 1) return false;
  }
  return false;
}

int PowerOfTwoExponent(int64_t v) {
  // Both 0 and 1 answer 0, so a caller that would turn a multiplication into a shift must test for
  // zero itself.
  if (v == 0) return 0;
  if (v < 0 || v > (int64_t(1) << 31)) return -1;
  // Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8.
  // The loop below relies on this to end.
  if ((v & (v - 1)) != 0) return -1;
  int k = 0;
  while ((int64_t(1) << k) != v) ++k;
  return k;
}

// ---------------------------------------------------------------------------------------
// Compiled-unit files.

std::string UnitNameFromPath(const std::string& path) {
  return platform::ChangeFileExt(platform::ExtractFileName(path), "");
}

std::string CompiledUnitPath(const std::string& sourcePath) { return UlbPathOfSource(sourcePath); }

namespace {

// A compiled-unit file read whole (once per build, see TULBFileCache); null when it is
// missing, unreadable or cut short.
std::shared_ptr<const TULBFile> LoadWhole(const std::string& path) {
  auto file = TULBFileCache::LoadShared(path);
  return file && file->ReadEnd() == TULBReadEnd::Terminated ? file : nullptr;
}

}  // namespace

std::string ReadUnitClock(const std::string& ulbPath) {
  const auto file = LoadWhole(ulbPath);
  if (!file) return "0";
  const TULBStructure* last = file->Last();
  if (!last || last->Kind() != rkClock) return "0";
  return last->Strs[1];
}

bool IsWholeUnitFile(const TULBFile& file) {
  // First() is tested before Last() is used: a file with a first record also has a last one.
  return file.ReadEnd() == TULBReadEnd::Terminated && file.First() && file.First()->Kind() == rkSourceDate &&
         file.Last()->Kind() == rkClock;
}

void RemoveUnitFile(const std::string& ulbPath) {
  // A failed removal is not reported; a caller that depends on it must look for the file again.
  if (!ulbPath.empty() && platform::FileExists(ulbPath)) std::remove(ulbPath.c_str());
}

bool IsUnitStale(const std::string& sourcePath) {
  const std::string ulbPath = CompiledUnitPath(sourcePath);
  if (!platform::FileExists(ulbPath)) return true;
  const auto file = LoadWhole(ulbPath);
  if (!file || !IsWholeUnitFile(*file)) return true;
  const TULBStructure* first = file->First();
  const int32_t stamp = platform::FileAgeDos(sourcePath);
  if (stamp == -1) return false;  // no source to compare with
  // Any difference counts, so a source replaced by an older copy is rebuilt too.
  return stamp != first->Ints[1];
}

bool UnitUsesUnit(const std::string& sourcePath, const std::string& name) {
  const std::string path = CompiledUnitPath(sourcePath);
  // Within a build the whole file is shared with the other readers; its uses records stand
  // before the first routine. A file unreadable further on is read again up to there.
  std::shared_ptr<const TULBFile> shared = TULBFileCache::Active() ? TULBFileCache::LoadShared(path) : nullptr;
  // Declared outside the block below because `file` may point to it until the function returns.
  TULBFile own;
  const TULBFile* file = shared.get();
  if (!file) {
    // Must be set before loading, as it tells the reader where to stop.
    own.StopKindA = rkRoutineStart;
    if (own.LoadFromFile(path) != 0) return false;
    file = &own;
  }
  for (const auto& rec : file->Records()) {
    if (rec->Kind() == rkUses && platform::SameText(rec->Strs[0], name)) return true;
    // A shared file holds its later records too, so the search has to stop here by itself.
    if (rec->Kind() == rkRoutineStart) break;
  }
  return false;
}

std::string UnitExportFingerprint(const TULBFile& unit) {
  // FNV-1a, 64 bits, over the fields users read; each field is followed by a separator so
  // that moving bytes from one field to the next changes the hash.
  uint64_t h = 14695981039346656037ull;
  const auto byte = [&](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  // Feeds a fixed four bytes, lowest first, so the hash does not depend on the host's byte order.
  const auto integer = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) byte(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  for (const auto& rec : unit.Records()) {
    const int32_t kind = rec->Kind();
    switch (kind) {
      case rkRoutine: case rkVariable: case rkConstant: case rkConstData: case rkTypeBase: case rkTypeStep:
      case rkRecordType: case rkRecordField: case rkEnumValue: case rkUses:
        break;
      // The source-date record falls here, so storing the fingerprint in it does not alter the
      // fingerprint.
      default:
        continue;  // headers, code, call edges: a user never reads them
    }
    // Where a declaration stands in its source, and a routine's frame size, change with
    // edits that leave what users see as it was.
    const bool positioned = kind == rkRoutine || kind == rkVariable || kind == rkConstant || kind == rkTypeBase;
    // Fields and records are hashed in file order, so reordering declarations changes the result.
    // Changing which fields count makes the fingerprints in existing files differ from newly
    // computed ones.
    for (std::size_t i = 0; i < rec->Ints.size(); ++i) {
      if ((i == 2 && positioned) || (i == 4 && kind == rkRoutine)) continue;
      integer(rec->Ints[i]);
    }
    for (const std::string& text : rec->Strs) {
      // "ab", "c" feeds 61 62 00 FF 63 00 FF, while "a", "bc" feeds 61 00 FF 62 63 00 FF.
      for (unsigned char c : text) byte(c);
      byte(0);
      byte(0xFF);
    }
  }
  char buf[17];
  // The highest four bits come first, and leading zeros are kept. The buffer gets no terminator,
  // hence the explicit length below.
  for (int k = 0; k < 16; ++k) buf[k] = "0123456789abcdef"[(h >> (60 - 4 * k)) & 0xF];
  return std::string(buf, 16);
}

std::string ReadUnitFingerprint(const std::string& ulbPath) {
  // Within a build the file is read once for every reader; alone, its first record will do.
  std::shared_ptr<const TULBFile> shared = TULBFileCache::Active() ? TULBFileCache::LoadShared(ulbPath) : nullptr;
  TULBFile own;
  const TULBFile* file = shared.get();
  if (!file) {
    own.FirstRecordOnly = true;
    if (own.LoadFromFile(ulbPath) != 0) return {};
    file = &own;
  }
  const TULBStructure* first = file->First();
  // ReadEnd is not consulted, so a fingerprint does not prove that the file is whole; IsUnitStale
  // tests that.
  return first && first->Kind() == rkSourceDate ? first->Strs[0] : std::string();
}

// ---------------------------------------------------------------------------------------
// Words of the expression parser.

namespace {

bool OneOf(std::string_view w, std::initializer_list<std::string_view> words) {
  for (std::string_view x : words)
    if (w == x) return true;
  return false;
}

}  // namespace

bool IsRelationalOperator(std::string_view w) { return OneOf(w, {"<", "<=", "=", "<>", ">=", ">"}); }
bool IsAdditiveOperator(std::string_view w) { return OneOf(w, {"+", "-", "or", "xor"}); }
bool IsMultiplicativeOperator(std::string_view w) {
  return OneOf(w, {"*", "/", "div", "mod", "and", "shl", "shr", "in"});
}
bool IsUnaryOperator(std::string_view w) { return OneOf(w, {"+", "-", "not", "@"}); }

int StructKeywordKind(std::string_view w) {
  if (platform::SameText(std::string(w), "record")) return 1;
  if (platform::SameText(std::string(w), "bitfield")) return 0;
  return 2;
}

int64_t BitStringValue(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  uint64_t value = 0;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    // "10 11" becomes "1011" and gives 8 + 2 + 1 = 11. Characters other than blanks still take a
    // place: "1x1" gives 5. Place 63 is the sign bit, so a 1 there makes the result negative.
    const size_t place = n - 1 - i;
    if (digits[i] == '1' && place < 64) value += uint64_t(1) << place;
  }
  return static_cast<int64_t>(value);
}
