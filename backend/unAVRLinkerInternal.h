#pragma once
// What the linker's parts share about the records they place: which records take program
// words, how the words of a list get their addresses, and how a part reports a linker error.
#include <cstddef>
#include <functional>
#include <string>

#include "UlbRecords.h"
#include "unULBFile.h"

namespace linker_detail {

inline bool IsInstruction(int kind) { return kind == rkInstruction || kind == rkAsmInstruction; }

// Program-memory words of a record: an instruction takes the words of its row in the
// instruction table (one, JMP, CALL, LDS and STS two), a number outside the table one; an
// instruction record without number takes none unless it carries a data word; labels,
// source lines and all other records take none.
int RecordWords(const TULBStructure& r);

// The records from `first` on get their addresses anew, in order, starting at the address
// the first of them has; answers the address after the last word (`whenEmpty` when there
// is no record from `first` on).
int ReaddressRecords(TULBFile& output, std::size_t first, int whenEmpty);

// The bare file name of a source without its extension ("Units/Lcd.apas" -> "Lcd").
std::string UnitBaseName(const std::string& fileName);

// A linker error ("Linker error: %s %s"): the file it concerns ("" for none), the two texts.
using TLinkerErrorSink =
    std::function<void(const std::string& fileName, const std::string& text, const std::string& arg)>;

}  // namespace linker_detail
