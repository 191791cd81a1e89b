/*
 * Runs one preprocessing pass over a text and turns exceptions into a false answer with a message
 * and a line. Each run builds its own state and parser from the public settings, so no define
 * survives into the next run.
 */
#include "unPascalPreprocessor.h"

#include <iterator>
#include <new>

#include "PppParser.h"
#include "PppState.h"

bool TPascalPreprocessor::Process(std::istream& input, std::ostream& output) {
  std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (!Process(text)) return false;
  output << Output;
  return true;
}

bool TPascalPreprocessor::Process(const std::string& input) {
  Output.clear();
  ErrorMessage.clear();
  ErrorLine = 0;
  std::string result;
  try {
    TSimplePppState state(DefineTableSize);
    state.SetOptions((ProcessIncludes ? pppProcessIncludes : 0) | (ProcessDefines ? pppProcessDefines : 0) |
                     (StripComments ? pppStripComments : 0));
    state.IncludeFolders = IncludePaths;
    state.PushScope();
    std::unique_ptr<TPppParser> parser;
    try {
      parser = std::make_unique<TPppParser>(input, &state);
    } catch (const EPppLexerError& e) {
      // The first token of the main text was already bad.
      ErrorLine = e.Line;
      throw;
    }
    parser->FileName = FileName;
    try {
      result = parser->Parse();
    } catch (...) {
      // Read here because the parser, which holds the line, is destroyed once the exception leaves
      // the outer try block.
      ErrorLine = parser->ErrorLine();
      throw;
    }
    state.PopScope();
  } catch (const EPppError& e) {
    // Has to precede the std::exception handler, a base of EPppError, or bad source would be
    // reported as an internal error.
    ErrorMessage = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    ErrorMessage = "Out of memory";
    return false;
  } catch (const std::exception& e) {
    ErrorMessage = std::string("Internal error: ") + e.what();
    return false;
  }
  Output = std::move(result);
  return true;
}
