// Loading ".dbg" files: instruction records with fillers, source files, executable lines,
// variables with record, array, pointer and enumeration types; hostile files.
#include <cstdio>
#include <sys/wait.h>
#include <random>

#include <gtest/gtest.h>

#include "DbgText.h"
#include "RunCommand.h"
#include "unAVRSimulator.h"
#include "unIntermObj.h"
#include "unULBFile.h"
#include "unUlbReader.h"

namespace {

// Returns the fixture in its readable text form. It has to go through Parse and Bytes before the
// loader can read it as a debug file.
std::string FixtureText(const std::string& name) {
  return dbgtext::ReadFile(std::string(KESTREL_FIXTURES_DIR) + "/dbg/" + name);
}

// Writes the bytes to a temporary file and loads it at once. The file stays a member so that its
// path can still be compared with error messages after the load; result is 0 when the loader
// reports no error.
struct Loaded {
  dbgtext::TempFile file;
  TAVRSimulator sim;
  int result;
  explicit Loaded(const std::string& bytes) : file(bytes) { result = sim.LoadDebugInfo(file.Path()); }
};

// Looks a variable up by its list key, such as "_counter", which differs from the displayed Name
// "counter". An unknown key gives null, so a test that is not sure of the key asserts the pointer
// before using it.
TWatchClass* Var(TAVRSimulator& sim, const std::string& key) {
  int i = sim.Variables().IndexOf(key);
  return i < 0 ? nullptr : sim.Variables().Objects(i);
}

// Appends the source file record that names main.apas. Each line passed in must end with a
// newline, or this last record would run into it.
std::string WithInstructions(const std::string& lines) {
  return dbgtext::Bytes(dbgtext::Parse(lines + "9090 0 0 0 0 0 0 ;main.apas;;;;;;\n"));
}

}  // namespace

// The flash size comes from the program's memory summary (words of flash in its fourth
// number); a file without one leaves it unknown, also after a file that had one.
TEST(Loader, FlashWordsFromTheMemorySummary) {
  dbgtext::TempFile withSummary(WithInstructions("10001 96 1119 300 4096 0 0 ;;;;;;;\n210 134 1 0 0 0 0 ;;;;;;0000;\n"));
  dbgtext::TempFile without(WithInstructions("210 134 1 0 0 0 0 ;;;;;;0000;\n"));
  dbgtext::TempFile odd(WithInstructions("10001 96 1119 300 4000 0 0 ;;;;;;;\n210 134 1 0 0 0 0 ;;;;;;0000;\n"));
  // One simulator takes all three files in turn, so a flash size left over from the first would
  // show up after the second. The third file's 4000 is not a power of two and counts as unknown.
  TAVRSimulator sim;
  ASSERT_EQ(sim.LoadDebugInfo(withSummary.Path()), 0) << sim.LoadError();
  EXPECT_EQ(sim.FlashWords(), 4096);
  ASSERT_EQ(sim.LoadDebugInfo(without.Path()), 0) << sim.LoadError();
  EXPECT_EQ(sim.FlashWords(), 0);
  ASSERT_EQ(sim.LoadDebugInfo(odd.Path()), 0) << sim.LoadError();
  EXPECT_EQ(sim.FlashWords(), 0);
}

