#pragma once
// Headless implementations of the user-interface ports: they record what a window would
// show and answer message boxes from a script. chipburn-trace and the tests use them.
#include <deque>
#include <string>
#include <vector>

#include "Ports.h"

namespace chipburn {

struct RecordedBox {
  std::string text, caption;
  BoxIcon icon;
  BoxButtons buttons;
  BoxResult answer;
};

class RecordingUi final : public IUi {
public:
  BoxResult MessageBox(const std::string& text, const std::string& caption, BoxIcon icon, BoxButtons buttons) override {
    BoxResult r = BoxResult::Ok;
    if (buttons == BoxButtons::YesNo) {
      r = BoxResult::No;
      if (!answers.empty()) {
        r = answers.front() ? BoxResult::Yes : BoxResult::No;
        answers.pop_front();
      }
    }
    boxes.push_back({text, caption, icon, buttons, r});
    return r;
  }
  std::vector<RecordedBox> boxes;
  std::deque<bool> answers;  // Yes (true) or No for the next Yes/No boxes; No when empty
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const RecordedBox& b : boxes) t.push_back(b.text);
    return t;
  }
};

class RecordingProgress final : public IProgress {
public:
  void SetRange(long minimum, long maximum) override {
    min = minimum;
    max = maximum;
  }
  void SetPosition(long p) override { position = p; }
  void SetVisible(bool v) override { visible = v; }
  long min = 0, max = 100, position = 0;
  bool visible = false;
};

class RecordingStatus final : public IStatus {
public:
  void SetPanel(StatusBar bar, int panel, const std::string& text) override {
    if (panel >= 0 && panel < 3) panels[int(bar)][panel] = text;
  }
  std::string panels[3][3];
};

// Posted messages wait in a queue until the owner dispatches them.
class QueuePoster final : public IPoster {
public:
  void Post(int message) override { posted.push_back(message); }
  std::deque<int> posted;
};

}  // namespace chipburn
