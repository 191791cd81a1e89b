// Moves, loads, stores, address and byte operations, push and pop, swap, dereference,
// program-memory loads and block copies.
#include "codegen_test_support.h"

using namespace cgtest;

namespace {

// Queues one qoMove with the destination's type as the instruction type and returns the text
// generated for the unit. Generation happens in Body, which is why the error tests wrap that call
// and not Op. Instructions collect in the Unit in the order they are queued, so the checks here
// start with a fresh one.
Lines MoveLines(Unit& u, TIntermObj* d, TIntermObj* s) {
  u.Op(qoMove, d, s, nullptr, d->TypeCode);
  return u.Body();
}

// Turns the given descriptor into an array of size bytes, in place, and returns the same pointer;
// the type it was created with is overwritten. The block copy tests rely on this size as the limit
// or the count of the copy.
TIntermObj* Array(Unit&, TIntermObj* o, int size) {
  o->TypeCode = otArray;
  o->Size = size;
  o->IsArray = true;
  return o;
}

}  // namespace

// Name and size both have to match. The next test uses one register name with two sizes, and there
// the upper bytes still have to be filled.
TEST(CodegenMove, SameNameAndSizeGeneratesNothing) {
  Unit u;
  EXPECT_EQ(MoveLines(u, u.R("R16"), u.R("R16")), Lines{});
}

// The low bytes are already in place, so just the fill is generated. Unsigned values get zeros;
// signed ones get CLR, then COM unless SBRC finds the sign bit clear and skips it: 0x80 becomes
// 0xFF80.
TEST(CodegenMove, InPlaceWideningBySignedness) {
  {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.R("R16", otWord), u.R("R16", otByte)), (Lines{"CLR R16+1"}));
  }
  {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.R("R16", otInteger), u.R("R16", otShort)),
              (Lines{"CLR R16+1", "SBRC R16, 7", "COM R16+1"}));
  }
  {
    Unit u;
    // The sign sits in the source's top byte, R16+1. The fill is worked out once in R16+2 and
    // copied, so 0x8000 becomes 0xFFFF8000.
    EXPECT_EQ(MoveLines(u, u.R("R16", otLongint), u.R("R16", otInteger)),
              (Lines{"CLR R16+2", "SBRC R16+1, 7", "COM R16+2", "MOV R16+3, R16+2"}));
  }
}

TEST(CodegenMove, RegisterAndConstantMovesByWidth) {
  struct Case {
    const char* what;
    std::function<std::pair<TIntermObj*, TIntermObj*>(Unit&)> make;
    Lines want;
  };
  // Values are split lowest byte first: 300 is 1 * 256 + 44, and 1.0 is 0x3F800000, hence 0, 0,
  // 128, 63. A constant's fill is known in advance, so -1 in one byte gives 255 and SER. OUT
  // reaches data addresses 0x20 to 0x5F, so the global at 0x38 uses it and the one at 0x100 takes
  // STS.
  const std::vector<Case> cases = {
      {"constant 300 into a word register",
       [](Unit& u) { return std::make_pair(u.R("R18", otWord), u.Const(300, otInteger)); },
       {"LDI R18, 44", "LDI R18+1, 1"}},
      {"signed byte into a longint",
       [](Unit& u) { return std::make_pair(u.R("R20", otLongint), u.R("R16", otShort)); },
       {"MOV R20, R16", "CLR R20+1", "SBRC R20, 7", "COM R20+1", "MOV R20+2, R20+1", "MOV R20+3, R20+1"}},
      {"unsigned byte into a dword",
       [](Unit& u) { return std::make_pair(u.R("R20", otDword), u.R("R16", otByte)); },
       {"MOV R20, R16", "CLR R20+1", "CLR R20+2", "CLR R20+3"}},
      {"constant -1 of one byte into a word",
       [](Unit& u) { return std::make_pair(u.R("R16", otInteger), u.Const(-1, otShort)); },
       {"LDI R16, 255", "SER R16+1"}},
      {"constant 5 of one byte into a longint",
       [](Unit& u) { return std::make_pair(u.R("R16", otLongint), u.Const(5, otByte)); },
       {"LDI R16, 5", "CLR R16+1", "CLR R16+2", "CLR R16+3"}},
      {"word local at offset 4 into a register",
       [](Unit& u) { return std::make_pair(u.R("R16", otWord), u.Local("x", 4, otWord)); },
       {"LDD R16, Y+4", "LDD R16+1, Y+5"}},
      {"register into a longint local",
       [](Unit& u) { return std::make_pair(u.Local("x", 2, otLongint), u.R("R20", otLongint)); },
       {"STD Y+2, R20", "STD Y+3, R20+1", "STD Y+4, R20+2", "STD Y+5, R20+3"}},
      {"register into a global at an I/O address",
       [](Unit& u) { return std::make_pair(u.Global("PORTB", otByte, 0x38), u.R("R16")); },
       {"OUT PORTB, R16"}},
      {"register into a RAM global",
       [](Unit& u) { return std::make_pair(u.Global("_g", otWord, 0x100), u.R("R16", otWord)); },
       {"STS _g, R16", "STS _g+1, R16+1"}},
      {"absolute variable at an I/O address is not a frame slot",
       [](Unit& u) {
         TIntermObj* a = u.Global("DDRB", otByte, 0x37);
         // A fixed address must not be read as an offset from Y; 0x37 would otherwise come out as
         // an STD into the frame.
         a->ScopeClass = skAbsolute;
         return std::make_pair(a, u.R("R16"));
       },
       {"OUT DDRB, R16"}},
      {"real constant 1.0 in IEEE single bytes",
       [](Unit& u) { return std::make_pair(u.R("R16", otReal), u.RealConst(1.0)); },
       {"LDI R16, 0", "LDI R16+1, 0", "LDI R16+2, 128", "LDI R16+3, 63"}},
      {"pointer destination moves by its size",
       [](Unit& u) {
         TIntermObj* p = u.R("R26", otWord);
         p->TypeCode = otPointer;
         return std::make_pair(p, u.R("R18", otWord));
       },
       {"MOV R26, R18", "MOV R26+1, R18+1"}},
      {"enumeration destination moves by its size",
       [](Unit& u) {
         TIntermObj* e = u.R("R4");
         e->TypeCode = otEnumeration;
         e->Size = 1;
         return std::make_pair(e, u.R("R5"));
       },
       {"MOV R4, R5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u;
    auto [d, s] = c.make(u);
    EXPECT_EQ(MoveLines(u, d, s), c.want);
  }
}

TEST(CodegenMove, EliminatedDestinationGeneratesNothing) {
  Unit u;
  TIntermObj* d = u.R("R16");
  // The missing type marks the destination as eliminated. MoveLines copies it into the instruction
  // too, so both carry otNone.
  d->TypeCode = otNone;
  EXPECT_EQ(MoveLines(u, d, u.R("R17")), Lines{});
}

// The I/O test is made on the source of a read; a RAM global is loaded with LDS.
TEST(CodegenMove, ReadsOfIoRegistersUseInAndRamGlobalsUseLds) {
  {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.R("R16"), u.Global("PINB", otByte, 0x36)), (Lines{"IN R16, PINB"}));
  }
  {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.R("R16", otWord), u.Global("_w", otWord, 0x160)),
              (Lines{"LDS R16, _w", "LDS R16+1, _w+1"}));
  }
  {
    Unit u;  // the destination's own address plays no part
    TIntermObj* d = u.R("R16");
    d->Address = 0x38;
    EXPECT_EQ(MoveLines(u, d, u.Global("_g", otByte)), (Lines{"LDS R16, _g"}));
  }
}

