#include "unPascalParser.h"

void TToken::SetText(std::string text) {
  Text = std::move(text);
  LowerText = Text;
  for (char& c : LowerText)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
}

TPascalParser::TPascalParser()
    : PrevToken(std::make_unique<TToken>()),
      CurToken(std::make_unique<TToken>()),
      NextToken(std::make_unique<TToken>()),
      NextToken2(std::make_unique<TToken>()) {}

void TPascalParser::AccountFor() {
  std::string_view text = GetTokenView();
  if (fTokenID == tokSpace && text.find('\n') != std::string_view::npos) {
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
  // Setting the text scanned the first token already.
  SkipDropped(false);
  CurToken = TakeToken();
  Next();
  SkipDropped(false);
  NextToken = TakeToken();
  Next();
  SkipDropped(false);
  NextToken2 = TakeToken();
  if (CurToken->Kind == tokDirective) RaiseDirective(*CurToken);
}

void TPascalParser::Advance() {
  PrevToken = std::move(CurToken);
  CurToken = std::move(NextToken);
  NextToken = std::move(NextToken2);
  Next();
  SkipDropped(true);
  NextToken2 = TakeToken();
  // Directives never reach the compiler: drop each one that moved up into NextToken.
  // The loop ends because the end of the text is never a directive.
  while (NextToken->Kind == tokDirective) {
    RaiseDirective(*NextToken);
    NextToken = std::move(NextToken2);
    Next();
    SkipDropped(true);
    NextToken2 = TakeToken();
  }
}
