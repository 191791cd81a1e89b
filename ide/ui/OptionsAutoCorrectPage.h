#pragma once
// The "AutoCorrect" page of the "Preferences" dialog: the pairs of a word and its correction
// that the editor applies when a blank or a punctuation key follows the word.
#include <QWidget>

#include "IdeOptions.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class TOptionChecks;

class TOptionsAutoCorrectPage : public QWidget {
public:
  TOptionsAutoCorrectPage(TOptionChecks& checks, QWidget* parent);

  void Load(const TIdeOptions& o);
  void Store(TIdeOptions& o) const;

  void AddCorrection();
  void RemoveCorrection();

  QTableWidget* CorrectValuesListEditor;
  QLineEdit *LabeledEdit1, *LabeledEdit2;
  QPushButton *JvXPButton13, *JvXPButton14;
};
