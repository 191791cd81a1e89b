#pragma once
// The search dialog "Search Text" and the replace dialog "Replace text": they only collect
// the options and texts of a search in the active editor; the editor searches. OK moves the
// search text (and the replace text) to the top of its history.
#include <QDialog>

#include "SearchDialogs.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

class TTextSearchDialog : public QDialog {
  Q_OBJECT
public:
  explicit TTextSearchDialog(QWidget* parent = nullptr, bool replace = false);
  // Fills the controls from the settings, and copies them back (the histories at most ten).
  virtual void SetSettings(const TSearchSettings& s);
  virtual void GetSettings(TSearchSettings& s) const;

  QComboBox* cbSearchText;
  QCheckBox *cbSearchCaseSensitive, *cbSearchWholeWords, *cbSearchFromCursor, *cbSearchSelectedOnly,
      *cbRegularExpression;
  QRadioButton *rbForward, *rbBackward;
  QPushButton *btnOK, *btnCancel;

protected:
  void done(int result) override;
  QComboBox* replaceBox_ = nullptr;
};

class TTextReplaceDialog : public TTextSearchDialog {
  Q_OBJECT
public:
  explicit TTextReplaceDialog(QWidget* parent = nullptr);
  void SetSettings(const TSearchSettings& s) override;
  void GetSettings(TSearchSettings& s) const override;
  QComboBox* cbReplaceText;
};

// Installs these dialogs for the editor pages.
void InstallSearchDialogs();
