/*
 * Holds a scanner's display attributes and passes on their changes. A setter that alters a value
 * calls Changed, which runs the OnChange that AddAttribute installed; this leads to the owning
 * scanner's DefHighlightChange and from there to the hooked listeners. Setting a value already
 * held stops in the setter, so no listener is called for it.
 */
#include "SynEditHighlighter.h"

#include "Paths.h"

TSynHighlighterAttributes::TSynHighlighterAttributes(std::string name, std::uint8_t defaultStyle)
    : fName(std::move(name)), fStyle(defaultStyle), fDefaultStyle(defaultStyle) {}

void TSynHighlighterAttributes::Changed() {
  if (OnChange) OnChange();
}

void TSynHighlighterAttributes::SetBackground(std::int32_t colour) {
  if (colour == fBackground) return;
  fBackground = colour;
  Changed();
}

void TSynHighlighterAttributes::SetForeground(std::int32_t colour) {
  if (colour == fForeground) return;
  fForeground = colour;
  Changed();
}

void TSynHighlighterAttributes::SetStyle(std::uint8_t style) {
  if (style == fStyle) return;
  fStyle = style;
  Changed();
}

void TSynHighlighterAttributes::SetToDefaults() {
  // The fields are written directly and not through the setters, so a reset of all three is
  // reported once.
  if (fBackground == clNone && fForeground == clNone && fStyle == fDefaultStyle) return;
  fBackground = clNone;
  fForeground = clNone;
  fStyle = fDefaultStyle;
  Changed();
}

bool TSynCustomHighlighter::IsIdentChar(unsigned char c) const {
  // ASCII letters, digits and "_", and the Latin-1 letters (not the multiplication and
  // division signs).
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
    return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

TSynHighlighterAttributes* TSynCustomHighlighter::Attribute(int index) const {
  if (index < 0 || index >= AttrCount()) return nullptr;
  return fAttributes[static_cast<size_t>(index)].get();
}

TSynHighlighterAttributes* TSynCustomHighlighter::FindAttribute(const std::string& name) const {
  for (const auto& a : fAttributes)
    if (platform::SameText(a->Name(), name)) return a.get();
  return nullptr;
}

int TSynCustomHighlighter::HookAttrChangeEvent(std::function<void()> listener) {
  // Ids count up and are not handed out again after an unhook, so a stale id does not remove a
  // later listener.
  int id = fNextListenerId++;
  fListeners.emplace_back(id, std::move(listener));
  return id;
}

void TSynCustomHighlighter::UnhookAttrChangeEvent(int id) {
  std::erase_if(fListeners, [id](const auto& l) { return l.first == id; });
}

TSynHighlighterAttributes* TSynCustomHighlighter::AddAttribute(std::string name,
                                                               std::uint8_t defaultStyle) {
  fAttributes.push_back(std::make_unique<TSynHighlighterAttributes>(std::move(name), defaultStyle));
  // The vector holds owning pointers, so this address stays good when later attributes make the
  // vector grow.
  TSynHighlighterAttributes* a = fAttributes.back().get();
  a->OnChange = [this] { DefHighlightChange(); };
  return a;
}

void TSynCustomHighlighter::DefHighlightChange() {
  // A listener may unhook itself while being told; walk a copy.
  auto listeners = fListeners;
  // Because of the copy, a listener unhooked by another one during this round is still called once
  // more.
  for (auto& l : listeners)
    if (l.second) l.second();
}
