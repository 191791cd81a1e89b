/*
 * Draws the line numbers, the gutter images and the coloured lines of an editor from line lists
 * that count from 1, while the editor's own calls count from 0. The setters store new lines and
 * end in RefreshMarks, which wipes the drawn marks and builds them again; GutterImage picks the
 * image there, RefreshMarks itself the colour. The numbers take a separate path, from GutterText
 * through UpdateGutter into the margin text. MarkRange is the shared way to fill an indicator,
 * used for the line text here and for the pair marks.
 */
#include "EditorMarks.h"

#include <QPainter>
#include <QPainterPath>
#include <Qsci/qsciscintilla.h>
#include <algorithm>

#include "EditorMarkers.h"
#include "SynLexerAdapter.h"

using namespace editor_markers;

namespace {

// The index is also the marker number the image is registered under, so cases 0 to 4 must keep the
// order of the Marker enum and of GutterImage's answers. Another index gives an empty, transparent
// image.
QPixmap DebuggerImage(int index) {
  QPixmap pm(14, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (index) {
    case 0:  // executable line: a small blue dot
      p.setBrush(QColor(0, 0, 255));
      p.setPen(Qt::NoPen);
      p.drawEllipse(QRectF(4.5, 4.5, 5, 5));
      break;
    case 1:
    case 2: {  // execution point: a green arrow pointing right
      QPainterPath path;
      path.moveTo(1, 4);
      path.lineTo(7, 4);
      path.lineTo(7, 1);
      path.lineTo(13, 7);
      path.lineTo(7, 13);
      path.lineTo(7, 10);
      path.lineTo(1, 10);
      path.closeSubpath();
      p.setBrush(QColor(0, 160, 0));
      p.setPen(QPen(QColor(0, 90, 0), 1));
      p.drawPath(path);
      break;
    }
    case 3:
    case 4: {  // breakpoint: a red square with a white check mark or cross
      p.setBrush(QColor(220, 0, 0));
      p.setPen(QPen(QColor(128, 0, 0), 1));
      p.drawRect(QRectF(1.5, 1.5, 11, 11));
      p.setPen(QPen(Qt::white, 2));
      if (index == 3) {
        p.drawLine(QPointF(4, 7), QPointF(6, 10));
        p.drawLine(QPointF(6, 10), QPointF(10, 4));
      } else {
        p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
      }
      break;
    }
  }
  return pm;
}

}  // namespace

TEditorMarks::TEditorMarks(QsciScintilla* editor) : SynEdit1(editor) {
  // Gutter: numbers and bullets, then the debugger's images.
  QFont gutterFont = TSynLexerAdapter::EditorFont();
  gutterFont.setPointSize(8);
  // The font has to be set before ShowGutter, which measures the number margin's width in it.
  SynEdit1->setMarginsFont(gutterFont);
  SynEdit1->setMarginType(kGutterMargin, QsciScintilla::TextMarginRightJustified);
  SynEdit1->setMarginMarkerMask(kGutterMargin, 0);
  SynEdit1->setMarginType(kImageMargin, QsciScintilla::SymbolMargin);
  // 0x1F is bits 0 to 4, the five images. The colour markers 5 to 7 are left out of the mask, and
  // a marker that no margin takes colours the background of its whole line.
  SynEdit1->setMarginMarkerMask(kImageMargin, 0x1F);
  ShowGutter(true);
  SynEdit1->setMarginSensitivity(kGutterMargin, true);
  SynEdit1->setMarginSensitivity(kImageMargin, true);
  for (int i = 0; i < 5; ++i) SynEdit1->markerDefine(DebuggerImage(i), i);
  const std::pair<int, QColor> lineColours[] = {
      {mkExecLine, QColor(0, 0, 255)}, {mkErrorLine, QColor(128, 0, 0)}, {mkBreakLine, QColor(255, 0, 0)}};
  for (const auto& [m, c] : lineColours) {
    SynEdit1->markerDefine(QsciScintilla::Background, m);
    SynEdit1->setMarkerBackgroundColor(c, m);
  }
  // This indicator style recolours the text it covers, so text on a dark line turns white without
  // a change to the highlighter's styles.
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, kIndLineText, INDIC_TEXTFORE);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICSETFORE, kIndLineText, 0xFFFFFF);
}

QString TEditorMarks::GutterText(int line) const {
  int caretLine = 0, caretColumn = 0;
  SynEdit1->getCursorPosition(&caretLine, &caretColumn);
  if (line == caretLine + 1 || line % 5 == 0) return QString::number(line);
  return QString(QChar(0x2022));  // a bullet
}