// LDI reaches R16 to R31 only and memory takes no immediate value, so the constant passes through
// R16, saved and restored because it may hold a live value. Zero needs none of this: CLR works on
// R3 directly.
TEST(CodegenMove, ConstantsIntoLowRegistersAndMemoryGoThroughAHighRegister) {
  {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.R("R3"), u.Const(5, otByte)), (Lines{"PUSH R16", "LDI R16, 5", "MOV R3, R16", "POP R16"}));
  }
  {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.R("R3"), u.Const(0, otByte)), (Lines{"CLR R3"}));
  }
  {
    Unit u;
    // SER is limited to the high registers as well, so the 255 of the sign fill is made with CLR
    // and COM, which work on R3+1.
    EXPECT_EQ(MoveLines(u, u.R("R3", otInteger), u.Const(-1, otShort)),
              (Lines{"PUSH R16", "LDI R16, 255", "MOV R3, R16", "CLR R3+1", "COM R3+1", "POP R16"}));
  }
  {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.Global("_g", otWord), u.Const(300, otWord)),
              (Lines{"PUSH R16", "LDI R16, 44", "STS _g, R16", "LDI R16, 1", "STS _g+1, R16", "POP R16"}));
  }
}

// The 16-bit registers of the timers latch the high byte in a temporary register and take
// both bytes at the write of the low byte: high byte first. A read takes the low byte
// first (the low byte's read latches the high byte), as every read does.
TEST(CodegenMove, SixteenBitDeviceRegistersAreWrittenHighByteFirst) {
  auto reg16 = [](Unit& u, const char* name, int address) {
    TIntermObj* r = u.Global(name, otWord, address);
    r->Descriptor[kDescAccess] = kAccessVolatile;
    return r;
  };
  {
    Unit u;  // from registers
    EXPECT_EQ(MoveLines(u, reg16(u, "_tcnt1", 0x4C), u.R("R16", otWord)),
              (Lines{"OUT _tcnt1+1, R16+1", "OUT _tcnt1, R16"}));
  }
  {
    Unit u;  // a constant
    // Both bytes are prepared in borrowed registers before the first OUT, which keeps the two
    // writes next to each other. 513 is 2 * 256 + 1.
    EXPECT_EQ(MoveLines(u, reg16(u, "_ocr1a", 0x4A), u.Const(513, otWord)),
              (Lines{"PUSH R16", "PUSH R17", "LDI R16, 1", "LDI R17, 2", "OUT _ocr1a+1, R17", "OUT _ocr1a, R16",
                     "POP R17", "POP R16"}));
  }
  {
    Unit u;  // a byte, widened; a register in the extended I/O space (STS)
    EXPECT_EQ(MoveLines(u, reg16(u, "_ocr3a", 0x86), u.Global("_b", otByte)),
              (Lines{"PUSH R16", "PUSH R17", "LDS R16, _b", "CLR R17", "STS _ocr3a+1, R17", "STS _ocr3a, R16",
                     "POP R17", "POP R16"}));
  }
  {
    Unit u;  // a read: low byte first
    EXPECT_EQ(MoveLines(u, u.R("R2", otWord), reg16(u, "_tcnt1", 0x4C)),
              (Lines{"IN R2, _tcnt1", "IN R2+1, _tcnt1+1"}));
  }
  {
    Unit u;  // an ordinary word global keeps its order
    EXPECT_EQ(MoveLines(u, u.Global("_w", otWord, 0x160), u.R("R16", otWord)),
              (Lines{"STS _w, R16", "STS _w+1, R16+1"}));
  }
}

