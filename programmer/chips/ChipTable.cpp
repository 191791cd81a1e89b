/*
 * Merges each chip row with the row of its family at compile time and answers lookups from the
 * finished constant array. Resolve copies a chip's identity and sizes, then fills each overridable
 * parameter from the chip's own value or, where that is unset, from the family's. A row that
 * breaks a rule stops the build, either by a throw reached during constant evaluation or by the
 * static_assert over RowsAreSound. At run time only the name comparison is left to do.
 */
#include "ChipTable.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <tuple>

#include "ChipList.h"

namespace {

// The casts matter: std::toupper is undefined for negative values other than EOF, and a plain char
// above 127 can be negative.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The same for ASCII names while the table is checked at compile time.
constexpr bool SameAsciiName(std::string_view a, std::string_view b) {
  // Plain character arithmetic, because std::toupper cannot run in a constant expression.
  const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (up(a[i]) != up(b[i])) return false;
  return true;
}

// The first matching row wins, and the result refers into kFamilyRows rather than to a copy.
constexpr const TChipFamilyRow& FamilyRow(TChipFamily family) {
  for (const TChipFamilyRow& f : kFamilyRows)
    if (f.Family == family) return f;
  throw "a chip's family has no row in kFamilyRows";  // stops the constant evaluation: a build error
}

// The caption of a chip's window ("PIC ATmega8") and its name as a matching signature shows
// it ("AT mega8"), kept as text that lives as long as the table.
struct TChipTexts {
  std::array<char, 32> Caption{};
  std::array<char, 32> DisplayName{};
};

// Joins a and b in a zero-filled array. The >= keeps at least one zero byte at the end, so 31
// characters fit and data() is a terminated C string.
constexpr void Put(std::array<char, 32>& to, std::string_view a, std::string_view b) {
  if (a.size() + b.size() >= to.size()) throw "chip name too long";
  std::size_t n = 0;
  for (char c : a) to[n++] = c;
  for (char c : b) to[n++] = c;
}

// Resolve stores pointers into this array, so it must have static storage and stand before kChips.
constexpr std::array<TChipTexts, kChipCount> kTexts = [] {
  std::array<TChipTexts, kChipCount> texts{};
  for (std::size_t i = 0; i < kChipCount; ++i) {
    const std::string_view name = kChipRows[i].Name;
    // A name shorter than two characters fails here too, before substr(2) below could run past its
    // end.
    if (name.substr(0, 2) != "AT") throw "a chip name starts with AT";
    Put(texts[i].Caption, "PIC ", name);
    Put(texts[i].DisplayName, "AT ", name.substr(2));
  }
  return texts;
}();

// The programming parameters a chip row may override, each as its member in the chip row,
// the family row and the table's row.
template <typename T>
struct TOverridable {
  // An empty optional means that the chip takes its family's value.
  std::optional<T> TChipRow::*Chip;
  T TChipFamilyRow::*Family;
  T TChipInfo::*Info;
};
// Lets the entries below leave out T; the three members of an entry must agree on it or the build
// fails.
template <typename T>
TOverridable(std::optional<T> TChipRow::*, T TChipFamilyRow::*, T TChipInfo::*) -> TOverridable<T>;

// A new overridable parameter needs an entry here. Without one, Resolve leaves the member at zero
// and RepeatsItsFamily does not compare it.
constexpr std::tuple kOverridable{
    TOverridable{&TChipRow::FlashWriteDelay, &TChipFamilyRow::FlashWriteDelay, &TChipInfo::FlashWriteDelay},
    TOverridable{&TChipRow::EepromWriteDelay, &TChipFamilyRow::EepromWriteDelay, &TChipInfo::EepromWriteDelay},
    TOverridable{&TChipRow::SpiCycles, &TChipFamilyRow::SpiCycles, &TChipInfo::SpiCycles},
    TOverridable{&TChipRow::TargetSelect, &TChipFamilyRow::TargetSelect, &TChipInfo::TargetSelect},
    TOverridable{&TChipRow::FuseBytes, &TChipFamilyRow::FuseBytes, &TChipInfo::FuseBytes},
    TOverridable{&TChipRow::DefaultFuses, &TChipFamilyRow::DefaultFuses, &TChipInfo::DefaultFuses},
    TOverridable{&TChipRow::EnablePasses, &TChipFamilyRow::EnablePasses, &TChipInfo::EnablePasses},
    TOverridable{&TChipRow::ResyncCommand, &TChipFamilyRow::ResyncCommand, &TChipInfo::ResyncCommand},
    TOverridable{&TChipRow::EraseWait, &TChipFamilyRow::EraseWait, &TChipInfo::EraseWait},
    TOverridable{&TChipRow::FuseWriteDelay, &TChipFamilyRow::FuseWriteDelay, &TChipInfo::FuseWriteDelay},
    TOverridable{&TChipRow::LockWriteDelay, &TChipFamilyRow::LockWriteDelay, &TChipInfo::LockWriteDelay},
    TOverridable{&TChipRow::EraseFuseDelay, &TChipFamilyRow::EraseFuseDelay, &TChipInfo::EraseFuseDelay},
    TOverridable{&TChipRow::EraseFusesFromControls, &TChipFamilyRow::EraseFusesFromControls,
                 &TChipInfo::EraseFusesFromControls},
};

constexpr TChipInfo Resolve(const TChipRow& c, const TChipTexts& texts) {
  // An odd size would lose its last byte in the halving below: 128 bytes become 64 words, and 0
  // stays 0 for byte-wise chips.
  if (c.FlashPageBytes % 2) throw "a FLASH page is whole words";
  TChipInfo info{};
  info.Name = c.Name;
  info.Caption = texts.Caption.data();
  info.DisplayName = texts.DisplayName.data();
  info.Signature = c.Signature;
  info.FlashSize = c.FlashBytes;
  info.PageWords = static_cast<uint16_t>(c.FlashPageBytes / 2);
  info.EepromSize = c.EepromBytes;
  info.Family = c.Family;
  info.RamSize = c.RamBytes;
  info.HasCallJmp = c.CallJmp;
  info.HasMul = c.Mul;
  info.EnhancedCore = c.EnhancedCore;
  const TChipFamilyRow& f = FamilyRow(c.Family);
  // The fold makes one assignment per entry. An override of 0 or false still counts, since
  // value_or looks at whether the optional is set, not at its value.
  std::apply([&](const auto&... o) { ((info.*o.Info = (c.*o.Chip).value_or(f.*o.Family)), ...); }, kOverridable);
  return info;
}

// A chip row that repeats its family's value says nothing and hides which values really
// differ.
constexpr bool RepeatsItsFamily(const TChipRow& c) {
  const TChipFamilyRow& f = FamilyRow(c.Family);
  // An empty optional equals no value, so only an override that is set and matches the family's
  // makes this true.
  return std::apply([&](const auto&... o) { return ((c.*o.Chip == f.*o.Family) || ...); }, kOverridable);
}

constexpr bool RowsAreSound() {
  for (std::size_t i = 0; i < kChipCount; ++i) {
    const TChipRow& c = kChipRows[i];
    if (RepeatsItsFamily(c)) return false;
    if (c.Mul && !c.EnhancedCore) return false;
    // Looking only at earlier rows compares each pair once and never a row with itself.
    for (std::size_t j = 0; j < i; ++j)
      if (SameAsciiName(c.Name, kChipRows[j].Name)) return false;
  }
  for (const TChipFamilyRow& f : kFamilyRows) {
    bool used = false;
    for (const TChipRow& c : kChipRows) used = used || c.Family == f.Family;
    if (!used) return false;
  }
  return true;
}
static_assert(RowsAreSound(), "ChipList.h: a chip row repeats its family's value, a name is there twice, a chip "
                              "has MUL without the enhanced core, or a family row serves no chip");

// Keeps the order of kChipRows, so one index fits the row, its texts and the result of ChipIndex.
constexpr std::array<TChipInfo, kChipCount> kChips = [] {
  std::array<TChipInfo, kChipCount> chips{};
  for (std::size_t i = 0; i < kChipCount; ++i) chips[i] = Resolve(kChipRows[i], kTexts[i]);
  return chips;
}();

}  // namespace

std::span<const TChipInfo> ChipTable() { return kChips; }

// RowsAreSound rules out names that differ only in case, so the first match is the only one. An
// empty name gives -1.
int ChipIndex(std::string_view name) {
  for (std::size_t i = 0; i < kChips.size(); ++i)
    if (SameName(kChips[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TChipInfo* FindChip(std::string_view name) {
  const int i = ChipIndex(name);
  return i < 0 ? nullptr : &kChips[i];
}
