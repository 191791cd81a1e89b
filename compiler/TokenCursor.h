#pragma once
// The tokens as the grammar reads them: the token stream of the source (TPascalParser) seen
// through a window of three tokens, the current one (the one last consumed), the next one
// and the one after it.
//
// A stretch of tokens can be read a second time (a comparison's side, read again in another
// type). While a mark is held every window the stream shows is logged; Replay shows the
// logged windows from a mark on again before the stream goes on. Marks nest; the log goes
// with the last one.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "unMessages.h"

class TPascalParser;
class TToken;

class TTokenCursor {
public:
  TTokenCursor();
  ~TTokenCursor();
  TTokenCursor(const TTokenCursor&) = delete;
  TTokenCursor& operator=(const TTokenCursor&) = delete;

  // Hands the (preprocessed) source to the stream.
  void SetText(const std::string& text);
  // Fills the window from the start of the text and forgets any log; once per compile.
  void Start();

  const TToken& Cur() const;
  const TToken& Next() const;
  const TToken& Next2() const;
  void Advance();
  // True when no token is left to consume.
  bool AtEnd() const;
  // Position of the current token (line high, column low).
  TSourcePos CurPosition() const;
  bool NextIs(const char* lowerText) const;
  bool NextIsReservedWord() const;
  // Skips tokens until the next token is ";" or the text ends.
  void SkipToSemicolon();

  // Starts logging (or goes on logging) and answers where the current window is in the log.
  std::size_t Mark();
  // Shows the logged windows from `window` (a Mark's) on again.
  void Replay(std::size_t window);
  // Ends a mark; the log is dropped with the last one unless a replay still reads it.
  void Release();

private:
  struct TokenWindow;
  static constexpr std::size_t kStreamWindow = static_cast<std::size_t>(-1);
  std::unique_ptr<TPascalParser> stream_;
  std::unique_ptr<TToken> emptyToken_;
  std::vector<TokenWindow> log_;
  std::size_t replayed_ = kStreamWindow;  // the logged window shown, or the stream's
  int marks_ = 0;
};