int TEditorMarks::GutterImage(int line) const {
  const bool e = FindExecutableMark(line) != nullptr;
  const bool b = FindBreakpointMark(line) != nullptr;
  // The execution point hides the other images. A breakpoint on a line with code gets the check
  // mark (3), one on a line without code the cross (4).
  if (line == ExecutionLine) return 1;
  if (e && b) return 3;
  if (e) return 0;
  if (b) return 4;
  return -1;
}

void TEditorMarks::UpdateGutter() {
  const int first = SynEdit1->firstVisibleLine();
  const int visible = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
  const int last = std::min(SynEdit1->lines(), first + visible + 1);
  for (int l = first; l < last; ++l) {
    // The loop counts display lines, which differ from document lines when text is wrapped or
    // folded; the margin text belongs to document lines.
    const long docLine = SynEdit1->SendScintilla(QsciScintilla::SCI_DOCLINEFROMVISIBLE, l);
    SynEdit1->setMarginText(static_cast<int>(docLine), GutterText(static_cast<int>(docLine) + 1),
                            QsciScintilla::STYLE_LINENUMBER);
  }
}

void TEditorMarks::RefreshMarks() {
  const bool any = ExecutableLines.Count() > 0 || Breakpoints.Count() > 0 || ExecutionLine > 0 || ErrorLine > 0;
  // When the last mark goes, marksDrawn_ is still true, so one more pass runs to erase what is on
  // the text. After that, calls return here at once.
  if (!any && !marksDrawn_) return;  // nothing drawn, nothing to draw
  marksDrawn_ = any;
  for (int m = 0; m <= mkBreakLine; ++m) SynEdit1->markerDeleteAll(m);
  const long length = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  // The clear call works on the current indicator, so the selection must come first.
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, kIndLineText);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, length);
  std::vector<int> lines;
  for (const TEditorLines* list : {&ExecutableLines, &Breakpoints})
    for (int i = 0; i < list->Count(); ++i) lines.push_back(static_cast<int>(list->Object(i)->Line));
  lines.push_back(ExecutionLine);
  lines.push_back(ErrorLine);
  for (int line : lines) {
    // This drops the 0 and -1 that mean no line, and marks beyond the end of a shortened text.
    // Such marks stay in their lists and show again on a redraw once the text is long enough.
    if (line < 1 || line > SynEdit1->lines()) continue;
    const int image = GutterImage(line);
    if (image >= 0) SynEdit1->markerAdd(line - 1, image);
    int colour = -1;
    // Only one colour is given, in the order execution, error, breakpoint. A breakpoint on a line
    // without code takes the dark error colour instead of the bright red.
    if (line == ExecutionLine) colour = mkExecLine;
    else if (line == ErrorLine) colour = mkErrorLine;
    else if (FindBreakpointMark(line)) colour = FindExecutableMark(line) ? mkBreakLine : mkErrorLine;
    if (colour < 0) continue;
    SynEdit1->markerAdd(line - 1, colour);
    const long start = SynEdit1->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, line - 1);
    const long end = SynEdit1->SendScintilla(QsciScintilla::SCI_GETLINEENDPOSITION, line - 1);
    MarkRange(kIndLineText, start, end - start);
  }
}

// The indicator stays the current one afterwards, so code that clears or fills directly must
// select its own first.
void TEditorMarks::MarkRange(int indicator, long start, long length) {
  if (length <= 0) return;
  SynEdit1->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, indicator);
  SynEdit1->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, start, length);
}

void TEditorMarks::SetBreakpointLines(const std::vector<int>& lines) {
  Breakpoints.Clear();
  for (int line : lines) Breakpoints.AddMark(line, 1);
  RefreshMarks();
}

void TEditorMarks::SetExecutableLines(const std::vector<int>& lines) {
  ExecutableLines.Clear();
  for (int line : lines) ExecutableLines.AddMark(line, 0);
  RefreshMarks();
}

void TEditorMarks::SetExecutionLine(int line) {
  // A line beyond the text leaves the old execution line in place; 0 or -1 passes and removes it.
  if (line > SynEdit1->lines()) return;
  ExecutionLine = line;
  if (line > 0) {
    const int top = SynEdit1->firstVisibleLine() + 1;
    const int visible = static_cast<int>(SynEdit1->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
    if (line < top) SynEdit1->setFirstVisibleLine(std::max(1, line - 5) - 1);
    else if (top + visible - line <= 2) SynEdit1->setFirstVisibleLine(std::max(1, line - 3) - 1);
    SynEdit1->setCursorPosition(line - 1, 0);
  }
  RefreshMarks();
}

void TEditorMarks::ShowGutter(bool visible) {
  if (visible) SynEdit1->setMarginWidth(kGutterMargin, "000000");
  else SynEdit1->setMarginWidth(kGutterMargin, 0);
  SynEdit1->setMarginWidth(kImageMargin, visible ? 18 : 0);
}

