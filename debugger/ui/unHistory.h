#pragma once
// "History": the newest 500 executed instructions. The text is read from the simulator's
// ring after each run or step, never per instruction. The lines are AVR assembly and are
// coloured by the editor pages' assembly scanner with the current colour scheme.
#include <QWidget>

#include "IDebugView.h"

class QsciScintilla;
class TAVRSimulator;
class TSynLexerAdapter;
class TSchemeHighlighters;

class TfrmHistory : public QWidget, public IDebugView {
  Q_OBJECT
public:
  // Follows the colours of `scheme` (the running IDE's scheme by default) as they change.
  explicit TfrmHistory(QWidget* parent = nullptr, TSchemeHighlighters* scheme = nullptr);
  ~TfrmHistory() override;
  // ---- IDebugView: the ring starts empty at each start and is shown after each run ----
  QWidget* Widget() override { return this; }
  TDebugViewCommand Command() const override;
  void AttachSimulator(TAVRSimulator* sim) override { SetSimulator(sim); }
  void DebugStarted() override { Clear1Click(); }
  void RunEnded() override { Refresh(); }

  void SetSimulator(TAVRSimulator* sim);
  // Shows the simulator's ring.
  void Refresh();
  void Clear1Click();
  QsciScintilla* Editor() const { return mHistory; }
  TSynLexerAdapter* Lexer() const { return Lexer_; }
  // Takes the colours of the scheme's assembly highlighter again.
  void TakeScheme();

private:
  TAVRSimulator* Sim = nullptr;
  QsciScintilla* mHistory;
  TSynLexerAdapter* Lexer_;
  TSchemeHighlighters* Scheme;
  int SchemeHook = 0;
  bool SchemePending = false;
};
