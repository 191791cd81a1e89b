#pragma once
// The one chip window of every chip, built from the chip's layout: a borderless child of
// the main window at (8, 8) named "Form_<chip>", its lock group, fuse group and the four
// labels, each widget named as its control. The widgets only mirror the chip form's control
// model: a user's selection, click or focus runs the model's handler and the widgets are
// brought up to date; values set from code run no handler. While the window exists, Esc
// anywhere in the application asks the running operation to stop.
#include <QHash>
#include <QWidget>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace chipburn {

class TChipForm;
struct ProgrammerState;

class TChipWindow final : public QWidget {
  Q_OBJECT
public:
  TChipWindow(TChipForm& form, ProgrammerState& state, QWidget* parent);
  ~TChipWindow() override;

  // Shows the model's current values (captions, items, indexes, checks, enabled states).
  void Refresh();
  TChipForm& Form() { return form_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* Build(const std::string& name);
  void UserAction(const std::function<void()>& action);

  TChipForm& form_;
  ProgrammerState& state_;
  QHash<QString, QWidget*> widgets_;
  bool refreshing_ = false;
};

}  // namespace chipburn
