#pragma once
// What the file and project commands use of the main window's page area beyond IIdeShell:
// making and removing pages, their captions and the tab bar. TfrmMain implements it; the
// widgets stay the window's.
#include <QString>

class IEditorPage;
class QTabBar;

class IMainPages {
public:
  virtual ~IMainPages() = default;
  // A new empty page with the caption "Unit", made the active one.
  virtual IEditorPage* NewEditorPage() = 0;
  // How many pages were made so far (the number of the next "Unit<n>").
  virtual int NewUnitCounter() const = 0;
  virtual void RemovePage(int index) = 0;
  virtual int ActivePageIndex() const = 0;
  virtual QString PageCaption(int index) const = 0;
  // Sets the caption of `page`'s tab only; SyncTabs shows it.
  virtual void SetPageCaption(IEditorPage* page, const QString& caption) = 0;
  // Every tab shows its page's caption and modified mark.
  virtual void SyncTabs() = 0;
  virtual QTabBar* TabBar() const = 0;
};
