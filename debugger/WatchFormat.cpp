/*
 * Turns a watched variable into text, and typed text back into bytes in the simulator's data
 * memory. WatchVariableAddress resolves a fixed or frame-relative address, WatchValueAddress also
 * follows a by-reference parameter, and an empty optional means a local that is out of scope.
 * FormatWatchValue builds on these, and the hover hint, the structured text and the unchanged test
 * in ApplyWatchText build on it. ExpandWatch lays out arrays and records as a tree of synthesized
 * watches. Texts are computed afresh from the current PC, frame pointer and memory on each call.
 */
#include "WatchFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "NumberText.h"
#include "Paths.h"
#include "unBinaryText.h"
#include "unIntermObj.h"

// ---- Number texts ----

float BytesToSingle(uint32_t bits) {
  // Copying the bytes reinterprets the bit pattern without breaking the aliasing rules: 0x3FC00000
  // gives 1.5.
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::string SingleText(float value) {
  // NaN and infinity must leave first, because their to_chars text has no exponent for the code
  // below to split off.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::scientific, 6);
  std::string s(buf, r.ptr);  // "1.500000e+00"
  const size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  const char sign = s[e + 1];
  // to_chars writes at least two exponent digits. Padding to three turns "1.500000e+00" into
  // "1.500000E+000".
  std::string exponent = s.substr(e + 2);
  while (exponent.size() < 3) exponent.insert(exponent.begin(), '0');
  return mantissa + "E" + sign + exponent;
}

namespace {

std::string FixedTwo(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string MicrosecondsText(double us) {
  // Exactly 1000 still shows as "1000.00 us", while 1500 becomes "1.50 ms".
  if (us > 1000) return FixedTwo(us / 1000) + " ms";
  return FixedTwo(us) + " us";
}

std::string GroupedCount(int64_t n) {
  const bool negative = n < 0;
  // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does not
  // fit the signed type.
  uint64_t u = negative ? uint64_t(0) - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  std::string digits = std::to_string(u);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three. 1234567 has seven
    // digits, so commas precede indexes 1 and 4: "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string HexText(uint64_t v, int digits) { return platform::IntToHex(v, digits); }

std::string Cp1252ToUtf8(const std::string& bytes) {
  // Code points of 0x80..0x9F; 0 marks the five undefined codes.
  static const uint16_t high[32] = {
      0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
      0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::string out;
  for (unsigned char c : bytes) {
    unsigned cp = c;
    // Only 0x80..0x9F need the table; from 0xA0 up the byte equals its code point. Undefined codes
    // become the replacement character U+FFFD.
    if (c >= 0x80 && c <= 0x9F) cp = high[c - 0x80] ? high[c - 0x80] : 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two-byte form, for example 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// ---- Where a variable lives ----

namespace {

// Multi-byte values are little-endian, with the low byte at the lower address. ApplyWatchText
// writes in the same order.
int Word(const TAbstractDebuger& sim, int a) { return sim.ReadData(a) | sim.ReadData(a + 1) << 8; }
uint32_t DWord(const TAbstractDebuger& sim, int a) {
  return uint32_t(Word(sim, a)) | uint32_t(Word(sim, a + 2)) << 16;
}
// The frame pointer is the Y register, r29:r28, read through the registers' own addresses in data
// memory.
int FramePointer(const TAbstractDebuger& sim) { return sim.ReadData(29) * 256 + sim.ReadData(28); }

// The value's width as the texts see it: 1, 2 or 4 bytes, 0 for any other size.
int ValueWidth(const TWatchClass& w) {
  // Single bytes are recognised by Size. For the others SizeClass decides; in watches built by
  // ExpandWatch it is half of Size, so 2 gives class 1 and 4 gives class 2.
  if (w.Size == 1) return 1;
  if (w.SizeClass == 1) return 2;
  if (w.SizeClass == 2) return 4;
  return 0;
}

bool IsStructured(const TIntermObj* t) {
  return t && (t->TypeCode == otArray || t->TypeCode == otRecord || t->TypeCode == otStructured);
}

}  // namespace

bool WatchInScope(const TWatchClass& w, const TAbstractDebuger& sim) {
  // Address -1 marks a frame-relative local. Both scope ends are inclusive, and a fixed address
  // counts as in scope wherever PC is.
  return w.Address != -1 || (w.ScopeStart <= sim.PC && sim.PC <= w.ScopeEnd);
}

std::optional<int> WatchVariableAddress(const TWatchClass& w, const TAbstractDebuger& sim) {
  if (w.Address != -1) return w.Address & 0xFFFF;
  if (!WatchInScope(w, sim)) return std::nullopt;
  return (FramePointer(sim) + w.Offset) & 0xFFFF;
}

std::optional<int> WatchValueAddress(const TWatchClass& w, const TAbstractDebuger& sim) {
  auto a = WatchVariableAddress(w, sim);
  // The slot of a by-reference parameter holds the address of the value, so one more word read
  // leads to the value itself.
  if (a && w.ByReference) return Word(sim, *a);
  return a;
}

int WatchEditBytes(const TWatchClass& w) {
  // A pointer is edited as its own two address bytes, whatever size its target has.
  if (w.IsPointer) return 2;
  if (w.Size == 4) return 4;
  if (w.Size >= 2) return 2;
  return w.Size == 1 ? 1 : 0;
}

// ---- Texts ----

std::string FormatWatchValue(const TWatchClass& w, const TAbstractDebuger& sim) {
  // A type descriptor marks a structured variable. Its contents are spelled out by
  // StructuredValueText from the child nodes.
  if (w.TypeInfo) return "{...}";
  const auto at = WatchValueAddress(w, sim);
  if (!at) return "Inaccessible";
  const int a = *at;
  const int width = ValueWidth(w);
  uint32_t v = 0;
  // Pointer display reads a two-byte address whatever the width is; the width later selects how
  // much of the target is shown.
  if (w.Representation == wrPointer) v = uint32_t(Word(sim, a));
  else if (width == 1) v = uint32_t(sim.ReadData(a));
  else if (width == 2) v = uint32_t(Word(sim, a));
  else if (width == 4) v = DWord(sim, a);

  switch (w.Representation) {
    case wrDec:
      if (!w.Signed) return std::to_string(v);
      // Narrowing to the value's own width before widening restores the sign: the byte 0xFF shows
      // as -1.
      if (width == 1) return std::to_string(int(int8_t(v)));
      if (width == 2) return std::to_string(int(int16_t(v)));
      if (width == 4) return std::to_string(int64_t(int32_t(v)));
      return "";
    case wrHex:
      if (width == 1) return "0x" + HexText(v, 2);
      if (width == 2) return "0x" + HexText(v, 4);
      // Four bytes appear as two groups, 0x12345678 as "0x1234 5678". ApplyWatchText strips blanks
      // after a hex prefix, so this form can be typed back.
      if (width == 4) return "0x" + HexText(v >> 16, 4) + " " + HexText(v & 0xFFFF, 4);
      return "";
    case wrBin:
      if (width == 0) return "";
      return "0b" + IntToGroupedBin(v, width * 8);
    case wrFloat:
      return SingleText(BytesToSingle(DWord(sim, a)));
    case wrChar: {
      std::string text = "'";
      int taken = 0;
      // Reading runs to a zero byte rather than to the variable's size, so the limit of 30 bounds
      // it. The dots show that no zero was met within those bytes.
      for (; taken < 30; ++taken) {
        const int c = sim.ReadData(a + taken);
        if (c == 0) break;
        text += static_cast<char>(c);
      }
      if (taken == 30) text += "...";
      return text + "'";
    }
    case wrPointer: {
      // The address comes first and the target's value in brackets: a pointer 0x0100 to a byte
      // 0x2A gives "0x0100[0x2A]".
      const std::string head = "0x" + HexText(v, 4) + "[0x";
      if (width == 1) return head + HexText(uint32_t(sim.ReadData(int(v))), 2) + "]";
      if (width == 2) return head + HexText(uint32_t(Word(sim, int(v))), 4) + "]";
      if (width == 4) return head + HexText(DWord(sim, int(v)), 8) + "]";
      return "";
    }
    default:
      return "";
  }
}

std::string WatchAddressText(const TWatchClass& w, const TAbstractDebuger& sim) {
  if (w.Address == -1) {
    auto a = WatchVariableAddress(w, sim);
    return a ? "0x" + HexText(uint32_t(*a), 4) : "Inaccessible";
  }
  return "0x" + HexText(uint32_t(w.DisplayAddress), 4);
}

bool WatchValueChanged(const TWatchClass& w, const TAbstractDebuger& sim) {
  // This takes the variable's address, not the value's, so a write to the target of a by-reference
  // parameter does not count as a change. A local out of scope reports none.
  auto a = WatchVariableAddress(w, sim);
  if (!a) return false;
  // A pointer or a by-reference parameter is tested on its own two address bytes.
  const int bytes = w.IsPointer || w.ByReference ? 2 : w.Size;
  for (int i = 0; i < bytes; ++i)
    if (sim.Changed[(*a + i) & 0xFFFF] == 1) return true;
  return false;
}

int64_t WatchAddressSortKey(const std::string& text) {
  std::string digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  }
  int64_t v = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  // The whole text must be a number. Others, such as "Inaccessible", get the largest 32-bit value
  // and sort after all 16-bit addresses; "0x0060" gives 96.
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) return 2147483647;
  return v;
}

// ---- The watch tree ----

std::unique_ptr<TWatchNode> MakeWatchNode(TWatchClass* w) {
  auto node = std::make_unique<TWatchNode>();
  // Owned stays empty for a root node, so the caller's watch must outlive the tree.
  node->Watch = w;
  ExpandWatch(*node);
  return node;
}

// Adds the children of a structured watch, recursing through addChild; a scalar gets none.
// Children are appended without clearing, so a second call on the same node would duplicate them.
void ExpandWatch(TWatchNode& node) {
  const TWatchClass& parent = *node.Watch;
  const TIntermObj* type = parent.TypeInfo;
  if (!IsStructured(type)) return;
  // A frame-relative parent places its children by frame offset, copying its scope.
  const bool frame = parent.Address == -1;
  int pos = frame ? parent.Offset : parent.Address;

  auto addChild = [&](const TIntermObj* item, std::string name, int at, bool inherit) {
    auto child = std::make_unique<TWatchNode>();
    auto w = std::make_unique<TWatchClass>();
    w->Name = std::move(name);
    w->Size = static_cast<uint8_t>(item->Size);
    w->SizeClass = static_cast<uint8_t>(w->Size / 2);
    w->IsPointer = item->IsPointer != 0;
    // TypeInfo is set for structured items only, because FormatWatchValue and ApplyWatchText take
    // a non-null TypeInfo to mean that there is no scalar to show or write.
    w->TypeInfo = IsStructured(item) ? const_cast<TIntermObj*>(item) : nullptr;
    // Array elements take the array's representation and signedness; members of a record keep the
    // defaults.
    if (inherit) {
      w->Representation = parent.Representation;
      w->Signed = parent.Signed;
    }
    if (frame) {
      w->ScopeStart = parent.ScopeStart;
      w->ScopeEnd = parent.ScopeEnd;
      // Keeping -1 here makes the child's address follow the live frame pointer on each lookup
      // instead of freezing it at expansion time.
      w->Address = -1;
      w->DisplayAddress = -1;
      w->Offset = at;
    } else {
      w->Address = at;
      w->DisplayAddress = at;
    }
    // The raw pointer stays valid after the move, since only ownership changes hands. It must be
    // set before the recursive call, which reads node.Watch.
    child->Watch = w.get();
    child->Owned = std::move(w);
    ExpandWatch(*child);
    node.Children.push_back(std::move(child));
  };

  if (type->TypeCode == otArray) {
    const TIntermObj* element = type->Child;
    if (!element || type->Dimensions.empty()) return;
    // A count beyond the data space can only come from a damaged file.
    const int count = std::clamp(type->Dimensions[0], 0, TAbstractDebuger::DataSize);
    for (int i = 0; i < count; ++i) {
      addChild(element, "[" + std::to_string(i) + "]", pos, true);
      // The step uses the type's full Size, not the 8-bit copy in the watch, so elements larger
      // than 255 bytes are still spaced correctly.
      pos += element->Size;
    }
    return;
  }
  if (!type->Child) return;
  // Only a record advances the position. Members of the other structured kind all start at the
  // same address and overlap.
  const bool record = type->TypeCode == otRecord;
  for (const TIntermObj* member : type->Child->Members) {
    if (!member) continue;
    // A member with alignment 2 moves up from an odd position. After a one-byte member at 0x0060,
    // it lands at 0x0062 rather than 0x0061. For locals the parity is that of the frame offset.
    if (record && (pos & 1) && member->Alignment == 2) ++pos;
    addChild(member, member->DisplayName, pos, false);
    if (record) pos += member->Size;
  }
}

void ApplyRepresentation(TWatchNode& node, uint8_t representation, bool isSigned) {
  node.Watch->Representation = representation;
  node.Watch->Signed = isSigned;
  for (auto& c : node.Children) ApplyRepresentation(*c, representation, isSigned);
}

bool IsScalarArray(const TIntermObj* type) {
  if (!type || type->TypeCode != otArray) return false;
  // The cap of 64 levels ends the walk even if the Child links form a loop; such a chain counts as
  // scalar.
  int guard = 0;
  for (const TIntermObj* t = type->Child; t && guard < 64; t = t->Child, ++guard)
    if (t->TypeCode == otRecord || t->TypeCode == otStructured) return false;
  return true;
}

std::string StructuredValueText(const TWatchNode& node, const TAbstractDebuger& sim) {
  // Recursion ends here. A structured node without children shows as "{...}".
  if (node.Children.empty()) return FormatWatchValue(*node.Watch, sim);
  std::string text = "{ ";
  for (size_t i = 0; i < node.Children.size(); ++i) {
    if (i) text += ", ";
    text += StructuredValueText(*node.Children[i], sim);
  }
  text += " }";
  // Only the first child is examined to decide whether an array is shown in the packed character
  // form. The front access is valid because an empty node has already returned.
  const TWatchClass& first = *node.Children.front()->Watch;
  const TIntermObj* type = node.Watch->TypeInfo;
  if (type && type->TypeCode == otArray && !first.TypeInfo && first.Representation == wrChar && first.Size == 1) {
    std::string packed;
    for (char c : text) {
      if (c == '\'' || c == ',') continue;
      if (c == '{') packed += "{'";
      else if (c == '}') packed += "'}";
      else packed += c;
    }
    text = packed;
  }
  return text;
}

std::string WrapHintText(std::string s, int width) {
  // With a width of 0 the loop below would remove nothing from the text and never end.
  if (width <= 0) return s;
  std::string r;
  while (static_cast<int>(s.size()) > width) {
    r += s.substr(0, size_t(width));
    s.erase(0, size_t(width));
    // The line is extended through the next comma or closing brace so that a value is not split.
    // At width 4, "{ 10, 20, 30 }" starts with the line "{ 10,". Unless both characters remain in
    // the rest, the cut stays at the plain width.
    const size_t comma = s.find(','), brace = s.find('}');
    if (comma != std::string::npos && brace != std::string::npos) {
      const size_t cut = std::min(comma, brace) + 1;
      r += s.substr(0, cut);
      s.erase(0, cut);
    }
    r += "\r\n";
  }
  return r + s;
}

// ---- Writing a typed value ----

bool FitsBytes(int64_t v, int bytes) {
  // Returning early also avoids a shift by 64 bits below, which would be undefined.
  if (bytes >= 8) return true;
  if (bytes <= 0) return false;
  const int bits = bytes * 8;
  // The range joins signed and unsigned readings. One byte accepts -128 to 255, so -1 and 255 both
  // fit and both store 0xFF.
  const int64_t lo = -(int64_t{1} << (bits - 1));
  const int64_t hi = (int64_t{1} << bits) - 1;
  return v >= lo && v <= hi;
}

std::string StripBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

namespace {

bool ParseWhole(const std::string& s, int base, int64_t& v) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  bool negative = false;
  // The sign is handled by hand because from_chars accepts no minus for an unsigned type. Hex
  // takes no sign at all.
  if (base == 10 && (*b == '+' || *b == '-')) {
    negative = *b == '-';
    ++b;
  }
  if (b == e) return false;
  uint64_t u = 0;
  auto r = std::from_chars(b, e, u, base);
  // Requiring the parse to reach the end rejects trailing text such as "12x"; overflow is reported
  // through ec.
  if (r.ec != std::errc() || r.ptr != e) return false;
  if (base == 16) {  // up to 16 digits: the bit pattern of a 64-bit number
    v = static_cast<int64_t>(u);
    return true;
  }
  if (negative) {
    // The negative side may be one larger in magnitude, so the smallest int64_t can be entered.
    if (u > uint64_t(std::numeric_limits<int64_t>::max()) + 1) return false;
    v = static_cast<int64_t>(uint64_t(0) - u);
  } else {
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) return false;
    v = static_cast<int64_t>(u);
  }
  return true;
}

}  // namespace

TWatchEditResult ApplyWatchText(const TWatchClass& w, TAbstractDebuger& sim, const std::string& text) {
  TWatchEditResult result;
  if (w.TypeInfo) return result;
  const auto at = WatchValueAddress(w, sim);
  if (!at) return result;  // a local outside its scope is never written
  // An unchanged text writes nothing. This also lets display forms the parser would reject, such
  // as "0x0100[0x2A]", pass without an error.
  if (text == FormatWatchValue(w, sim)) return result;
  const std::string invalid = "Not a valid input number: " + text;
  const int bytes = WatchEditBytes(w);
  int64_t n = 0;
  const std::string lower = platform::LowerCase(text);
  if (lower.rfind("0b", 0) == 0) {
    try {
      n = BinToInt64(StripBlanks(text).substr(2));
    } catch (const EInvalidBinaryNumber& e) {
      result.Error = e.what();
      return result;
    } catch (const std::exception&) {
      return result;
    }
  } else if (lower.rfind("0x", 0) == 0 || lower.rfind("$", 0) == 0) {
    // The prefix is "$" or "0x", so one or two characters are cut. Stripping blanks first cannot
    // shift it, because the text was already found to begin with it.
    const std::string digits = StripBlanks(text).substr(lower[0] == '$' ? 1 : 2);
    if (!ParseWhole(digits, 16, n)) {
      result.Error = invalid;
      return result;
    }
  } else if (!ParseWhole(text, 10, n)) {
    // A four-byte value shown as Float takes a decimal fraction as a single.
    const auto f = platform::TextToFloat(text);
    if (w.Representation == wrFloat && bytes == 4 && f && std::isfinite(static_cast<float>(*f)) &&
        std::fabs(*f) <= std::numeric_limits<float>::max()) {
      const float single = static_cast<float>(*f);
      uint32_t bits;
      std::memcpy(&bits, &single, sizeof bits);
      // The single's bit pattern is stored as an unsigned number: "1.5" gives 0x3FC00000, which
      // fits the four-byte range below.
      n = bits;
    } else {
      result.Error = invalid;
      return result;
    }
  }
  // The range is checked before the first byte is written, so a rejected value leaves memory
  // untouched.
  if (bytes == 0 || !FitsBytes(n, bytes)) {
    result.Error = invalid;
    return result;
  }
  // Low byte first: -2 in two bytes writes FE, then FF. The address wraps at 16 bits.
  for (int i = 0; i < bytes; ++i) sim.WriteData((*at + i) & 0xFFFF, int((static_cast<uint64_t>(n) >> (8 * i)) & 0xFF));
  result.Written = true;
  return result;
}

// ---- The hover hint ----

TWatchClass* FindHoverWatch(TAbstractDebuger& sim, const std::string& word, const std::string& activeFile) {
  if (word.empty()) return nullptr;
  TVarStringList& vars = sim.Variables();
  for (int i = 0; i < vars.Count(); ++i) {
    TWatchClass* v = vars.Objects(i);
    if (!v || !platform::SameText(v->Name, word)) continue;
    // A name matches only if its scope covers PC, or if it is a global, marked by a scope of 0 to
    // 0 and a fixed address. The first hit in list order wins.
    const bool local = v->ScopeStart <= sim.PC && sim.PC <= v->ScopeEnd;
    const bool global = v->ScopeStart == 0 && v->ScopeEnd == 0 && v->Address >= 0;
    if (local || global) return v;
  }
  // The second pass tries the unit-qualified name, with the file name cut at its first dot:
  // "count" hovered in "blink.pas" looks for "blink_main_global_count". No scope test applies
  // here.
  std::string unit = platform::ExtractFileName(activeFile);
  unit = unit.substr(0, unit.find('.'));
  const std::string name = unit + "_main_global_" + word;
  for (int i = 0; i < vars.Count(); ++i) {
    TWatchClass* v = vars.Objects(i);
    if (v && platform::SameText(v->Name, name)) return v;
  }
  return nullptr;
}

std::string HoverHintText(TAbstractDebuger& sim, const std::string& word, const std::string& activeFile) {
  const TWatchClass* v = FindHoverWatch(sim, word, activeFile);
  // An empty result means no variable was found. A structured one shows only "{...}", because no
  // tree is built for a hint.
  return v ? word + " = " + FormatWatchValue(*v, sim) : std::string();
}
