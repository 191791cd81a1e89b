// Linker: RAM for globals, frames and work variables, debug-variable records, constants in
// program memory, the memory summary and the stack record, the record order of the ".dbg",
// hostile libraries.
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "UlbRecords.h"
#include "linker_builder.h"
#include "unAVRUlb2Hex.h"

using namespace linker_builder;

namespace {

// The expected addresses below rest on these two bounds. The 32 bytes from 0x60 are kept for work
// variables, so the first ordinary global lands at 128. The 256 bytes below 0x45F stay reserved
// for the stack, so globals may reach up to 1119 - 256 = 863.
constexpr int kFirstGlobal = 0x60 + 32;
constexpr int kRamTop = 0x45F - 256;

// Looks a variable up by its assembler name, which differs from the name in Strs[0] for some
// variables: work variable "?w30" is found as "w30", and local x of F as "prog_f_local_x". The
// result is null when nothing matches, so callers assert before they dereference a name that might
// be absent.
const TULBStructure* DebugVariable(const Workspace& ws, const std::string& asmName) {
  for (const auto* r : ws.Records(rkDebugVariable))
    if (UlbDebugVariable(*r).AsmName() == asmName) return r;
  return nullptr;
}

}  // namespace

// Addresses follow the order of the uses in main, not the order of declaration. The second use of
// b takes no new space, and a global without a use gets no address and no debug record, hence four
// records for five globals.
TEST(LinkerData, GlobalsInOrderOfFirstUseWithoutGaps) {
  Workspace ws;
  Unit prog("prog.apas");
  prog.Global("l", rtLongint);
  prog.Global("w", rtWord);
  prog.Global("b", rtByte);
  prog.Global("flag", rtBoolean);
  prog.Global("unused", rtByte);
  prog.AddRoutine("main").UsesGlobal("b").UsesGlobal("w").UsesGlobal("l").UsesGlobal("b").UsesGlobal("flag");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();

  const auto vars = ws.Records(rkDebugVariable);
  // The loop below indexes four entries, so a wrong count has to end the test here.
  ASSERT_EQ(vars.size(), 4u);
  struct Expect {
    const char* name;
    int address, size, type;
  } expected[] = {{"b", kFirstGlobal, 1, otByte},
                  {"w", kFirstGlobal + 1, 2, otWord},
                  {"l", kFirstGlobal + 3, 4, otLongint},
                  {"flag", kFirstGlobal + 7, 1, otByte}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(vars[i]->Strs[0], expected[i].name);
    EXPECT_EQ(vars[i]->Strs[1], "prog.apas");
    // Sizes 1, 2, 4 and 1 give the addresses 128, 129, 131 and 135. The word sits at an odd
    // address because nothing is aligned.
    EXPECT_EQ(vars[i]->Ints[6], expected[i].address);
    EXPECT_EQ(vars[i]->Ints[2], expected[i].size);
    EXPECT_EQ(vars[i]->Ints[1], expected[i].type);
  }
  const auto summary = ws.Records(rkMemorySummary);
  ASSERT_EQ(summary.size(), 1u);
  // This is the first address behind the globals: 128 + 1 + 2 + 4 + 1 = 136.
  EXPECT_EQ(summary[0]->Ints[1], kFirstGlobal + 8);
  EXPECT_EQ(summary[0]->Ints[2], kRamTop);
  EXPECT_EQ(summary[0]->Ints[3], ws.linker.CodeSize());
  EXPECT_EQ(summary[0]->Ints[4], 4096);
  const auto stack = ws.Records(rkStackInfo);
  ASSERT_EQ(stack.size(), 1u);
  EXPECT_EQ(stack[0]->Ints[1], 0x45F);
  EXPECT_EQ(stack[0]->Ints[2], 0);
  EXPECT_EQ(stack[0]->Strs[0], "STACK INFO");
}

