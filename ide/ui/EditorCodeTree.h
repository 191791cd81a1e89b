#pragma once
// The background parse of one code editor page and the code tree it feeds. A parse starts
// when the text has rested for the parse delay (Timer1); it runs on the thread pool on its
// own copy of the text and its own parser, and the page keeps the last finished parser for
// every reader. An edit made while a parse runs gets a parse of its own when that one ends.
// ".asm" and ".qil" files get a label scan instead. The tree (TreeView1) starts hidden on the
// page; the code explorer shows it while its page is active.
#include <QObject>
#include <QPointer>
#include <QFutureWatcher>
#include <QString>
#include <functional>
#include <memory>

#include "PascalParser30.h"

class QTimer;
class QTreeWidget;
class QWidget;
class QsciScintilla;
class IEditorPage;
class IIdeShell;

class TEditorCodeTree : public QObject {
  Q_OBJECT
public:
  // `owner` (the page's widget) holds the tree and the timer; `page` gives the file name and
  // moves the caret; `shell` (may be null) says whether a batch build runs.
  TEditorCodeTree(QsciScintilla* editor, IEditorPage& page, QWidget* owner, IIdeShell* shell);
  ~TEditorCodeTree() override;

  QTreeWidget* TreeView1 = nullptr;  // the code tree, shown in the code explorer
  QTimer* Timer1 = nullptr;          // the parse delay

  // The last finished parse; it stays alive for every reader until the next one finishes.
  std::shared_ptr<const TPascalParser30> Parser() const { return parser_; }
  const TElementList* Elements() const;
  bool ParseRunning() const;
  // Starts what the parse timer starts: the label scan of ".asm"/".qil", else a parse.
  void Timer1Timer();
  void UpdateCodeTree();
  void FillLabelTree();
  void GotoTreeElement();
  QString CodeTreeText() const;
  // After each finished parse, before ParseFinished (the page's pair marks).
  std::function<void()> OnParsed;

signals:
  void ParseFinished();
  void TreeChanged();

private:
  void ParseDone();

  QsciScintilla* SynEdit1;
  IEditorPage& page_;
  QWidget* owner_;
  IIdeShell* shell_;
  std::shared_ptr<const TPascalParser30> parser_;
  std::unique_ptr<TElementList> labels_;
  QPointer<QFutureWatcher<std::shared_ptr<TPascalParser30>>> watcher_;
  QPointer<QTreeWidget> tree_;  // the code tree, wherever it is shown
  bool reparse_ = false;
};
