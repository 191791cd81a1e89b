#pragma once
// The main window's search commands on the active page: Find, Replace, Find Next, the
// incremental search (Ctrl+E) and Goto Line. They register their handlers and enabled rules
// through the main window's narrow face (IIdeShell) and keep the incremental search's state,
// which the pages read through IIdeShell::IncrementalSearch.
#include "IdeShell.h"

class TSearchCommands {
public:
  explicit TSearchCommands(IIdeShell& shell);
  TSearchCommands(const TSearchCommands&) = delete;
  TSearchCommands& operator=(const TSearchCommands&) = delete;

  TIncrementalSearch& IncrementalSearch() { return search_; }

private:
  void Register();

  IIdeShell& shell_;
  TIncrementalSearch search_;
};