// A pointer's debug record tells the size of its target, as the compiler lays the chain out:
// the pointer's step, the target's code, and for a structured target the target's own step.
TEST(LinkerData, PointerTargetSizesFromTheTypeChain) {
  Workspace ws;
  Unit prog("prog.apas");
  // Each Chain call extends the type of the variable added just before it, so the order of these
  // builder calls is part of the test data.
  prog.Global("pw", rtPointer);
  prog.Chain(rkTypeStep, 2);
  prog.Chain(rkTypeBase, rtWord);
  prog.Global("pr", rtPointer);  // ^pair, a record of 6 bytes
  prog.Chain(rkTypeStep, 2);
  prog.Chain(rkTypeBase, rtRecord);
  prog.Chain(rkTypeStep, 6, 77);
  prog.Global("pa", rtPointer);  // ^array[5] of word
  prog.Chain(rkTypeStep, 2);
  prog.Chain(rkTypeBase, rtArray);
  // The expected target size of 10 is the array's own step, 5 elements of 2 bytes, and not the 2
  // of the element type that follows.
  prog.Chain(rkTypeStep, 10, 5);
  prog.Chain(rkTypeBase, rtWord);
  // Only the first target counts: it is itself a pointer of 2 bytes, so the result is 2 and not
  // the 1 of the byte at the end of the chain.
  prog.Global("pp", rtPointer);  // ^^byte
  prog.Chain(rkTypeStep, 2);
  prog.Chain(rkTypeBase, rtPointer);
  prog.Chain(rkTypeStep, 2);
  prog.Chain(rkTypeBase, rtByte);
  prog.AddRoutine("main").UsesGlobal("pw").UsesGlobal("pr").UsesGlobal("pa").UsesGlobal("pp");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  const std::pair<const char*, const char*> expected[] = {{"pw", "2"}, {"pr", "6"}, {"pa", "10"}, {"pp", "2"}};
  for (const auto& [name, pointee] : expected) {
    SCOPED_TRACE(name);
    const TULBStructure* v = DebugVariable(ws, name);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Ints[1], otPointer);
    // The pointer itself takes 2 bytes whatever it points to; the size of the target travels
    // separately, as text in Strs[5].
    EXPECT_EQ(v->Ints[2], 2);
    EXPECT_EQ(v->Strs[5], pointee);
  }
}

TEST(LinkerData, AbsoluteGlobalsAndTheirLimit) {
  Workspace ws;
  Unit prog("prog.apas");
  prog.Global("SPH", rtByte, 0x5E);
  prog.Global("fixed", rtWord, 0x200);
  prog.AddRoutine("main").UsesGlobal("SPH").UsesGlobal("fixed");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  EXPECT_EQ(DebugVariable(ws, "fixed")->Ints[6], 0x200);
  EXPECT_EQ(ws.Records(rkStackInfo)[0]->Ints[2], 1);
  // Absolute globals take nothing from the allocated area, so its end stays at the first global
  // address although two variables are in use.
  EXPECT_EQ(ws.Records(rkMemorySummary)[0]->Ints[1], kFirstGlobal);

  Workspace ws2;
  Unit prog2("prog.apas");
  // One past 0x45F, the top address that the stack record reports, and so the lowest address to be
  // refused.
  prog2.Global("high", rtByte, 0x460);
  prog2.AddRoutine("main").UsesGlobal("high");
  EXPECT_EQ(ws2.Link({&prog2}), 1);
  EXPECT_EQ(ws2.Messages(), "Linker error: Bad absolute address (000460) high\n");
  EXPECT_EQ(ws2.files[0], "prog.apas");
}

TEST(LinkerData, GlobalsBeyondTheStackReserve) {
  Workspace ws;
  Unit prog("prog.apas");
  prog.Global("big", rtArray);
  // 863 - 128 + 1 = 736 bytes, which would end at 864, one byte past the limit. The message names
  // big alone; the global used after it adds no second one.
  prog.Chain(rkTypeStep, kRamTop - kFirstGlobal + 1, kRamTop - kFirstGlobal + 1);
  prog.Chain(rkTypeBase, rtByte);
  prog.Global("after", rtByte);
  prog.AddRoutine("main").UsesGlobal("big").UsesGlobal("after");
  EXPECT_EQ(ws.Link({&prog}), 1);
  EXPECT_EQ(ws.Messages(), "Linker error: Not enough RAM  big\n");

  // Up to RamTop itself it fits.
  Workspace ws2;
  Unit prog2("prog.apas");
  prog2.Global("big", rtArray);
  // 735 bytes from 128 end exactly at 863, so the end address may equal the limit.
  prog2.Chain(rkTypeStep, kRamTop - kFirstGlobal, kRamTop - kFirstGlobal);
  prog2.Chain(rkTypeBase, rtByte);
  prog2.AddRoutine("main").UsesGlobal("big");
  EXPECT_EQ(ws2.Link({&prog2}), 0) << ws2.Messages();
}

