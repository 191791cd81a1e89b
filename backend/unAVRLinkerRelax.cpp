// The linker's relaxation (unAVRLinkerRelax.h).
#include "unAVRLinkerRelax.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "InstructionUtils.h"
#include "Paths.h"
#include "UlbRecords.h"
#include "unAVREncoders.h"
#include "unAVRLinker.h"

using namespace linker_detail;

namespace {

// Reach of RJMP and RCALL: k = target - (address + 1) must lie in -2048..2047.
constexpr int64_t kShortReachBack = -2047;
constexpr int64_t kShortReachFore = 2048;

}  // namespace

int TAVRBranchRelaxer::WrapWords() const { return FlashEnd == kWrappingFlashWords ? FlashEnd : 0; }

int TAVRBranchRelaxer::RelaxCalls() { return RelaxBranches(aiRCALL, aiCALL, true); }

int TAVRBranchRelaxer::RelaxJumps() { return RelaxBranches(aiRJMP, aiJMP, false); }

// One pass over the relative branches of one kind: a branch whose target lies beyond the
// threshold becomes its two-word form, and the labels behind it move by one word. Calls keep
// a margin of a tenth of their distance for the words that later widenings insert.
int TAVRBranchRelaxer::RelaxBranches(int shortNumber, int longNumber, bool calls) {
  std::vector<TGotoCaller> labels, sites;
  for (std::size_t i = 0; i < output_->Count(); ++i) {
    const TULBStructure& r = (*output_)[i];
    if (r.Kind() == rkLabel) {
      const UlbLabel label(r);
      labels.push_back({i, label.Address(), platform::LowerCase(label.Name())});
    } else if (IsInstruction(r.Kind()) && UlbInstruction(r).Number() == shortNumber) {
      const UlbInstruction in(r);
      sites.push_back({i, in.Address(), platform::LowerCase(platform::Trim(in.Op1()))});
    }
  }
  std::unordered_map<std::string, std::size_t> firstLabel;
  for (std::size_t k = 0; k < labels.size(); ++k) firstLabel.emplace(labels[k].Name, k);

  // The branches widened so far, by their address before this pass: a label moves by one
  // word for each of them that stands before it. The sites come in address order, so the
  // list stays sorted and a label's shift is one binary search.
  std::vector<int32_t> widenedAt;
  for (const TGotoCaller& site : sites) {
    const auto it = firstLabel.find(site.Name);
    if (it == firstLabel.end()) continue;
    const int64_t current = static_cast<int64_t>(site.Address) + static_cast<int64_t>(widenedAt.size());
    const int32_t labelAt = labels[it->second].Address;
    const int64_t shift = std::lower_bound(widenedAt.begin(), widenedAt.end(), labelAt) - widenedAt.begin();
    const int64_t a = 1 + WrappedDistance(labelAt + shift - current - 1, WrapWords());
    const bool widen = calls ? (a > 2046 - a / 10 || a <= -2047) : (a > 2046 || a < -2047);
    if (!widen) continue;
    // Without CALL and JMP nothing can be widened; what is really out of reach is reported
    // once the addresses are final.
    if (NoCall) continue;
    UlbInstruction((*output_)[site.RecordIndex]).SetNumber(longNumber);
    widenedAt.push_back(site.Address);
  }
  return static_cast<int>(widenedAt.size());
}

// Widening moves code, which may push a branch that was kept short out of its reach. Every
// remaining RCALL and RJMP is checked against its real reach at the final addresses; any
// that falls short is widened and the code readdressed, until all reach. After the first
// pass only the short branches that were kept are looked at again: a widened one stays long,
// and the labels keep their records while the code moves, so their addresses are read there.
bool TAVRBranchRelaxer::EnsureBranchReach(int& codeEnd) {
  std::unordered_map<std::string, const TULBStructure*> labels;
  for (const auto& r : output_->Records())
    if (r->Kind() == rkLabel) labels.emplace(platform::LowerCase(UlbLabel(*r).Name()), r.get());
  struct Site {
    TULBStructure* Branch;
    const TULBStructure* Label;
  };
  std::vector<Site> open;
  bool changed = false;
  for (const auto& r : output_->Records()) {
    if (!IsInstruction(r->Kind())) continue;
    const UlbInstruction in(*r);
    const int n = in.Number();
    if (NoCall && (n == aiCALL || n == aiJMP) && reportedSites_.insert(r.get()).second) {
      report_("", n == aiCALL ? "Selected device does not support CALL instruction"
                                  : "Selected device does not support JMP instruction",
                      platform::Trim(in.Op1()));
      continue;
    }
    if (n != aiRCALL && n != aiRJMP) continue;
    const auto it = labels.find(platform::LowerCase(platform::Trim(in.Op1())));
    if (it == labels.end()) continue;
    const int64_t a =
        1 + WrappedDistance(static_cast<int64_t>(UlbLabel(*it->second).Address()) - in.Address() - 1, WrapWords());
    if (a >= kShortReachBack && a <= kShortReachFore) {
      open.push_back({r.get(), it->second});
      continue;
    }
    if (NoCall) {
      if (reportedSites_.insert(r.get()).second)
        report_("", n == aiRCALL ? "Selected device does not support CALL instruction"
                                     : "Selected device does not support JMP instruction",
                        "(" + platform::Trim(in.Op1()) + " is out of reach)");
      continue;
    }
    in.SetNumber(n == aiRCALL ? aiCALL : aiJMP);
    changed = true;
  }
  // Only widening (never possible without CALL and JMP) moves code.
  const bool moved = changed;
  while (changed) {
    codeEnd = ReaddressRecords(*output_, 0, codeEnd);
    changed = false;
    std::size_t kept = 0;
    for (const Site& site : open) {
      const UlbInstruction branch(*site.Branch);
      const int64_t a =
          1 + WrappedDistance(static_cast<int64_t>(UlbLabel(*site.Label).Address()) - branch.Address() - 1, WrapWords());
      if (a >= kShortReachBack && a <= kShortReachFore) {
        open[kept++] = site;
        continue;
      }
      branch.SetNumber(branch.Number() == aiRCALL ? aiCALL : aiJMP);
      changed = true;
    }
    open.resize(kept);
  }
  return moved;
}

void TAVRBranchRelaxer::CheckRom() {
  for (const auto& r : output_->Records()) {
    const int kind = r->Kind();
    if (!IsInstruction(kind) && kind != rkConstData) continue;
    const int32_t address = kind == rkConstData ? UlbRomConstant(*r).Address() : UlbInstruction(*r).Address();
    if (address >= FlashEnd) {
      report_("", "Not enough ROM", "");
      return;
    }
  }
}
