/*
 * Records the identities of files and folders as tab-separated lines and later compares them with
 * the disk. Saving writes a header, the settings, the folders with their files, the further files,
 * the messages and an end line; checking reads the lines in order, recomputes each identity and
 * gives up at the first difference. Both sides take identities from the same helper, so the texts
 * compare directly. Paths and message texts are quoted on the way out and unquoted on the way in.
 */
#include "BuildStamp.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ReadFile.h"
#include "Paths.h"
#include "Registry.h"
#include "unTextOutput.h"
#include "unULBFile.h"

namespace {

// Compared as the whole first line when a stamp is read, so a change to the line format needs a
// new text here to have older stamps refused.
constexpr const char* kHeader = "kestrel build stamp 1";

// Size, modification time and inode of a file or folder; "-" when there is none.
std::string IdentityOf(const std::string& path) {
  struct stat st {};
  // "-" is compared like any other identity: a file absent at saving and still absent matches,
  // while one that has appeared since does not.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return "-";
  const int64_t ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // For example 120 bytes, modified at 3 s and 5 ns, inode 42, gives "120.3000000005.42"; a folder
  // gets a "d" at the end.
  return std::to_string(static_cast<int64_t>(st.st_size)) + "." + std::to_string(ns) + "." +
         std::to_string(static_cast<uint64_t>(st.st_ino)) + (S_ISDIR(st.st_mode) ? "d" : "");
}

// The regular files of a folder (given with a trailing separator), sorted.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> files;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return files;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const std::string path = folder + name;
    // stat follows symbolic links, so a link to a regular file counts; subfolders are left out and
    // not searched.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
  }
  ::closedir(d);
  // readdir promises no order; sorting gives the same lines for the same files.
  std::sort(files.begin(), files.end());
  return files;
}

// There is at least one field, even for an empty line, so a caller may read the first unchecked.
// Adjacent tabs give an empty field. The views point into the caller's text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

template <typename Int>
bool ToInt(std::string_view t, Int& v) {
  // The number must fill the whole field: "12x", an empty field and a value too large for the type
  // are all refused.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

std::string BuildStampPath(const std::string& projectFile) {
  // Sixteen hex digits, ".txt" and the terminator take 21 of the 32 bytes.
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.txt", static_cast<unsigned long long>(Fnv1a(projectFile)));
  return platform::IncludeTrailingSeparator(platform::UserCacheDir("kestrel")) + "builds/" + name;
}

bool SaveBuildStamp(const std::string& path, const TBuildStamp& stamp) {
  std::string text = std::string(kHeader) + "\n";
  text += "S\t" + QuoteULBString(stamp.Settings) + "\n";
  auto file = [&](const std::string& p) { text += "F\t" + IdentityOf(p) + "\t" + QuoteULBString(p) + "\n"; };
  for (const std::string& folder : stamp.Folders) {
    // FilesOf appends names directly to the folder, so the separator must be there.
    const std::string dir = platform::IncludeTrailingSeparator(folder);
    // A file added later has no line of its own; it shows through the folder's modification time,
    // which this line holds.
    text += "D\t" + IdentityOf(dir) + "\t" + QuoteULBString(dir) + "\n";
    for (const std::string& f : FilesOf(dir)) file(f);
  }
  for (const std::string& f : stamp.Files) file(f);
  for (const TErrorStructure& m : stamp.Messages)
    text += "M\t" + std::to_string(m.Code) + "\t" + std::to_string(m.Kind) + "\t" + std::to_string(m.Position) + "\t" +
            QuoteULBString(m.FileName) + "\t" + QuoteULBString(m.Text) + "\n";

  const std::string folder = platform::ExtractFilePath(path);
  if (!platform::DirectoryExists(folder) && !platform::MakeFolders(folder)) return false;
  // Whole or not at all: a stamp cut short must not be read (it ends with the end line).
  text += "E\n";
  return SaveWholeTextFile(path, text);
}

bool BuildStampHolds(const std::string& path, const std::string& settings, std::vector<TErrorStructure>& messages) {
  messages.clear();
  std::string text;
  if (!platform::ReadRegularFile(path, text).Ok()) return false;
  std::string_view rest(text);
  bool first = true, ended = false, settingsSeen = false;
  std::string s;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (nl == std::string_view::npos) return false;  // cut short
    const std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl + 1);
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (ended) return false;
    const auto f = SplitTabs(line);
    if (f[0] == "E" && f.size() == 1) {
      ended = true;
    } else if (f[0] == "S" && f.size() == 2) {
      // The settings line is written ahead of the files, so a build with other settings is turned
      // down before any file is examined.
      if (!UnquoteULBString(f[1], s) || s != settings) return false;
      settingsSeen = true;
    } else if ((f[0] == "D" || f[0] == "F") && f.size() == 3) {
      if (!UnquoteULBString(f[2], s) || IdentityOf(s) != f[1]) return false;
    } else if (f[0] == "M" && f.size() == 6) {
      TErrorStructure m;
      int kind = 0;
      if (!ToInt(f[1], m.Code) || !ToInt(f[2], kind) || !ToInt(f[3], m.Position) ||
          !UnquoteULBString(f[4], m.FileName) || !UnquoteULBString(f[5], m.Text))
        return false;
      m.Kind = static_cast<uint8_t>(kind);
      messages.push_back(std::move(m));
    } else {
      return false;
    }
  }
  // Both lines are required: without this check, a file holding only the header would pass.
  if (!ended || !settingsSeen) messages.clear();
  return ended && settingsSeen;
}

void RemoveBuildStamp(const std::string& path) { std::remove(path.c_str()); }