TEST(LinkerData, FramesOfParametersAndLocals) {
  Workspace ws;
  Unit prog("prog.apas");
  Routine& f = prog.AddRoutine("F");
  prog.Local(f, "a", rtByte);
  prog.Local(f, "b", rtWord);
  // The last number is the parameter's position, and it decides the layout: q is recorded before p
  // here, yet p is the first parameter and gets the highest offset.
  prog.Param(f, "q", rtByte, 1);  // records in another order than the parameters
  prog.Param(f, "p", rtWord, 0);
  // The final true makes r a parameter by reference: the frame holds a 2-byte address instead of
  // the byte, so its record shows size 2, type otWord and "A" in Strs[5].
  prog.Param(f, "r", rtByte, 2, true);
  prog.Param(f, "ptr", rtPointer, 3);
  prog.Chain(rkTypeStep, 2);
  prog.Chain(rkTypeBase, rtLongint);
  prog.AddRoutine("main").Call(f, "prog.apas");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();

  // Locals a, b from 0; then the parameters from the last to the first: ptr, r, q, p.
  struct Expect {
    const char* display;
    int offset, size, type;
    const char* s5;
  } expected[] = {{"p", 8, 2, otWord, ""},    {"q", 7, 1, otByte, ""}, {"r", 5, 2, otWord, "A"},
                  {"ptr", 3, 2, otPointer, "4"}, {"a", 0, 1, otByte, ""}, {"b", 1, 2, otWord, ""}};
  // The records come with the parameters first, by position, and then the locals in the order of
  // declaration. The offsets add up as a at 0, b at 1, ptr at 3, r at 5, q at 7 and p at 8, ten
  // bytes in all.
  const auto vars = ws.Records(rkDebugVariable);
  ASSERT_EQ(vars.size(), 6u);
  // Index 1 is F in both lists, because main is placed first and takes index 0.
  const auto starts = ws.Records(rkRoutineStart);
  const auto ends = ws.Records(rkRoutineEnd);
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].display);
    EXPECT_EQ(vars[i]->Strs[0], expected[i].display);
    EXPECT_EQ(vars[i]->Strs[6], expected[i].display);
    EXPECT_EQ(vars[i]->Strs[3], "F");
    EXPECT_EQ(vars[i]->Ints[5], expected[i].offset);
    EXPECT_EQ(vars[i]->Ints[2], expected[i].size);
    EXPECT_EQ(vars[i]->Ints[1], expected[i].type);
    // A frame variable has no fixed RAM address, so the address field holds -1 and the offset in
    // Ints[5] locates it.
    EXPECT_EQ(vars[i]->Ints[6], -1);
    EXPECT_EQ(vars[i]->Strs[5], expected[i].s5);
    // A local or parameter is valid over the code of its routine, so its range copies the
    // addresses of the routine's start and end records.
    EXPECT_EQ(vars[i]->Ints[3], starts[1]->Ints[6]);
    EXPECT_EQ(vars[i]->Ints[4], ends[1]->Ints[6]);
  }
}

TEST(LinkerData, LocalsFollowTheirRoutineWhenWideningMovesIt) {
  Workspace ws;
  Unit prog("prog.apas");
  Routine& far = prog.AddRoutine("Far");
  Routine& f = prog.AddRoutine("F");
  prog.Local(f, "x", rtByte);
  // main's first call is widened, which moves F (placed behind main) by one word.
  prog.AddRoutine("main").Call(far, "prog.apas").Nops(1900).Call(f, "prog.apas");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  const TULBStructure* x = DebugVariable(ws, "prog_f_local_x");
  ASSERT_NE(x, nullptr);
  // main takes 2 words for the widened call, 1900 NOPs, 1 word for the second call and 1 for the
  // closing RJMP, 1904 in all.
  EXPECT_EQ(ws.LabelAddress("prog_f"), 20 + 1904);
  // A range taken before the widening would start at 1923. F consists of a single RET, so its end
  // address is one word past its start.
  EXPECT_EQ(x->Ints[3], 20 + 1904);
  EXPECT_EQ(x->Ints[4], 20 + 1905);
}