TEST(Loader, InstructionsFillersAndSourceFiles) {
  Loaded l(dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt"))));
  ASSERT_EQ(l.result, 0) << l.sim.LoadError();
  ASSERT_EQ(l.sim.RecordCount(), 12);
  // The record index equals the word address. Fillers keep this true across gaps and second words,
  // which is why a record can be fetched directly by program counter.
  for (int i = 0; i < l.sim.RecordCount(); ++i) EXPECT_EQ(l.sim.RecordAt(i)->Address, i);
  for (int filler : {1, 4, 6, 9, 10}) {
    const TProgramRecord* f = l.sim.RecordAt(filler);
    EXPECT_TRUE(f->IsFiller()) << filler;
    EXPECT_EQ(f->Op1, "nop");
    EXPECT_EQ(f->Line, 0);
    EXPECT_EQ(f->FileIndex, 1);
  }
  const TProgramRecord* sts = l.sim.RecordAt(3);
  EXPECT_EQ(sts->Number, 82);
  EXPECT_TRUE(sts->TwoWord);
  EXPECT_EQ(sts->Word1, 0x9300);
  EXPECT_EQ(sts->Word2, 0x0100);
  EXPECT_EQ(l.sim.RecordAt(11)->Kind, 211);
  EXPECT_EQ(l.sim.SourceFiles(), (std::vector<std::string>{"main.apas", "unit.apas"}));

  const auto& lines = l.sim.ExecutableLines();
  // Twelve records less five fillers leave seven lines. They are ordered by file name, and equal
  // names may follow each other.
  ASSERT_EQ(lines.size(), 7u);
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_LE(lines[i].FileName, lines[i + 1].FileName);
  EXPECT_EQ(lines.back().FileName, "unit.apas");
  EXPECT_EQ(lines.back().Line, 20);
}

TEST(Loader, LoadedProgramRunsToItsEndLoop) {
  Loaded l(dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt"))));
  l.sim.Reset();
  // Reset leaves the program counter at 2, past the start of flash, and the cycle sum below begins
  // with the LDI there.
  EXPECT_EQ(l.sim.PC, 2);
  EXPECT_EQ(l.sim.CurrentLine(), 10);
  l.sim.Running = true;
  EXPECT_EQ(l.sim.Run(), 0);
  EXPECT_EQ(l.sim.PC, 8);
  EXPECT_EQ(l.sim.Data[0x100], 1);
  // The registers are the first 32 bytes of data memory, so Data[17] is R17, loaded back from the
  // 1 that STS stored at 0x100, and Data[24] is R24 after ADIW added 1.
  EXPECT_EQ(l.sim.Data[17], 1);
  EXPECT_EQ(l.sim.Data[24], 1);
  EXPECT_EQ(l.sim.CycleCount, 1 + 2 + 2 + 2 + 2);  // LDI, STS, LDS, ADIW, end loop
  EXPECT_EQ(l.sim.FormatInstruction(l.sim.RecordAt(7)), "  ADIW\tR24, 1");
  EXPECT_EQ(l.sim.FormatInstruction(l.sim.RecordAt(3)), "  STS\t0x0100, R16");
}

TEST(Loader, DebugVariablesBecomeWatches) {
  Loaded l(dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt"))));
  TAVRSimulator& s = l.sim;
  EXPECT_EQ(s.Variables().Count(), 10);

  TWatchClass* counter = Var(s, "_counter");
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter->Name, "counter");
  EXPECT_EQ(counter->Address, 256);
  EXPECT_EQ(counter->DisplayAddress, 256);
  EXPECT_EQ(counter->Size, 2);
  EXPECT_EQ(counter->SizeClass, 1);
  EXPECT_FALSE(counter->Signed);
  EXPECT_EQ(counter->Representation, 1);

  TWatchClass* x = Var(s, "main_local_x");
  ASSERT_TRUE(x);
  // A local has no fixed address: Address is -1, and the variable is described by an offset and
  // the scope from 100 to 180 instead.
  EXPECT_EQ(x->Address, -1);
  EXPECT_EQ(x->Offset, 3);
  EXPECT_EQ(x->ScopeStart, 100);
  EXPECT_EQ(x->ScopeEnd, 180);
  EXPECT_TRUE(x->Signed);

  TWatchClass* p = Var(s, "_p");
  EXPECT_EQ(p->Representation, 5);
  EXPECT_EQ(p->Size, 2);
  EXPECT_EQ(p->SizeClass, 1);
  TWatchClass* q = Var(s, "_q");  // untyped pointer: unknown target
  ASSERT_TRUE(q);
  EXPECT_EQ(q->Representation, 5);
  // With no known target the size stays 0, so code that uses Size must cope with zero even for a
  // variable that exists.
  EXPECT_EQ(q->Size, 0);
  EXPECT_TRUE(Var(s, "_r")->ByReference);
  EXPECT_EQ(Var(s, "_f")->Representation, 3);
  EXPECT_EQ(Var(s, "_arr")->Representation, 4);
  EXPECT_EQ(Var(s, "_arr")->SizeClass, 8);
  EXPECT_EQ(Var(s, "_f")->SizeClass, 2);
  EXPECT_EQ(Var(s, "_late")->SizeClass, 0);
}

// The shape of the tree depends on the type. A record keeps its fields in Child->Members, an array
// and a pointer have the element or target type as Child, and an enumeration holds its values
// directly in Members.
TEST(Loader, TypeTreesOfRecordArrayPointerAndEnumeration) {
  Loaded l(dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt"))));
  TAVRSimulator& s = l.sim;

  TIntermObj* counter = Var(s, "_counter")->TypeInfo;
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter->TypeCode, otWord);
  EXPECT_EQ(counter->Size, 2);
  EXPECT_EQ(counter->Descriptor[0], 4);
  EXPECT_EQ(counter->Descriptor[1], 1);
  EXPECT_EQ(counter->Descriptor[2], kAccessVolatile);
  EXPECT_EQ(counter->FileName, "main.apas");
  EXPECT_EQ(counter->SourcePos, 655360);

  TIntermObj* rec = Var(s, "_rec")->TypeInfo;
  ASSERT_TRUE(rec && rec->Child);
  EXPECT_EQ(rec->TypeCode, otRecord);
  // The byte a and the word b make 1 + 2 = 3 bytes, with no padding between them, although b
  // records an alignment of 2.
  EXPECT_EQ(rec->Size, 3);
  EXPECT_EQ(rec->Child->Descriptor[0], 8);
  ASSERT_EQ(rec->Child->Members.size(), 2u);
  EXPECT_EQ(rec->Child->Members[0]->DisplayName, "a");
  EXPECT_EQ(rec->Child->Members[0]->TypeCode, otByte);
  EXPECT_EQ(rec->Child->Members[1]->DisplayName, "b");
  EXPECT_EQ(rec->Child->Members[1]->TypeCode, otWord);
  EXPECT_EQ(rec->Child->Members[1]->Alignment, 2);

  TIntermObj* arr = Var(s, "_arr")->TypeInfo;
  ASSERT_TRUE(arr && arr->Child);
  EXPECT_EQ(arr->TypeCode, otArray);
  EXPECT_TRUE(arr->IsArray);
  // Size covers the whole array: four elements of two bytes each.
  EXPECT_EQ(arr->Size, 8);
  EXPECT_EQ(arr->Dimensions, std::vector<int>{4});
  EXPECT_EQ(arr->Child->TypeCode, otWord);

  TIntermObj* p = Var(s, "_p")->TypeInfo;
  ASSERT_TRUE(p && p->Child);
  EXPECT_EQ(p->TypeCode, otPointer);
  EXPECT_EQ(p->IsPointer, 1);
  EXPECT_EQ(p->Size, 2);
  EXPECT_EQ(p->Child->TypeCode, otByte);

  TIntermObj* e = Var(s, "_e")->TypeInfo;
  ASSERT_TRUE(e);
  EXPECT_EQ(e->TypeCode, otEnumeration);
  ASSERT_EQ(e->Members.size(), 2u);
  EXPECT_EQ(e->Members[1]->DisplayName, "green");
  EXPECT_EQ(e->Members[1]->ConstValue(), 1);

  // A variable record placed before its debug-variable record finds no watch.
  EXPECT_EQ(Var(s, "_late")->TypeInfo, nullptr);
}

TEST(Loader, EnumerationTakesOnlyTheValuesRightBehindIt) {
  // As the compiler writes them: slot 2 of a variable and of a pointer's target is the
  // declaration position (line 10 and 11 here), no count of values. "p" points to the
  // untyped "unknown" (code 33, no values); "e" and "f" are enumerations with their values
  // right behind them.
  const std::string text =
      "10000 15 2 0 0 0 256 ;p;;_p;;;;\n"
      "10000 19 1 0 0 0 258 ;e;;_e;;;;\n"
      "10000 19 1 0 0 0 259 ;f;;_f;;;;\n"
      "2001 30 720896 0 2 0 256 ;p;main.apas;_p;0;;1;\n"
      "1700 2 0 0 0 0 0 ;;;;;;;\n"
      "1500 33 720896 0 0 0 0 ;p;;;;;;\n"
      "2001 33 655360 0 2 0 258 ;e;main.apas;_e;0;;1;\n"
      "7000 0 33 0 0 0 0 ;red;;;;;;\n"
      "7000 1 33 0 0 0 0 ;green;;;;;;\n"
      "2001 33 720896 0 2 0 259 ;f;main.apas;_f;0;;1;\n"
      "7000 0 33 0 0 0 0 ;off;;;;;;\n"
      "9090 0 0 0 0 0 0 ;main.apas;;;;;;\n";
  Loaded l(dbgtext::Bytes(dbgtext::Parse(text)));
  TIntermObj* p = Var(l.sim, "_p")->TypeInfo;
  ASSERT_TRUE(p && p->Child);
  EXPECT_EQ(p->TypeCode, otPointer);
  EXPECT_EQ(p->Child->TypeCode, otEnumeration);
  // The declaration position 720896 is 11 * 65536. Taken as a count of values, it would make this
  // empty target reach for the records behind it, among them red and green, which belong to e.
  EXPECT_TRUE(p->Child->Members.empty());

  TIntermObj* e = Var(l.sim, "_e")->TypeInfo;
  ASSERT_TRUE(e);
  ASSERT_EQ(e->Members.size(), 2u);
  EXPECT_EQ(e->Members[0]->DisplayName, "red");
  EXPECT_EQ(e->Members[1]->DisplayName, "green");
  EXPECT_EQ(e->SourcePos, 655360);

  TIntermObj* f = Var(l.sim, "_f")->TypeInfo;
  ASSERT_TRUE(f);
  // The values of f end at the first record that is not a 7000 record, here the source file name,
  // just as those of e end at the record of f.
  ASSERT_EQ(f->Members.size(), 1u);
  EXPECT_EQ(f->Members[0]->DisplayName, "off");
}

TEST(Loader, GapsAndTwoWordInstructionsGetFillers) {
  // Records at 0..9 and 20..21: fillers 10..19. A two-word instruction after a gap.
  std::string text;
  for (int a = 0; a < 10; ++a) text += "210 134 1 0 0 0 " + std::to_string(a) + " ;;;;;;0000;\n";
  text += "210 134 2 0 0 0 20 ;;;;;;0000;\n210 134 2 0 0 0 21 ;;;;;;0000;\n";
  text += "210 32 3 0 0 0 25 ;main;;;;;940C;0000\n";
  text += "210 32 3 0 0 0 27 ;main;;;;;940C;0000\n";
  Loaded l(WithInstructions(text));
  ASSERT_EQ(l.result, 0);
  // The last instruction starts at 27 and takes two words, so the table runs from 0 to 28.
  // Addresses 26 and 28 are second words, 22 to 24 a plain gap.
  ASSERT_EQ(l.sim.RecordCount(), 29);
  for (int a : {10, 15, 19, 22, 23, 24, 26, 28}) EXPECT_TRUE(l.sim.RecordAt(a)->IsFiller()) << a;
  for (int a : {20, 21, 25, 27}) EXPECT_FALSE(l.sim.RecordAt(a)->IsFiller()) << a;
  EXPECT_EQ(l.sim.ExecutableLines().size(), 14u);
}

TEST(Loader, MissingRecordAtAddressZeroGetsAFiller) {
  Loaded l(WithInstructions("210 134 1 0 0 0 3 ;;;;;;0000;\n"));
  ASSERT_EQ(l.result, 0);
  ASSERT_EQ(l.sim.RecordCount(), 4);
  EXPECT_TRUE(l.sim.RecordAt(0)->IsFiller());
  EXPECT_EQ(l.sim.RecordAt(3)->Address, 3);
}

TEST(Loader, HostileInstructionAddressesAreLoadErrors) {
  // Addresses must rise strictly and stay in program memory, second words included. The two-word
  // instruction at 131071 (2^17 - 1) would end at 131072, and the one at 5 already occupies 6.
  const std::pair<const char*, std::string> cases[] = {
      {"huge address", "210 134 1 0 0 0 2147483647 ;;;;;;0000;\n"},
      {"negative address", "210 134 1 0 0 0 -5 ;;;;;;0000;\n"},
      {"two-word at the top", "210 32 1 0 0 0 131071 ;;;;;;940C;0000\n"},
      {"out of order", "210 134 1 0 0 0 5 ;;;;;;0000;\n210 134 1 0 0 0 4 ;;;;;;0000;\n"},
      {"duplicate", "210 134 1 0 0 0 5 ;;;;;;0000;\n210 134 1 0 0 0 5 ;;;;;;0000;\n"},
      {"overlaps a second word", "210 70 1 0 0 0 5 ;;;;;;9000;0100\n210 134 1 0 0 0 6 ;;;;;;0000;\n"},
  };
  for (const auto& [what, text] : cases) {
    Loaded l(WithInstructions(text));
    EXPECT_NE(l.result, 0) << what;
    EXPECT_FALSE(l.sim.LoadError().empty()) << what;
    // A refused file leaves no partial program: in the cases with two records the first one is
    // valid by itself, yet it is dropped too.
    EXPECT_EQ(l.sim.RecordCount(), 0) << what;
    std::vector<std::string> errors;
    l.sim.OnError = [&](const std::string& t) { errors.push_back(t); };
    // With no instructions even address 0 lies outside the program, so Reset reports this through
    // OnError instead of fetching a record.
    l.sim.Reset();
    EXPECT_EQ(errors, std::vector<std::string>{"Simulator Error: 1 - jump to 0x000000, outside the program (it has no "
                                              "instructions)"})
        << what;
  }
}

TEST(Loader, BadFileIndexesAndOpcodeTextsDoNotCrash) {
  Loaded l(WithInstructions("210 29 1 0 0 7 0 ;;;;;;C000;\n"
                            "210 134 1 0 0 -3 1 ;;;;;;;\n"
                            "210 134 1 0 0 0 2 ;;;;;;12345;\n"
                            "210 134 1 0 0 0 3 ;;;;;;zz;\n"
                            "2001 30 0 0 2 99 0 ;v;;v;;;;\n"));
  // A bad file index or opcode text does not fail the load. An empty text, five digits and "zz"
  // each just mark their record as having no valid opcode, and the error comes when that
  // instruction is executed.
  ASSERT_EQ(l.result, 0) << l.sim.LoadError();
  EXPECT_EQ(l.sim.FileName(l.sim.RecordAt(0)), "");
  EXPECT_EQ(l.sim.FileName(l.sim.RecordAt(1)), "");
  EXPECT_FALSE(l.sim.RecordAt(1)->OpcodeValid);
  EXPECT_FALSE(l.sim.RecordAt(2)->OpcodeValid);
  EXPECT_FALSE(l.sim.RecordAt(3)->OpcodeValid);
  std::vector<std::string> errors;
  l.sim.OnError = [&](const std::string& t) { errors.push_back(t); };
  l.sim.SetPC(1);
  l.sim.Running = true;
  EXPECT_EQ(l.sim.Step(), SIM_ERR_NO_OPCODE);
  // The two lookups differ for a negative index: the reader falls back to the first source file,
  // while the simulator's FileName above gives an empty name for -3. Past the end both give an
  // empty name.
  EXPECT_EQ(l.sim.Reader().SourceFileName(-4), "main.apas");
  EXPECT_EQ(l.sim.Reader().SourceFileName(1), "");
}

TEST(Loader, HostileTypeRecordsAreBounded) {
  // Chains that run off the end, counts far beyond the records, and routine types whose
  // parameters point back to routine types of the same owner.
  const char* text =
      "10000 15 2 0 0 0 0 ;p;;_p;;;x;\n"
      "5000 1000000000 5 0 0 0 0 ;T;;;;;;\n"
      "6000 0 0 0 0 0 0 ;;;;;;;\n"
      "2001 31 0 0 2 0 0 ;m;;m;;;;\n"
      "1700 3 5 0 0 0 0 ;;;;;;;\n"
      "2001 33 2000000000 0 2 0 0 ;e;;_e;;;;\n"
      "7000 1 33 0 0 0 0 ;one;;;;;;\n"
      "2001 30 0 9 11 0 0 ;f;;_f;0;;;\n"
      "1700 2 0 2 0 0 0 ;;;;;;;\n"
      "2000 30 0 9 0 0 0 ;r;;r;;;;\n"
      "1700 2 0 2 0 0 0 ;;;;;;;\n"
      "2000 30 0 9 0 0 0 ;r;;r;;;;\n"
      "2001 100 0 0 2 0 0 ;a;;_a;;;;\n"
      "1700 4 2 0 0 0 0 ;;;;;;;\n"
      "2001 30 0 0 2 0 0 ;last;;_last;;;;\n";
  Loaded l(dbgtext::Bytes(dbgtext::Parse(text)));  // no source files, no instructions
  EXPECT_EQ(l.result, 0);
  // Just the 10000 record creates a variable. The 2001 records describe types and add no watch of
  // their own, however many follow.
  EXPECT_EQ(l.sim.Variables().Count(), 1);
  EXPECT_EQ(Var(l.sim, "_p")->Size, 0);  // "x" is no size
  EXPECT_EQ(l.sim.RecordCount(), 0);
}

TEST(Loader, TruncatedAndForeignFiles) {
  const std::string good = dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt")));
  {
    // The source file names stand at the end of the file, so the cut loses them while the
    // instructions before it remain. Instructions can therefore be present without any file name.
    Loaded l(good.substr(0, good.size() / 2));  // cut in the middle: records read so far
    EXPECT_GT(l.sim.RecordCount(), 0);
    EXPECT_TRUE(l.sim.SourceFiles().empty());
  }
  {
    Loaded l("This is not a debug file at all");
    // Result 0 does not promise a program: a foreign file and a missing one both load without
    // error and leave zero records. Callers have to look at RecordCount as well.
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.sim.RecordCount(), 0);
  }
  {
    TAVRSimulator sim;  // a missing file leaves everything empty
    EXPECT_EQ(sim.LoadDebugInfo("/nonexistent/kestrel/none.dbg"), 0);
    EXPECT_EQ(sim.RecordCount(), 0);
  }
}

// A debug file carries the check of its contents that every container file carries: one
// changed after it was written is refused with a message, not run as far as it reads; one
// without a check (an older build's) loads as before.
TEST(Loader, AChangedDebugFileIsRefused) {
  TULBFile f;
  ASSERT_EQ(f.LoadFromBuffer(dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt")))), 0);
  // Saving through the container class adds the check that the bytes from the text form lack. The
  // three blocks then try it intact, with damaged contents and cut off.
  const std::string checked = f.SaveToBuffer();
  {
    Loaded l(checked);
    ASSERT_EQ(l.result, 0) << l.sim.LoadError();
    EXPECT_GT(l.sim.RecordCount(), 0);
  }
  {
    std::string changed = checked;
    // Flips a single bit in the middle and keeps the length, so the refusal has to come from the
    // check and not from a short read.
    changed[checked.size() / 2] = static_cast<char>(changed[checked.size() / 2] ^ 0x04);
    Loaded l(changed);
    EXPECT_NE(l.result, 0);
    EXPECT_EQ(l.sim.RecordCount(), 0);
    EXPECT_NE(l.sim.LoadError().find("is damaged: its contents do not match"), std::string::npos) << l.sim.LoadError();
    EXPECT_NE(l.sim.LoadError().find(l.file.Path()), std::string::npos) << l.sim.LoadError();
  }
  {
    // The check is the last kULBCheckSize bytes; without them the file looks like one written
    // before checks existed.
    Loaded l(checked.substr(0, checked.size() - kULBCheckSize));
    ASSERT_EQ(l.result, 0) << l.sim.LoadError();
    EXPECT_GT(l.sim.RecordCount(), 0);
  }
}

TEST(Loader, RandomlyDamagedFilesNeverCrash) {
  const std::string good = dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt")));
  // The fixed seed repeats the same damage on each run, so a crash can be reproduced.
  std::mt19937 rng(12345);
  for (int round = 0; round < 150; ++round) {
    std::string bytes = good;
    int edits = 1 + int(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      // Picks an offset from 3 to the last byte; the first three bytes are never changed, so the
      // damage falls in what follows them.
      size_t at = 3 + rng() % (bytes.size() - 3);
      switch (rng() % 3) {
        case 0: bytes[at] = char(rng()); break;
        case 1: bytes[at] = char(0xFF); break;
        default: bytes.resize(at); break;
      }
      // A cut at offset 3 leaves three bytes, and the next modulo would divide by zero. This break
      // leaves the loop over the edits, not the switch.
      if (bytes.size() <= 3) break;
    }
    Loaded l(bytes);
    l.sim.Reset();
    l.sim.Running = true;
    // Run returns 1 while the program can go on. Damaged code may loop for ever, so the number of
    // calls is limited.
    for (int i = 0; i < 20 && l.sim.Run() == 1; ++i) {
    }
  }
  // There is no result to compare: arriving here without a crash in any round is the test.
  SUCCEED();
}

namespace {

// Runs a command, returning its exit status and standard output and error.
int RunTool(const std::string& cmd, std::string& out) { return testsupport::RunCommand(cmd + " 2>&1", out); }

}  // namespace

TEST(Loader, KestrelSimRejectsFilesWithoutAProgram) {
  const std::string tool = std::string(KESTREL_BIN_DIR) + "/kestrel-sim";
  dbgtext::TempFile bad(WithInstructions("210 134 1 0 0 0 2147483647 ;;;;;;0000;\n"));
  std::string out;
  EXPECT_EQ(RunTool(tool + " " + bad.Path(), out), 1);
  EXPECT_NE(out.find("outside program memory"), std::string::npos) << out;
  out.clear();
  // The loader itself returns 0 for a missing file, so the tool has to detect this case and turn
  // it into exit status 1.
  EXPECT_EQ(RunTool(tool + " /nonexistent/kestrel/none.dbg", out), 1);
  EXPECT_NE(out.find("file not found"), std::string::npos) << out;
  out.clear();
  // Bad arguments give 2, distinct from the 1 for an unusable file. They are judged before the
  // file is opened, since x.dbg is not created here.
  EXPECT_EQ(RunTool(tool + " --ram nonsense x.dbg", out), 2);
}

TEST(Loader, KestrelSimRunsADebugFile) {
  const std::string tool = std::string(KESTREL_BIN_DIR) + "/kestrel-sim";
  dbgtext::TempFile file(dbgtext::Bytes(dbgtext::Parse(FixtureText("program.txt"))));
  // The option takes a start address and a byte count, so four bytes from 0x100 are printed, the
  // first being the 1 that the program stores.
  std::string cmd = tool + " --ram 0x100:4 " + file.Path();
  std::string out;
  EXPECT_EQ(testsupport::RunCommand(cmd, out), 0);
  EXPECT_NE(out.find("stopped: end loop"), std::string::npos) << out;
  EXPECT_NE(out.find("cycles: 9\n"), std::string::npos) << out;
  EXPECT_NE(out.find("R17 = 0x01"), std::string::npos) << out;
  EXPECT_NE(out.find("RAM 0x0100: 01 00 00 00"), std::string::npos) << out;
  EXPECT_NE(out.find("line: main.apas:13"), std::string::npos) << out;

  std::string limited;
  // The limit counts instructions, not cycles. LDI at 2, STS at 3 and LDS at 5 are executed, and
  // since LDS takes two words the program counter stops at 7. Reaching the limit is no failure, so
  // the exit status stays 0.
  EXPECT_EQ(RunTool(tool + " --max 3 " + file.Path(), limited), 0);
  EXPECT_NE(limited.find("stopped: limit"), std::string::npos) << limited;
  EXPECT_NE(limited.find("instructions: 3\n"), std::string::npos) << limited;
  EXPECT_NE(limited.find("pc: 0x0007"), std::string::npos) << limited;
}

TEST(Loader, ByReferenceParameterTakesTheSizeOfWhatItRefersTo) {
  // "c" is a var parameter of a word; "x" a field of a record type, not a variable.
  const std::string text =
      "210 69 3 0 0 0 0 ;;;;;E000;\n"
      "10000 1 2 1 0 5 -1 ;c;;main_c;;;A;\n"
      "10000 0 1 0 0 0 96 ;x;;x;;;\n"
      "2001 25 0 0 1 0 0 ;c;;main_c;;0;\n"
      "5000 1 7 0 0 0 0 ;TPoint;;;;;\n"
      "6000 0 0 0 0 0 0 ;;;;;;\n"
      "2001 21 0 0 0 0 0 ;x;;x;;;\n"
      "9090 0 0 0 0 0 0 ;main.apas;;;;;;\n";
  Loaded l(dbgtext::Bytes(dbgtext::Parse(text)));
  ASSERT_EQ(l.result, 0) << l.sim.LoadError();
  TWatchClass* c = Var(l.sim, "main_c");
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->ByReference);
  // The size and sign come from the debug-variable record, so they are known even though no type
  // tree is attached to c.
  EXPECT_EQ(c->Size, 2);
  EXPECT_EQ(c->SizeClass, 1);
  EXPECT_TRUE(c->Signed);  // an integer
  EXPECT_EQ(c->TypeInfo, nullptr);
  TWatchClass* x = Var(l.sim, "x");
  ASSERT_TRUE(x);
  // The field's type record has the same key "x" as the variable. It belongs to the record type
  // TPoint and must not be attached to the watch.
  EXPECT_EQ(x->TypeInfo, nullptr);
}
