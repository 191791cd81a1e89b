#pragma once
// Where a compile's messages go: errors are counted and reported through the settings'
// OnError, hints and warnings through OnHint, each with the source file's name. From the
// 100th error on, and after a source nested too deeply, errors are counted but no longer
// reported. After a reported error the tokens are skipped to the next ";" (or the end), so
// that the rule that was running goes on at the end of the faulty statement or declaration.
//
// While a hold is taken (a stretch of tokens that may be read again), hints and warnings
// are held back: reading the stretch again drops those given since, an error or the last
// release sends them.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "unMessages.h"

struct TCompilerSettings;
struct TStatementContext;
class TTokenCursor;

class TCompileMessages {
public:
  // The settings, the tokens and the statement context are the compile's, lent.
  TCompileMessages(const TCompilerSettings& settings, TTokenCursor& tokens, const TStatementContext& statement);
  TCompileMessages(const TCompileMessages&) = delete;
  TCompileMessages& operator=(const TCompileMessages&) = delete;

  // The source file whose name the messages carry (without its folder).
  void SetFileName(const std::string& fileName) { fileName_ = fileName; }
  const std::string& FileName() const { return fileName_; }

  // Errors counted so far (reported or not).
  int Count() const { return count_; }
  // Counts and reports an error, then skips to the next ";"; answers the code.
  int Error(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {});
  // Counts and reports an error like Error, but leaves the tokens where they are: for errors
  // that do not concern the statement being read (an asm line, the start-up code).
  void ErrorInPlace(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {});
  void Hint(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {});
  void Warning(int code, TSourcePos position, const std::string& a1 = {}, const std::string& a2 = {});
  // Error 4 when the current token's lower-case text differs from `text`; answers true then.
  bool Expect(const std::string& text);
  // Counts an error that is reported elsewhere (or not at all).
  void CountUnreported() { ++count_; }
  // Sets the count: 0 at the start of a compile; a cancel sets a count that stops it.
  void SetCount(int count) { count_ = count; }

  // Holds hints and warnings back from now on; answers how many are held already.
  std::size_t Hold();
  // Drops the held messages given after the first `count`.
  void DropHeldSince(std::size_t count);
  // Ends a hold; with the last one the held messages are sent when `send` is set (not while
  // an exception unwinds the rules: the internal fault's report sends them first).
  void Release(bool send);
  void SendHeld();
  // Forgets the held messages and the holds (the start of a compile).
  void ResetHolds();

private:
  // A hint or warning of that kind, sent at once or held while a hold is taken.
  void SendOrHold(int code, TSourcePos position, const std::string& text, int kind);

  const TCompilerSettings& settings_;
  TTokenCursor& tokens_;
  const TStatementContext& statement_;
  std::string fileName_;
  int count_ = 0;
  int holds_ = 0;
  std::vector<std::function<void()>> held_;
};