TEST(CodegenMove, MemoryToMemoryGoesThroughABorrowedRegister) {
  Unit u;
  EXPECT_EQ(MoveLines(u, u.Local("x", 2, otByte), u.Global("_g", otByte)),
            (Lines{"PUSH R16", "LDS R16, _g", "STD Y+2, R16", "POP R16"}));
}

// Variables on fixed addresses may share bytes: a destination that starts inside its source
// is written from the top byte down, so that no byte is read after it was overwritten; one
// below its source, or apart from it, is written from the low byte up.
TEST(CodegenMove, OverlappingMemoryCopiesReadEachByteBeforeItIsOverwritten) {
  // The top-down sequence shared by the first two cases. With 0x300 copied to 0x301 upwards, the
  // first store would overwrite byte 1 before it is read, and the lowest byte would end up in all
  // four places.
  const std::vector<std::string> b = {"PUSH R16", "LDS R16, _a+3", "STS _b+3, R16", "LDS R16, _a+2", "STS _b+2, R16",
                                      "LDS R16, _a+1", "STS _b+1, R16", "LDS R16, _a", "STS _b, R16", "POP R16"};
  struct Case {
    int dest, src, srcType;
    Lines want;
  };
  // At 0x303 the blocks share one byte, which is enough to need the downward order; at 0x304 the
  // destination starts just past the four source bytes and the upward order returns. The word
  // source has two bytes, so the zeros above them can wait until both reads are done.
  for (const Case& c : {
           Case{0x301, 0x300, otLongint, b},
           Case{0x303, 0x300, otLongint, b},
           // A word into a longint one byte up: its two bytes from the top, then the zeros.
           Case{0x311, 0x310, otWord, Lines{"PUSH R16", "LDS R16, _a+1", "STS _b+1, R16", "LDS R16, _a",
                                            "STS _b, R16", "PUSH R17", "CLR R17", "STS _b+2, R17", "STS _b+3, R17",
                                            "POP R17", "POP R16"}},
           Case{0x300, 0x301, otLongint, Lines{"PUSH R16", "LDS R16, _a", "STS _b, R16", "LDS R16, _a+1",
                                               "STS _b+1, R16", "LDS R16, _a+2", "STS _b+2, R16", "LDS R16, _a+3",
                                               "STS _b+3, R16", "POP R16"}},
           Case{0x304, 0x300, otLongint, Lines{"PUSH R16", "LDS R16, _a", "STS _b, R16", "LDS R16, _a+1",
                                               "STS _b+1, R16", "LDS R16, _a+2", "STS _b+2, R16", "LDS R16, _a+3",
                                               "STS _b+3, R16", "POP R16"}},
       }) {
    Unit u;
    EXPECT_EQ(MoveLines(u, u.Global("_b", otLongint, c.dest), u.Global("_a", c.srcType, c.src)), c.want)
        << std::hex << c.dest << " from " << c.src;
  }
}

TEST(CodegenMove, SignedWideningIntoMemory) {
  Unit u;
  // The fill byte is built in R17 because SBRC and COM work on registers. The sign is read from
  // R16, which still holds the source after the low byte is stored: -128 goes to memory as 0x80,
  // 0xFF.
  EXPECT_EQ(MoveLines(u, u.Local("x", 2, otInteger), u.R("R16", otShort)),
            (Lines{"STD Y+2, R16", "PUSH R17", "CLR R17", "SBRC R16, 7", "COM R17", "STD Y+3, R17", "POP R17"}));
}

TEST(CodegenMove, IndirectLoadsAndStoresThroughX) {
  {
    Unit u;
    TIntermObj* x = u.R("R26", otWord);
    EXPECT_EQ(MoveLines(u, u.R("R16"), u.Ind(x, otByte)), (Lines{"LD R16, X"}));
  }
  {
    Unit u;
    TIntermObj* x = u.R("R26", otWord);
    EXPECT_EQ(MoveLines(u, u.R("R16", otWord), u.Ind(x, otWord)), (Lines{"LD R16, X+", "LD R16+1, X+"}));
  }
  {
    Unit u;
    TIntermObj* x = u.R("R26", otWord);
    EXPECT_EQ(MoveLines(u, u.Ind(x, otByte), u.R("R17")), (Lines{"ST X, R17"}));
  }
  {
    // The pointer is not in X: X is loaded from it and restored afterwards.
    Unit u;
    TIntermObj* p = u.R("R20", otWord);
    // R26 and R27 are saved because another value may live there, and popped in reverse order. R16
    // lies outside the pair, so restoring X does not touch the loaded byte.
    EXPECT_EQ(MoveLines(u, u.R("R16"), u.Ind(p, otByte)),
              (Lines{"PUSH R26", "PUSH R27", "MOV R26, R20", "MOV R27, R20+1", "LD R16, X", "POP R27", "POP R26"}));
  }
  {
    Unit u;
    TIntermObj* x = u.R("R26", otWord);
    // Both sides would need X at the same time, for two different pointers. This is refused when
    // the body is generated; queuing the instruction does not throw.
    u.Op(qoMove, u.Ind(x, otByte, "T1"), u.Ind(u.R("R18", otWord), otByte, "T2"), nullptr, otByte);
    EXPECT_THROW(u.Body(), ECodeGenError);
  }
}

