// The linker's frame and stack sizing (unAVRLinkerFrames.h).
#include "unAVRLinkerFrames.h"

#include <algorithm>
#include <optional>

#include "BackEnd.h"
#include "InstructionUtils.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "unAVRCodeGen.h"

using namespace linker_detail;

TAVRFrameLayout::TAVRFrameLayout(Context context, int& globalsEnd)
    : context_(std::move(context)),
      output_(&context_.Output),
      callOrder_(context_.CallOrder),
      FlashEnd(context_.FlashEnd),
      RamEnd(context_.RamEnd),
      RamTop(context_.RamTop),
      LocalFrame(context_.LocalFrame),
      globalsEnd_(globalsEnd) {}

namespace {

// The frame bytes of a list of locals or parameters: its variables that live in the frame.
int64_t FrameBytes(const std::vector<TLinkerIntermediateObj*>& members) {
  int64_t bytes = 0;
  for (const TLinkerIntermediateObj* v : members)
    if (v && v->StorageClass == scRamVariable && v->Address < 0) bytes += v->Size;
  return bytes;
}

}  // namespace

// The bytes below its Y on entry that a routine and everything it calls may use: its own
// locals, then for the deepest of its calls the callee's arguments and the callee's depth.
int64_t TAVRFrameLayout::FrameDepth(const TLinkerIntermediateObj& routine, std::set<const TLinkerIntermediateObj*>& path,
                               std::map<const TLinkerIntermediateObj*, int64_t>& known) {
  if (const auto it = known.find(&routine); it != known.end()) return it->second;
  if (!path.insert(&routine).second) return 0;  // a cycle was reported when the call tree was built
  int64_t deepest = 0;
  for (const std::string& name : routine.Callees)
    if (const TLinkerIntermediateObj* callee = FindRoutine(name))
      deepest = std::max(deepest, FrameBytes(callee->ParamList) + FrameDepth(*callee, path, known));
  path.erase(&routine);
  return known[&routine] = FrameBytes(routine.LocalList) + deepest;
}

// Every interrupt routine that sets up a frame gets an area of its own behind the globals,
// as deep as its frame and the frames and arguments of everything it calls, and its two
// frame LDIs get the address after the area: the interrupt never touches the memory below
// the Y of the code it interrupts.
void TAVRFrameLayout::ReserveInterruptFrames(int64_t& cursor) {
  std::map<std::string, int64_t> tops;  // lower-case assembler-level name -> frame address
  std::map<const TLinkerIntermediateObj*, int64_t> known;
  for (TLinkerIntermediateObj* r : callOrder_) {
    if (!IsInterruptRoutine(*r)) continue;
    std::set<const TLinkerIntermediateObj*> path;
    cursor += FrameDepth(*r, path, known);
    tops[platform::LowerCase(r->Name)] = cursor;
    globalsEnd_ = static_cast<int>(std::min<int64_t>(cursor, INT32_MAX));
    if (cursor > RamTop) {
      context_.Report(r->FileName, "Not enough RAM ", r->DisplayName);
      return;
    }
  }
  const std::string low = kIsrFrameLow, high = kIsrFrameHigh;
  for (std::size_t i = 0; i < output_->Count(); ++i) {
    TULBStructure& rec = (*output_)[i];
    if (!IsInstruction(rec.Kind())) continue;
    const UlbInstruction in(rec);
    const std::string_view op = in.Op2();
    const bool isLow = op.rfind(low, 0) == 0, isHigh = op.rfind(high, 0) == 0;
    if (!isLow && !isHigh) continue;
    const auto top = tops.find(platform::LowerCase(op.substr(isLow ? low.size() : high.size())));
    if (top == tops.end()) continue;  // the final assembler reports the operand
    in.SetOp2(std::to_string(isLow ? top->second & 0xFF : (top->second >> 8) & 0xFF));
  }
}