// LDD and STD reach a frame byte at Y+63 at most: a routine whose declared locals and
// parameters take more is refused once, at its declaration, with its sizes.
TEST(LinkerData, FrameLimit) {
  struct Case {
    int locals, params;
    const char* message;
  };
  const Case cases[] = {
      {63, 0, ""},
      {40, 23, ""},
      {64, 0, "Linker error: Not enough RAM  in the frame of routine F: its locals take 64 bytes and its parameters 0, "
              "more than the 63 that a frame holds\n"},
      {40, 30, "Linker error: Not enough RAM  in the frame of routine F: its locals take 40 bytes and its parameters 30, "
               "more than the 63 that a frame holds\n"},
      {0, 70, "Linker error: Not enough RAM  in the frame of routine F: its locals take 0 bytes and its parameters 70, "
              "more than the 63 that a frame holds\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.locals) + " + " + std::to_string(c.params));
    Workspace ws;
    Unit prog("prog.apas");
    Routine& f = prog.AddRoutine("F");
    // The position is set so that the message has a declaration to point at, which the last check
    // compares.
    f.Position = PositionToRecord(MakePosition(12, 11));
    for (int i = 0; i < c.locals; ++i) prog.Local(f, "v" + std::to_string(i), rtByte);
    for (int i = 0; i < c.params; ++i) prog.Param(f, "p" + std::to_string(i), rtByte, i);
    prog.AddRoutine("main").Call(f, "prog.apas");
    ws.Link({&prog});
    EXPECT_EQ(ws.Messages(), c.message);
    // Without a message there is no file or position to look at, and indexing the empty lists
    // would be undefined.
    if (ws.messages.empty()) continue;
    EXPECT_EQ(ws.files[0], "prog.apas");
    EXPECT_EQ(ws.positions[0], MakePosition(12, 11));
  }
}

// Names that start with "?" go to the reserved bytes from 0x60, one byte each. The 31st lands at
// 0x7E; a 32nd would take 0x7F, the last byte before the ordinary globals, and is refused.
TEST(LinkerData, WorkVariablesBelowTheGlobals) {
  for (int count : {31, 32}) {
    SCOPED_TRACE(count);
    Workspace ws;
    Unit prog("prog.apas");
    Routine& main = prog.AddRoutine("main");
    // No Global call declares these names: for work variables the use alone is enough to get
    // space.
    for (int i = 0; i < count; ++i) main.UsesGlobal("?w" + std::to_string(i));
    ws.Link({&prog});
    if (count == 31) {
      ASSERT_EQ(ws.Messages(), "");
      // The assembler name has lost the question mark, while Strs[0] still carries it.
      const TULBStructure* last = DebugVariable(ws, "w30");
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->Strs[0], "?w30");
      EXPECT_EQ(last->Ints[6], 0x60 + 30);
      EXPECT_EQ(last->Ints[2], 1);
    } else {
      EXPECT_EQ(ws.Messages(), "Linker error: Not enough RAM  ?w31\n");
    }
  }
}

TEST(LinkerData, DeviceWithoutRam) {
  Workspace ws;
  // All four bounds must be zero before the link, since addresses are handed out from them during
  // it.
  ws.linker.RamEnd = ws.linker.RamTop = ws.linker.SramStart = ws.linker.FirstGlobal = 0;
  Unit prog("prog.apas");
  prog.Global("g", rtByte);
  prog.AddRoutine("main").UsesGlobal("g");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  // Without RAM a used global is no error: its record is still written, with -1 in place of an
  // address.
  EXPECT_EQ(DebugVariable(ws, "g")->Ints[6], -1);
  const auto summary = ws.Records(rkMemorySummary)[0];
  EXPECT_EQ(summary->Ints[1], 0);
  EXPECT_EQ(summary->Ints[2], 0);
  EXPECT_EQ(ws.Records(rkStackInfo)[0]->Ints[1], 0);
}

