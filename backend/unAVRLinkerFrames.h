#pragma once
// The linker's frame and stack sizing: how deep the frames of a routine and of everything it
// calls reach, the frame area of each interrupt routine behind the globals (and the address
// its two frame LDIs load), the most hardware stack the program needs, and the top of main's
// frame below that room ("Not enough RAM" when frames and stack do not fit above the
// globals). It sees the placed records, the routines in call order and by name, which of
// them are interrupt routines, the memory bounds and where to report.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "unAVRLinker.h"
#include "unAVRLinkerInternal.h"

class TAVRFrameLayout {
public:
  struct Context {
    TULBFile& Output;
    const std::vector<TLinkerIntermediateObj*>& CallOrder;
    // A placed routine by display name, null when none.
    std::function<TLinkerIntermediateObj*(const std::string&)> FindRoutine;
    std::function<bool(const TLinkerIntermediateObj&)> IsInterruptRoutine;
    linker_detail::TLinkerErrorSink Report;
    int FlashEnd = 0;    // words: a return address takes three bytes above 64K
    int RamEnd = 0;
    int RamTop = 0;      // last byte for globals and interrupt frames
    int LocalFrame = 0;  // highest start of the frames the device unit allows; 0: no limit
  };
  // `globalsEnd` is the first byte after the globals: the interrupt frames move it up.
  TAVRFrameLayout(Context context, int& globalsEnd);

  // Every interrupt routine that sets up a frame gets its area from `cursor` on.
  void ReserveInterruptFrames(int64_t& cursor);
  // Main's frame below the room of the hardware stack.
  void PlaceMainFrame();

private:
  int64_t FrameDepth(const TLinkerIntermediateObj& routine, std::set<const TLinkerIntermediateObj*>& path,
                     std::map<const TLinkerIntermediateObj*, int64_t>& known);
  // The bytes of hardware stack that the program needs at most: the deepest chain of return
  // addresses and pushed registers from main, plus the largest interrupt with its context.
  int64_t HardwareStackBytes(std::string& interruptName, int64_t& interruptBytes);
  TLinkerIntermediateObj* FindRoutine(const std::string& name) const { return context_.FindRoutine(name); }
  bool IsInterruptRoutine(const TLinkerIntermediateObj& r) const { return context_.IsInterruptRoutine(r); }

  Context context_;
  TULBFile* output_;
  const std::vector<TLinkerIntermediateObj*>& callOrder_;
  const int FlashEnd, RamEnd, RamTop, LocalFrame;
  int& globalsEnd_;
};
