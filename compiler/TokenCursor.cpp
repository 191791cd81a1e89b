/*
 * Serves the grammar a three-token window that comes either from the live stream or from a log of
 * earlier windows. replayed_ chooses the source: kStreamWindow means the stream, any other value
 * is an index into log_. Mark starts the log, Advance extends it or steps through it, and Replay
 * goes back in it; each Mark needs its own Release.
 */
#include "TokenCursor.h"

#include "unPascalParser.h"

struct TTokenCursor::TokenWindow {
  TToken Cur, Next, Next2;
};

TTokenCursor::TTokenCursor() : stream_(std::make_unique<TPascalParser>()), emptyToken_(std::make_unique<TToken>()) {}

TTokenCursor::~TTokenCursor() = default;

void TTokenCursor::SetText(const std::string& text) { stream_->SetText(text); }

void TTokenCursor::Start() {
  log_.clear();
  replayed_ = kStreamWindow;
  marks_ = 0;
  stream_->Prime();
}

// The reference may point into log_ or the stream, so use it only until the next Advance or Mark.
const TToken& TTokenCursor::Cur() const {
  if (replayed_ != kStreamWindow) return log_[replayed_].Cur;
  return stream_->CurToken ? *stream_->CurToken : *emptyToken_;
}
const TToken& TTokenCursor::Next() const {
  if (replayed_ != kStreamWindow) return log_[replayed_].Next;
  return stream_->NextToken ? *stream_->NextToken : *emptyToken_;
}
const TToken& TTokenCursor::Next2() const {
  if (replayed_ != kStreamWindow) return log_[replayed_].Next2;
  return stream_->NextToken2 ? *stream_->NextToken2 : *emptyToken_;
}

void TTokenCursor::Advance() {
  if (replayed_ != kStreamWindow) {
    // The last logged window is the stream's own: the replay has caught up with it.
    if (++replayed_ + 1 >= log_.size()) {
      replayed_ = kStreamWindow;
      // A held mark is an index into the log, so the log must stay while one exists.
      if (marks_ == 0) log_.clear();
    }
    return;
  }
  stream_->Advance();
  if (marks_ > 0) log_.push_back({Cur(), Next(), Next2()});
}

bool TTokenCursor::AtEnd() const { return Next().Kind == tokEnd; }
TSourcePos TTokenCursor::CurPosition() const { return MakePosition(Cur().Line, Cur().Column); }
bool TTokenCursor::NextIs(const char* lowerText) const { return Next().LowerText == lowerText; }
bool TTokenCursor::NextIsReservedWord() const { return Next().Kind == tokKeyword; }

void TTokenCursor::SkipToSemicolon() {
  while (!AtEnd() && Next().LowerText != ";") Advance();
}

// While marks are held and nothing is replayed, the log's last window is the stream's.
std::size_t TTokenCursor::Mark() {
  std::size_t window;
  if (replayed_ == kStreamWindow) {
    // The first mark logs the window already showing, since Advance logs only later ones.
    if (log_.empty()) log_.push_back({Cur(), Next(), Next2()});
    window = log_.size() - 1;
  } else {
    window = replayed_;
  }
  ++marks_;
  return window;
}

// The last logged window equals the stream's, so replaying it means simply reading the stream.
void TTokenCursor::Replay(std::size_t window) { replayed_ = window + 1 < log_.size() ? window : kStreamWindow; }

void TTokenCursor::Release() {
  if (--marks_ > 0) return;
  // During a replay the log is still being read; Advance clears it on catching up.
  if (replayed_ == kStreamWindow) log_.clear();
}