// Constants are laid down in the order of first use, directly behind the last routine, and the
// repeated use of Table does not place a second copy.
TEST(LinkerData, ConstantsInProgramMemoryFollowTheCode) {
  Workspace ws;
  Unit prog("prog.apas");
  prog.ByteArrayConstant("Table", {1, 2, 3, 4, 5});
  prog.SimpleConstant("Magic", rtWord, 2, 0x1234);
  prog.AddRoutine("main").UsesConstant("Table", "_table").UsesConstant("Magic", "_magic").UsesConstant("Table", "_table");
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  const int codeEnd = 20 + 1;  // main: RJMP to itself

  std::vector<std::string> words;
  const TULBStructure* head = nullptr;
  // The first constant record is kept as the head, to compare its address with the end of the
  // code. The contents follow as instruction records whose text starts with "DATA ", one per word.
  for (const auto& r : ws.linker.Output().Records()) {
    if (r->Kind() == rkConstData && !head) head = r.get();
    if (r->Kind() == rkInstruction && r->Strs[0].rfind("DATA ", 0) == 0) {
      // Label, address and hex value are joined so that one comparison covers order, placement and
      // content.
      words.push_back(r->Strs[0] + "@" + std::to_string(r->Ints[6]) + "=" + r->Strs[5]);
      EXPECT_EQ(r->Ints[1], 0);
      EXPECT_EQ(r->Ints[5], 1);
    }
  }
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->Ints[6], codeEnd);
  EXPECT_EQ(head->Strs[0], "Table");
  EXPECT_EQ(head->Strs[2], "_table");
  // Bytes pair up with the lower one first, so 1 and 2 become 0201. The odd fifth byte is filled
  // up with FF to give FF05, and Magic therefore starts on a fresh word at 24.
  EXPECT_EQ(words, (std::vector<std::string>{"DATA _table@21=0201", "DATA _table@22=0403", "DATA _table@23=FF05",
                                             "DATA _magic@24=1234"}));
  // 20 words up to the start of main, 1 for main, 3 for Table and 1 for Magic make 25, so
  // constants count as code.
  EXPECT_EQ(ws.linker.CodeSize(), 25);
  EXPECT_EQ(ws.Records(rkMemorySummary)[0]->Ints[3], 25);
}

TEST(LinkerData, DebugFileRecordOrderAndTheFinalAssemblerReadsIt) {
  Workspace ws;
  ws.linker.CoreVersion = 5;
  ws.linker.IntVectorsSize = 42;
  Unit prog("prog.apas");
  prog.Global("count", rtByte);
  prog.ByteArrayConstant("Table", {7, 8});
  Routine& f = prog.AddRoutine("F");
  prog.Local(f, "x", rtByte);
  // The two operands are placeholders for the frame size of F. The last loop of this test checks
  // the number that replaces them.
  f.I(aiSBIW, "R28", "#Push_prog_f").I(aiSTD, "Y+0", "R16").I(aiADIW, "R28", "#Pop_prog_f");
  prog.AddRoutine("Tick", 4).I(aiLDS, "R16", "count").I(aiINC, "R16").I(aiSTS, "count", "R16");
  prog.AddRoutine("main")
      .UsesGlobal("count")
      .UsesConstant("Table", "_table")
      .I(aiLDI, "R30", "@_table")
      .Call(f, "prog.apas")
      .Asm(aiSEI);
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();

  // Vectors, routines, debug variables, constants, summary, stack, source files.
  const std::vector<int> order = {rkInstruction, rkRoutineStart, rkDebugVariable, rkConstData,
                                  rkMemorySummary, rkStackInfo, rkSourceFile};
  // The stage only moves forward. A record kind that returns after a later one has begun finds no
  // match, runs off the end of the list and fails the assertion. A stage may be passed over, so
  // this checks the order, not that each kind is present.
  std::size_t stage = 0;
  for (const auto& r : ws.linker.Output().Records()) {
    int kind = r->Kind();
    // These kinds are not stages of their own, so they are left out of the order check.
    if (kind == rkLabel || kind == rkAsmInstruction || kind == rkRoutineEnd || kind == rkSourceLine) continue;
    // Instructions occur in three places. At stage 0 they are the vectors, at stage 1 they belong
    // to the routine being read, and from stage 2 on they can only be the data words of constants,
    // so they are counted under the matching kind.
    if (kind == rkInstruction && stage >= 1) kind = stage == 1 ? rkRoutineStart : rkConstData;
    while (stage < order.size() && order[stage] != kind) ++stage;
    ASSERT_LT(stage, order.size()) << ULBRecordToText(*r);
  }
  // The saved file holds the same records.
  TULBFile saved;
  // Loaded before the final assembler runs on the same file, so the comparison sees what the
  // linker saved.
  ASSERT_EQ(saved.LoadFromFile(ws.project.DbgFile), 0);
  EXPECT_EQ(saved.SaveToBuffer(), ws.linker.Output().SaveToBuffer());

  TAVRulb2hex hex;
  std::vector<std::string> errors;
  hex.OnMessage = [&](std::unique_ptr<TErrorStructure> m) { errors.push_back(m->Text); };
  // The collected messages serve only to explain a failure here.
  ASSERT_EQ(hex.GenerateHex(ws.project.DbgFile, ws.project.HexFile), 0) << (errors.empty() ? "" : errors.front());
  // The frame size of F reaches the final assembler through its local's record.
  TULBFile encoded;
  // The file is read a second time because the copy in saved dates from before GenerateHex.
  ASSERT_EQ(encoded.LoadFromFile(ws.project.DbgFile), 0);
  for (const auto& r : encoded.Records())
    if (r->Kind() == rkInstruction) {
      const UlbInstruction in(*r);
      if (in.Number() == aiSBIW || in.Number() == aiADIW) {
        // F has one local of one byte and no parameters, so its frame size is 1 for both the SBIW
        // and the ADIW.
        EXPECT_EQ(in.Op2(), "1");
      }
    }
}

