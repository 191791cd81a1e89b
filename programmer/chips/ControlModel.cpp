/*
 * Holds the controls in a list, plays a user's actions on them and carries chosen properties to
 * and from an INI section. The User calls refuse a missing or disabled control; those that change
 * a value store it before running the handler, so the handler sees the new state. Handlers and
 * detached flags sit in maps keyed by name, apart from the controls, so binding does not need the
 * control to exist yet. Save writes the lines StoredLines builds, and Restore looks up the same
 * keys without running a handler.
 */
#include "ControlModel.h"

#include <algorithm>
#include <stdexcept>

#include "IniFile.h"

namespace chipburn {

namespace {
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Strips control characters as well as spaces. The unsigned casts keep bytes above 127 from
// counting as negative and being cut off.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && (unsigned char)s[a] <= ' ') ++a;
  while (b > a && (unsigned char)s[b - 1] <= ' ') --b;
  return s.substr(a, b - a);
}

// Splits at the first dot, so "ComboBox_LB.ItemIndex" gives "ComboBox_LB" and "ItemIndex". Without
// a dot the outputs stay untouched.
bool SplitProperty(const std::string& property, std::string& control, std::string& prop) {
  const std::size_t dot = property.find('.');
  if (dot == std::string::npos) return false;
  control = property.substr(0, dot);
  prop = property.substr(dot + 1);
  return true;
}

// Sets v only on success; blanks around the number are allowed, other characters after it are not.
bool ParseInt(const std::string& s, long& v) {
  const std::string t = Trim(s);
  if (t.empty() || t.size() > 10) return false;
  std::size_t i = 0;
  bool neg = false;
  if (t[0] == '-' || t[0] == '+') {
    neg = t[0] == '-';
    i = 1;
  }
  // A sign alone is no number.
  if (i >= t.size()) return false;
  long x = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    x = x * 10 + (t[i] - '0');
  }
  v = neg ? -x : x;
  return true;
}
}  // namespace

// The reference points into the vector, so a later Add may invalidate it, as it may the pointers
// from Find.
TControl& TControlModel::Add(TControl c) {
  controls_.push_back(std::move(c));
  return controls_.back();
}

const TControl* TControlModel::Find(const std::string& name) const {
  for (const TControl& c : controls_)
    if (c.Name == name) return &c;
  return nullptr;
}

TControl& TControlModel::operator[](const std::string& name) {
  for (TControl& c : controls_)
    if (c.Name == name) return c;
  throw std::out_of_range("no control " + name);
}

const TControl& TControlModel::operator[](const std::string& name) const {
  if (const TControl* c = Find(name)) return *c;
  throw std::out_of_range("no control " + name);
}

// Binding the same control and event again replaces the earlier handler.
void TControlModel::Bind(const std::string& name, const std::string& event, std::function<void()> handler) {
  handlers_[name + "." + event] = std::move(handler);
}

// Stored inverted, so that a control never named here counts as attached: a new map entry starts
// as false.
void TControlModel::SetClickAttached(const std::string& name, bool attached) { detached_[name] = !attached; }

void TControlModel::RunHandler(const std::string& name, const std::string& event) {
  // Detaching holds back "Click" only; "Enter" still runs.
  if (event == "Click" && detached_[name]) return;
  auto it = handlers_.find(name + "." + event);
  // Calling an empty std::function would throw, so one bound as empty is passed over like a
  // missing one.
  if (it != handlers_.end() && it->second) it->second();
}

// The handler runs even when the box already had this value.
bool TControlModel::UserSetChecked(const std::string& name, bool checked) {
  TControl* c = const_cast<TControl*>(Find(name));
  if (!c || c->Kind != ControlKind::CheckBox || !c->Enabled) return false;
  c->Checked = checked;
  RunHandler(name, "Click");
  return true;
}

bool TControlModel::UserSelect(const std::string& name, int index) {
  TControl* c = const_cast<TControl*>(Find(name));
  // An index of -1 is refused, so this call cannot clear a selection.
  if (!c || c->Kind != ControlKind::ComboBox || !c->Enabled || index < 0 || index >= int(c->Items.size())) return false;
  c->ItemIndex = index;
  RunHandler(name, "Click");
  return true;
}

bool TControlModel::UserEnter(const std::string& name) {
  const TControl* c = Find(name);
  if (!c || !c->Enabled) return false;
  RunHandler(name, "Enter");
  return true;
}

// Combo boxes need their items before this runs, since a stored index is checked against them.
void TControlModel::Restore(const platform::IniFile& ini, const std::string& section,
                            const std::vector<std::string>& properties) {
  for (const std::string& p : properties) {
    std::string name, prop;
    if (!SplitProperty(p, name, prop)) continue;
    TControl* c = const_cast<TControl*>(Find(name));
    const std::string key = name + "_" + prop;
    if (!c || !ini.ValueExists(section, key)) continue;
    const std::string value = ini.ReadString(section, key, "");
    if (prop == "Checked") {
      const std::string v = Upper(Trim(value));
      if (v == "TRUE" || v == "YES" || v == "Y") c->Checked = true;
      else if (v == "FALSE" || v == "NO" || v == "N") c->Checked = false;
    } else if (prop == "ItemIndex") {
      // Read only after ParseInt has succeeded and set it. With three items "2" is taken, while
      // "3" leaves the index as it was.
      long v;
      // "No selection" (-1) is no state a stored box can come back to: FusesFromControls and
      // LockFromControls would read it as an all-programmed field (an external clock, a
      // locked chip) while the window shows nothing. It keeps the chip's default instead.
      if (ParseInt(value, v) && v >= 0 && v < long(c->Items.size())) c->ItemIndex = int(v);
    } else if (prop == "Caption") {
      c->Caption = value;
    }
  }
}

std::vector<std::string> TControlModel::StoredLines(const std::vector<std::string>& properties) const {
  std::vector<std::string> lines;
  for (const std::string& p : properties) {
    std::string name, prop;
    if (!SplitProperty(p, name, prop)) continue;
    const TControl* c = Find(name);
    // A property whose control is not in this window gives no line, so Save leaves its key alone.
    if (!c) continue;
    std::string v;
    if (prop == "Checked") v = c->Checked ? "TRUE" : "FALSE";
    else if (prop == "ItemIndex") v = std::to_string(c->ItemIndex);
    else if (prop == "Caption") v = c->Caption;
    lines.push_back(name + "_" + prop + "=" + v);
  }
  return lines;
}

void TControlModel::Save(platform::IniFile& ini, const std::string& section,
                         const std::vector<std::string>& properties) const {
  for (const std::string& line : StoredLines(properties)) {
    // Cuts at the first equals sign, so a caption that contains one is stored whole.
    const std::size_t eq = line.find('=');
    ini.WriteString(section, line.substr(0, eq), line.substr(eq + 1));
  }
}

}  // namespace chipburn
