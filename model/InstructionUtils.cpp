/*
 * Answers questions about AVR instructions from the rows of one table, and converts between
 * instruction numbers, assembler text and register bit masks. Lookups go through AvrInstructionOf:
 * the mnemonic and family functions read a row's name and form, while RegisterUseOf and
 * FormatAsmInstruction read its effects bits to learn which operand texts are registers.
 * SplitAsmLine takes a line apart into the mnemonic that MnemonicToOpcode numbers and the operand
 * texts that RegisterUseOf accepts. No state is kept between calls.
 */
#include "InstructionUtils.h"

#include <optional>
#include <utility>

#include "NumberText.h"
#include "Paths.h"

namespace {

enum class OperandShape { BothRegisters, FirstRegister, SecondRegister, Plain };

// Which operand texts are registers, as the effects column names them. An addressing variant
// has no mnemonic of its own: its operand texts stay as they are.
OperandShape ShapeOf(int n) {
  using namespace avr_effect;
  const AvrInstructionInfo& row = AvrInstructionOf(n);
  // A variant leaves here even if its effects bits mark register operands, so FormatAsmInstruction
  // writes both of its texts unchanged.
  if (row.Mnemonic.empty()) return OperandShape::Plain;
  // A first operand that is only written, such as the target of a load, is a register just as one
  // that is read. The second operand is tested for reading alone.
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

// Scans upward from the first number, so the lowest number wins if two rows share a mnemonic.
// Variants have an empty mnemonic and are passed over, which means this lookup cannot return one.
int MnemonicToOpcode(std::string_view text) {
  if (text.empty()) return 0;
  for (int n = kFirstAvrInstruction; n <= kLastAvrInstruction; ++n)
    if (const std::string_view m = MnemonicOf(n); !m.empty() && platform::SameText(std::string(m), std::string(text)))
      return n;
  return 0;
}

int InstructionFamily(int n) {
  // The walk below has no lower bound of its own. It relies on this range test and on each variant
  // having a named row of its Form at a smaller number: 81 steps down past 80, 79 and 78 to 77. A
  // named row matches its own Form and stops at once.
  if (!IsAvrInstruction(n)) return 0;
  // A variant belongs to the named instruction of its operand form before it: LD Rd, Z sits
  // after LDD in the table but is an LD.
  const AvrForm form = AvrInstructionOf(n).Form;
  while (MnemonicOf(n).empty() || AvrInstructionOf(n).Form != form) --n;
  return n;
}

int InstructionWords(int n) { return AvrInstructionOf(n).Words; }

int PointerOperand(std::string_view operand, bool& steps) {
  const std::string t = platform::UpperCase(platform::Trim(std::string(operand)));
  // Cleared before any parsing, so the caller also gets false when the answer is -1.
  steps = false;
  char p = 0;
  bool stepped = false;
  if (t.size() == 1) {
    p = t[0];
  } else if (t.size() == 2 && (t[0] == '-' || t[1] == '+')) {
    // "-Y" takes the letter from t[1], "Y+" from t[0].
    p = t[0] == '-' ? t[1] : t[0];
    stepped = true;
  } else if (t.size() > 2 && t[1] == '+' && (t[0] == 'Y' || t[0] == 'Z')) {
    p = t[0];  // "Y+5" addresses with a displacement and leaves Y as it is
  }
  // p may still be 0 or hold any character here, for example "5" from the one-character text "5";
  // whatever is not X, Y or Z ends as -1.
  const int low = p == 'X' ? 26 : p == 'Y' ? 28 : p == 'Z' ? 30 : -1;
  // "A+" sets stepped although it names no pointer, so the flag is passed on only for a real pair.
  if (low >= 0) steps = stepped;
  return low;
}

// Gathers the masks in three rounds: register operands, pointers named in the operand texts, then
// registers the instruction uses whatever its texts say. Bits are only ever ORed in, so a register
// found in two rounds does no harm and a later round cannot undo an earlier one.
AvrRegisterUse RegisterUseOf(int n, std::string_view op1, std::string_view op2, RegisterTextReader reader) {
  using namespace avr_effect;
  AvrRegisterUse use;
  const uint32_t e = AvrInstructionOf(n).Effects;
  // With Pair set, an operand text naming R24 gives 3 << 24, the bits of R24 and R25. The width
  // applies to both operands.
  const uint32_t width = (e & Pair) ? 3u : 1u;
  auto registerBits = [&](std::string_view text, bool& known) -> uint32_t {
    const int r = reader(text);
    // The range test keeps the shift below 32, beyond which it would be undefined; a reader's -1
    // gives an empty mask.
    known = r >= 0 && r <= 31;
    return known ? width << r : 0;
  };
  if ((e & BareR0) && platform::Trim(std::string(op1)).empty()) {
    // R0 is left out of Operands because no operand text names it.
    use.Writes |= 1u;  // LPM / ELPM without operands: R0 from Z
  } else if (e & (Op1R | Op1W)) {
    bool known = false;
    const uint32_t bits = registerBits(op1, known);
    use.Operands |= bits;
    if (e & Op1R) use.Reads |= bits;
    if (e & Op1W) use.Writes |= bits;
    // Writes lacks a register in this case, and the flag is how a caller learns that the mask is
    // incomplete.
    if ((e & Op1W) && !known) use.UnknownWrite = true;
  }
  if (e & Op2R) {
    bool known = false;
    const uint32_t bits = registerBits(op2, known);
    use.Operands |= bits;
    use.Reads |= bits;
  }
  // Each pointer flag is matched with the operand text it speaks of.
  for (const auto& [flag, text] : {std::pair{Ptr1, &op1}, std::pair{Ptr2, &op2}}) {
    if (!(e & flag)) continue;
    bool steps = false;
    const int p = PointerOperand(*text, steps);
    if (p < 0) continue;
    // "X+" gives 3 << 26 in both Reads and Writes, that is R26 and R27; "Y+5" gives 3 << 28 in
    // Reads only.
    use.Reads |= 3u << p;
    if (steps) use.Writes |= 3u << p;
  }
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

// The first character is dropped unread and replaced by "R". For "r24+1" the rest is "24+1", which
// splits into 24 and 1 and gives "R25".
std::string NormaliseRegister(std::string_view operand) {
  std::string rest;
  if (!operand.empty()) rest.assign(operand.substr(1));
  size_t plus = rest.find('+');
  if (plus != std::string::npos) {
    std::optional<int64_t> base = platform::TextToInt(rest.substr(0, plus));
    std::optional<int64_t> offset = platform::TextToInt(rest.substr(plus + 1));
    // The sum is taken unsigned because signed overflow would be undefined; huge values wrap
    // instead.
    if (base && offset) return "R" + std::to_string(int64_t(uint64_t(*base) + uint64_t(*offset)));
  }
  // Without an offset the digits are copied, not parsed, so "r05" stays "R05".
  return "R" + platform::UpperCase(rest);
}

std::string FormatAsmInstruction(int n, std::string_view first, std::string_view second) {
  std::string text(MnemonicOf(n));
  text += '\t';
  // Only operands the table marks as registers are normalised: in the FirstRegister shape "r16"
  // and "5" become "R16, 5", while a label or number in the other place keeps its spelling and
  // case.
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
  // Clears results of an earlier call, so operands the line does not have come out empty.
  parts = AsmLineParts();
  size_t i = 0;
  const size_t n = line.size();
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n && !isBlank(line[i])) ++i;
  parts.mnemonic.assign(line.substr(0, i));
  // "LDI r16, 5" gives "LDI", "r16", "5" and an empty op3. Every comma separates, and text after a
  // third comma is not stored.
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
  // Splitting into a local copy first lets `line` be a view of one of the output strings. A third
  // operand is dropped here.
  AsmLineParts parts;
  if (!SplitAsmLine(line, parts)) return;
  mnemonic = std::move(parts.mnemonic);
  op1 = std::move(parts.op1);
  op2 = std::move(parts.op2);
}

void SplitAsmLine3(std::string_view line, std::string& mnemonic, std::string& op1,
                   std::string& op2, std::string& op3) {
  // Works as SplitAsmLine2 does, but passes the third operand on as well.
  AsmLineParts parts;
  if (!SplitAsmLine(line, parts)) return;
  mnemonic = std::move(parts.mnemonic);
  op1 = std::move(parts.op1);
  op2 = std::move(parts.op2);
  op3 = std::move(parts.op3);
}
