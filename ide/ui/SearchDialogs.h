#pragma once
// The seam between the editor pages and the search and replace dialogs. The editor keeps one
// set of search settings for all pages and hands it to the dialog; the dialog library
// installs its dialogs with SetSearchDialogs. Until then a plain input box stands in.
#include <QString>
#include <memory>

class QWidget;

struct TSearchSettings {
  bool Backwards = false;
  bool CaseSensitive = false;
  bool FromCursor = false;
  bool SelectedOnly = false;
  bool WholeWords = false;
  QString Text;
  QString TextHistory;
  QString ReplaceText;
  QString ReplaceTextHistory;
};

class ISearchDialogs {
public:
  virtual ~ISearchDialogs() = default;
  // Shows the search dialog ("Search Text") or the replace dialog ("Replace text") modally
  // with the settings; on OK copies the dialog's options and texts back and answers true.
  virtual bool Execute(bool replace, TSearchSettings& settings, QWidget* parent) = 0;
};

void SetSearchDialogs(std::unique_ptr<ISearchDialogs> dialogs);
ISearchDialogs& SearchDialogs();
// The settings shared by every editor page until the program ends.
TSearchSettings& SearchSettings();
