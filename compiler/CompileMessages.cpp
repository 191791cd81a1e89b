/*
 * Routes a compile's messages to the callbacks in the settings. Error and ErrorInPlace first flush
 * the queue of held messages, so that messages arrive in the order they were given. Hints and
 * warnings pass through SendOrHold, which queues them as closures while holds_ is above zero. Hold
 * answers a mark in that queue, which DropHeldSince takes to cut it back.
 */
#include "CompileMessages.h"

#include "CompilerSettings.h"
#include "StatementContext.h"
#include "TokenCursor.h"
#include "unPascalParser.h"

TCompileMessages::TCompileMessages(const TCompilerSettings& settings, TTokenCursor& tokens,
                                   const TStatementContext& statement)
    : settings_(settings), tokens_(tokens), statement_(statement) {}

int TCompileMessages::Error(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  SendHeld();
  // Counted before the test, so the 99th error is the last one reported.
  ++count_;
  // Past a source nested too deeply the rules only unwind: what they would report are
  // follow-on errors of that one fault.
  if (count_ >= 100 || statement_.NestingExceeded) return code;
  SendBuildMessage(settings_.OnError, code, position, fileName_, FormatTableMessage(TMessageTable::Errors, code, a1, a2),
                   mkError);
  tokens_.SkipToSemicolon();
  return code;
}

void TCompileMessages::ErrorInPlace(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  SendHeld();
  ++count_;
  if (count_ < 100)
    SendBuildMessage(settings_.OnError, code, position, fileName_, FormatTableMessage(TMessageTable::Errors, code, a1, a2),
                     mkError);
}

void TCompileMessages::Hint(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  if (code == hcVariableNotUsed) return;  // "declared, but was not used" is never shown
  SendOrHold(code, position, FormatTableMessage(TMessageTable::Hints, code, a1, a2), mkHint);
}

void TCompileMessages::Warning(int code, TSourcePos position, const std::string& a1, const std::string& a2) {
  SendOrHold(code, position, FormatTableMessage(TMessageTable::Hints, code, a1, a2), mkWarning);
}

void TCompileMessages::SendOrHold(int code, TSourcePos position, const std::string& text, int kind) {
  // Code, position and text are copied, as a held message is sent after this call has returned;
  // the file name is read only on sending.
  auto send = [this, code, position, text, kind] {
    SendBuildMessage(settings_.OnHint, code, position, fileName_, text, static_cast<uint8_t>(kind));
  };
  if (holds_ > 0) held_.push_back(send);
  else send();
}

bool TCompileMessages::Expect(const std::string& text) {
  const TToken& cur = tokens_.Cur();
  if (cur.LowerText == text) return false;
  Error(ecExpected, tokens_.CurPosition(), text, cur.Text);
  return true;
}

std::size_t TCompileMessages::Hold() {
  ++holds_;
  return held_.size();
}

void TCompileMessages::DropHeldSince(std::size_t count) {
  // With a mark of 2 and five held, the last three go. If an error has emptied the queue since, it
  // is shorter than the mark and must not grow.
  if (held_.size() > count) held_.resize(count);
}

void TCompileMessages::Release(bool send) {
  // Holds nest: only the release that brings the count to 0 looks at send.
  if (--holds_ > 0) return;
  if (send) SendHeld();
}

void TCompileMessages::SendHeld() {
  // Emptying held_ first means that a message held during the sending joins a new list and cannot
  // disturb this loop.
  std::vector<std::function<void()>> held;
  held.swap(held_);
  for (auto& send : held) send();
}

void TCompileMessages::ResetHolds() {
  holds_ = 0;
  held_.clear();
}
