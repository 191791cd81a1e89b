#pragma once
// The Edit Value dialog without widgets: the value shown in each representation, and the
// typed text parsed back into a value with the representation's own error message.
#include <cstdint>
#include <string>

#include "unDebugger.h"

class TEditValueModel {
public:
  // Reads the value of a watch (at most its edit bytes at the value address, unsigned) and
  // opens with the watch's representation (Pointer opens as Char) and signedness.
  void Open(const TWatchClass* watch, const TAbstractDebuger& sim);
  // Opens on a value given by the caller.
  void Open(const TWatchClass* watch, int representation, int64_t value, bool isSigned);

  // The text of the value field for the current choice, and whether it is read-only.
  std::string ShowValue();
  bool ReadOnly() const;
  // Choosing a representation; Float also ticks "Signed".
  void SetChoice(int choice);
  int Choice() const { return ChoiceValue; }

  // Parses the field's text under the current choice. Empty on success (ResultRepresentation
  // set); else the message for the error box, with Value all ones and no result. A text
  // equal to the one shown keeps Value exactly.
  std::string ParseValue(const std::string& fieldText);
  void Cancel() { ResultRepresentation = -1; }

  const TWatchClass* Watch = nullptr;
  int64_t Value = 0;
  int ResultRepresentation = -1;
  bool Signed = false;

  // The most a user may type into the value field.
  static constexpr int MaxTypedLength = 35;

private:
  int ChoiceValue = 1;
  bool OpenedSigned = false;
  std::string ShownText;
  bool HaveShown = false;
};

struct TWatchNode;
// Applies what the dialog returned to a node: a structured node and its descendants take the
// representation and signedness; a scalar takes them and, unless Char was chosen, gets the
// value written (its edit bytes at the value address; nothing for a local out of scope).
void ApplyEditValue(TWatchNode& node, TAbstractDebuger& sim, const TEditValueModel& dialog);
