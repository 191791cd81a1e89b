/*
 * Creates the debug windows that the debug commands then dock, register and walk.
 */
#include "DebugViewList.h"

#include "unEditRegisters.h"
#include "unHistory.h"
#include "unViewBreakPoints.h"
#include "unWatchClock.h"
#include "unWatchRAM.h"
#include "unWatchValues.h"

// The parent widget owns the windows, so the returned pointers must not be deleted.
std::vector<IDebugView*> MakeDebugViews(QWidget* parent) {
  // The order of the docks in their areas.
  return {new TfrmWatchValues(parent), new TfrmWatchRAM(parent),   new TfrmEditRegisters(parent),
          new TfrmWatchClock(parent),  new TfrmHistory(parent),    new TfrmViewBreakPoints(parent)};
}
