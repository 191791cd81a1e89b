#pragma once
// The linker's relaxation: after placement every relative call and jump (RCALL, RJMP) whose
// target lies beyond its reach becomes its two-word form (CALL, JMP), the code is
// readdressed, and the last check finds code or constants beyond the end of the flash. It
// sees only the placed records, the size of the flash, whether the chip has CALL and JMP,
// and where to report.
#include <cstdint>
#include <set>
#include <string>

#include "unAVRLinkerInternal.h"
#include "unULBFile.h"

class TAVRBranchRelaxer {
public:
  TAVRBranchRelaxer(TULBFile& output, int flashEnd, bool noCall, linker_detail::TLinkerErrorSink report)
      : output_(&output), FlashEnd(flashEnd), NoCall(noCall), report_(std::move(report)) {}

  // One pass over the relative calls, then one over the relative jumps: the number widened.
  // The caller readdresses the code when any was.
  int RelaxCalls();
  int RelaxJumps();
  // Checks every remaining RCALL and RJMP at the final addresses and widens what falls
  // short, readdressing the code until all reach. Answers whether the code moved; then
  // `codeEnd` (the address after the last word on entry) is the new end.
  bool EnsureBranchReach(int& codeEnd);
  // "Not enough ROM" when an instruction or a constant word lies beyond the flash.
  void CheckRom();

private:
  int RelaxBranches(int shortNumber, int longNumber, bool calls);
  // The flash size in words when RJMP and RCALL reach every word by wrapping around, else 0.
  int WrapWords() const;

  TULBFile* output_;
  const int FlashEnd;  // compared with word addresses
  const bool NoCall;   // the device has neither CALL nor JMP
  linker_detail::TLinkerErrorSink report_;
  std::set<const TULBStructure*> reportedSites_;  // branch sites already reported out of reach
};
