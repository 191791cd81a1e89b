/*
 * Holds the state of an edit of one watched value: Open loads it, ShowValue writes it in the
 * chosen representation, ParseValue reads the field back, and ApplyEditValue stores the result in
 * the watch and the simulator. ResultRepresentation links the last two steps: it stays -1 until a
 * parse succeeds, and nothing is applied before that. ShowValue must run again after SetChoice,
 * because ParseValue takes a field equal to the last shown text as the old value, whatever the
 * choice is now.
 */
#include "EditValue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "NumberText.h"
#include "Paths.h"
#include "WatchFormat.h"
#include "unBinaryText.h"

namespace {

bool ParseDecimal(const std::string& s, int64_t& v) {
  if (s.empty()) return false;
  const char* b = s.data();
  // from_chars accepts a leading minus but no plus, so the plus is stepped over; a lone "+" is
  // refused below because nothing follows it.
  if (*b == '+') ++b;
  auto r = std::from_chars(b, s.data() + s.size(), v);
  return b != s.data() + s.size() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

uint32_t SingleBits(float f) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the number: 1.0 gives 0x3F800000.
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Reads the top bit as a sign: 0xFFFFFFFF becomes -1, 0x7FFFFFFF stays 2147483647.
int64_t SignExtend32(uint32_t v) { return static_cast<int64_t>(static_cast<int32_t>(v)); }

}  // namespace

void TEditValueModel::Open(const TWatchClass* watch, const TAbstractDebuger& sim) {
  int64_t value = 0;
  if (watch && !watch->TypeInfo) {
    if (auto at = WatchValueAddress(*watch, sim)) {
      const int bytes = WatchEditBytes(*watch);
      uint64_t v = 0;
      // The lowest address holds the lowest byte: 34 12 reads as 0x1234. The bytes are not
      // sign-extended, so FF FF FF FF opens as 4294967295 for a signed watch too. At least one
      // byte is read.
      for (int i = 0; i < std::max(bytes, 1); ++i) v |= uint64_t(sim.ReadData(*at + i)) << (8 * i);
      value = static_cast<int64_t>(v);
    }
  }
  // Without a watch the model opens in representation 1 with value 0, unsigned; a watch without an
  // address also gets value 0.
  Open(watch, watch ? watch->Representation : 1, value, watch && watch->Signed);
}

void TEditValueModel::Open(const TWatchClass* watch, int representation, int64_t value, bool isSigned) {
  Watch = watch;
  Value = value;
  Signed = isSigned;
  // Kept apart from Signed, which SetChoice may turn on later; the range check for decimals needs
  // the state at opening.
  OpenedSigned = isSigned;
  ResultRepresentation = -1;
  ChoiceValue = representation >= 0 && representation <= 4 ? representation : 4;
  HaveShown = false;
}

bool TEditValueModel::ReadOnly() const { return Watch && Watch->TypeInfo; }

void TEditValueModel::SetChoice(int choice) {
  ChoiceValue = choice >= 0 && choice <= 4 ? choice : 4;
  // Leaving choice 3 again does not take this back.
  if (ChoiceValue == 3) Signed = true;
}

std::string TEditValueModel::ShowValue() {
  std::string text;
  if (ReadOnly()) {
    text = "{...}";
  } else {
    switch (ChoiceValue) {
      case 0: text = std::to_string(Value); break;
      case 1:
        // Shows the low 32 bits as two groups of four digits: 0x12345678 gives "1234 5678".
        text = HexText((static_cast<uint64_t>(Value) >> 16) & 0xFFFF, 4) + " " +
               HexText(static_cast<uint64_t>(Value) & 0xFFFF, 4);
        break;
      case 2: text = IntToGroupedBin(Value, 32); break;
      case 3: text = SingleText(BytesToSingle(static_cast<uint32_t>(Value))); break;
      default: text = "0"; break;
    }
  }
  ShownText = text;
  HaveShown = true;
  return text;
}

// Answers an empty string on success and otherwise the message to show, which begins with the
// rejected text.
std::string TEditValueModel::ParseValue(const std::string& fieldText) {
  if (ReadOnly()) {
    ResultRepresentation = ChoiceValue;
    return {};
  }
  // Cleared first, so that a failed parse cannot leave an earlier success behind for
  // ApplyEditValue.
  ResultRepresentation = -1;
  // The unchanged text stands for the value itself: rounding it through a text would
  // change a Float's bits, and a negative number shown in Bin has 64 digits.
  if (HaveShown && fieldText == ShownText) {
    ResultRepresentation = ChoiceValue;
    return {};
  }
  const int bytes = Watch ? std::max(WatchEditBytes(*Watch), 1) : 4;
  std::string text = fieldText;
  const std::string lower = platform::LowerCase(text);
  bool ok = false;
  int64_t v = 0;
  std::string message;
  if (ChoiceValue == 3 && (lower == "nan" || lower == "inf" || lower == "-inf")) {
    const float special = lower == "nan" ? std::numeric_limits<float>::quiet_NaN()
                          : lower == "inf" ? std::numeric_limits<float>::infinity()
                                           : -std::numeric_limits<float>::infinity();
    // The bits are kept as a signed 32-bit number, as for ordinary floats below: "-inf" is
    // 0xFF800000 and becomes -8388608.
    v = SignExtend32(SingleBits(special));
    ok = true;
  } else {
    if (lower == "nan") text = "0";
    else if (lower == "inf") text = "2147483647";
    else if (lower == "-inf") text = "4294967295";
    text = StripBlanks(text);
    switch (ChoiceValue) {
      case 0:
        message = " is not a valid decimal number.";
        if (ParseDecimal(text, v)) {
          // A signed watch takes the 32-bit signed range and the unsigned one, so that the
          // shown value of a negative four-byte number passes unchanged.
          ok = OpenedSigned ? v >= -2147483648LL && v <= 4294967295LL : true;
        }
        break;
      case 1: {
        message = " is not a valid hexadecimal number.";
        std::string digits = text;
        if (!digits.empty() && digits[0] == '$') digits = digits.substr(1);
        else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
        uint64_t u = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), u, 16);
        // A bare "$" or "0x" leaves no digits and is refused, and so is a number over 32 bits such
        // as "100000000".
        if (!digits.empty() && r.ec == std::errc() && r.ptr == digits.data() + digits.size() && u <= 0xFFFFFFFFu) {
          v = SignExtend32(static_cast<uint32_t>(u));
          ok = true;
        }
        break;
      }
      case 2:
        message = " is not a valid binary number.";
        // BinToInt64 reports bad text by throwing; the catch leaves `ok` false, so the message set
        // above is returned.
        try {
          v = BinToInt64(text);
          ok = true;
        } catch (const std::exception&) {
        }
        break;
      case 3: {
        message = " is not a valid floating point number.";
        const auto d = platform::TextToFloat(text);
        if (d && std::isfinite(*d)) {
          const float f = static_cast<float>(*d);
          // Checked again after narrowing: 1e39 is finite as a double but too large for a float.
          if (std::isfinite(f)) {
            v = SignExtend32(SingleBits(f));
            ok = true;
          }
        }
        break;
      }
      default:
        // With choice 4 the field's text is not read, and ApplyEditValue writes no memory for it.
        Value = 48;
        ResultRepresentation = 4;
        return {};
    }
  }
  if (ChoiceValue == 3 && message.empty()) message = " is not a valid floating point number.";
  // A number that fits the watch's bytes neither signed nor unsigned would be cut.
  if (ok && !FitsBytes(v, bytes)) ok = false;
  if (!ok) {
    // ResultRepresentation is still -1 here, so this value does not reach the watch.
    Value = -1;
    return fieldText + message;
  }
  Value = v;
  ResultRepresentation = ChoiceValue;
  // Parsing the same text again then takes the shortcut for unchanged text, once ShowValue has
  // run.
  ShownText = fieldText;
  return {};
}

void ApplyEditValue(TWatchNode& node, TAbstractDebuger& sim, const TEditValueModel& dialog) {
  if (dialog.ResultRepresentation < 0) return;
  TWatchClass& watch = *node.Watch;
  // A watch with TypeInfo only changes its representation, through its node; its memory is left
  // alone.
  if (watch.TypeInfo) {
    ApplyRepresentation(node, static_cast<uint8_t>(dialog.ResultRepresentation), dialog.Signed);
    return;
  }
  watch.Representation = static_cast<uint8_t>(dialog.ResultRepresentation);
  watch.Signed = dialog.Signed;
  if (watch.TypeInfo || dialog.ResultRepresentation == 4) return;
  const auto at = WatchValueAddress(watch, sim);
  if (!at) return;
  const int bytes = WatchEditBytes(watch);
  // Low byte first, as Open reads it: -2 in two bytes is written as FE, FF. Addresses wrap at 16
  // bits, so the byte after 0xFFFF goes to 0.
  for (int i = 0; i < bytes; ++i)
    sim.WriteData((*at + i) & 0xFFFF, int((static_cast<uint64_t>(dialog.Value) >> (8 * i)) & 0xFF));
}
