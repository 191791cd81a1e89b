#pragma once
// The completion list of the editor: two columns (the kind word, then the name with its
// parameters) drawn from formatted display texts ("\color{n}", "\column{}", "\style{+B}",
// "\style{-B}"), filtered by the word typed so far. Enter, Tab or an end-of-token character
// inserts the chosen entry; Esc closes the list.
#include <QFrame>
#include <QStringList>
#include <functional>
#include <vector>

class QListWidget;
class QsciScintilla;

// A display text as HTML for each column (colours are BGR numbers; a negative one returns
// to the default colour).
QStringList CompletionColumnsHtml(const QString& display);

class TCompletionPopup : public QFrame {
  Q_OBJECT
public:
  struct Entry {
    QString insert;
    QString display;
  };
  explicit TCompletionPopup(QsciScintilla* editor);

  // Shows the entries at the caret, filtered by the word left of the caret.
  void Show(std::vector<Entry> entries);
  // The entries listed now (insert texts), in order.
  QStringList Listed() const;
  // Inserts the current entry in place of the typed word and closes.
  void Accept();
  QListWidget* List() const { return list_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QString TypedWord(long* start = nullptr) const;
  void Refill();

  QsciScintilla* editor_;
  QListWidget* list_;
  std::vector<Entry> entries_;
};
