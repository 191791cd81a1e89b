#pragma once
// "Page Setup": the header texts and the print options of the print command and the preview.
#include <QDialog>

#include "PageSetup.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class TPageSetupDlg : public QDialog {
  Q_OBJECT
public:
  explicit TPageSetupDlg(QWidget* parent = nullptr);
  void SetSetup(const TPageSetup& setup);
  TPageSetup Setup() const;
  QLineEdit *Edit1, *Edit2;
  QCheckBox *checkHead, *CheckBoxLnN, *JvXPCheckbox1;
  QPushButton *OKBtn, *CancelBtn;
};