// The first library is well formed as a file but has absurd field values; the second is broken in
// its byte structure. The first must yield just the message about g, so the bad file index, the
// unreadable parameter position and the stray variable pass without a message of their own.
TEST(LinkerData, HostileLibrariesAreReportedNotTrusted) {
  Workspace ws;
  Unit prog("prog.apas");
  TULBStructure& g = prog.Global("g", rtArray);
  UlbSymbol(g).SetFileIndex(99999);    // source-file index far out of range
  prog.Chain(rkTypeStep, 0x7FFFFFFF);  // absurd size
  Routine& f = prog.AddRoutine("F");
  UlbSymbol(prog.Param(f, "p", rtByte, 0)).SetParamPosition("not a number");
  prog.Variable("stray", rtRecord, 0, &f);  // a record variable without its type chain
  prog.AddRoutine("main").Call(f, "prog.apas").UsesGlobal("g");
  ws.Link({&prog});
  EXPECT_EQ(ws.Messages(), "Linker error: Not enough RAM  g\n");

  // A library whose string announces more bytes than the file holds.
  Workspace ws2;
  std::string bytes = "ULB";
  // Appends the four bytes as they lie in memory, so the file gets the byte order of the host.
  auto int32 = [&](int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  int32(0);
  int32(rkRoutine);
  for (int i = 0; i < 6; ++i) int32(0);
  // The length of the first string claims a million bytes while only three follow, so the loader
  // has to compare the length with what is left in the file.
  int32(1000000);
  bytes += "abc";
  const std::string path = ws2.dir + "prog.ulb";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  // Link is called on the linker itself with a path, since the file was written by hand and there
  // is no Unit to build.
  ws2.linker.Clear();
  ws2.linker.Link({path});
  // front() on an empty list is undefined, so this must stop the test first.
  ASSERT_FALSE(ws2.messages.empty());
  EXPECT_EQ(ws2.messages.front(), "Linker error: Corrupted ulb file:  " + path);
}

// Libraries with damaged fields, kinds and record order: the link reports or succeeds, it
// never crashes, hangs or reads outside a record (the sanitizer build checks the last).
TEST(LinkerData, DamagedLibrariesNeverCrashTheLink) {
  // A small program with a global, a constant, a local, a pointer parameter, an interrupt routine
  // and a jump to a label, so that damage can strike many kinds of record.
  Unit prog("prog.apas");
  prog.Global("g", rtWord);
  prog.ByteArrayConstant("Table", {1, 2, 3});
  Routine& f = prog.AddRoutine("F");
  prog.Local(f, "x", rtByte);
  prog.Param(f, "p", rtPointer, 0);
  prog.Chain(rkTypeStep, 2);
  prog.Chain(rkTypeBase, rtByte);
  f.I(aiLDI, "R16", "1").Label("again").I(aiRJMP, "again");
  prog.AddRoutine("Tick", 4).I(aiMUL, "R2", "R3").Call(f, "prog.apas");
  prog.AddRoutine("main").UsesGlobal("g").UsesConstant("Table", "_table").Call(f, "prog.apas");
  const auto pristine = prog.Build();

  Workspace ws;
  // The fixed seed makes the damage repeatable. The generator runs on through all rounds, so
  // reproducing a later round means running the earlier ones too.
  std::mt19937 rng(20261216);
  const int32_t values[] = {-1, 0, 1, 2, 10, 12, 38, 60, 2000, 2001, 2005, 212, 299, INT32_MAX, INT32_MIN};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    TULBFile lib;
    // Every round starts from a full copy of the records, otherwise the damage of one round would
    // carry over into the next.
    for (const auto& r : pristine->Records()) {
      auto c = std::make_unique<TULBStructure>();
      c->Assign(*r);
      lib.Add(std::move(c));
    }
    const int edits = 1 + static_cast<int>(rng() % 6);
    // Deletions can empty the library, and the remainder by a count of zero would be undefined.
    for (int e = 0; e < edits && lib.Count() > 0; ++e) {
      // The deletion below may remove this very record, so the reference must not be used after
      // the switch.
      TULBStructure& r = lib[rng() % lib.Count()];
      switch (rng() % 5) {
        case 0: r.Ints[rng() % 7] = values[rng() % std::size(values)]; break;
        case 1: r.Strs[rng() % 7] = (rng() % 2) ? "" : "R99+x"; break;
        case 2: lib.Delete(rng() % lib.Count()); break;
        case 3: std::swap(lib.Records()[rng() % lib.Count()], lib.Records()[rng() % lib.Count()]); break;
        // The cast turns about half of the random values negative, so the field also gets numbers
        // with a minus sign.
        default: r.Strs[3] = std::to_string(static_cast<int32_t>(rng())); break;
      }
    }
    // Workspace and linker are reused in all rounds, so the old messages go here and the linker's
    // own state in Clear below.
    ws.messages.clear();
    // Core version and NoCall change with different periods, 2 and 3, so all four combinations
    // occur within six rounds.
    ws.linker.CoreVersion = round % 2 ? 5 : 3;
    ws.linker.NoCall = round % 3 == 0;
    ASSERT_EQ(lib.SaveToFile(ws.dir + "prog.ulb"), 0);
    ws.linker.Clear();
    ws.linker.Link({ws.dir + "prog.ulb"});
    // Any number of errors is accepted. What counts is that the link returns at all.
    EXPECT_GE(ws.linker.ErrorCount(), 0);
  }
}

