#pragma once
// Small helpers the main window and its command classes (FileCommands, ProjectCommands,
// BuildCommands, SearchCommands) share: text conversions, path comparison, the settings
// file, and the guard that keeps an exception inside a slot.
#include <QString>
#include <exception>
#include <string>

#include "Registry.h"
#include "Prompter.h"

namespace main_window {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

// File names compare as the project stores them: without regard to case.
inline bool SamePath(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The main window's settings ("settings.ini" in the user's configuration folder).
inline std::string SettingsFile() { return platform::UserConfigDir("kestrel") + "/settings.ini"; }

// Runs a slot body; an exception becomes an error box instead of leaving the event loop.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Prompter().Error(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Prompter().Error("Unexpected error.");
  }
}

}  // namespace main_window
