#pragma once
// The help: HTML pages shipped in the program folder's "help/" with a keyword index, shown in
// a help window. Requests: the table of contents, a keyword (the index when the keyword is
// not in it), a topic (a page of the folder), close every help window. Without the help
// folder every request does nothing, without a message.
#include <QString>
#include <QWidget>
#include <memory>

#include "HelpIndex.h"

class QTextBrowser;
class IIdeShell;

class THelpWindow : public QWidget {
  Q_OBJECT
public:
  explicit THelpWindow(QWidget* parent = nullptr);
  void ShowFile(const QString& path);  // a page, with an optional "#anchor"
  void ShowHtml(const QString& html, const QString& baseFolder);
  QString CurrentSource() const;
  QTextBrowser* Browser;
};

class THelpService {
public:
  // Reads the index of "<exeDir>help/".
  void Load(const std::string& exeDir);
  bool Available() const { return index_.Available(); }
  // Each answers false (and shows nothing) without the help folder.
  bool ShowContents();
  bool ShowKeyword(const QString& keyword);
  bool ShowTopic(const QString& topic);
  void CloseAll();
  // The help window (null before the first request).
  THelpWindow* Window() const { return window_; }
  const THelpIndex& Index() const { return index_; }

private:
  THelpWindow* EnsureWindow();
  THelpIndex index_;
  THelpWindow* window_ = nullptr;
};

THelpService& HelpService();

// The keyword of the F1 key for the widget with the focus: the word at the caret of an editor
// page ("keyboard shortcuts" when the caret is on no word), else the "HelpKeyword" property
// of the widget or its nearest parent that has one.
QString HelpKeywordFor(IIdeShell& shell, QWidget* focus);
// Shows the help for the keyword of `focus` (HelpKeywordFor), the contents when it has none.
void RequestHelpFor(IIdeShell& shell, QWidget* focus);
// Joins the help to the main window: "&Help" (F1) asks for the keyword of the focused widget
// (the contents when there is none), F1 does the same in every other window of the program,
// and every help window closes with the main window.
void JoinHelp(IIdeShell& shell);
