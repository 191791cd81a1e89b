/*
 * Answers the editor's requests for completion, parameter hints and declarations. Each request
 * takes the page's last parse and, when there is one, the symbol table, passes them to the code
 * assistance functions, and shows the result as a popup list, a call tip or a caret move.
 */
#include "EditorAssistant.h"

#include <Qsci/qsciscintilla.h>

#include "CodeAssist.h"
#include "CompletionPopup.h"
#include "EditorPage.h"
#include "PascalParser30.h"

std::string JoinCrLf(const QString& text) {
  QString t = text;
  // CR LF goes first; otherwise its CR would become a line end of its own. "a\r\nb\rc" ends as
  // "a\r\nb\r\nc".
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  t.replace("\n", "\r\n");
  return t.toUtf8().toStdString();
}

TEditorAssistant::TEditorAssistant(QsciScintilla* editor, IEditorPage& page, ParserSource parser)
    : SynEdit1(editor), page_(page), parser_(std::move(parser)) {}

void TEditorAssistant::ShowCompletion() {
  std::shared_ptr<const TPascalParser30> parser = parser_();
  // Before the first finished parse the text is parsed here, in the calling thread, so the list
  // need not wait.
  if (!parser) {
    auto fresh = std::make_shared<TPascalParser30>();
    fresh->SourceStream = JoinCrLf(SynEdit1->text());
    fresh->Parse();
    parser = fresh;
  }
  const auto list = BuildCompletionList(*parser, page_.CaretLine(), SymbolTable ? SymbolTable() : nullptr,
                                        page_.FileName().toStdString());
  CompletionInserts.clear();
  std::vector<TCompletionPopup::Entry> entries;
  for (const auto& e : list) {
    CompletionInserts << QString::fromStdString(e.Insert);
    entries.push_back({QString::fromStdString(e.Insert), QString::fromStdString(e.Display)});
  }
  if (!completion_) completion_ = new TCompletionPopup(SynEdit1);
  completion_->Show(std::move(entries));
}

void TEditorAssistant::ShowParamHint() {
  HintText.clear();
  HintIndex = -1;
  const std::shared_ptr<const TPascalParser30> parsed = parser_();
  if (!parsed && !SymbolTable) return;
  int l = 0, c = 0;
  SynEdit1->getCursorPosition(&l, &c);
  QString line = SynEdit1->text(l);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  static const TElementList none;
  // The reference points into the parse result; the shared pointer above keeps that alive even if
  // the page gets a newer parse.
  const TElementList& elements = parsed ? parsed->ElementList() : none;
  // The cursor column counts from 0, hence c + 1.
  const TParamHint hint = ScanParamHint(line.toStdString(), c + 1, elements, SymbolTable ? SymbolTable() : nullptr);
  if (!hint.Found) return;
  // One item per parameter ("\"a: byte;\", \"b: word;\""); the emphasised one is highlighted.
  QStringList items;
  const QString text = QString::fromStdString(hint.Text);
  for (int i = text.indexOf('"'); i >= 0;) {
    const int j = text.indexOf('"', i + 1);
    if (j < 0) break;
    items << text.mid(i + 1, j - i - 1);
    i = text.indexOf('"', j + 1);
  }
  HintText = items.join(' ');
  HintIndex = hint.Index;
  int from = 0;
  // The highlight is given in UTF-8 bytes, plus one for each joining space. For "a: byte; b:
  // word;" with index 1, from is 9 and to is 17. An index past the last item gives an empty range.
  for (int i = 0; i < hint.Index && i < items.size(); ++i) from += items[i].toUtf8().size() + 1;
  const int to = hint.Index < items.size() ? from + static_cast<int>(items[hint.Index].toUtf8().size()) : from;
  const QByteArray tip = HintText.toUtf8();
  SynEdit1->SendScintilla(QsciScintilla::SCI_CALLTIPSHOW, SynEdit1->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS),
                          tip.constData());
  SynEdit1->SendScintilla(QsciScintilla::SCI_CALLTIPSETHLT, from, to);
}

void TEditorAssistant::FindDeclaration() {
  const QString word = page_.WordAtCursor();
  if (word.isEmpty()) return;
  static const TElementList none;
  const std::shared_ptr<const TPascalParser30> parsed = parser_();
  const TElementList& elements = parsed ? parsed->ElementList() : none;
  // The leading :: picks the free function; without it the name would mean this method.
  const TDeclarationTarget t = ::FindDeclaration(word.toStdString(), elements, SymbolTable ? SymbolTable() : nullptr,
                                                 FindInSearchPath);
  if (t.What == TDeclarationTarget::GotoLine) {
    page_.GotoLineColumn(t.Line, t.Column);
  } else if (t.What == TDeclarationTarget::OpenFile && OpenFileAt) {
    // A target without a line just opens the file.
    if (IEditorPage* page = OpenFileAt(QString::fromStdString(t.Path)); page && t.Line > 0)
      page->GotoLineColumn(t.Line, t.Column);
  }
}

