#pragma once
// What a compile is set up with: where its messages go, what it builds with and for what.
// The build's front end fills one value; a compile of a used unit that is out of date is
// set up with a copy of the whole value of the compile that met it, so that every unit of a
// build, however deeply it is used, is compiled alike.
#include <optional>
#include <string>
#include <vector>

#include "BackEnd.h"
#include "DeviceLayout.h"
#include "unMessages.h"

class TProcessor;
class TProjectInfo;

struct TCompilerSettings {
  TBuildProgressEvent OnProgress;
  TBuildMessageEvent OnError;  // errors
  TBuildMessageEvent OnHint;   // hints and warnings
  TProjectInfo* ProjectInfo = nullptr;  // lent
  TProcessor* Processor = nullptr;      // the symbol table, lent; may be null
  // Optimises and generates each unit's code at its end, lent. Without one a compile ends
  // in an internal error.
  IBackEnd* BackEnd = nullptr;

  std::vector<std::string> SearchPaths;  // folders searched for used units, in order
  // Every used unit with a source is compiled again (once in the build), not only the
  // stale ones.
  bool BuildAll = false;
  double Clock = 0;  // project clock in MHz
  std::string DeviceName;
  // The device's layout as the build hands it; unset (for the device's own units, compiled
  // before it is known) the compiler reads the symbol table's device constants.
  std::optional<TDeviceLayout> DeviceLayout;
  // Sources go through the preprocessor; the device unit (named as the device) never does.
  bool Preprocess = true;
  // The IDE's "Prepare Operands" option, and whether the optimizing passes run at all (off:
  // the code as parsed, still with every value placed).
  TOptimizeSettings Optimizer;
};

// The device's layout: the settings' one, else the symbol table's device constants.
TDeviceLayout DeviceLayoutOf(const TCompilerSettings& settings);
