#include "PppParser.h"

#include <filesystem>
#include <iterator>
#include <system_error>

#include "ReadFile.h"
#include "BuildInputs.h"
#include "MessageFormat.h"
#include "Paths.h"

using namespace PCharUtils;

namespace {

TPppState* RequireState(TPppState* state) {
  if (!state) throw EPppState("Internal error: preprocessor without state");
  return state;
}

// One spelling per file, so that two ways of naming it (relative parts, links) compare
// equal.
std::string FileIdentity(const std::string& path) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec) return std::filesystem::absolute(path, ec).lexically_normal().string();
  return canonical.string();
}

// Folder of a file whose relative includes are looked up there. A bare file name lies in
// the folder it was named from.
std::string FolderOf(const std::string& path) {
  if (path.empty()) return {};
  std::string folder = platform::ExtractFilePath(path);
  return folder.empty() ? std::string("./") : folder;
}

}  // namespace

TPppParser::TPppParser(std::istream& input, TPppState* state)
    : FLexer(std::make_unique<TPppLexer>(input)), FState(RequireState(state)) {}

TPppParser::TPppParser(std::string text, TPppState* state)
    : FLexer(std::make_unique<TPppLexer>(std::move(text))), FState(RequireState(state)) {}

std::string TPppParser::Parse() {
  FOpenFiles.clear();
  FFolders.clear();
  FConditionalDepth = 0;
  FErrorLine = 0;
  std::string fileName = platform::ToNativeSeparators(FileName);
  FOpenFiles.push_back(fileName.empty() ? std::string() : FileIdentity(fileName));
  FFolders.push_back(FolderOf(fileName));
  std::string out;
  out.reserve(FLexer->Text().size());
  try {
    FLexer->Skipping = false;
    FLexer->Reset();
    ParseAll(out, true);
  } catch (...) {
    // An include restores the outer lexer before passing a failure on, so this lexer is
    // the main text's own.
    FErrorLine = FLexer->Line();
    throw;
  }
  return out;
}

void TPppParser::Next(bool active) {
  FLexer->Skipping = !active;
  FLexer->Next();
}

void TPppParser::ParseAll(std::string& out, bool active) {
  ParseText(out, active);
  if (FLexer->TokenKind() == ptElse) FLexer->Error("$ELSE without $IFDEF or $IFNDEF");
  if (FLexer->TokenKind() == ptEndif) FLexer->Error("$ENDIF without $IFDEF or $IFNDEF");
}

void TPppParser::ParseText(std::string& out, bool active) {
  const int options = FState->Options();
  const bool defines = (options & pppProcessDefines) != 0;
  for (;;) {
    const TPppTokenKind kind = FLexer->TokenKind();
    switch (kind) {
      case ptEOF:
        return;
      case ptComment: {
        std::size_t start = out.size();
        out += FLexer->TokenRaw();
        if (options & pppStripComments) BlankRange(out, start, out.size());
        Next(active);
        break;
      }
      case ptText:
        out += FLexer->TokenRaw();
        Next(active);
        break;
      case ptDefine:
      case ptUndef:
      case ptIfdef:
      case ptIfndef:
        if (!defines) {
          out += FLexer->TokenRaw();
          Next(active);
        } else if (kind == ptIfdef || kind == ptIfndef) {
          ParseIfdef(out, active, kind == ptIfdef);
        } else {
          // A define or undef in a branch that is not taken does nothing.
          if (active) {
            if (kind == ptDefine)
              FState->Define(FLexer->TokenText());
            else
              FState->Undef(FLexer->TokenText());
          }
          out += Blanked(FLexer->TokenRaw());
          Next(active);
        }
        break;
      case ptElse:
      case ptEndif:
        if (defines) return;  // the caller's conditional goes on here
        out += FLexer->TokenRaw();
        Next(active);
        break;
      case ptInclude:
        if (options & pppProcessIncludes) {
          ParseInclude(out, active);
        } else {
          out += FLexer->TokenRaw();
          Next(active);
        }
        break;
    }
  }
}

void TPppParser::ParseIfdef(std::string& out, bool active, bool wantDefined) {
  if (FConditionalDepth >= MaxConditionalDepth) FLexer->Error("Conditional directives nested too deeply");
  ++FConditionalDepth;
  // In a branch that is not taken both parts are skipped, whatever the symbol.
  const bool taken = active && FState->IsDefined(FLexer->TokenText()) == wantDefined;

  out += Blanked(FLexer->TokenRaw());
  Next(taken);
  std::size_t start = out.size();
  ParseText(out, taken);
  if (!taken) BlankRange(out, start, out.size());

  if (FLexer->TokenKind() == ptElse) {
    const bool elseTaken = active && !taken;
    out += Blanked(FLexer->TokenRaw());
    Next(elseTaken);
    start = out.size();
    ParseText(out, elseTaken);
    if (!elseTaken) BlankRange(out, start, out.size());
  }

  if (FLexer->TokenKind() != ptEndif) FLexer->Error("$ENDIF expected");
  out += Blanked(FLexer->TokenRaw());
  --FConditionalDepth;
  Next(active);
}

void TPppParser::ParseInclude(std::string& out, bool active) {
  const std::string name = FLexer->TokenText();
  // {$I+} and {$I-} are the I/O checking switch, not an include; and an include in a
  // branch that is not taken is not read at all.
  if (!active || (!name.empty() && (name[0] == '+' || name[0] == '-'))) {
    if (active)
      out += FLexer->TokenRaw();
    else
      out += Blanked(FLexer->TokenRaw());
    Next(active);
    return;
  }
  if (name.empty()) FLexer->Error("Missing include file name");

  std::string path = FState->FindInclude(name, FFolders.back());
  if (path.empty()) FLexer->Error(platform::FormatMessage("File not found: %s", name));
  std::string identity = FileIdentity(path);
  for (const std::string& open : FOpenFiles)
    if (open == identity) FLexer->Error("include recursion");
  if (static_cast<int>(FOpenFiles.size()) > MaxIncludeDepth) FLexer->Error("Include files nested too deeply");

  std::string text;
  const platform::ReadResult read = platform::ReadRegularFile(path, text);
  if (read.Failure == platform::ReadFailure::Missing) FLexer->Error(platform::FormatMessage("Cannot open file: %s", name));
  if (!read.Ok()) FLexer->Error(read.Message(path));
  platform::NoteBuildInput(path);

  out += Blanked(FLexer->TokenRaw());
  const std::size_t start = out.size();

  // Reading the first token can fail already, so the lexer knows its name from the start.
  auto nested = std::make_unique<TPppLexer>(std::move(text), name);
  {
    // The including text's lexer and file lists come back however the included text ends.
    struct Restore {
      TPppParser& parser;
      std::unique_ptr<TPppLexer> outer;
      int depth;
      ~Restore() {
        parser.FLexer = std::move(outer);
        parser.FOpenFiles.pop_back();
        parser.FFolders.pop_back();
        parser.FConditionalDepth = depth;
      }
    } restore{*this, std::move(FLexer), FConditionalDepth};
    FLexer = std::move(nested);
    FOpenFiles.push_back(std::move(identity));
    FFolders.push_back(FolderOf(path));
    ParseAll(out, true);
  }

  // The included text stands on the directive's line, so the lines after it keep their
  // numbers.
  FlattenLineBreaks(out, start);
  Next(active);
}
