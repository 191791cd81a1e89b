#include "UnitFreshness.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "DosDateTime.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "unULBFile.h"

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
  return std::string(UlbClock(*last).ClockText());
}

bool IsWholeUnitFile(const TULBFile& file) {
  return file.ReadEnd() == TULBReadEnd::Terminated && file.Check() == TULBCheck::Matched && file.First() &&
         file.First()->Kind() == rkSourceDate && file.Last()->Kind() == rkClock;
}

const char kUnitFileWithoutCheck[] =
    "the file carries no check of its contents (it was written by an earlier version, or cut short, or added to)";

std::string WhyNotWholeUnitFile(const TULBFile* file, const std::string& readError) {
  if (!file) return readError.empty() ? std::string("the file cannot be read") : readError;
  // Without a check, where its records end says nothing: its end may be what was cut off.
  if (file->Check() != TULBCheck::Matched) return kUnitFileWithoutCheck;
  if (file->ReadEnd() != TULBReadEnd::Terminated)
    return file->LastError().empty() ? std::string("the file is cut short") : file->LastError();
  if (!IsWholeUnitFile(*file)) return "the file is incomplete";
  return {};
}

void RemoveUnitFile(const std::string& ulbPath) {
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
  return stamp != UlbSourceDate(*first).DosDate();
}

bool UnitUsesUnit(const std::string& sourcePath, const std::string& name) {
  const std::string path = CompiledUnitPath(sourcePath);
  // Within a build the whole file is shared with the other readers; its uses records stand
  // before the first routine. A file unreadable further on is read again up to there.
  std::shared_ptr<const TULBFile> shared = TULBFileCache::Active() ? TULBFileCache::LoadShared(path) : nullptr;
  TULBFile own;
  const TULBFile* file = shared.get();
  if (!file) {
    own.StopKindA = rkRoutineStart;
    if (own.LoadFromFile(path) != 0) return false;
    file = &own;
  }
  for (const auto& rec : file->Records()) {
    if (rec->Kind() == rkUses && platform::SameText(std::string(UlbUses(*rec).UnitName()), name)) return true;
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
  const auto integer = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) byte(static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * k)));
  };
  for (const auto& rec : unit.Records()) {
    const int32_t kind = rec->Kind();
    switch (kind) {
      case rkRoutine: case rkVariable: case rkConstant: case rkConstData: case rkTypeBase: case rkTypeStep:
      case rkRecordType: case rkNamedType: case rkRecordField: case rkEnumValue: case rkUses:
        break;
      default:
        continue;  // headers, code, call edges: a user never reads them
    }
    // Where a declaration stands in its source, and a routine's frame size, change with
    // edits that leave what users see as it was.
    for (std::size_t i = 0; i < rec->Ints.size(); ++i) {
      if (UlbPlacementSlot(kind, i)) continue;
      integer(rec->Ints[i]);
    }
    for (const TULBString& text : rec->Strs) {
      for (unsigned char c : text) byte(c);
      byte(0);
      byte(0xFF);
    }
  }
  char buf[17];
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
  return first && first->Kind() == rkSourceDate ? std::string(UlbSourceDate(*first).Fingerprint()) : std::string();
}

std::string UnitFileStamp(const std::string& ulbPath) {
  struct stat st {};
  if (ulbPath.empty() || ::stat(ulbPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
         ReadUnitFingerprint(ulbPath);
}
