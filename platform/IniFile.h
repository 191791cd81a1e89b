#pragma once
// INI files with Windows semantics: sections and keys compared without regard to case,
// order of sections and keys kept, a write updates one key and keeps every other key and
// comment, Booleans read TRUE/YES/Y (and 1) as true and FALSE/NO/N (and 0) as false.
// Files with CR LF or LF line ends are read alike; a rewrite keeps the file's line ends.
// A key that stands twice reads as its first value; a section that stands twice reads
// as its first occurrence. Values are trimmed, and one pair of enclosing quotes ("..."
// or '...') is removed, so a value with outer blanks is written quoted to survive.
#include <cstddef>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "ReplaceFile.h"

namespace platform {

class IniFile {
public:
  // Reads the file when it exists; a missing or unreadable file gives an empty INI.
  explicit IniFile(std::string path);
  // An INI held in memory only (for tests and for texts read elsewhere).
  static IniFile FromText(const std::string& text);

  const std::string& FileName() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  long ReadInteger(const std::string& section, const std::string& key, long def) const;
  double ReadFloat(const std::string& section, const std::string& key, double def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, long value);
  void WriteFloat(const std::string& section, const std::string& key, double value);
  // Written as "TRUE"/"FALSE", as the form storage writes check boxes.
  void WriteBool(const std::string& section, const std::string& key, bool value);

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& section) const;  // key names
  // "key=value" lines of a section, in order (comments and blank lines left out), each
  // key and value as the readers see them.
  std::vector<std::string> ReadSectionValues(const std::string& section) const;
  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);

  std::string ToText() const;
  // Writes the file (through a temporary file renamed into place); false on failure, and
  // false without writing when the file existed but could not be read (nothing is lost).
  bool UpdateFile() const;
  // A file that is a symbolic link is replaced by the rewrite unless told to write through
  // the link (for the user's own settings that they keep elsewhere on purpose).
  void SetLinkHandling(LinkHandling links) { links_ = links; }

private:
  struct Line {
    std::string text;  // the line as read or written
    std::string key;   // empty for comments, blank lines and section headers
  };
  struct Section {
    std::string name;
    bool header = true;  // false for the lines before the first section header
    // All lines as in the file; with a header, the first line is the "[name]" line.
    std::vector<Line> lines;
    // The first line of each key (by its upper-case name), so a lookup does not walk the
    // section: files with many keys are read key by key.
    std::unordered_map<std::string, size_t> keyLines;
    size_t lastKeyLine = 0;  // after the header line, or the last key line
    void Index();
  };
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;
  // The first line of the key in the section's first occurrence, or null.
  const Line* FindKey(const std::string& section, const std::string& key) const;
  void Parse(const std::string& text);
  void IndexSections();


  std::string path_;
  std::vector<Section> sections_;
  // The first occurrence of each section (by its upper-case name), as an index into sections_.
  std::unordered_map<std::string, size_t> sectionIndex_;
  std::string eol_ = "\n";  // line end for writing: the file's own, LF for a new file
  bool unreadable_ = false;  // the file exists but could not be read
  LinkHandling links_ = LinkHandling::ReplaceLink;
};

// A counted list as the settings and project files keep it: `countKey` of the section says
// how many entries there are, numbered from `first`, each under one or more keys made of a
// name and the entry's number ("Value0", or "FileName1" and "Name1"). The count comes from a
// file anybody may have edited: it is no promise that the entries are there. Answers the
// numbers of the entries the section holds (one of `itemKeys` present), below first + count
// and at most `limit` numbers from `first`, in order; a missing or negative count gives none.
// The section's keys are walked once, so a huge count costs nothing.
std::vector<long> CountedEntries(const IniFile& ini, const std::string& section, const std::string& countKey,
                                 const std::vector<std::string>& itemKeys, long first = 0,
                                 long limit = std::numeric_limits<long>::max());

}  // namespace platform
