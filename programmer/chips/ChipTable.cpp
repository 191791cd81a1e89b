#include "ChipTable.h"

#include <cctype>

namespace {

// ATmega165: 1E 94 10 is the ATmega165's own signature (1E 94 07 belongs to the ATmega165P,
// which the mismatch warning still lets through).
const TChipInfo kChips[] = {
    {"ATtiny12", "PIC ATtiny12", "AT tiny12", {0x1E, 0x90, 0x05}, 1024, 0, 64, TChipFamily::Tiny12_15,
     4, 7, 8, 0x01, TFuseBytes::One, 0x52, 1, TResync::SpiTiming, 50, 16, 16, 16, false},
    {"ATtiny13", "PIC ATtiny13", "AT tiny13", {0x1E, 0x90, 0x07}, 1024, 16, 64, TChipFamily::Tiny,
     5, 4, 8, 0x01, TFuseBytes::LowHigh, 0xFF6A, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATtiny15", "PIC ATtiny15", "AT tiny15", {0x1E, 0x90, 0x06}, 1024, 0, 64, TChipFamily::Tiny12_15,
     5, 9, 8, 0x01, TFuseBytes::One, 0x5C, 1, TResync::SpiTiming, 50, 16, 16, 16, false},
    {"ATtiny25", "PIC ATtiny25", "AT tiny25", {0x1E, 0x91, 0x08}, 2048, 16, 128, TChipFamily::Tiny,
     5, 4, 8, 0x01, TFuseBytes::LowHighExtended, 0xFFDF62, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATtiny26", "PIC ATtiny26", "AT tiny26", {0x1E, 0x91, 0x09}, 2048, 16, 128, TChipFamily::Tiny,
     5, 9, 8, 0x02, TFuseBytes::LowHigh, 0xF7E1, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATtiny45", "PIC ATtiny45", "AT tiny45", {0x1E, 0x92, 0x06}, 4096, 32, 256, TChipFamily::Tiny,
     5, 4, 8, 0x01, TFuseBytes::LowHighExtended, 0xFFDF62, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATtiny85", "PIC ATtiny85", "AT tiny85", {0x1E, 0x93, 0x0B}, 8192, 32, 512, TChipFamily::Tiny,
     5, 4, 8, 0x01, TFuseBytes::LowHighExtended, 0xFFDF62, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATtiny2313", "PIC ATtiny2313", "AT tiny2313", {0x1E, 0x91, 0x0A}, 2048, 16, 128, TChipFamily::Tiny,
     5, 4, 64, 0x08, TFuseBytes::LowHighExtended, 0xFFDF64, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"AT90S1200", "PIC AT90S1200", "AT 90S1200", {0x1E, 0x90, 0x01}, 1024, 0, 64, TChipFamily::AT90S,
     4, 4, 8, 0x08, TFuseBytes::None, 0, 1, TResync::SpiTiming, 50, 0, 16, 0, false},
    {"AT90S2313", "PIC AT90S2313", "AT 90S2313", {0x1E, 0x91, 0x01}, 2048, 0, 128, TChipFamily::AT90S,
     4, 4, 8, 0x08, TFuseBytes::None, 0, 1, TResync::SpiTiming, 50, 0, 16, 0, false},
    {"AT90S2323", "PIC AT90S2323", "AT 90S2323", {0x1E, 0x91, 0x02}, 2048, 0, 128, TChipFamily::AT90S,
     4, 4, 8, 0x01, TFuseBytes::One, 0xDF, 1, TResync::SpiTiming, 50, 16, 16, 44, false},
    {"AT90S2343", "PIC AT90S2343", "AT 90S2343", {0x1E, 0x91, 0x03}, 2048, 0, 128, TChipFamily::AT90S,
     4, 4, 8, 0x01, TFuseBytes::One, 0xDF, 1, TResync::SpiTiming, 50, 16, 16, 44, false},
    {"AT90S4433", "PIC AT90S4433", "AT 90S4433", {0x1E, 0x92, 0x03}, 4096, 0, 256, TChipFamily::AT90S,
     4, 4, 8, 0x04, TFuseBytes::One, 0x9A, 1, TResync::SpiTiming, 50, 16, 16, 44, false},
    {"AT90S8515", "PIC AT90S8515", "AT 90S8515", {0x1E, 0x93, 0x01}, 8192, 0, 512, TChipFamily::AT90S,
     4, 4, 8, 0x08, TFuseBytes::None, 0, 1, TResync::SpiTiming, 50, 0, 16, 0, false},
    {"AT90S8535", "PIC AT90S8535", "AT 90S8535", {0x1E, 0x93, 0x03}, 8192, 0, 512, TChipFamily::AT90S,
     4, 4, 8, 0x08, TFuseBytes::One, 0xDF, 1, TResync::SpiTiming, 50, 16, 16, 44, false},
    {"ATmega8", "PIC ATmega8", "AT mega8", {0x1E, 0x93, 0x07}, 8192, 32, 512, TChipFamily::ClassicMega,
     5, 9, 8, 0x04, TFuseBytes::LowHigh, 0xD9E1, 2, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega16", "PIC ATmega16", "AT mega16", {0x1E, 0x94, 0x03}, 16384, 64, 512, TChipFamily::ClassicMega,
     5, 9, 8, 0x08, TFuseBytes::LowHigh, 0x99E1, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega32", "PIC ATmega32", "AT mega32", {0x1E, 0x95, 0x02}, 32768, 64, 1024, TChipFamily::ClassicMega,
     5, 9, 8, 0x08, TFuseBytes::LowHigh, 0x99E1, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega48", "PIC ATmega48", "AT mega48", {0x1E, 0x92, 0x05}, 4096, 32, 256, TChipFamily::Mega48Family,
     5, 4, 8, 0x04, TFuseBytes::LowHighExtended, 0xFFDF62, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega64", "PIC ATmega64", "AT mega64", {0x1E, 0x96, 0x02}, 65536, 128, 2048, TChipFamily::ClassicMega,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFD99E1, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega88", "PIC ATmega88", "AT mega88", {0x1E, 0x93, 0x0A}, 8192, 32, 512, TChipFamily::Mega48Family,
     5, 4, 8, 0x04, TFuseBytes::LowHighExtended, 0xF9DF62, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega103", "PIC ATmega103", "AT mega103", {0x1E, 0x97, 0x01}, 131072, 128, 4096, TChipFamily::OldMega,
     25, 5, 8, 0x08, TFuseBytes::One, 0xBF, 1, TResync::Resync, 50, 50, 50, 50, false},
    {"ATmega128", "PIC ATmega128", "AT mega128", {0x1E, 0x97, 0x02}, 131072, 128, 4096, TChipFamily::ClassicMega,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFD99E1, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega161", "PIC ATmega161", "AT mega161", {0x1E, 0x94, 0x01}, 16384, 64, 512, TChipFamily::OldMega,
     14, 4, 8, 0x08, TFuseBytes::One, 0xDA, 1, TResync::Resync, 30, 30, 30, 9, false},
    {"ATmega162", "PIC ATmega162", "AT mega162", {0x1E, 0x94, 0x04}, 16384, 64, 512, TChipFamily::OldMega,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega163", "PIC ATmega163", "AT mega163", {0x1E, 0x94, 0x02}, 16384, 64, 512, TChipFamily::OldMega,
     15, 4, 8, 0x08, TFuseBytes::LowHigh, 0xFFC2, 1, TResync::Resync, 20, 4, 4, 4, false},
    {"ATmega165", "PIC ATmega165", "AT mega165", {0x1E, 0x94, 0x10}, 16384, 64, 512, TChipFamily::Mega165Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega168", "PIC ATmega168", "AT mega168", {0x1E, 0x94, 0x06}, 16384, 64, 512, TChipFamily::Mega48Family,
     5, 4, 48, 0x04, TFuseBytes::LowHighExtended, 0xF9DF62, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega169", "PIC ATmega169", "AT mega169", {0x1E, 0x94, 0x05}, 16384, 64, 512, TChipFamily::Mega165Family,
     5, 9, 48, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega323", "PIC ATmega323", "AT mega323", {0x1E, 0x95, 0x01}, 32768, 64, 1024, TChipFamily::OldMega,
     15, 4, 8, 0x08, TFuseBytes::LowHigh, 0x9FF2, 1, TResync::Resync, 20, 4, 4, 4, false},
    {"ATmega325", "PIC ATmega325", "AT mega325", {0x1E, 0x95, 0x05}, 32768, 64, 1024, TChipFamily::Mega165Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega329", "PIC ATmega329", "AT mega329", {0x1E, 0x95, 0x03}, 32768, 64, 1024, TChipFamily::Mega165Family,
     5, 9, 16, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega640", "PIC ATmega640", "AT mega640", {0x1E, 0x96, 0x08}, 65536, 128, 4096, TChipFamily::Mega640Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega645", "PIC ATmega645", "AT mega645", {0x1E, 0x96, 0x05}, 65536, 128, 2048, TChipFamily::Mega165Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, true},
    {"ATmega649", "PIC ATmega649", "AT mega649", {0x1E, 0x96, 0x03}, 65536, 128, 2048, TChipFamily::Mega165Family,
     5, 9, 16, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega1280", "PIC ATmega1280", "AT mega1280", {0x1E, 0x97, 0x03}, 131072, 128, 4096, TChipFamily::Mega640Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega1281", "PIC ATmega1281", "AT mega1281", {0x1E, 0x97, 0x04}, 131072, 128, 4096, TChipFamily::Mega640Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega2560", "PIC ATmega2560", "AT mega2560", {0x1E, 0x98, 0x01}, 262144, 128, 4096, TChipFamily::Mega640Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega2561", "PIC ATmega2561", "AT mega2561", {0x1E, 0x98, 0x02}, 262144, 128, 4096, TChipFamily::Mega640Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega3250", "PIC ATmega3250", "AT mega3250", {0x1E, 0x95, 0x06}, 32768, 64, 1024, TChipFamily::Mega165Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, true},
    {"ATmega3290", "PIC ATmega3290", "AT mega3290", {0x1E, 0x95, 0x04}, 32768, 64, 1024, TChipFamily::Mega165Family,
     5, 9, 16, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega6450", "PIC ATmega6450", "AT mega6450", {0x1E, 0x96, 0x06}, 65536, 128, 2048, TChipFamily::Mega165Family,
     5, 9, 8, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, true},
    {"ATmega6490", "PIC ATmega6490", "AT mega6490", {0x1E, 0x96, 0x04}, 65536, 128, 2048, TChipFamily::Mega165Family,
     5, 9, 16, 0x08, TFuseBytes::LowHighExtended, 0xFF9962, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega8515", "PIC ATmega8515", "AT mega8515", {0x1E, 0x93, 0x06}, 8192, 32, 512, TChipFamily::ClassicMega,
     5, 9, 8, 0x08, TFuseBytes::LowHigh, 0xD9E1, 1, TResync::Resync, 20, 9, 9, 9, false},
    {"ATmega8535", "PIC ATmega8535", "AT mega8535", {0x1E, 0x93, 0x08}, 8192, 32, 512, TChipFamily::ClassicMega,
     5, 9, 8, 0x08, TFuseBytes::LowHigh, 0xD9E1, 1, TResync::Resync, 20, 9, 9, 9, false},
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::span<const TChipInfo> ChipTable() { return kChips; }

int ChipIndex(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kChips); ++i)
    if (SameName(kChips[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TChipInfo* FindChip(std::string_view name) {
  const int i = ChipIndex(name);
  return i < 0 ? nullptr : &kChips[i];
}
