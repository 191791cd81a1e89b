#pragma once
// The compiler's token stream: the Pascal scanner run over a whole preprocessed source,
// with spaces, line breaks, comments and directives dropped, and a window of four tokens
// (the previous one, the current one that was just consumed, the next one and the one
// after it). Tokens carry their line and column for the compiler's messages.
#include <functional>
#include <memory>
#include <string>

#include "SynHighlighterPas.h"

class TToken {
 public:
  std::string Text;       // the token as written
  std::string LowerText;  // the same in lower case (ASCII); words are compared through it
  int Position = 0;       // offset of the first character in the text, from 0
  int Line = 1;           // from 1
  int Column = 1;         // from 1
  TPasTokenKind Kind = tokUnknown;

  // Sets Text and LowerText together.
  void SetText(std::string text);
};

using TCommentEvent = std::function<void(const std::string& CommentText)>;
using TEolEvent = std::function<void()>;
using TDirecEvent = std::function<void(const std::string& DirecText)>;

class TPascalParser : public TSynPasSyn {
 public:
  TPascalParser();

  // Hands over the whole source (SetLine with the text as one line).
  void SetText(std::string source) { SetLine(std::move(source), 0); }

  // Fills the window from the start of the text; called once per compile after the text
  // was set. Comments are kept in this first window: the program and unit headers skip
  // them. Directives are dropped, as everywhere in the stream.
  void Prime();
  // Moves the window on by one token.
  void Advance();

  int LineCounter() const { return fLineCounter; }
  int ColumnCounter() const { return fColumnCounter; }

  // The window; each slot owns its token and is never empty once the stream exists.
  std::unique_ptr<TToken> PrevToken;
  std::unique_ptr<TToken> CurToken;
  std::unique_ptr<TToken> NextToken;
  std::unique_ptr<TToken> NextToken2;

  // Events. The stream raises only onDirective (for each directive it drops, in text order);
  // CommentH and EndOfLine are kept for handlers that want them but are not raised.
  TCommentEvent CommentH;
  TEolEvent EndOfLine;
  TDirecEvent onDirective;

 private:
  // Skips tokens of the dropped kinds from the current scanner token on, counting lines and
  // columns, and stops at the first other token or the end.
  void SkipDropped(bool skipComments);
  // A token for the scanner's current token at the counters' position.
  std::unique_ptr<TToken> TakeToken();
  // Scans on to the next token that is kept and takes it.
  std::unique_ptr<TToken> FetchToken(bool skipComments);
  // Drops each directive that stands in NextToken, raising onDirective for it.
  void DropDirectivesFromNext(bool skipComments);
  void AccountFor();
  void RaiseDirective(const TToken& token);

  int fLineCounter = 1;
  int fColumnCounter = 1;
};
