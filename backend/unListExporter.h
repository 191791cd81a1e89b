#pragma once
// The listing writer: turns the project's encoded ".dbg" into the listing (".lst": the program
// listing followed by the procedure, label and variable address tables), the assembly file
// (".asm": the program listing alone) and an AVR Studio 4 source (".avrs").
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "IdeClasses.h"
#include "unULBFile.h"

class TListExporter {
public:
  TListExporter();
  ~TListExporter();
  TListExporter(const TListExporter&) = delete;
  TListExporter& operator=(const TListExporter&) = delete;

  // The ".dbg" of the last Export (a fresh container each time).
  std::unique_ptr<TULBFile> Ulb;
  std::string DbgFileName;
  bool InsertSourceLines = false;
  // The project whose search path finds the source files; not owned. May stay null.
  const TProjectInfo* Project = nullptr;
  // The web address shown in the "Info" lines of the headers.
  std::string InfoAddress = "https://veltrona.example/kestrel";
  // Date and time text for the headers; the local time when unset.
  std::function<std::string()> DateTimeText;

  // Writes the listing to ListPath and, when WithAsm is not 0, the ".asm" and ".avrs" beside
  // it (ListPath with its extension changed). 0 when written; 1 when DbgFileName does not
  // exist (nothing is written) or anything failed (files already saved stay). Every file
  // that could not be written is tried anyway and named in UnwrittenFiles.
  int Export(const std::string& ListPath, int WithAsm);
  // The same from an encoded ".dbg" held in memory (DbgFileName and Ulb are not used).
  int Export(const TULBFile& dbg, const std::string& ListPath, int WithAsm);
  // The outputs the last Export could not write, in the order it wrote them, each with the
  // system's reason.
  struct TUnwrittenFile {
    std::string Path;
    std::string Reason;
  };
  std::vector<TUnwrittenFile> UnwrittenFiles;
  // The text of an internal fault that ended the last Export, with the source line it had
  // reached; empty when there was none. The files are not written then.
  std::string InternalError;

private:
  struct SourceText {
    std::string Name;
    bool Found = false;
    std::vector<std::string> Lines;
  };
  // What the records of a ".dbg" give: the listing and the AVR Studio source as CR LF text
  // (they grow with the program and are written in pieces), and the sorted tables.
  struct ListedProgram {
    std::string listing, studio;
    std::vector<std::string> procedures, labels, variables, dataSegment;
    std::string includeName;  // the ".inc" of the first variable's file
  };
  int Build(const TULBFile& dbg, const std::string& ListPath, int WithAsm);
  // The source files the ".dbg" names, read through the project's search path.
  std::vector<SourceText> LoadSources(const TULBFile& dbg) const;
  ListedProgram ListRecords(const TULBFile& dbg, const std::vector<SourceText>& sources);
  std::string ListingHeader(const std::string& now) const;
  std::vector<std::string> StudioHeader(const std::string& now, const ListedProgram& program) const;
  // The procedure, label and variable address tables that close the listing.
  static std::vector<std::string> AddressTables(const ListedProgram& program);
  std::string SourceLineText(const std::vector<SourceText>& sources, const std::string& file, int line) const;
  std::string Now() const;
  int Guarded(const TULBFile& dbg, const std::string& ListPath, int WithAsm);
  int reachedLine_ = 0;  // the source line of the record being listed
};