TEST(CodegenMove, GetByte) {
  struct Case {
    const char* what;
    std::function<std::tuple<TIntermObj*, TIntermObj*, int>(Unit&)> make;
    Lines want;
  };
  // The index is added to the source's offset, name or pointer: byte 2 of a longint at Y+0 is Y+2.
  // A wider destination gets zeros above the byte, even when the byte is already in place. Through
  // X the index is added with ADIW and taken off again, so the pointer keeps its value. Index 1 on
  // a one-byte value yields 0, index 5 yields no lines.
  const std::vector<Case> cases = {
      {"byte 2 of a longint local into a word register",
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.Local("l", 0, otLongint), 2); },
       {"LDD R16, Y+2", "CLR R16+1"}},
      {"byte 1 of a register",
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R20", otWord), 1); }, {"MOV R16, R20+1"}},
      {"byte 1 of a constant", [](Unit& u) { return std::make_tuple(u.R("R16"), u.Const(300, otWord), 1); },
       {"LDI R16, 1"}},
      {"byte 1 of a 16-bit I/O register",
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.Global("ADCW", otWord, 0x24), 1); }, {"IN R16, ADCW+1"}},
      {"byte 3 of a RAM global",
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.Global("_l", otLongint, 0x100), 3); }, {"LDS R16, _l+3"}},
      {"byte 0 in place still clears the upper byte",
       [](Unit& u) { return std::make_tuple(u.R("R16", otWord), u.R("R16", otWord), 0); }, {"CLR R16+1"}},
      {"a byte above the value's width is 0",
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R17", otByte), 1); }, {"LDI R16, 0"}},
      {"byte 2 through the pointer",
       [](Unit& u) { return std::make_tuple(u.R("R16"), u.Ind(u.R("R26", otWord), otLongint), 2); },
       {"ADIW R26, 2", "LD R16, X", "SBIW R26, 2"}},
      {"byte 5 does not exist", [](Unit& u) { return std::make_tuple(u.R("R16"), u.R("R20", otLongint), 5); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u;
    auto [d, s, k] = c.make(u);
    u.Op(qoGetByte, d, s, u.Const(k, otByte), otByte);
    EXPECT_EQ(u.Body(), c.want);
  }
}

TEST(CodegenMove, AddressOf) {
  struct Case {
    const char* what;
    std::function<std::pair<TIntermObj*, TIntermObj*>(Unit&)> make;
    Lines want;
  };
  // A local's address is Y (R28, R29) plus its offset. ADIW takes 0 to 63 on a few pairs including
  // X; elsewhere the negated offset is subtracted: 65536 - 100 is 65436, or 255 * 256 + 156. Low
  // registers cannot use SUBI, so R26 is borrowed for the addend. For 300 the LDI between ADD and
  // ADC is allowed because it leaves the carry alone.
  const std::vector<Case> cases = {
      {"local at offset 0",
       [](Unit& u) { return std::make_pair(u.R("R24", otWord), u.Local("x", 0)); },
       {"MOV R24, R28", "MOV R24+1, R29"}},
      {"local at offset 5 into X",
       [](Unit& u) { return std::make_pair(u.R("R26", otWord), u.Local("x", 5)); },
       {"MOV R26, R28", "MOV R26+1, R29", "ADIW R26, 5"}},
      {"local at offset 100 into X (beyond ADIW)",
       [](Unit& u) { return std::make_pair(u.R("R26", otWord), u.Local("x", 100)); },
       {"MOV R26, R28", "MOV R26+1, R29", "SUBI R26, 156", "SBCI R26+1, 255"}},
      {"local at offset 5 into a high register",
       [](Unit& u) { return std::make_pair(u.R("R20", otWord), u.Local("x", 5)); },
       {"MOV R20, R28", "MOV R20+1, R29", "SUBI R20, 251", "SBCI R20+1, 255"}},
      {"local at offset 5 into a low register",
       [](Unit& u) { return std::make_pair(u.R("R2", otWord), u.Local("x", 5)); },
       {"MOV R2, R28", "MOV R2+1, R29", "PUSH R26", "LDI R26, 5", "ADD R2, R26", "BRCC L_unit_p_0", "INC R2+1",
        "L_unit_p_0:", "POP R26"}},
      {"local at offset 300 into a low register",
       [](Unit& u) { return std::make_pair(u.R("R2", otWord), u.Local("x", 300)); },
       {"MOV R2, R28", "MOV R2+1, R29", "PUSH R26", "LDI R26, 44", "ADD R2, R26", "LDI R26, 1", "ADC R2+1, R26",
        "POP R26"}},
      {"global into X", [](Unit& u) { return std::make_pair(u.R("R26", otWord), u.Global("_buf")); },
       {"LDI R26, @_buf", "LDI R26+1, @@_buf"}},
      {"global into a longint",
       [](Unit& u) { return std::make_pair(u.R("R20", otLongint), u.Global("_buf")); },
       {"LDI R20, @_buf", "LDI R20+1, @@_buf", "CLR R20+2", "CLR R20+3"}},
      {"object in program memory into a word: no byte beyond the destination",
       [](Unit& u) {
         // A constant with a name and pointer type denotes an object in program memory. Its label
         // counts 16-bit words while LPM takes a byte address, so LSL and ROL double it: word
         // 0x0123 is byte 0x0246.
         TIntermObj* c = u.Const(0, otByte);
         c->Name = "_table";
         c->TypeCode = otPointer;
         return std::make_pair(u.R("R20", otWord), c);
       },
       {"LDI R20, @_table", "LDI R20+1, @@_table", "LSL R20", "ROL R20+1"}},
      {"object in program memory into a longint",
       [](Unit& u) {
         // With four bytes to fill, the upper ones are cleared before the doubling so that the
         // carry has somewhere to go: word 0x9000 becomes byte 0x12000, past 16 bits.
         TIntermObj* c = u.Const(0, otByte);
         c->Name = "_table";
         c->TypeCode = otPointer;
         return std::make_pair(u.R("R20", otLongint), c);
       },
       {"LDI R20, @_table", "LDI R20+1, @@_table", "CLR R20+2", "CLR R20+3", "LSL R20", "ROL R20+1", "ROL R20+2",
        "ROL R20+3"}},
      // Without operand preparation the allocator may give the address any register or a
      // frame slot: LDI reaches R16..R31 only, so the address goes through borrowed ones.
      {"global into a low register", [](Unit& u) { return std::make_pair(u.R("R2", otWord), u.Global("_buf")); },
       {"PUSH R16", "PUSH R17", "LDI R16, @_buf", "LDI R17, @@_buf", "MOV R2, R16", "MOV R2+1, R17", "POP R17",
        "POP R16"}},
      {"local into a frame slot",
       [](Unit& u) { return std::make_pair(u.Local("FLOC_p+3", 3, otWord), u.Local("x", 5)); },
       {"PUSH R16", "PUSH R17", "MOV R16, R28", "MOV R17, R29", "SUBI R16, 251", "SBCI R17, 255", "STD Y+3, R16",
        "STD Y+4, R17", "POP R17", "POP R16"}},
      {"address of an indirect operand is its pointer",
       [](Unit& u) { return std::make_pair(u.R("R26", otWord), u.Ind(u.R("R18", otWord))); },
       {"MOV R26, R18", "MOV R26+1, R18+1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh Unit makes label numbers start at 0 again, which the expected L_unit_p_0 depends on.
    Unit u;
    auto [d, s] = c.make(u);
    u.Op(qoAddr, d, s, nullptr, otWord);
    EXPECT_EQ(u.Body(), c.want);
  }
}

TEST(CodegenMove, ArgumentStoresThroughZ) {
  struct Case {
    const char* what;
    std::function<std::pair<TIntermObj*, TIntermObj*>(Unit&)> make;  // parameter, argument
    Lines want;
  };
  // ST -Z decrements before it stores, so bytes go from the highest down: with Z at 0x200, a word
  // puts its high byte at 0x1FF and its low byte at 0x1FE. For a narrower argument the fill
  // therefore has to be made and stored before the value itself.
  const std::vector<Case> cases = {
      {"word register", [](Unit& u) { return std::make_pair(u.Param("p", otWord), u.R("R16", otWord)); },
       {"ST -Z, R16+1", "ST -Z, R16"}},
      {"longint register", [](Unit& u) { return std::make_pair(u.Param("p", otLongint), u.R("R20", otLongint)); },
       {"ST -Z, R20+3", "ST -Z, R20+2", "ST -Z, R20+1", "ST -Z, R20"}},
      {"constant", [](Unit& u) { return std::make_pair(u.Param("p", otWord), u.Const(300, otWord)); },
       {"PUSH R16", "LDI R16, 1", "ST -Z, R16", "LDI R16, 44", "ST -Z, R16", "POP R16"}},
      {"unsigned byte into a word parameter",
       [](Unit& u) { return std::make_pair(u.Param("p", otWord), u.R("R16", otByte)); },
       {"PUSH R17", "CLR R17", "ST -Z, R17", "ST -Z, R16", "POP R17"}},
      {"signed byte into an integer parameter",
       [](Unit& u) { return std::make_pair(u.Param("p", otInteger), u.R("R16", otShort)); },
       {"PUSH R17", "CLR R17", "SBRC R16, 7", "COM R17", "ST -Z, R17", "ST -Z, R16", "POP R17"}},
      {"local of the caller", [](Unit& u) { return std::make_pair(u.Param("p", otByte), u.Local("x", 3)); },
       {"PUSH R16", "LDD R16, Y+3", "ST -Z, R16", "POP R16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit u;
    auto [p, a] = c.make(u);
    // The parameter supplies the width. A push without a destination, as in the next test, uses
    // the machine's stack instead of Z.
    TinstQIR* i = u.Op(qoPush, p, a, nullptr, p->TypeCode);
    i->Text = "local";
    EXPECT_EQ(u.Body(), c.want);
  }
}

TEST(CodegenMove, PushAndPopOfRegisters) {
  Unit u;
  TIntermObj* t = u.R("R18", otWord);
  u.Op(qoPush, nullptr, t, nullptr, otWord);
  u.Op(qoPop, t, nullptr, nullptr, otWord);
  TIntermObj* l = u.R("R20", otLongint);
  u.Op(qoPush, nullptr, l, nullptr, otLongint);
  u.Op(qoPop, l, nullptr, nullptr, otLongint);
  // Pushes go from the highest byte down and pops from the lowest up, so each byte returns to the
  // register it came from. Reversing one side alone would turn 0x1234 into 0x3412.
  EXPECT_EQ(u.Body(), (Lines{"PUSH R18+1", "PUSH R18", "POP R18", "POP R18+1", "PUSH R20+3", "PUSH R20+2",
                             "PUSH R20+1", "PUSH R20", "POP R20", "POP R20+1", "POP R20+2", "POP R20+3"}));
}

TEST(CodegenMove, SwapNibbles) {
  {
    Unit u;
    TIntermObj* r = u.R("R16");
    u.Op(qoSwap, r, r, nullptr, otByte);
    EXPECT_EQ(u.Body(), (Lines{"SWAP R16"}));
  }
  {
    // Into another register: the source stays as it was.
    Unit u;
    // SWAP works in place, so the value is copied first and swapped in the destination: 0x3A in
    // R16 leaves 0xA3 in R17.
    u.Op(qoSwap, u.R("R17"), u.R("R16"), nullptr, otByte);
    EXPECT_EQ(u.Body(), (Lines{"MOV R17, R16", "SWAP R17"}));
  }
}

TEST(CodegenMove, DereferenceThroughX) {
  Unit u;
  TIntermObj* x = u.R("R26", otWord);
  TIntermObj* ind = u.Ind(x, otWord);
  // The value's type is passed through IntArg of the instruction that EmitDeref returns. Without
  // the access mark that the next tests set on the operand, the read is an LD from RAM.
  u.qir.EmitDeref(u.R("R16", otWord), ind)->IntArg = otWord;
  EXPECT_EQ(u.Body(), (Lines{"LD R16, X+", "LD R16+1, X+"}));
}

TEST(CodegenMove, ProgramMemoryLoadKeepsZAndR0) {
  Unit u;
  TIntermObj* p = u.R("R20", otLongint);
  p->TypeCode = otPointer;
  TIntermObj* ind = u.Ind(p, otWord);
  ind->Descriptor[kDescAccess] = kAccessReference;
  u.qir.EmitDeref(u.R("R16", otWord), ind)->IntArg = otWord;
  // LPM delivers into R0, so each byte is parked on the stack before the next read overwrites it.
  // The destination is filled after both reads, high byte first as it was pushed last, and then R0
  // and Z are restored. Z advances between the bytes, not after the last one.
  EXPECT_EQ(u.Body(), (Lines{"PUSH R30", "PUSH R31", "PUSH R0", "MOV R30, R20", "MOV R31, R20+1", "LPM", "ADIW R30, 1",
                             "PUSH R0", "LPM", "PUSH R0", "POP R16+1", "POP R16", "POP R0", "POP R31",
                             "POP R30"}));
}

// On chips with more than 64 KB of flash the third byte of the pointer goes to RAMPZ and the
// bytes are read with ELPM: with post-increment where the core has it, else with a carry
// from Z into RAMPZ.
TEST(CodegenMove, ProgramMemoryLoadAbove64KB) {
  using Reach = TAVRVirtualMachine::ProgramReach;
  struct Case {
    Reach reach;
    Lines reads;
  };
  // ELPM without operands reads into R0 and leaves Z alone, so the classic form advances it with
  // ADIW. When Z wraps from 0xFFFF to 0 the carry is set and the third byte in $3B is incremented:
  // 0x1FFFF is followed by 0x20000. R0 is free for that step because the byte just read is already
  // on the stack.
  const std::vector<Case> cases = {
      {Reach::Far, {"ELPM R0, Z+", "PUSH R0", "ELPM", "PUSH R0"}},
      {Reach::FarClassic,
       {"ELPM", "PUSH R0", "ADIW R30, 1", "BRCC L_unit_p_0", "IN R0, $3B", "INC R0", "OUT $3B, R0", "L_unit_p_0:",
        "ELPM", "PUSH R0"}},
  };
  for (const Case& c : cases) {
    Unit u;
    u.gen.ProgramMemoryReach = c.reach;
    TIntermObj* p = u.R("R20", otLongint);
    p->TypeCode = otPointer;
    TIntermObj* ind = u.Ind(p, otWord);
    ind->Descriptor[kDescAccess] = kAccessReference;
    u.qir.EmitDeref(u.R("R16", otWord), ind)->IntArg = otWord;
    // OUT needs a register and R0 has just been saved, so it carries the third pointer byte to
    // $3B. This has to come before the first read.
    Lines want = {"PUSH R30", "PUSH R31", "PUSH R0", "MOV R30, R20", "MOV R31, R20+1", "MOV R0, R20+2", "OUT $3B, R0"};
    want.insert(want.end(), c.reads.begin(), c.reads.end());
    want.insert(want.end(), {"POP R16+1", "POP R16", "POP R0", "POP R31", "POP R30"});
    EXPECT_EQ(u.Body(), want);
  }
}

TEST(CodegenMove, ProgramMemoryLoadIntoR0) {
  Unit u;
  TIntermObj* p = u.R("R20", otLongint);
  p->TypeCode = otPointer;
  TIntermObj* ind = u.Ind(p, otByte);
  ind->Descriptor[kDescAccess] = kAccessReference;
  u.qir.EmitDeref(u.R("R0", otByte), ind)->IntArg = otByte;
  // R0 is the destination, so it is neither saved nor restored; a closing POP of the old value
  // would destroy the result. The byte still takes the usual way over the stack.
  EXPECT_EQ(u.Body(), (Lines{"PUSH R30", "PUSH R31", "MOV R30, R20", "MOV R31, R20+1", "LPM", "PUSH R0", "POP R0",
                             "POP R31", "POP R30"}));
}

TEST(CodegenMove, BlockCopyOfAConstantImage) {
  Unit u;
  TIntermObj* s = Array(u, u.Global("_s"), 10);
  TIntermObj* text = u.Const(0, otByte);
  text->TypeCode = otPointer;
  TinstQIR* i = u.Op(qoMove, s, text, nullptr, 20);
  // The explicit length keeps the zero byte; a conversion from the bare literal would stop at it.
  i->Text = std::string("AA\0", 3);
  // Three bytes are copied, the length of the text, although the array has ten. The second 65
  // needs no LDI because R24 still holds the first.
  EXPECT_EQ(u.Body(), (Lines{"PUSH R26", "PUSH R27", "PUSH R24", "LDI R26, @_s", "LDI R27, @@_s", "LDI R24, 65",
                             "ST X+, R24", "ST X+, R24", "LDI R24, 0", "ST X+, R24", "POP R24", "POP R27",
                             "POP R26"}));
}

TEST(CodegenMove, BlockCopyNeverWritesPastADirectTarget) {
  Unit u;
  TIntermObj* s = Array(u, u.Local("s", 3), 2);
  TIntermObj* text = u.Const(0, otByte);
  TinstQIR* i = u.Op(qoMove, s, text, nullptr, 13);
  i->Text = "HELLO";
  // The text has five bytes and the target two, so the copy ends after H (72) and E (69). A third
  // store would land at Y+5, outside the array.
  EXPECT_EQ(u.Body(), (Lines{"PUSH R26", "PUSH R27", "PUSH R24", "MOV R26, R28", "MOV R27, R29", "ADIW R26, 3",
                             "LDI R24, 72", "ST X+, R24", "LDI R24, 69", "ST X+, R24", "POP R24", "POP R27",
                             "POP R26"}));
}

TEST(CodegenMove, BlockCopyRamToRam) {
  Unit u;
  TIntermObj* target = u.Ind(u.R("R26", otWord), otByte, "T1");
  TIntermObj* source = u.Ind(u.R("R18", otWord), otByte, "T2");
  TinstQIR* i = u.Op(qoMove, target, source, nullptr, 13);
  i->Extra = u.Const(8, otByte);
  // The indirect operands do not tell how long the block is, so the count 8 comes from Extra. X
  // already holds the target's address and is not reloaded, but it is saved, since the loop
  // advances it.
  EXPECT_EQ(u.Body(), (Lines{"PUSH R26", "PUSH R27", "PUSH R24", "PUSH R30", "PUSH R31", "PUSH R0", "MOV R30, R18",
                             "MOV R31, R18+1", "LDI R24, 8", "L_unit_p_0:", "LD R0, Z+", "ST X+, R0", "DEC R24",
                             "BRNE L_unit_p_0", "POP R0", "POP R31", "POP R30", "POP R24", "POP R27", "POP R26"}));
}

// Blocks on fixed addresses that share bytes: a target that starts inside its source is
// copied from the last byte down; one below its source from the first byte up.
TEST(CodegenMove, OverlappingBlockCopiesReadEachByteBeforeItIsOverwritten) {
  struct Case {
    int dest, src;
    Lines loop;
  };
  // To copy downwards both pointers are first moved 4 bytes past the start: subtracting 65532,
  // which is 255 * 256 + 252, adds 4 in 16 bits. The pre-decrement then copies 0x303 to 0x304
  // first. At 0x304 the blocks merely touch, so the upward loop serves.
  for (const Case& c : {Case{0x301, 0x300,
                             {"SUBI R30, 252", "SBCI R31, 255", "SUBI R26, 252", "SBCI R27, 255", "L_unit_p_0:",
                              "LD R0, -Z", "ST -X, R0"}},
                        Case{0x300, 0x301, {"L_unit_p_0:", "LD R0, Z+", "ST X+, R0"}},
                        Case{0x304, 0x300, {"L_unit_p_0:", "LD R0, Z+", "ST X+, R0"}}}) {
    Unit u;
    TIntermObj* target = Array(u, u.Global("_b", otByte, c.dest), 4);
    TIntermObj* source = Array(u, u.Global("_a", otByte, c.src), 4);
    u.Op(qoMove, target, source, nullptr, 13);
    Lines want = {"PUSH R26", "PUSH R27", "PUSH R24", "PUSH R30",      "PUSH R31",      "PUSH R0",
                  "LDI R30, @_a", "LDI R31, @@_a", "LDI R26, @_b", "LDI R27, @@_b", "LDI R24, 4"};
    want.insert(want.end(), c.loop.begin(), c.loop.end());
    want.insert(want.end(), {"DEC R24", "BRNE L_unit_p_0", "POP R0", "POP R31", "POP R30", "POP R24", "POP R27", "POP R26"});
    EXPECT_EQ(u.Body(), want) << std::hex << c.dest << " from " << c.src;
  }
}

TEST(CodegenMove, BlockCopyFromProgramMemory) {
  Unit u;
  TIntermObj* target = Array(u, u.Local("a", 2), 5);
  TIntermObj* source = u.Ind(u.R("R20", otLongint), otByte, "T3");
  u.Op(qoMove, target, source, nullptr, 20);
  // LPM leaves Z unchanged, so ADIW advances it. DEC comes after both address steps, and so BRNE
  // tests the counter and not the flags of ADIW.
  EXPECT_EQ(u.Body(), (Lines{"PUSH R26", "PUSH R27", "PUSH R24", "PUSH R30", "PUSH R31", "PUSH R0", "MOV R30, R20",
                             "MOV R31, R20+1", "MOV R26, R28", "MOV R27, R29", "ADIW R26, 2", "LDI R24, 5",
                             "L_unit_p_0:", "LPM", "ADIW R30, 1", "ST X+, R0", "DEC R24", "BRNE L_unit_p_0",
                             "POP R0", "POP R31", "POP R30", "POP R24", "POP R27", "POP R26"}));
}

TEST(CodegenMove, BlockCopyOfAConstantArrayInProgramMemoryWithAWideCount) {
  Unit u;
  TIntermObj* target = Array(u, u.Global("_big"), 300);
  TIntermObj* table = u.Const(0, otByte);
  table->Name = "_table";
  table->TypeCode = otPointer;
  auto child = std::make_unique<TIntermObj>();
  child->TypeCode = otByte;
  child->Size = 1;
  child->Descriptor[kDescAccess] = kAccessReference;
  table->AdoptChild(std::move(child));
  TinstQIR* i = u.Op(qoMove, target, table, nullptr, 13);
  i->Extra = u.Const(300, otWord);
  // 300 does not fit in one byte, so R24 and R25 count together (44 + 1 * 256), R25 is saved as
  // well, and SBIW lowers the pair and sets the flag for BRNE. The table's word address is doubled
  // before the loop to give a byte address.
  EXPECT_EQ(u.Body(),
            (Lines{"PUSH R26", "PUSH R27", "PUSH R24", "PUSH R30", "PUSH R31", "PUSH R0", "PUSH R25",
                   "LDI R30, @_table", "LDI R31, @@_table", "LSL R30", "ROL R31", "LDI R26, @_big",
                   "LDI R27, @@_big", "LDI R24, 44", "LDI R25, 1", "L_unit_p_0:", "LPM", "ADIW R30, 1", "ST X+, R0",
                   "SBIW R24, 1", "BRNE L_unit_p_0", "POP R25", "POP R0", "POP R31", "POP R30", "POP R24",
                   "POP R27", "POP R26"}));
}

TEST(CodegenMove, BlockCopyWithoutACountIsAnError) {
  Unit u;
  TIntermObj* target = u.Ind(u.R("R26", otWord), otByte);
  TIntermObj* source = u.Ind(u.R("R18", otWord), otByte);
  u.Op(qoMove, target, source, nullptr, 13);
  // Two plain pointers and no Extra leave the length unknown. The generator refuses instead of
  // assuming one, since a wrong count could overwrite what follows the target.
  EXPECT_THROW(u.Body(), ECodeGenError);
}

TEST(CodegenMove, MoveToScratchUsesR0Upwards) {
  Unit u;
  // MoveToScratch is called directly, so nothing is queued and the lines are read from Output. The
  // second argument is the number of bytes to fill.
  u.gen.MoveToScratch(u.R("R20", otLongint), 4);
  u.gen.MoveToScratch(u.Const(7, otByte), 2);
  Lines all;
  for (const auto& rec : u.gen.Output.Records()) all.push_back(Unit::Line(*rec));
  // R0 is a low register, so the 7 goes through R16; the second byte of the requested width is
  // cleared in place.
  EXPECT_EQ(all, (Lines{"MOV R0, R20", "MOV R0+1, R20+1", "MOV R0+2, R20+2", "MOV R0+3, R20+3", "PUSH R16",
                        "LDI R16, 7", "MOV R0, R16", "CLR R0+1", "POP R16"}));
}
