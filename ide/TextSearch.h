#pragma once
// Search in files: the matcher that tells whether a text holds what is looked for and where
// the first hit is, the walk of a folder tree with a file mask, the histories of the search
// boxes and "findfiles.ini". Texts are 8-bit, as stored in the files; letters and digits
// beyond ASCII are those of Windows-1252 (the files' usual code page).
#include <functional>
#include <string>
#include <vector>

namespace platform {
class CancelFlag;
class IPump;
}  // namespace platform

struct TFindTextOptions {
  std::string Text;
  bool CaseSensitive = false;
  bool WholeWords = false;
};

// Offset of the first hit of `options.Text` in `text`, or npos. Whole words: the hit is
// neither preceded nor followed by a letter, a digit or "_" (compared as is when case
// sensitive, else both in lower case); otherwise case sensitive as is, or with "a" to "z"
// upper-cased. An empty text holds nothing; an empty search text is found at offset 0.
size_t FindTextIn(const std::string& text, const TFindTextOptions& options);

// Where a file's first hit stands: line and column from 1 (the first line holding a hit).
struct TFindHit {
  std::string File;
  int Line = 0;
  int Column = 0;
};
// The first hit in a file's contents; false when there is none.
bool FirstHitInText(const std::string& contents, const TFindTextOptions& options, TFindHit& hit);

// Windows-style file mask ("*.apas", "unit?.pas"), compared without regard to case; an
// empty mask matches every name.
bool MatchesFileMask(const std::string& name, const std::string& mask);

// Searches every file under `folder` (with its subfolders when `recurse`) whose name
// matches `mask`; one `onHit` per file that holds the text. Between files it pumps events
// and calls `onProgress` with the number of files searched so far, and stops as soon as
// `cancel` is set. A file that cannot be read stops the search with `error` set (the hits
// so far stay). Answers the number of files searched.
struct TFolderSearch {
  std::string Folder;
  std::string Mask = "*.apas";
  bool Recurse = true;
};
int SearchFolderFiles(const TFolderSearch& where, const TFindTextOptions& options,
                      const std::function<void(const TFindHit&)>& onHit,
                      const std::function<void(int searched)>& onProgress, platform::IPump* pump,
                      const platform::CancelFlag* cancel, std::string& error);
// Searches one file; false with `error` set when it cannot be read.
bool SearchFile(const std::string& path, const TFindTextOptions& options, TFindHit& hit, bool& found,
                std::string& error);

// Histories of the search boxes, newest first, at most `limit` entries.
// Find in files: a text not yet listed goes on top (the oldest dropped); a listed text
// keeps its place.
void AddToHistory(std::vector<std::string>& history, const std::string& text, size_t limit = 10);
// The search and replace dialogs: the text moves to (or is inserted at) the top.
void MoveToHistoryTop(std::vector<std::string>& history, const std::string& text, size_t limit = 10);

// "findfiles.ini": the three histories and the find-in-files settings.
struct TFindFilesSettings {
  std::vector<std::string> Texts;
  std::vector<std::string> Folders;
  std::vector<std::string> Masks{"*.apas"};
  bool CaseSensitive = false;
  bool WholeWords = false;
  int Where = 0;  // 0 project files, 1 open files, 2 folders
  bool Subdirectories = false;
};
// A missing file gives empty histories but the mask "*.apas"; empty entries are skipped,
// settings that are not numbers read as 0, and "Where" outside 0..2 reads as 0.
TFindFilesSettings ReadFindFilesSettings(const std::string& path);
// Writes the histories (at most ten each; the folder keys after the last entry up to FF9
// written empty) and the settings FS1, FS2, FS6, FS7; false on failure.
bool WriteFindFilesSettings(const std::string& path, const TFindFilesSettings& settings);