int64_t TAVRFrameLayout::HardwareStackBytes(std::string& interruptName, int64_t& interruptBytes) {
  // A return address takes two bytes, three where the program counter has 22 bits.
  const int64_t returnAddress = FlashEnd > 65536 ? 3 : 2;
  // Per placed routine: the most registers it has pushed at once (in the order of its code,
  // where every push has its pop behind it), and whether it calls through a pointer.
  struct Use {
    int64_t Pushes = 0;
    bool Indirect = false;
  };
  std::map<const TLinkerIntermediateObj*, Use> uses;
  const TLinkerIntermediateObj* current = nullptr;
  int64_t pushed = 0;
  for (const auto& r : output_->Records()) {
    if (r->Kind() == rkRoutineStart) {
      current = FindRoutine(std::string(UlbRoutineStart(*r).Name()));
      pushed = 0;
    } else if (r->Kind() == rkRoutineEnd) {
      current = nullptr;
    } else if (current && IsInstruction(r->Kind())) {
      const int n = UlbInstruction(*r).Number();
      Use& use = uses[current];
      if (n == aiPUSH) use.Pushes = std::max(use.Pushes, ++pushed);
      else if (n == aiPOP) pushed = std::max<int64_t>(0, pushed - 1);
      else if (n == aiICALL || n == aiEICALL) use.Indirect = true;
    }
  }
  // The deepest chain below each routine: its pushes, then for the deepest of its calls a
  // return address and the callee's chain. A call through a pointer may reach any routine
  // that is not an interrupt routine nor main (the targets). A routine met again on the
  // chain being walked counts 0 (a cycle was reported when the call tree was built).
  //
  // Chains through pointers are as long as there are routines that call through one, so
  // the walk keeps its own stack. The targets are walked once, in their order, by a cursor
  // that all walks share: a call through a pointer first finishes every target not yet
  // known (none before the cursor is, except those on the chain), then takes the deepest
  // known target, or 0 when a target stands on the chain.
  std::map<const TLinkerIntermediateObj*, int64_t> known;
  std::set<const TLinkerIntermediateObj*> path;
  std::set<const TLinkerIntermediateObj*> targets;
  for (const TLinkerIntermediateObj* r : callOrder_)
    if (!IsInterruptRoutine(*r) && r->DisplayName != "main") targets.insert(r);
  std::size_t cursor = 0;  // the targets before it are known, or on the chain
  std::optional<int64_t> deepestTarget;  // of the known targets
  struct Walk {
    const TLinkerIntermediateObj* routine;
    std::size_t callee = 0;  // next direct callee
    int64_t deepest = 0;
  };
  std::vector<Walk> stack;
  // The value of `routine` when it is known or on the chain; otherwise starts its walk.
  auto visit = [&](const TLinkerIntermediateObj& routine) -> std::optional<int64_t> {
    if (const auto it = known.find(&routine); it != known.end()) return it->second;
    if (!path.insert(&routine).second) return 0;
    stack.push_back({&routine});
    return std::nullopt;
  };
  auto chain = [&](const TLinkerIntermediateObj& start) -> int64_t {
    if (const std::optional<int64_t> v = visit(start)) return *v;
    int64_t result = 0;
    while (!stack.empty()) {
      Walk& w = stack.back();
      const TLinkerIntermediateObj& routine = *w.routine;
      if (w.callee < routine.Callees.size()) {
        const TLinkerIntermediateObj* callee = FindRoutine(routine.Callees[w.callee++]);
        if (!callee) continue;
        if (const std::optional<int64_t> v = visit(*callee)) w.deepest = std::max(w.deepest, returnAddress + *v);
        continue;
      }
      const Use use = uses[&routine];
      if (use.Indirect && !targets.empty()) {
        // Finish the targets first; this routine comes back here when each is done.
        while (cursor < callOrder_.size() && (!targets.count(callOrder_[cursor]) || known.count(callOrder_[cursor]) ||
                                              path.count(callOrder_[cursor])))
          ++cursor;
        if (cursor < callOrder_.size()) {
          visit(*callOrder_[cursor]);
          continue;
        }
        w.deepest = std::max(w.deepest, returnAddress + deepestTarget.value_or(0));
      }
      const int64_t value = use.Pushes + w.deepest;
      known[&routine] = value;
      path.erase(&routine);
      if (targets.count(&routine)) deepestTarget = std::max(deepestTarget.value_or(0), value);
      stack.pop_back();
      if (stack.empty()) result = value;
      else stack.back().deepest = std::max(stack.back().deepest, returnAddress + value);
    }
    return result;
  };
  interruptBytes = 0;
  for (const TLinkerIntermediateObj* r : callOrder_) {
    if (!IsInterruptRoutine(*r)) continue;
    // Its return address, then its context save and everything it calls.
    const int64_t bytes = returnAddress + chain(*r);
    if (bytes > interruptBytes) {
      interruptBytes = bytes;
      interruptName = r->DisplayName;
    }
  }
  const TLinkerIntermediateObj* main = FindRoutine("main");
  return (main ? chain(*main) : 0) + interruptBytes;
}

void TAVRFrameLayout::PlaceMainFrame() {
  TLinkerIntermediateObj* main = FindRoutine("main");
  if (!main) return;
  std::string interruptName;
  int64_t interruptBytes = 0;
  const int64_t stack = HardwareStackBytes(interruptName, interruptBytes);
  // The hardware stack grows down from RAMEND; the frames grow down from below its room.
  // The device unit's LOCAL_FRAME leaves at least its own room for the stack.
  int64_t top = static_cast<int64_t>(RamEnd) + 1 - stack;
  if (LocalFrame > 0) top = std::min<int64_t>(top, LocalFrame);
  std::set<const TLinkerIntermediateObj*> path;
  std::map<const TLinkerIntermediateObj*, int64_t> known;
  const int64_t frames = FrameDepth(*main, path, known);
  if (top - frames < globalsEnd_) {
    std::string what = "for the frames of main and its calls (" + std::to_string(frames) +
                       " bytes) and the hardware stack (" + std::to_string(stack) + " bytes";
    if (interruptBytes > 0)
      what += ", " + std::to_string(interruptBytes) + " of them for interrupt " + interruptName;
    what += "): " + std::to_string(std::max<int64_t>(0, static_cast<int64_t>(RamEnd) + 1 - globalsEnd_)) +
            " bytes free above the globals";
    context_.Report(main->FileName, "Not enough RAM ", what);
    return;
  }
  const int64_t y = top - FrameBytes(main->LocalList);
  for (const auto& r : output_->Records()) {
    if (!IsInstruction(r->Kind())) continue;
    const UlbInstruction in(*r);
    if (in.Op2() == kMainFrameLow) in.SetOp2(std::to_string(y & 0xFF));
    else if (in.Op2() == kMainFrameHigh) in.SetOp2(std::to_string((y >> 8) & 0xFF));
  }
}
