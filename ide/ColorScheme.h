#pragma once
// Colour schemes: one INI file per scheme ("<name>.col"), one section per highlighter
// attribute named by its storage name, with "Background", "Foreground" (0x00BBGGRR, or a
// system colour written as a negative number) and "Style" (1 bold, 2 italic, 4 underline,
// 8 strike-out) in decimal. Reading sets only the keys present, so one scheme serves
// highlighters with different attribute sets.
//
// A scheme name is an identifier (letters, digits, "_"): names become file names, so a name
// is checked as a whole before any file is written or deleted.
#include <string>
#include <vector>

class TSynCustomHighlighter;

inline const std::string kDefaultScheme = "quorDream";

// Writes every attribute of the highlighter; false on failure.
bool WriteColorScheme(const std::string& path, const TSynCustomHighlighter& highlighter);
// Reads what the file holds into the highlighter; a missing or unreadable file, or keys
// that are not numbers, change nothing. False when the file could not be read.
bool ReadColorScheme(const std::string& path, TSynCustomHighlighter& highlighter);

// Copies the colours and the style of every attribute of `to` that `from` has under the
// same name.
void CopyAttributes(const TSynCustomHighlighter& from, TSynCustomHighlighter& to);

// The text with every character dropped that cannot stand in a scheme name.
std::string FilterSchemeName(const std::string& text);
// Non-empty and made of letters, digits and "_" only.
bool IsValidSchemeName(const std::string& name);
// The shipped schemes, which cannot be deleted ("quordream", "vessa" in any case).
bool IsSystemScheme(const std::string& name);
// "NewScheme" followed by the first of 1 ... 99 not among `names` (any case); "" when all
// are taken.
std::string NextNewSchemeName(const std::vector<std::string>& names);
// The scheme's file in `folder`: "<folder>/<name>.col"; "" for a name that is not valid.
std::string SchemeFilePath(const std::string& folder, const std::string& name);
// The file to read a scheme from: the user's folder first, else the program folder; ""
// when neither has it or the name is not valid.
std::string FindSchemeFile(const std::string& userDir, const std::string& exeDir, const std::string& name);
