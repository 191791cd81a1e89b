#pragma once
// The gutter and the debugger's marks of one code editor page: line numbers (the caret's
// line and every fifth, bullets between), the images of executable lines, breakpoints and
// the execution point, and the colours of the execution, error and breakpoint lines. The
// marks are kept as lists by line number and drawn again from them after every change, so a
// mark stays at its line number while the text is edited.
#include <QString>
#include <vector>

#include "IdeClasses.h"

class QsciScintilla;

class TEditorMarks {
public:
  // Sets up the editor's margins, images and line colours.
  explicit TEditorMarks(QsciScintilla* editor);

  int ExecutionLine = 0;  // 0 or -1: none
  int ErrorLine = 0;      // 0: none; -1: cleared by a key
  TEditorLines ExecutableLines{true};
  TEditorLines Breakpoints{true};

  void SetExecutionLine(int line);
  void SetBreakpointLines(const std::vector<int>& lines);
  void SetExecutableLines(const std::vector<int>& lines);
  TLineInfo* FindExecutableMark(int line) const { return ExecutableLines.FindLine(line); }
  TLineInfo* FindBreakpointMark(int line) const { return Breakpoints.FindLine(line); }
  // Redraws the gutter images and line colours from the marks lists (after the debugger
  // changed them, and after every edit).
  void RefreshMarks();
  // Gutter: the text of a line (number or bullet) and its image (-1 none, else 0 ... 4).
  QString GutterText(int line) const;
  int GutterImage(int line) const;
  // The numbers of the lines in view (after a scroll or a caret move).
  void UpdateGutter();
  void ShowGutter(bool visible);
  // Fills `indicator` over a range of the text (nothing for an empty one).
  void MarkRange(int indicator, long start, long length);

private:
  QsciScintilla* SynEdit1;
  bool marksDrawn_ = false;  // line marks or colours are on the text
};
