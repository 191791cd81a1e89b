/*
 * Holds the installed search dialogs and the shared settings as function-local statics, made at
 * first use. Callers reach the dialogs through SearchDialogs, which always has an object to
 * return.
 */
#include "SearchDialogs.h"

#include "Prompter.h"

namespace {

// Input boxes through the prompter: the search text, and for a replace the new text.
class TInputBoxSearchDialogs final : public ISearchDialogs {
public:
  bool Execute(bool replace, TSearchSettings& settings, QWidget*) override {
    // Works on copies, so cancelling either box, even the second one of a replace, leaves the
    // settings unchanged.
    QString text = settings.Text;
    if (!Prompter().InputText(replace ? "Replace text" : "Search Text", "Text to find:", text)) return false;
    QString with = settings.ReplaceText;
    if (replace && !Prompter().InputText("Replace text", "Replace with:", with)) return false;
    settings.Text = text;
    if (replace) settings.ReplaceText = with;
    return true;
  }
};

std::unique_ptr<ISearchDialogs>& Installed() {
  static std::unique_ptr<ISearchDialogs> dialogs = std::make_unique<TInputBoxSearchDialogs>();
  return dialogs;
}

}  // namespace

void SetSearchDialogs(std::unique_ptr<ISearchDialogs> dialogs) {
  // Null brings the input boxes back. The previous dialogs are destroyed here, so references
  // obtained earlier from SearchDialogs become invalid.
  Installed() = dialogs ? std::move(dialogs) : std::make_unique<TInputBoxSearchDialogs>();
}

ISearchDialogs& SearchDialogs() { return *Installed(); }

TSearchSettings& SearchSettings() {
  static TSearchSettings settings;
  return settings;
}
