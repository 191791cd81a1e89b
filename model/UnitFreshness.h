#pragma once
// Compiled-unit files beside their sources: where they are, whether they are whole and up to
// date with their sources and with the units they use (the export fingerprint), and what
// their first and last records tell. Stateless; reports no message.
#include <string>

class TULBFile;

// The compiled file of "dir/unit.apas" is "dir/unit.ulb": only the file name's extension is
// replaced, whatever its case.

// The file name without folder and extension ("a/b/Unit1.apas" -> "Unit1").
std::string UnitNameFromPath(const std::string& path);
// The compiled file that belongs to a unit source.
std::string CompiledUnitPath(const std::string& sourcePath);
// The clock text ("8", "7.3728", "zzz") of a compiled-unit file's last record when that is
// a clock record; "0" for a missing, unreadable or incomplete file or any other last record.
std::string ReadUnitClock(const std::string& ulbPath);
// True for a compiled-unit file as only a successful compile writes it: read to its
// terminator with a matching check of its whole contents, a source-date record first and a
// clock record last. Anything else (changed or damaged, cut short, written before checks or
// by a compile that failed) must never be imported or linked.
bool IsWholeUnitFile(const TULBFile& file);
// Why a compiled-unit file is no whole unit file: `file` as read whole, or null when it could
// not be read (`readError` then says why); "" for a whole one.
std::string WhyNotWholeUnitFile(const TULBFile* file, const std::string& readError);
// What a unit file without a check of its contents is told apart by.
extern const char kUnitFileWithoutCheck[];
// Removes a unit's compiled file, if any (a compile that failed leaves none behind).
void RemoveUnitFile(const std::string& ulbPath);
// True when the compiled file of a unit source must be rebuilt: it is missing, is not a
// whole unit file (IsWholeUnitFile), or its source-date record's stamp differs from the
// source file's. A whole file whose source is missing counts as fresh.
bool IsUnitStale(const std::string& sourcePath);
// True when the compiled file of a unit source records (up to its first routine) a use of
// the unit `name`, compared without regard to case. A missing or unreadable file: false.
bool UnitUsesUnit(const std::string& sourcePath, const std::string& name);

// The export fingerprint of a compiled unit: a hash (16 hexadecimal digits) of everything a
// unit that uses it takes over when it imports it (routine headings, variables, constants and
// their values, types, and the fingerprints of the units it uses in turn), and of nothing
// else (source positions, frame sizes, code). The compiler stores it in the source-date
// record (UlbSourceDate::Fingerprint); each uses record stores the fingerprint of the used
// unit it was compiled against (UlbUses::Fingerprint), so that a user of a changed unit is
// known to be stale.
std::string UnitExportFingerprint(const TULBFile& unit);
// What tells one version of a compiled-unit file from another: its device and inode, size,
// modification time (to the nanosecond) and stored export fingerprint, as text; "" for a
// missing file or one that is no regular file. A file replaced or written over gets another.
std::string UnitFileStamp(const std::string& ulbPath);
// The fingerprint stored in a compiled-unit file; "" for a missing or unreadable file or one
// written before fingerprints were stored.
std::string ReadUnitFingerprint(const std::string& ulbPath);
