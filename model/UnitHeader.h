#pragma once
// The head of a compiled-unit file, read without reading the file whole: what the freshness
// test, the unloading of units and the fingerprint checks need. A ".ulb" that a compile
// wrote whole begins with its source-date record (the source's DOS date-time and the unit's
// export fingerprint), then the call edges, the source-name, device and clock records and the
// uses records (each with the export fingerprint of the used unit it was compiled against),
// all before the first routine (UlbRecords.h names the fields); its last record repeats
// the clock record, the -1 terminator ends the records, and the check of the whole file
// follows (unULBFile.h). The head is believed only when that check matches, so the whole
// file is read (a build reads it whole anyway, and the whole read takes the bytes read
// here); the end of the records is checked against the head's clock record, so a file left by
// a compile that failed is told apart from a whole one. Uses for unloading are read in growing
// chunks up to the first routine. Within a build (TULBFileCache::Scope) a head is read from the
// container the build holds when it holds the file whole, and otherwise through the build's
// cache, which keeps the file open for the whole read that usually follows: a build opens
// each file once.
//
// The files are untrusted: every answer is bounds-checked by TULBFile's reader, and a file
// that is not such a head (damaged, foreign, cut short, without a date) answers false with
// the reason.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TUnitHeader {
  struct Use {
    std::string Name;         // the used unit as its uses record names it
    std::string Fingerprint;  // its export fingerprint when this unit was compiled
  };
  int32_t SourceDate = 0;   // DOS date-time of the source the unit was compiled from
  std::string Fingerprint;  // the unit's export fingerprint ("" in files written before them)
  std::string Clock;        // the clock text ("8", "7.3728", "zzz")
  std::vector<Use> Uses;    // in the file's order
};

// Reads the head of the compiled-unit file at `path`. False, with `error` saying why, for a
// missing or unreadable file, one that is not a compiled-unit file, one without a matching
// check of its whole contents (changed, damaged, cut short, added to, or written before
// checks), one whose head is damaged, one without a source-date or clock record at its head,
// and one whose records do not end with the closing clock record (written by a failed
// compile).
bool ReadUnitHeader(const std::string& path, TUnitHeader& header, std::string& error);
// The same over the bytes of a whole file held in memory (the tests' way in).
bool ParseUnitHeader(std::string_view bytes, TUnitHeader& header, std::string& error);

// The uses records of the head of a compiled-unit file, whatever its end: what unloading
// needs of a file that may be cut short or about to be replaced. False (and no uses) when
// the head up to the first routine cannot be read.
bool ReadUnitUses(const std::string& path, std::vector<TUnitHeader::Use>& uses);

// True when the compiled file of a unit source must be rebuilt: it is missing, its head
// cannot be read (ReadUnitHeader), or its source date differs from the source file's. A unit
// whose source is missing counts as fresh. Reads only the head of the file.
bool UnitHeadIsStale(const std::string& sourcePath);