// An interrupt routine's frame lives in an area of its own behind the globals, as deep as
// its locals plus, for its deepest call, the callee's parameters and the callee's own depth;
// the routine's two frame LDIs get the address after that area. The area counts against the
// globals' RAM.
TEST(LinkerData, InterruptFrameAreaBehindTheGlobals) {
  // Builds the same program for both halves of the test; only the size of the global array
  // differs, which moves the start of the interrupt routine's frame area.
  auto build = [](Unit& prog, int arrayBytes) {
    Routine& leaf = prog.AddRoutine("Leaf");
    prog.Local(leaf, "t", rtLongint);
    prog.Param(leaf, "x", rtByte, 0);
    Routine& mid = prog.AddRoutine("Mid");
    prog.Local(mid, "m", rtWord);
    prog.Param(mid, "y", rtWord, 0);
    mid.Call(leaf, "prog.apas");
    Routine& isr = prog.AddRoutine("Tick", 4);
    prog.Local(isr, "i", rtByte);
    // Placeholders for the low and high byte of the frame address, which the linker can fill in
    // only once the end of the globals is known.
    isr.I(aiLDI, "R28", "#IsrFrameLow_prog_tick").I(aiLDI, "R29", "#IsrFrameHigh_prog_tick");
    // Two calls of different depth: through Mid the need is 4 + 5 = 9 bytes, directly to Leaf only
    // 5. The deeper one counts and is not added to the other.
    isr.Call(mid, "prog.apas").Call(leaf, "prog.apas");
    prog.Global("big", rtArray);
    prog.Chain(rkTypeStep, arrayBytes, arrayBytes);
    prog.Chain(rkTypeBase, rtByte);
    prog.AddRoutine("main").UsesGlobal("big");
  };
  // Tick: 1 local; Mid: 2 parameter bytes + 2 local bytes + Leaf (1 + 4): 10 bytes.
  Workspace ws;
  ws.linker.CoreVersion = 5;
  ws.linker.IntVectorsSize = 42;
  Unit prog("prog.apas");
  build(prog, 20);
  ASSERT_EQ(ws.Link({&prog}), 0) << ws.Messages();
  // 128 + 20 bytes of array + 10 bytes of frame area = 158, so R28 gets 158 and R29 gets 0.
  const int top = kFirstGlobal + 20 + 10;
  std::vector<std::string> ldi;
  for (const auto& r : ws.linker.Output().Records())
    if (r->Kind() == rkInstruction) {
      const UlbInstruction in(*r);
      if (in.Number() == aiLDI && (in.Op1() == "R28" || in.Op1() == "R29"))
        ldi.push_back(std::string(in.Op1()) + " " + std::string(in.Op2()));
    }
  EXPECT_EQ(ldi, (std::vector<std::string>{"R28 " + std::to_string(top & 255), "R29 " + std::to_string(top >> 8)}));
  // The frame area is part of what the globals occupy, so the reported end lies behind it and not
  // behind the array.
  EXPECT_EQ(ws.linker.GlobalsEnd(), top);

  // An area that would pass RamTop is reported with the routine's name.
  Workspace ws2;
  ws2.linker.CoreVersion = 5;
  ws2.linker.IntVectorsSize = 42;
  Unit prog2("prog.apas");
  // The array takes 730 bytes and ends at 858, which still fits below 863. The 10 bytes of the
  // frame area would end at 868, so the message names Tick and not big.
  build(prog2, kRamTop - kFirstGlobal - 5);
  EXPECT_EQ(ws2.Link({&prog2}), 1);
  EXPECT_EQ(ws2.Messages(), "Linker error: Not enough RAM  Tick\n");
}

