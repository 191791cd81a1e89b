#include "ComposeMain.h"

#include <QTimer>
#include <mutex>

#include "Extensions.h"
#include "ReadableRows.h"

std::unique_ptr<TfrmMain> ComposeMainWindow(const TStartOptions& start) {
  // The registration point keeps a list for the whole process: fill it once, however many
  // windows a test makes.
  static std::once_flag registered;
  std::call_once(registered, RegisterWindows);
  // Rows coloured by kind stay readable in a dark desktop scheme.
  UseReadableRows();
  TStartOptions composed = start;
  composed.JoinExtensions = true;
  return std::make_unique<TfrmMain>(composed);
}

std::unique_ptr<QWidget> StartMainWindow(const TStartOptions& start) {
  std::unique_ptr<TfrmMain> main = ComposeMainWindow(start);
  main->show();
  TfrmMain* window = main.get();
  QTimer::singleShot(0, window, [window] { window->StartUp(); });
  return main;
}
