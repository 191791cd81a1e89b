#include "unPascalParser.h"

#include "Paths.h"

void TToken::SetText(std::string text) {
  LowerText = platform::LowerCase(text);
  Text = std::move(text);
}

TPascalParser::TPascalParser()
    : PrevToken(std::make_unique<TToken>()),
      CurToken(std::make_unique<TToken>()),
      NextToken(std::make_unique<TToken>()),
      NextToken2(std::make_unique<TToken>()) {}

void TPascalParser::AccountFor() {
  std::string_view text = GetTokenView();
  // A line ends at CR LF, a lone LF or a lone CR, as the editor shows it.
  if (fTokenID == tokSpace && text.find_first_of("\r\n") != std::string_view::npos) {
    ++fLineCounter;
    fColumnCounter = 1;
  } else if (fTokenID == tokSpace && text == "\t") {
    // A lone TAB moves the column to the editor's next tab stop.
    fColumnCounter += 9;
  } else {
    fColumnCounter += static_cast<int>(text.size());
  }
}

void TPascalParser::SkipDropped(bool skipComments) {
  for (;;) {
    TPasTokenKind kind = GetTokenID();
    if (kind != tokSpace && kind != tokEnd && !(skipComments && kind == tokComment)) return;
    AccountFor();
    Next();
    if (GetEol()) return;
  }
}

std::unique_ptr<TToken> TPascalParser::TakeToken() {
  auto token = std::make_unique<TToken>();
  token->SetText(GetToken());
  token->Position = static_cast<int>(fTokenPos);
  token->Kind = GetTokenID();
  token->Line = fLineCounter;
  token->Column = fColumnCounter;
  fColumnCounter += static_cast<int>(token->Text.size());
  return token;
}

void TPascalParser::RaiseDirective(const TToken& token) {
  if (onDirective) onDirective(token.LowerText);
}

void TPascalParser::Prime() {
  fLineCounter = 1;
  fColumnCounter = 1;
  PrevToken = std::move(CurToken);
  // Setting the text scanned the first token already. Comments stay in this first window
  // (the program and unit headers skip them).
  SkipDropped(false);
  CurToken = TakeToken();
  NextToken = FetchToken(false);
  NextToken2 = FetchToken(false);
  // Directives leave the window here as they do in Advance, so the compiler never meets one
  // as its current or next token, also at the very start of a source.
  while (CurToken->Kind == tokDirective) {
    RaiseDirective(*CurToken);
    CurToken = std::move(NextToken);
    NextToken = std::move(NextToken2);
    NextToken2 = FetchToken(false);
  }
  DropDirectivesFromNext(false);
}

void TPascalParser::Advance() {
  PrevToken = std::move(CurToken);
  CurToken = std::move(NextToken);
  NextToken = std::move(NextToken2);
  NextToken2 = FetchToken(true);
  DropDirectivesFromNext(true);
}

std::unique_ptr<TToken> TPascalParser::FetchToken(bool skipComments) {
  Next();
  SkipDropped(skipComments);
  return TakeToken();
}

void TPascalParser::DropDirectivesFromNext(bool skipComments) {
  // Ends because the end of the text is never a directive.
  while (NextToken->Kind == tokDirective) {
    RaiseDirective(*NextToken);
    NextToken = std::move(NextToken2);
    NextToken2 = FetchToken(skipComments);
  }
}