// The frame limit counts what the program declares: the compiler's temporaries ("?" names)
// take their place in the frame but never make a program fail to link.
TEST(LinkerData, FrameLimitCountsDeclaredVariablesOnly) {
  for (bool overDeclared : {false, true}) {
    SCOPED_TRACE(overDeclared ? "64 declared bytes" : "60 declared bytes and temporaries");
    Workspace ws;
    Unit prog("prog.apas");
    Routine& f = prog.AddRoutine("F");
    // 15 locals of 4 bytes are 60 declared bytes, 3 below the limit, which leaves the parameter to
    // decide the outcome.
    for (int i = 0; i < 15; ++i) prog.Local(f, "l" + std::to_string(i), rtLongint);
    // The two temporaries add 8 bytes, so even the accepted case has a frame of 60 + 8 + 1 = 69
    // bytes, more than 63, and links because only 61 of them are declared.
    prog.Local(f, "?T9_prog_f", rtLongint);
    prog.Local(f, "?T10_prog_f", rtLongint);
    prog.Param(f, overDeclared ? "p" : "b", overDeclared ? rtLongint : rtByte, 0);
    prog.AddRoutine("main").Call(f, "prog.apas");
    if (overDeclared) {
      EXPECT_EQ(ws.Link({&prog}), 1);
      // The message gives 60 bytes for the locals, without the 8 of the temporaries; with the
      // 4-byte parameter the declared total is 64.
      EXPECT_EQ(ws.Messages(),
                "Linker error: Not enough RAM  in the frame of routine F: its locals take 60 bytes and its parameters 4, "
                "more than the 63 that a frame holds\n");
    } else {
      EXPECT_EQ(ws.Link({&prog}), 0) << ws.Messages();
    }
  }
}
