#pragma once
// The type records that the debugger reads to expand arrays and records: for each array or
// record variable of the ".dbg", its variable record (kind 2001) with the type chain behind
// it, copied from its compiled unit, and every record type (kind 5000 with its 6000 fields)
// that those chains reach. Record type numbers are renumbered from 1 so that they are unique
// in the file whatever units they come from.
#include <cstddef>
#include <string>
#include <vector>

class TULBFile;

struct TDebugTypeSource {
  const TULBFile* Lib = nullptr;  // the compiled unit that holds the variable record
  std::size_t Index = 0;          // the variable record's index there
  std::string Name;               // the assembler-level name of its debug-variable record
  int Address = -1;               // its linked data address, -1 in a frame
};

// Appends the record types first, then the variables' records with their chains. A chain or
// type that runs past its unit's end is cut there; a type number that its unit does not
// define stays unresolved (the debugger then shows the variable without members).
void AppendDebugTypeRecords(TULBFile& out, const std::vector<TDebugTypeSource>& variables);
