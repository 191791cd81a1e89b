/*
 * Holds a fixed lookup and two tables of instruction cases, one of operands that must encode and
 * one of operands that must be refused. A test walks a table and hands each row's number, operand
 * texts and address to EncodeInstruction together with a TestLookup, which turns the names in the
 * operands into numbers. It then compares the words or the result code with the row. The
 * cross-check with avr-as needs no encoder: it assembles the gas texts in row order and compares
 * the bytes with the same words. Nothing here changes after construction, so rows and lookups can
 * be used in any order and by several tests.
 */
#pragma once
// Operand texts and the words they encode to, shared by the encoder tests and the avr-as
// cross-check. Every row of Valid() names the line that avr-as assembles to the same bytes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "unAVREncoders.h"

namespace encoder_cases {

// Labels, symbols and frames the table refers to. Branch rows sit at word 100 (relative
// targets) or 3000 (RJMP at its full range).
class TestLookup : public IOperandLookup {
public:
  // Gives a word address, not a byte address: "reset" is 0x2A here and the matching gas text is
  // "jmp 0x54". A name missing from the map gives -1, for which the Failing() rows expect
  // EncodeLabelNotFound from the relative branches and EncodeBadNumber from JMP.
  int LabelAddress(const std::string& name) const override { return Find(labels_, name); }
  // The whole operand text is the key and no arithmetic is done on it, so "counter+1" is found
  // only because the map has an entry spelled that way. An unknown name gives -1.
  int SymbolAddress(const std::string& name) const override { return Find(symbols_, name); }
  // Splits a symbol's address into the byte that an immediate operand loads: with "buf" at 0x123,
  // "@@buf" gives the high byte 1 and "@buf" the low byte 0x23. These are the constants in the two
  // LDI rows 0xE001 and 0xE203.
  int SymbolAddressByte(const std::string& text) const override {
    // The two-character prefix has to be tested first. "@@buf" also begins with "@", so the other
    // branch would look up "@buf", find nothing and return -1. rfind with position 0 can match
    // only at the start of the text, which makes it a prefix test.
    if (text.rfind("@@", 0) == 0) {
      int a = Find(symbols_, text.substr(2));
      // The missing symbol is caught before the shift, because (-1 >> 8) & 255 would be 255 and
      // look like a real high byte.
      return a < 0 ? -1 : (a >> 8) & 255;
    }
    if (text.rfind("@", 0) == 0) {
      int a = Find(symbols_, text.substr(1));
      // The same guard for the low byte: -1 & 255 is 255 too, and the "@nosuch" row, which expects
      // EncodeBadNumber, would meet a valid constant instead.
      return a < 0 ? -1 : a & 255;
    }
    // Text without a leading "@" has no byte form here, even if it names a known symbol: "buf"
    // alone gives -1.
    return -1;
  }
  // The key keeps its "#", so the operand is passed on whole: "#Push_main_sub1" gives 6, and
  // "#Push_unknown" gives -1, which the ADIW row expects to end as EncodeBadNumber.
  int FrameAdjustValue(const std::string& text) const override { return Find(frames_, text); }

private:
  // Folds case so that "PORTB" and "portb", or "L_self" and "l_self", meet the same entry. Some
  // rows, such as "loop" and "LOOP", differ in case on purpose of covering this.
  static std::string Low(std::string s) {
    // tolower is defined only for EOF and values that fit an unsigned char, so a plain char that
    // is negative must be converted first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
  // Shared by all three maps. Only the searched name is folded, not the keys, so every key must be
  // written in lower case or it can never be found.
  static int Find(const std::map<std::string, int>& m, const std::string& name) {
    auto it = m.find(Low(name));
    // -1 can stand for "not found" because no map stores a negative value. Keep it so when adding
    // entries.
    return it == m.end() ? -1 : it->second;
  }
  // Word addresses set at the edges of the branch ranges. An offset counts from the word after the
  // branch: from 100, l_fwd63 is 164 - 101 = 63 and l_back64 is 37 - 101 = -64, the last that fit,
  // while l_fwd64 and l_back65 are one too far. From 3000, l_f2047 is 5048 - 3001 = 2047 and
  // l_b2048 is 953 - 3001 = -2048, again with a neighbour just outside. Moving a label or a row's
  // address breaks these pairs.
  std::map<std::string, int> labels_{
      {"l_self", 100},  {"l_next", 101},  {"loop", 103},    {"l_fwd63", 164},  {"l_back64", 37},
      {"l_fwd64", 165}, {"l_back65", 36}, {"l_f2047", 5048}, {"l_b2048", 953}, {"l_f2048", 5049},
      {"l_b2049", 952}, {"reset", 0x2A},
  };
  // Data-space addresses, which lie 0x20 above the I/O numbers: portb 0x38 becomes port 0x18 and
  // sreg 0x5F becomes 0x3F. adcsra at 0x7A would be port 0x5A, beyond the 63 that IN reaches and
  // the 31 that SBI reaches, so it serves the range errors. buf has two different bytes, so a
  // mix-up of "@" and "@@" shows.
  std::map<std::string, int> symbols_{
      {"portb", 0x38}, {"sreg", 0x5F}, {"adcsra", 0x7A}, {"counter+1", 0x101}, {"buf", 0x123},
  };
  // ADIW and SBIW take 0 to 63. The first two values fit and #push_big, at 64, is the first that
  // does not.
  std::map<std::string, int> frames_{{"#push_main_sub1", 6}, {"#pop_main_sub1", 10}, {"#push_big", 64}};
};

// Rows are filled by position, so the order of these fields is part of the table's format.
// Reordering them means rewriting every row.
struct Valid_ {
  // Runs from 1 to 136, and a test requires at least one row for each number. Different numbers
  // may share a word: BRCS (51) and BRLO (54) to the same target are both 0xF010.
  int number;
  // Passed to the encoder as written, and empty where the instruction has no such operand.
  std::string op0, op1;
  // Word address of the instruction itself. Only the relative jumps, calls and branches set it;
  // other rows leave it 0.
  int32_t address;
  // The value of the first word, not its byte order in the file: 0x0F01 appears in the binary as
  // 01 0F.
  uint32_t word;
  // Signed and wider than a word so that -1 stays apart from every real value. Zero would not do
  // as the mark: JMP to $10000 has the second word 0x0000.
  int32_t word2;  // -1: one-word instruction
  // Addresses are in bytes here and in words in the operands, so word 0x2A is written 0x54.
  // Branches use ".+n" because the cross-check places the rows at other addresses than the encoder
  // test does: from 100 to 103 is 2 words past the next instruction, hence ".+4". The text up to
  // the first blank is also compared with the mnemonic in the instruction table.
  std::string gas;
};

// To add a row, work the word out from the instruction set, not from the encoder. For ANDI R17,
// 0x0F the pattern is 0111 KKKK dddd KKKK with d = 17 - 16 = 1, giving 0x701F. CBR R16, 3 is ANDI
// with the complement 0xFC, giving 0x7F0C. The cross-check steps 2 bytes per row, or 4 when word2
// is set, so a wrong word2 shifts all rows after it.
inline const std::vector<Valid_>& Valid() {
  static const std::vector<Valid_> rows = {
      {1, "R16", "R17", 0, 0x0F01, -1, "add r16, r17"},
      {1, "R3", "R4", 0, 0x0C34, -1, "add r3, r4"},
      {1, "r31", "r31", 0, 0x0FFF, -1, "add r31, r31"},
      {2, "r24+1", "R0", 0, 0x1D90, -1, "adc r25, r0"},
      {3, "R24", "63", 0, 0x96CF, -1, "adiw r24, 63"},
      {3, "R28", "#Push_main_sub1", 0, 0x9626, -1, "adiw r28, 6"},
      {4, "R1", "R2", 0, 0x1812, -1, "sub r1, r2"},
      {5, "R16", "255", 0, 0x5F0F, -1, "subi r16, 255"},
      {6, "R20", "R21", 0, 0x0B45, -1, "sbc r20, r21"},
      {7, "R31", "$10", 0, 0x41F0, -1, "sbci r31, 0x10"},
      {8, "R30", "1", 0, 0x9731, -1, "sbiw r30, 1"},
      {8, "R28", "#Pop_main_sub1", 0, 0x972A, -1, "sbiw r28, 10"},
      {9, "R0", "R31", 0, 0x220F, -1, "and r0, r31"},
      {10, "R17", "0x0F", 0, 0x701F, -1, "andi r17, 0x0f"},
      {11, "R5", "R6", 0, 0x2856, -1, "or r5, r6"},
      {12, "R18", "128", 0, 0x6820, -1, "ori r18, 128"},
      {13, "R1", "R1", 0, 0x2411, -1, "eor r1, r1"},
      {14, "R7", "", 0, 0x9470, -1, "com r7"},
      {15, "R16", "", 0, 0x9501, -1, "neg r16"},
      {16, "R16", "3", 0, 0x6003, -1, "sbr r16, 3"},
      {17, "R16", "3", 0, 0x7F0C, -1, "cbr r16, 3"},
      {18, "R0", "", 0, 0x9403, -1, "inc r0"},
      {19, "R31", "", 0, 0x95FA, -1, "dec r31"},
      {20, "R16", "", 0, 0x2300, -1, "tst r16"},
      {21, "R2", "", 0, 0x2422, -1, "clr r2"},
      {22, "R16", "", 0, 0xEF0F, -1, "ser r16"},
      {22, "R31", "", 0, 0xEFFF, -1, "ser r31"},
      {23, "R0", "R31", 0, 0x9E0F, -1, "mul r0, r31"},
      {24, "R16", "R31", 0, 0x020F, -1, "muls r16, r31"},
      {25, "R23", "R16", 0, 0x0370, -1, "mulsu r23, r16"},
      {26, "R16", "R23", 0, 0x030F, -1, "fmul r16, r23"},
      {27, "R17", "R18", 0, 0x0392, -1, "fmuls r17, r18"},
      {28, "R20", "R21", 0, 0x03CD, -1, "fmulsu r20, r21"},
      {29, "L_self", "", 100, 0xCFFF, -1, "rjmp .-2"},
      {29, "L_f2047", "", 3000, 0xC7FF, -1, "rjmp .+4094"},
      {29, "L_b2048", "", 3000, 0xC800, -1, "rjmp .-4096"},
      {30, "", "", 0, 0x9409, -1, "ijmp"},
      {31, "", "", 0, 0x9419, -1, "eijmp"},
      {32, "reset", "", 0, 0x940C, 0x002A, "jmp 0x54"},
      {32, "4194303", "", 0, 0x95FD, 0xFFFF, "jmp 0x7ffffe"},
      {32, "$10000", "", 0, 0x940D, 0x0000, "jmp 0x20000"},
      {33, "L_next", "", 100, 0xD000, -1, "rcall .+0"},
      {34, "", "", 0, 0x9509, -1, "icall"},
      {35, "", "", 0, 0x9519, -1, "eicall"},
      {36, "4194303", "", 0, 0x95FF, 0xFFFF, "call 0x7ffffe"},
      {36, "RESET", "", 0, 0x940E, 0x002A, "call 0x54"},
      {37, "", "", 0, 0x9508, -1, "ret"},
      {38, "", "", 0, 0x9518, -1, "reti"},
      {39, "R1", "R2", 0, 0x1012, -1, "cpse r1, r2"},
      {40, "R16", "R17", 0, 0x1701, -1, "cp r16, r17"},
      {41, "R17", "R0", 0, 0x0510, -1, "cpc r17, r0"},
      {42, "R16", "100", 0, 0x3604, -1, "cpi r16, 100"},
      {43, "R5", "7", 0, 0xFC57, -1, "sbrc r5, 7"},
      {44, "R31", "0", 0, 0xFFF0, -1, "sbrs r31, 0"},
      {45, "31", "7", 0, 0x99FF, -1, "sbic 31, 7"},
      {46, "PORTB", "0", 0, 0x9BC0, -1, "sbis 0x18, 0"},
      {47, "6", "L_fwd63", 100, 0xF1FE, -1, "brbs 6, .+126"},
      {48, "0", "L_back64", 100, 0xF600, -1, "brbc 0, .-128"},
      {49, "loop", "", 100, 0xF011, -1, "breq .+4"},
      {49, "L_back64", "", 100, 0xF201, -1, "breq .-128"},
      {50, "LOOP", "", 100, 0xF411, -1, "brne .+4"},
      {50, "L_fwd63", "", 100, 0xF5F9, -1, "brne .+126"},
      {51, "loop", "", 100, 0xF010, -1, "brcs .+4"},
      {52, "loop", "", 100, 0xF410, -1, "brcc .+4"},
      {53, "loop", "", 100, 0xF410, -1, "brsh .+4"},
      {54, "loop", "", 100, 0xF010, -1, "brlo .+4"},
      {55, "loop", "", 100, 0xF012, -1, "brmi .+4"},
      {56, "loop", "", 100, 0xF412, -1, "brpl .+4"},
      {57, "loop", "", 100, 0xF414, -1, "brge .+4"},
      {58, "loop", "", 100, 0xF014, -1, "brlt .+4"},
      {59, "loop", "", 100, 0xF015, -1, "brhs .+4"},
      {60, "loop", "", 100, 0xF415, -1, "brhc .+4"},
      {61, "loop", "", 100, 0xF016, -1, "brts .+4"},
      {62, "loop", "", 100, 0xF416, -1, "brtc .+4"},
      {63, "loop", "", 100, 0xF013, -1, "brvs .+4"},
      {64, "loop", "", 100, 0xF413, -1, "brvc .+4"},
      {65, "loop", "", 100, 0xF017, -1, "brie .+4"},
      {66, "L_self", "", 100, 0xF7FF, -1, "brid .-2"},
      {67, "R16", "r17+1", 0, 0x2F02, -1, "mov r16, r18"},
      {68, "R24", "R30", 0, 0x01CF, -1, "movw r24, r30"},
      {68, "R0", "R2", 0, 0x0101, -1, "movw r0, r2"},
      {69, "R16", "@@buf", 0, 0xE001, -1, "ldi r16, 1"},
      {69, "R16", "@buf", 0, 0xE203, -1, "ldi r16, 0x23"},
      {69, "R31", "255", 0, 0xEFFF, -1, "ldi r31, 255"},
      {69, "R16", "$A5", 0, 0xEA05, -1, "ldi r16, 0xa5"},
      {70, "R16", "counter+1", 0, 0x9100, 0x0101, "lds r16, 0x101"},
      {70, "R0", "65535", 0, 0x9000, 0xFFFF, "lds r0, 0xffff"},
      {71, "R0", "X+", 0, 0x900D, -1, "ld r0, X+"},
      {71, "R1", "x", 0, 0x901C, -1, "ld r1, X"},
      {71, "R2", "-X", 0, 0x902E, -1, "ld r2, -X"},
      {71, "R3", "Y", 0, 0x8038, -1, "ld r3, Y"},
      {71, "R4", "y+", 0, 0x9049, -1, "ld r4, Y+"},
      {71, "R5", "-Y", 0, 0x905A, -1, "ld r5, -Y"},
      {71, "R6", "Z", 0, 0x8060, -1, "ld r6, Z"},
      {71, "R7", "z+", 0, 0x9071, -1, "ld r7, Z+"},
      {71, "R8", "-z", 0, 0x9082, -1, "ld r8, -Z"},
      {72, "R9", "X+", 0, 0x909D, -1, "ld r9, X+"},
      {73, "R10", "-X", 0, 0x90AE, -1, "ld r10, -X"},
      {74, "R11", "Y+", 0, 0x90B9, -1, "ld r11, Y+"},
      {75, "R12", "-Y", 0, 0x90CA, -1, "ld r12, -Y"},
      {76, "R13", "Z+", 0, 0x90D1, -1, "ld r13, Z+"},
      {77, "R0", "Y+3", 0, 0x800B, -1, "ldd r0, Y+3"},
      {77, "R31", "Z+63", 0, 0xADF7, -1, "ldd r31, Z+63"},
      {77, "r16", "y+0", 0, 0x8108, -1, "ldd r16, Y+0"},
      {78, "R14", "Y", 0, 0x80E8, -1, "ld r14, Y"},
      {79, "R15", "-Z", 0, 0x90F2, -1, "ld r15, -Z"},
      {80, "R16", "Z", 0, 0x8100, -1, "ld r16, Z"},
      {81, "R17", "Z+32", 0, 0xA110, -1, "ldd r17, Z+32"},
      {82, "counter+1", "R16", 0, 0x9300, 0x0101, "sts 0x101, r16"},
      {83, "-Z", "R1", 0, 0x9212, -1, "st -Z, r1"},
      {83, "X", "R0", 0, 0x920C, -1, "st X, r0"},
      {83, "x+", "R2", 0, 0x922D, -1, "st X+, r2"},
      {83, "-x", "R3", 0, 0x923E, -1, "st -X, r3"},
      {83, "Y", "R4", 0, 0x8248, -1, "st Y, r4"},
      {83, "Y+", "R5", 0, 0x9259, -1, "st Y+, r5"},
      {83, "-y", "R6", 0, 0x926A, -1, "st -Y, r6"},
      {83, "Z", "R7", 0, 0x8270, -1, "st Z, r7"},
      {83, "Z+", "R8", 0, 0x9281, -1, "st Z+, r8"},
      {84, "X+", "R9", 0, 0x929D, -1, "st X+, r9"},
      {85, "-X", "R10", 0, 0x92AE, -1, "st -X, r10"},
      {86, "Y+", "R11", 0, 0x92B9, -1, "st Y+, r11"},
      {87, "-Y", "R12", 0, 0x92CA, -1, "st -Y, r12"},
      {88, "Z+", "R13", 0, 0x92D1, -1, "st Z+, r13"},
      {89, "Z+63", "R31", 0, 0xAFF7, -1, "std Z+63, r31"},
      {89, "Y+1", "R0", 0, 0x8209, -1, "std Y+1, r0"},
      {90, "Y", "R14", 0, 0x82E8, -1, "st Y, r14"},
      {91, "-Z", "R15", 0, 0x92F2, -1, "st -Z, r15"},
      {92, "Z", "R16", 0, 0x8300, -1, "st Z, r16"},
      {93, "Y+8", "R17", 0, 0x8718, -1, "std Y+8, r17"},
      {94, "", "", 0, 0x95C8, -1, "lpm"},
      {94, "R16", "Z", 0, 0x9104, -1, "lpm r16, Z"},
      {94, "R0", "z+", 0, 0x9005, -1, "lpm r0, Z+"},
      {95, "R1", "Z", 0, 0x9014, -1, "lpm r1, Z"},
      {96, "R2", "Z+", 0, 0x9025, -1, "lpm r2, Z+"},
      {97, "", "", 0, 0x95D8, -1, "elpm"},
      {97, "R0", "z", 0, 0x9006, -1, "elpm r0, Z"},
      {97, "R0", "Z", 0, 0x9006, -1, "elpm r0, Z"},
      {97, "R3", "Z+", 0, 0x9037, -1, "elpm r3, Z+"},
      {98, "R4", "Z", 0, 0x9046, -1, "elpm r4, Z"},
      {99, "R5", "z+", 0, 0x9057, -1, "elpm r5, Z+"},
      {100, "", "", 0, 0x95E8, -1, "spm"},
      {101, "R16", "63", 0, 0xB70F, -1, "in r16, 0x3f"},
      {101, "R0", "SREG", 0, 0xB60F, -1, "in r0, 0x3f"},
      {102, "0x3E", "R29", 0, 0xBFDE, -1, "out 0x3e, r29"},
      {102, "SREG", "R0", 0, 0xBE0F, -1, "out 0x3f, r0"},
      {103, "R17", "", 0, 0x931F, -1, "push r17"},
      {104, "R0", "", 0, 0x900F, -1, "pop r0"},
      {105, "R16", "", 0, 0x0F00, -1, "lsl r16"},
      {106, "R1", "", 0, 0x9416, -1, "lsr r1"},
      {107, "R17", "", 0, 0x1F11, -1, "rol r17"},
      {108, "R30", "", 0, 0x95E7, -1, "ror r30"},
      {109, "R2", "", 0, 0x9425, -1, "asr r2"},
      {110, "R3", "", 0, 0x9432, -1, "swap r3"},
      {111, "7", "", 0, 0x9478, -1, "bset 7"},
      {112, "0", "", 0, 0x9488, -1, "bclr 0"},
      {113, "PORTB", "3", 0, 0x9AC3, -1, "sbi 0x18, 3"},
      {113, "24", "3", 0, 0x9AC3, -1, "sbi 24, 3"},
      {113, "0", "0", 0, 0x9A00, -1, "sbi 0, 0"},
      {114, "31", "7", 0, 0x98FF, -1, "cbi 31, 7"},
      {115, "R16", "5", 0, 0xFB05, -1, "bst r16, 5"},
      {116, "R0", "1", 0, 0xF801, -1, "bld r0, 1"},
      {117, "", "", 0, 0x9408, -1, "sec"},
      {118, "", "", 0, 0x9488, -1, "clc"},
      {119, "", "", 0, 0x9428, -1, "sen"},
      {120, "", "", 0, 0x94A8, -1, "cln"},
      {121, "", "", 0, 0x9418, -1, "sez"},
      {122, "", "", 0, 0x9498, -1, "clz"},
      {123, "", "", 0, 0x9478, -1, "sei"},
      {124, "", "", 0, 0x94F8, -1, "cli"},
      {125, "", "", 0, 0x9448, -1, "ses"},
      {126, "", "", 0, 0x94C8, -1, "cls"},
      {127, "", "", 0, 0x9438, -1, "sev"},
      {128, "", "", 0, 0x94B8, -1, "clv"},
      {129, "", "", 0, 0x9468, -1, "set"},
      {130, "", "", 0, 0x94E8, -1, "clt"},
      {131, "", "", 0, 0x9458, -1, "seh"},
      {132, "", "", 0, 0x94D8, -1, "clh"},
      {133, "", "", 0, 0x9598, -1, "break"},
      {134, "", "", 0, 0x0000, -1, "nop"},
      {135, "", "", 0, 0x9588, -1, "sleep"},
      {136, "", "", 0, 0x95A8, -1, "wdr"},
  };
  // The table is a function-local static, built on the first call and shared by all callers, so
  // the reference stays valid until the program ends.
  return rows;
}

// Has no words to compare: the test presets the output word and expects it unchanged after the
// failure.
struct Failing_ {
  int number;
  std::string op0, op1;
  int32_t address;
  // The exact code matters, not just that the call fails. When both operands are bad, it shows
  // which check comes first, and that differs by instruction: "x", "zz" gives EncodeBadNumber for
  // number 5 but EncodeNotRegister for number 7.
  int result;
};

// Many rows sit one step past a limit whose last good value is in Valid(): 4194304 against 4194303
// for JMP, "Y+64" against "Z+63" for LDD. Change such pairs together. The numbers 0 and 137 at the
// end lie just outside the range 1 to 136.
inline const std::vector<Failing_>& Failing() {
  static const std::vector<Failing_> rows = {
      // two registers
      {1, "R3", "X", 0, EncodeNotRegister},
      {1, "R32", "R1", 0, EncodeRegisterRange},
      {2, "R1", "R40", 0, EncodeRegisterRange},
      {1, "rx", "R1", 0, EncodeUnreadableRegister},
      // word pairs and frame constants
      {3, "R27", "1", 0, EncodeRegisterRange},
      {3, "R24", "64", 0, EncodeConstantRange},
      {3, "R24", "-1", 0, EncodeConstantRange},
      {3, "R28", "#Push_big", 0, EncodeConstantRange},
      {3, "R24", "abc", 0, EncodeBadNumber},
      {3, "R24", "#Push_unknown", 0, EncodeBadNumber},
      {8, "X", "1", 0, EncodeNotRegister},
      {8, "rq", "1", 0, EncodeBadNumber},
      // register and byte: the constant's range before the register's 16..31
      {5, "R15", "1", 0, EncodeRegisterRange},
      {5, "R16", "256", 0, EncodeConstantRange},
      {5, "R15", "256", 0, EncodeConstantRange},
      {5, "R16", "zz", 0, EncodeBadNumber},
      {5, "x", "zz", 0, EncodeBadNumber},
      {7, "x", "zz", 0, EncodeNotRegister},
      {17, "R15", "1", 0, EncodeRegisterRange},
      {42, "R16", "rx", 0, EncodeBadNumber},
      {69, "R15", "1", 0, EncodeRegisterRange},
      {69, "R16", "256", 0, EncodeConstantRange},
      {69, "R16", "-1", 0, EncodeConstantRange},
      {69, "R16", "@nosuch", 0, EncodeBadNumber},
      {69, "x", "@nosuch", 0, EncodeNotRegister},
      // one register
      {14, "R32", "", 0, EncodeRegisterRange},
      {14, "rx", "", 0, EncodeUnreadableRegister},
      {18, "foo", "", 0, EncodeNotRegister},
      {22, "R15", "", 0, EncodeRegisterRange},
      {22, "rx", "", 0, EncodeUnreadableRegister},
      // multiplies
      {24, "R15", "R16", 0, EncodeRegisterRange},
      {24, "R16", "R15", 0, EncodeRegisterRange},
      {26, "R16", "R24", 0, EncodeRegisterRange},
      {25, "R24", "R16", 0, EncodeRegisterRange},
      // MOVW: odd registers name no pair
      {68, "R17", "R16", 0, EncodeRegisterRange},
      {68, "R16", "R31", 0, EncodeRegisterRange},
      // branches at and beyond their ranges
      {29, "nosuch", "", 3000, EncodeLabelNotFound},
      {29, "L_f2048", "", 3000, EncodeAddressRange},
      {29, "L_b2049", "", 3000, EncodeAddressRange},
      {33, "L_f2048", "", 3000, EncodeAddressRange},
      {49, "L_fwd64", "", 100, EncodeAddressRange},
      {49, "L_back65", "", 100, EncodeAddressRange},
      {50, "nosuch", "", 100, EncodeLabelNotFound},
      {47, "8", "L_next", 100, EncodeConstantRange},
      {47, "x", "L_next", 100, EncodeBadNumber},
      {48, "1", "nosuch", 100, EncodeLabelNotFound},
      // absolute jumps: JMP and CALL alike
      {32, "4194304", "", 0, EncodeAddressRange},
      {36, "4194304", "", 0, EncodeAddressRange},
      {36, "-1", "", 0, EncodeAddressRange},
      {32, "nosuch", "", 0, EncodeBadNumber},
      // register bits
      {43, "R5", "8", 0, EncodeConstantRange},
      {43, "R5", "x", 0, EncodeBadNumber},
      {44, "foo", "1", 0, EncodeNotRegister},
      {115, "R16", "8", 0, EncodeConstantRange},
      {116, "rz", "1", 0, EncodeBadNumber},
      // I/O bits and ports
      {45, "32", "1", 0, EncodeRegisterRange},
      {46, "nosuch", "1", 0, EncodeBadNumber},
      {113, "32", "3", 0, EncodeRegisterRange},
      {113, "nosuch", "3", 0, EncodeBadIoAddress},
      {113, "ADCSRA", "1", 0, EncodeRegisterRange},
      {114, "1", "8", 0, EncodeConstantRange},
      {113, "1", "x", 0, EncodeBadNumber},
      {101, "R16", "64", 0, EncodeRegisterRange},
      {101, "R16", "nosuch", 0, EncodeBadIoAddress},
      {101, "R16", "ADCSRA", 0, EncodeRegisterRange},
      {101, "X", "1", 0, EncodeNotRegister},
      {102, "nosuch", "R0", 0, EncodeBadIoAddress},
      {102, "1", "R32", 0, EncodeRegisterRange},
      // status flags
      {111, "8", "", 0, EncodeConstantRange},
      {112, "x", "", 0, EncodeBadNumber},
      // data addresses
      {70, "R16", "65536", 0, EncodeAddressRange},
      {70, "R16", "nosuch", 0, EncodeBadNumber},
      {82, "-1", "R0", 0, EncodeAddressRange},
      {70, "x", "1", 0, EncodeNotRegister},
      {70, "rx", "1", 0, EncodeUnreadableRegister},
      // pointers: only the nine forms; a displacement is no post-increment
      {71, "R0", "Y+5", 0, EncodeNotRegister},
      {71, "R0", "W", 0, EncodeNotRegister},
      {71, "R0", "", 0, EncodeNotRegister},
      {71, "R0", "+X", 0, EncodeNotRegister},
      {71, "R0", "xy", 0, EncodeNotRegister},
      {83, "Y+5", "R0", 0, EncodeNotRegister},
      {83, "xx", "R0", 0, EncodeNotRegister},
      {71, "rx", "X", 0, EncodeUnreadableRegister},
      {77, "R0", "Y+64", 0, EncodeConstantRange},
      {77, "R0", "Y+-1", 0, EncodeConstantRange},
      {77, "R0", "X+1", 0, EncodeNotRegister},
      {77, "R0", "Y", 0, EncodeNotRegister},
      {77, "R0", "Y+q", 0, EncodeBadNumber},
      {89, "Z+64", "R31", 0, EncodeConstantRange},
      {89, "Y+1", "R32", 0, EncodeRegisterRange},
      {94, "R0", "X", 0, EncodeNotRegister},
      {94, "R0", "-Z", 0, EncodeNotRegister},
      {97, "R0", "Y", 0, EncodeNotRegister},
      {94, "rx", "Z", 0, EncodeUnreadableRegister},
      // numbers without an encoder
      {0, "", "", 0, EncodeNotRegister},
      {137, "", "", 0, EncodeNotRegister},
  };
  return rows;
}

}  // namespace encoder_cases
