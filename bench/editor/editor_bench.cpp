// Styling speed of the code editor: a generated 20,000-line source is loaded into a page
// and styled whole (goal: under 200 ms), then one character is typed at its end, which must
// restyle only that line. Run: QT_QPA_PLATFORM=offscreen build/bin/editor-bench
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cstdio>

#include "SynLexerAdapter.h"
#include "unCodeEditor.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.path() + "/big.apas";
  {
    QByteArray text = "program big;\n";
    for (int i = 0; text.count('\n') < 19999; ++i)
      text += QByteArray("procedure p") + QByteArray::number(i) + "(var a: byte; b: word); { routine }\n"
              "var x: longint;\nbegin\n  x := $1F + %101 + 0x10 + 1.5E3; // sum\n  asm\n    ldi r16, 1\n  end;\nend;\n";
    text += "begin\nend.\n";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
  }
  TfrmCodeEditor page(nullptr);
  QsciScintilla* e = page.SynEdit1;
  QElapsedTimer t;
  t.start();
  page.LoadFile(path);
  const long length = e->SendScintilla(QsciScintilla::SCI_GETLENGTH);
  e->SendScintilla(QsciScintilla::SCI_COLOURISE, 0L, -1L);
  const qint64 whole = t.elapsed();
  const long styledTo = e->SendScintilla(QsciScintilla::SCI_GETENDSTYLED);
  std::printf("lines %d, bytes %ld: load and style whole %lld ms (goal < 200 ms)%s\n", e->lines(), length,
              static_cast<long long>(whole), styledTo == length ? "" : " [not styled to the end]");

  // Typing at the end: only the changed line is styled again.
  const int last = e->lines() - 1;
  e->setCursorPosition(last, 0);
  const long lastLineStart = e->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, last);
  t.restart();
  int mostLines = 0;
  for (int i = 0; i < 100; ++i) {
    e->SendScintilla(QsciScintilla::SCI_ADDTEXT, 1L, "x");
    // As a repaint does: from where the edit left the text unstyled.
    e->SendScintilla(QsciScintilla::SCI_COLOURISE, e->SendScintilla(QsciScintilla::SCI_GETENDSTYLED), -1L);
    mostLines = std::max(mostLines, page.Lexer()->LastStyledLines());
  }
  const qint64 typing = t.elapsed();
  std::printf("100 keystrokes at the end, each restyled: %lld ms (%.2f ms each), at most %d line(s) styled per key\n",
              static_cast<long long>(typing), typing / 100.0, mostLines);
  (void)lastLineStart;
  return whole < 200 ? 0 : 1;
}
