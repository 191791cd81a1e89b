#pragma once
// The controls of a chip window without a window: check boxes, combo boxes, labels and
// group boxes named as the window names them, with their captions, hints, items, index,
// checked and enabled states. Setting a value from code runs no handler; the User...
// calls stand for a user's click or focus and run the handler bound to the control.
// The values of the stored properties go to and come from an INI section, one key per
// property named "<control>_<property>".
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {
class IniFile;
}

namespace chipburn {

enum class ControlKind { CheckBox, ComboBox, Label, GroupBox };

struct TControl {
  std::string Name;
  ControlKind Kind = ControlKind::Label;
  std::string Caption;
  std::string Hint;
  bool Checked = false;
  bool Enabled = true;
  std::vector<std::string> Items;
  int ItemIndex = -1;
};

class TControlModel {
public:
  TControl& Add(TControl c);
  TControl& operator[](const std::string& name);
  const TControl& operator[](const std::string& name) const;
  const TControl* Find(const std::string& name) const;
  const std::vector<TControl>& All() const { return controls_; }

  // Handlers: "Click" runs on a user's click or change of selection, "Enter" when the
  // user moves the focus to the control.
  void Bind(const std::string& name, const std::string& event, std::function<void()> handler);
  // Detaches (or attaches again) a control's click handler, as the crystal texts need.
  void SetClickAttached(const std::string& name, bool attached);
  bool UserSetChecked(const std::string& name, bool checked);
  bool UserSelect(const std::string& name, int index);
  bool UserEnter(const std::string& name);
  void RunHandler(const std::string& name, const std::string& event);

  // The stored properties ("CheckBox_FuseWDTON.Checked", "ComboBox_LB.ItemIndex",
  // "Label_LockHint.Caption") of the section. A missing key, a Boolean that is not
  // TRUE/YES/Y/FALSE/NO/N and an index outside the items (-1 included) leave the control
  // unchanged, that is at the chip's default.
  void Restore(const platform::IniFile& ini, const std::string& section, const std::vector<std::string>& properties);
  void Save(platform::IniFile& ini, const std::string& section, const std::vector<std::string>& properties) const;
  // The stored properties as "key=value" lines, in the order given.
  std::vector<std::string> StoredLines(const std::vector<std::string>& properties) const;

private:
  std::vector<TControl> controls_;
  std::map<std::string, std::function<void()>> handlers_;
  std::map<std::string, bool> detached_;
};

}  // namespace chipburn
