#!/usr/bin/env python3
"""Generates the device units under Defs/.

For every chip of the chip list (programmer/chips/ChipList.h) it writes two Pascal units:

  Defs/<Chip>.apas     the device unit: register and bit names, interrupt vectors and the
                       device constants that the start-up code, the build driver and the
                       linker read. The build compiles it WITHOUT the preprocessor, so it holds
                       plain declarations only.
  Defs/<Chip>def.apas  the unit the build compiles first for the chip; it uses the device unit
                       (and, once they exist, the library units of Uses/), which is how every
                       program reaches them without naming them.

Sources:
  * the chip list for the chips, their signatures, FLASH, EEPROM and SRAM sizes, page sizes
    and instruction sets (JMP/CALL, MUL, MOVW);
  * avr-libc's device headers (<avr/io.h> and the io*.h it selects), run through the host C
    preprocessor with the chip's __AVR_<chip>__ macro, for register, bit and vector names and
    for the SRAM layout;
  * avrdude's chip database (avrdude.conf) for the number of interrupt vectors.
The chip list is checked against the other two; any disagreement stops the run.

The output is committed; run this again only when the chip list or the rules change:
    tools/devgen/devgen.py            # rewrite Defs/
    tools/devgen/devgen.py --check    # exit 1 when Defs/ differs from what would be written
docs/device-units.md explains the values chosen.
"""

import argparse
import ast
import concurrent.futures
import functools
import os
import re
import subprocess
import sys
from dataclasses import dataclass, field

# The repository's folder.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The chips, their signatures, sizes and instruction sets: the rows of
# programmer/chips/ChipList.h, which chipburn's chip table is made of, in its order.
sys.path.insert(0, os.path.join(ROOT, "programmer", "chips"))
import chip_list  # noqa: E402

# Library units that every program gets through the "def" unit: the run-time library the
# generated code calls (its unit name is part of every routine's assembler-level name) and
# the delays unit (see docs/runtime-abi.md, "Reaching the library").
LIBRARY_UNITS = ["math", "delays"]

# Chips that avrdude's database does not describe: their data sheets give the number of
# interrupt vectors (the rest comes from the chip list and is checked against avr-libc
# below). The ATmega323's table is taken one vector longer than its data sheet's 20 so that
# it covers the SPM_RDY vector that avr-libc names; the spare two words cost nothing.
NOT_IN_AVRDUDE = {
    "AT90S2323": {"n_interrupts": 3},
    "ATmega323": {"n_interrupts": 21},
}

# The hardware stack (return addresses, PUSH/POP, interrupt context) gets the top of SRAM,
# this many bytes at most; the frames of locals and parameters grow down below it.
HARDWARE_STACK_MAX = 160

# avr-libc names that the device constants replace (their units or meaning differ here).
REPLACED_NAMES = {"FLASHEND", "RAMEND", "RAMSTART", "RAMSIZE", "XRAMEND", "XRAMSIZE"}

# Words the dialect reserves, the built-in routine and type names: a device name must be none.
RESERVED_WORDS = {w.lower() for w in """
    Absolute Abstract And Array As Asm Assembler Automated Begin Case Cdecl Class Const
    Constructor contains Default deprecated Destructor Dispid Dispinterface Div Do Downto
    Dynamic Else End Except Export Exports External Far File Finalization Finally For Forward
    Function Goto If Implementation In Inherited Initialization Inline Interface Is Label
    Library Message Mod Near Nil Not Object Of on Or org Out overload Override package Packed
    Pascal platform Private Procedure Program Property Protected Public Published Raise Record
    Register Reintroduce Repeat requires Resourcestring Safecall Set Shl Shr Stdcall String
    Stringresource Then Threadvar To Try Type Unit Until Uses Var Virtual Volatile While With
    Xor""".split()}
# The other words the dialect gives a meaning of its own: built-in type names and words of
# the statement and expression rules. The built-in routines' names come from the compiler's
# table (BUILTIN_TABLE).
OTHER_WORDS = {
    "boolean", "char", "dword", "unknown", "result", "exit", "break", "continue", "true",
    "false",
}
# The compiler's table of built-in routines, relative to the repository; its rows begin
# {"name", A::
BUILTIN_TABLE = os.path.join("compiler", "unPascalCompilerAVR_Builtin.cpp")


class DevgenError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# avrdude's chip database


def _avrdude_tokens(text):
    token = re.compile(r'"(?:[^"\\]|\\.)*"|[A-Za-z_][A-Za-z0-9_]*|0[xX][0-9a-fA-F]+|\d+|\S')
    for line in text.splitlines():
        line = re.sub(r'#.*', '', line) if '"' not in line else _strip_comment(line)
        yield from token.findall(line)


def _strip_comment(line):
    out, quoted = [], False
    for ch in line:
        if ch == '"':
            quoted = not quoted
        if ch == '#' and not quoted:
            break
        out.append(ch)
    return ''.join(out)


@dataclass
class AvrdudePart:
    values: dict = field(default_factory=dict)
    memories: dict = field(default_factory=dict)


def read_avrdude(path):
    """Parts of avrdude.conf by their description, with parent parts merged in."""
    with open(path, encoding="latin-1") as f:
        tokens = list(_avrdude_tokens(f.read()))
    by_id, by_desc = {}, {}
    i = 0

    def statement_values(start):
        j = start
        vals = []
        while tokens[j] != ';':
            vals.append(tokens[j])
            j += 1
        return vals, j + 1

    def read_items(start, part):
        j = start
        while tokens[j] != ';':
            if tokens[j] == 'memory':
                name = tokens[j + 1].strip('"')
                j += 2
                if tokens[j] == '=':  # memory "x" = NULL;
                    part.memories.pop(name, None)
                    _, j = statement_values(j)
                    continue
                mem = part.memories.setdefault(name, {})
                while tokens[j] != ';':
                    key = tokens[j]
                    # "key = values;", or a bare "alias "name";"
                    vals, j = statement_values(j + 2 if tokens[j + 1] == '=' else j + 1)
                    mem[key] = vals
                j += 1
            else:
                key = tokens[j]
                vals, j = statement_values(j + 2 if tokens[j + 1] == '=' else j + 1)
                part.values[key] = vals
        return j + 1

    while i < len(tokens):
        word = tokens[i]
        if word in ('part', 'programmer', 'serialadapter'):
            i += 1
            parent = None
            if tokens[i] == 'parent':
                parent = tokens[i + 1].strip('"')
                i += 2
            part = AvrdudePart()
            if word == 'part' and parent is not None:
                base = by_id.get(parent)
                if base is None:
                    raise DevgenError(f"avrdude.conf: unknown parent part {parent}")
                part.values = {k: list(v) for k, v in base.values.items()}
                part.memories = {k: dict(v) for k, v in base.memories.items()}
            i = read_items(i, part)
            if word == 'part':
                pid = part.values.get('id', ['""'])[0].strip('"')
                desc = part.values.get('desc', ['""'])[0].strip('"')
                by_id[pid] = part
                by_desc[desc] = part
        elif word == ';':
            i += 1
        else:
            _, i = statement_values(i)
    return by_desc


def _int(text):
    return int(text, 0)


def chip_memory_data(chip, parts):
    """Signature, FLASH and EEPROM sizes, FLASH page size and vector count of a chip: the
    chip list's values, checked against avrdude's database where it has the chip."""
    mem = {
        "signature": chip.signature,
        "flash": chip.flash,
        "eeprom": chip.eeprom,
        "flash_page": chip.flash_page,
    }
    if chip.name in NOT_IN_AVRDUDE:
        if chip.name in parts:
            raise DevgenError(f"{chip.name} is in avrdude's database now: drop it from NOT_IN_AVRDUDE")
        return dict(mem, **NOT_IN_AVRDUDE[chip.name], source="data sheet")
    part = parts.get(chip.name)
    if part is None:
        raise DevgenError(f"{chip.name}: not in avrdude's database")
    flash = part.memories["flash"]
    eeprom = part.memories["eeprom"]
    paged = flash.get("paged", ["no"])[0] == "yes"
    avrdude = {
        "signature": tuple(_int(t) for t in part.values["signature"]),
        "flash": _int(flash["size"][0]),
        "eeprom": _int(eeprom["size"][0]),
        "flash_page": _int(flash["page_size"][0]) if paged and "page_size" in flash else 0,
    }
    for key, value in avrdude.items():
        if mem[key] != value:
            raise DevgenError(f"{chip.name}: {key} is {mem[key]} in the chip list, {value} in avrdude.conf")
    return dict(mem, n_interrupts=_int(part.values["n_interrupts"][0]), source="avrdude.conf")


# ---------------------------------------------------------------------------------------------
# avr-libc's device headers


@dataclass
class Macro:
    name: str
    body: str
    header: str  # file the definition stands in, without folder


def read_avr_libc(chip, include_dir, cpp):
    """The object-like macros that <avr/io.h> defines for the chip, in definition order."""
    cmd = [cpp, "-nostdinc", "-undef", "-I", include_dir, f"-D__AVR_{chip}__", "-dD", "-x", "c",
           "-"]
    run = subprocess.run(cmd, input="#include <avr/io.h>\n", capture_output=True, text=True,
                         encoding="latin-1")
    if run.returncode != 0:
        raise DevgenError(f"{chip}: the preprocessor failed: {run.stderr.strip()}")
    macros = {}
    current = ""
    header = None
    seen_files = set()
    for line in run.stdout.splitlines():
        marker = re.match(r'# \d+ "([^"]*)"', line)
        if marker:
            seen_files.add(marker.group(1))
            current = os.path.basename(marker.group(1))
            if header is None and re.fullmatch(r'io.+\.h', current):
                header = current
            continue
        undef = re.match(r'#undef\s+(\w+)', line)
        if undef:
            macros.pop(undef.group(1), None)
            continue
        define = re.match(r'#define\s+(\w+)(\(?)\s*(.*)$', line)
        if define and not define.group(2):
            name, body = define.group(1), define.group(3).strip()
            macros[name] = Macro(name, body, current)
    if header is None:
        raise DevgenError(f"{chip}: avr-libc selected no device header")
    # Names that the device headers retire ("#pragma GCC poison", which the preprocessor
    # consumes): a C program cannot use them, and neither shall a Pascal one.
    for path in seen_files:
        if re.fullmatch(r'io.+\.h', os.path.basename(path)) and os.path.isfile(path):
            with open(path, encoding="latin-1") as f:
                for m in re.finditer(r'^\s*#\s*pragma\s+GCC\s+poison\s+(.*)$', f.read(), re.M):
                    for name in m.group(1).split():
                        macros.pop(name, None)
    return macros, header


_NUMBER = re.compile(r'(0[xX][0-9a-fA-F]+|\d+)[uUlL]*')
_CAST = re.compile(r'\(\s*(unsigned\s+char|uint8_t|unsigned\s+int|uint16_t|unsigned|int)\s*\)')


class Evaluator:
    """Integer values of avr-libc's numeric macros."""

    def __init__(self, macros):
        self.macros = macros
        self.cache = {}

    def value(self, name, depth=0):
        if name in self.cache:
            return self.cache[name]
        macro = self.macros.get(name)
        result = None
        if macro is not None and depth < 20:
            result = self.expression(macro.body, depth + 1)
        self.cache[name] = result
        return result

    def expression(self, text, depth=0):
        byte_cast = bool(re.search(r'\(\s*(unsigned\s+char|uint8_t)\s*\)', text))
        text = _CAST.sub(' ', text)
        text = re.sub(r'\b_BV\s*\(', '(1<<', text)
        out = []
        pos = 0
        for m in re.finditer(r'[A-Za-z_]\w*|0[xX][0-9a-fA-F]+[uUlL]*|\d+[uUlL]*', text):
            out.append(text[pos:m.start()])
            word = m.group(0)
            if word[0].isdigit():
                out.append(str(int(_NUMBER.fullmatch(word).group(1), 0)))
            else:
                v = self.value(word, depth)
                if v is None:
                    return None
                out.append(f"({v})")
            pos = m.end()
        out.append(text[pos:])
        expr = ''.join(out).replace('/', '//')
        if not expr.strip() or not re.fullmatch(r'[\d\s()+\-*/%<>&|^~]*', expr):
            return None
        try:
            v = _safe_eval(ast.parse(expr, mode="eval").body)
        except (SyntaxError, ValueError, ZeroDivisionError):
            return None
        if byte_cast:
            v &= 0xFF
        return v


def _safe_eval(node):
    if isinstance(node, ast.Constant) and isinstance(node.value, int):
        return node.value
    if isinstance(node, ast.UnaryOp):
        v = _safe_eval(node.operand)
        ops = {ast.USub: lambda x: -x, ast.UAdd: lambda x: x, ast.Invert: lambda x: ~x}
        if type(node.op) in ops:
            return ops[type(node.op)](v)
    if isinstance(node, ast.BinOp):
        a, b = _safe_eval(node.left), _safe_eval(node.right)
        ops = {ast.Add: lambda: a + b, ast.Sub: lambda: a - b, ast.Mult: lambda: a * b,
               ast.FloorDiv: lambda: a // b, ast.Mod: lambda: a % b,
               ast.LShift: lambda: a << b, ast.RShift: lambda: a >> b,
               ast.BitAnd: lambda: a & b, ast.BitOr: lambda: a | b, ast.BitXor: lambda: a ^ b}
        if type(node.op) in ops:
            return ops[type(node.op)]()
    raise ValueError("not an integer expression")


@dataclass
class Entry:
    kind: str     # "register", "constant", "vector"
    name: str
    value: int    # data-space address, number, or vector word address
    width: int = 1  # bytes of a register
    note: str = ""


def classify(macros, vector_words):
    """Registers, numeric constants and vectors of the chip, in definition order."""
    ev = Evaluator(macros)
    resolved = {}

    def resolve(name, depth=0):
        if name in resolved:
            return resolved[name]
        macro = macros.get(name)
        result = None
        if macro is not None and depth < 20:
            body = macro.body
            sfr = re.fullmatch(r'_SFR_(IO|MEM)(8|16|32)\s*\((.*)\)', body)
            vec = re.fullmatch(r'_VECTOR\s*\((.*)\)', body)
            alias = re.fullmatch(r'[A-Za-z_]\w*', body)
            if sfr:
                addr = ev.expression(sfr.group(3))
                if addr is not None:
                    if sfr.group(1) == "IO":
                        addr += 0x20
                    result = ("register", addr, int(sfr.group(2)) // 8)
            elif vec:
                num = ev.expression(vec.group(1))
                if num is not None:
                    result = ("vector", num, 0)
            elif alias and alias.group(0) in macros:
                result = resolve(alias.group(0), depth + 1)
            else:
                v = ev.value(name)
                if v is not None and v >= 0:
                    result = ("constant", v, 0)
        resolved[name] = result
        return result

    entries = []
    for name, macro in macros.items():
        if name.startswith("_") or name.startswith("AVR_") or name in REPLACED_NAMES:
            continue
        # Device headers (io*.h), the registers common to all chips and the port pin names.
        if not (re.fullmatch(r'io.+\.h', macro.header) or
                macro.header in ("common.h", "portpins.h")):
            continue
        what = resolve(name)
        if what is None:
            continue
        kind, value, width = what
        if kind == "vector":
            if not name.endswith("_vect"):
                continue  # the old SIG_ names
            entries.append(Entry("vector", name, value * vector_words, note=f"vector {value}"))
        elif kind == "register":
            entries.append(Entry("register", name, value, width))
        else:
            entries.append(Entry("constant", name, value))
    return entries


# ---------------------------------------------------------------------------------------------
# The device constants


@dataclass
class DeviceInfo:
    chip: str
    header: str
    core_version: int
    int_vectors_size: int   # words
    flashend: int           # words of program memory
    ramend: int
    sram_size: int
    sram_start: int
    local_frame: int
    no_call: bool
    has_mul: bool           # MUL and MOVW
    memory: dict
    entries: list


def device_info(spec, include_dir, cpp, parts):
    """The device constants of `spec`, a row of the chip list."""
    chip = spec.name
    macros, header = read_avr_libc(chip, include_dir, cpp)
    mem = chip_memory_data(spec, parts)
    ev = Evaluator(macros)

    flash_bytes = mem["flash"]
    libc_flashend = ev.value("FLASHEND")
    if libc_flashend is None or libc_flashend + 1 != flash_bytes:
        raise DevgenError(f"{chip}: FLASH size {flash_bytes} ({mem['source']}) but avr-libc's "
                          f"FLASHEND is {libc_flashend}")
    libc_e2end = ev.value("E2END")
    if libc_e2end is None or libc_e2end + 1 != mem["eeprom"]:
        raise DevgenError(f"{chip}: EEPROM size {mem['eeprom']} ({mem['source']}) but avr-libc's "
                          f"E2END is {libc_e2end}")
    # avr-libc's signature bytes are not always right (its ATmega165 header repeats the
    # ATmega169's); the chip list, checked against avrdude's database, decides.
    for k in range(3):
        sig = ev.value(f"SIGNATURE_{k}")
        if sig is not None and sig != mem["signature"][k]:
            print(f"{chip}: signature byte {k} is {sig:#04x} in avr-libc, "
                  f"{mem['signature'][k]:#04x} in {mem['source']}; using the latter",
                  file=sys.stderr)

    # With JMP and CALL (the chips of more than 8 KB FLASH) every vector takes two words.
    has_call = spec.call_jmp
    if has_call != (flash_bytes > 8192):
        raise DevgenError(f"{chip}: CallJmp is {has_call} in the chip list with {flash_bytes} bytes of FLASH")
    vector_words = 2 if has_call else 1
    # The vector count comes from avrdude; avr-libc's own table size is not always right (its
    # ATmega325 and ATmega645 headers count the LCD vector of their siblings), but every
    # vector it names must lie inside the table.
    int_vectors_size = mem["n_interrupts"] * vector_words
    vectors_bytes = ev.value("_VECTORS_SIZE")
    if vectors_bytes != int_vectors_size * 2:
        print(f"{chip}: avr-libc's _VECTORS_SIZE is {vectors_bytes}, {mem['source']} gives "
              f"{mem['n_interrupts']} vectors of {vector_words * 2} bytes; using the latter",
              file=sys.stderr)
    vector_size = ev.value("_VECTOR_SIZE")
    if vector_size is not None and vector_size != vector_words * 2:
        raise DevgenError(f"{chip}: avr-libc's _VECTOR_SIZE is {vector_size}")

    ramstart = ev.value("RAMSTART")
    libc_ramend = ev.value("RAMEND")
    if ramstart is None or libc_ramend is None:
        raise DevgenError(f"{chip}: avr-libc gives no RAMSTART or RAMEND")
    if libc_ramend < ramstart:
        # Registers and I/O only: no data memory for the linker to place anything in.
        ramend = sram_size = sram_start = local_frame = 0
    else:
        ramend, sram_start = libc_ramend, ramstart
        sram_size = ramend - sram_start + 1
        hardware_stack = min(sram_size // 8, HARDWARE_STACK_MAX)
        local_frame = ramend + 1 - hardware_stack
    if sram_size != spec.ram:
        raise DevgenError(f"{chip}: {spec.ram} bytes of SRAM in the chip list, {sram_size} in avr-libc")

    if not spec.enhanced_core:
        core = 1 if ramend == 0 else (4 if has_call else 2)
    else:
        core = 5 if has_call else 3

    entries = classify(macros, vector_words)
    if ramend == 0:
        # Without SRAM the return stack is in hardware and there is no stack pointer, although
        # avr-libc's common part names one for every chip.
        entries = [e for e in entries if not (e.kind == "register" and e.name in ("SP", "SPL", "SPH"))]
    for e in entries:
        if e.kind == "vector" and e.value >= int_vectors_size:
            raise DevgenError(f"{chip}: {e.name} ({e.note}) lies outside the "
                              f"{mem['n_interrupts']} vectors of {mem['source']}")
    return DeviceInfo(chip, header, core, int_vectors_size, flash_bytes // 2,
                      ramend, sram_size, sram_start, local_frame, not has_call,
                      spec.mul, mem, entries)


# ---------------------------------------------------------------------------------------------
# Writing the units


CORE_TEXT = {
    1: "no SRAM: registers and I/O only",
    2: "classic core with SRAM: RJMP and RCALL only, no MUL or MOVW",
    3: "enhanced core: RJMP and RCALL only",
    4: "classic core with JMP and CALL",
    5: "enhanced core with JMP and CALL",
}


def builtin_routine_names():
    """The built-in routines' names in the order of the compiler's table."""
    path = os.path.join(ROOT, BUILTIN_TABLE)
    try:
        with open(path, encoding="latin-1") as f:
            text = f.read()
    except OSError as e:
        raise DevgenError(f"cannot read the table of built-in routines: {e}") from e
    names = re.findall(r'^\s*\{"([a-z_][a-z0-9_]*)", A::', text, flags=re.M)
    if not names:
        raise DevgenError(f"no built-in routines found in {path}")
    return names


@functools.cache
def _language_words():
    return RESERVED_WORDS | OTHER_WORDS | set(builtin_routine_names())


def _hex(v, digits):
    return f"${v:0{digits}X}"


def _check_name(name, taken, skipped):
    """False, with the reason in `skipped`, for a name the unit cannot declare."""
    low = name.lower()
    if low in _language_words():
        skipped.append(f"{name} (a word of the language)")
        return False
    if low in taken:
        if taken[low] != name:
            skipped.append(f"{name} (same name as {taken[low]} but for case)")
        return False
    taken[low] = name
    return True


def device_unit_text(info, generator_name):
    chip, mem = info.chip, info.memory
    lines = []
    add = lines.append
    add(f"// {chip}: registers, bits, interrupt vectors and device constants.")
    add(f"// Generated by {generator_name} from avr-libc's <avr/io.h> ({info.header}) and")
    source = "avrdude's chip database" if mem["source"] == "avrdude.conf" else "the chip's data sheet"
    add(f"// {source}; do not edit. The build compiles this unit without")
    add("// the preprocessor. Register variables hold data-space addresses (I/O address + $20).")
    add(f"unit {chip};")
    add("")

    taken, skipped = {}, []
    consts = []

    def const(name, value, comment="", digits=0):
        if not _check_name(name, taken, skipped):
            return
        text = _hex(value, digits) if digits else str(value)
        consts.append((name, text, comment))

    # Device constants that the start-up code, the build driver and the linker read.
    const("CORE_VERSION", info.core_version, CORE_TEXT[info.core_version])
    const("INT_VECTORS_SIZE", info.int_vectors_size,
          f"words: {mem['n_interrupts']} vectors of {2 if not info.no_call else 1} word"
          f"{'s' if not info.no_call else ''}")
    const("FLASHEND", info.flashend, f"words of program memory ({mem['flash']} bytes)")
    const("RAMEND", info.ramend, "last SRAM address" + ("" if info.ramend else ": no SRAM")
          + (f" (${info.ramend:X})" if info.ramend else ""))
    const("SRAM_SIZE", info.sram_size, "bytes")
    const("SRAM_START", info.sram_start,
          "first SRAM address" + (f" (${info.sram_start:X})" if info.sram_start else ""))
    const("LOCAL_FRAME", info.local_frame,
          "frames grow down from here; the hardware stack lies above"
          + (f" (${info.local_frame:X})" if info.local_frame else ""))
    if info.no_call:
        const("___NO_CALL", 1, "no JMP or CALL instruction")
    if info.has_mul:
        const("HAS_MUL", 1, "MUL and MOVW: products in hardware")
    const("FLASH_SIZE", mem["flash"], "bytes")
    const("FLASH_PAGE_SIZE", mem["flash_page"],
          "bytes" + ("" if mem["flash_page"] else ": written byte by byte"))
    const("EEPROM_SIZE", mem["eeprom"], "bytes")
    for k in range(3):
        const(f"SIGNATURE_{k}", mem["signature"][k], "", 2)

    add("// Device constants: read by the start-up code, the build and the linker.")
    add("const")
    width = max(len(n) for n, _, _ in consts)
    value_width = max(len(t) for _, t, _ in consts) + 1
    for name, text, comment in consts:
        line = f"  {name.ljust(width)} = {(text + ';').ljust(value_width)}"
        add((line + f"  // {comment}") if comment else line.rstrip())
    add("")

    # Registers and constants of avr-libc, in the order of the header.
    add(f"// Registers, bits and other constants, in the order of avr-libc's {info.header}.")
    section = None
    for e in info.entries:
        if e.kind not in ("register", "constant") or not _check_name(e.name, taken, skipped):
            continue
        wanted = "var" if e.kind == "register" else "const"
        if section != wanted:
            add(wanted)
            section = wanted
        if e.kind == "register":
            typ = {1: "byte", 2: "word", 4: "dword"}[e.width]
            add(f"  {e.name} : {typ}; absolute {_hex(e.value, 2 if e.value < 0x100 else 4)}; "
                "volatile;")
        else:
            text = str(e.value) if e.value < 16 else _hex(e.value, 2 if e.value < 0x100 else 4)
            add(f"  {e.name} = {text};")
    add("")

    vectors = [e for e in info.entries if e.kind == "vector"]
    if vectors:
        add("// Interrupt vectors: the word address of each, for \"org\".")
        add("const")
        for e in vectors:
            if _check_name(e.name, taken, skipped):
                add(f"  {e.name} = {e.value};  // {e.note}")
        add("")
    if skipped:
        add("// Left out (not usable as names here): " + ", ".join(skipped) + ".")
        add("")
    add("implementation")
    add("end.")
    return "\n".join(lines) + "\n", skipped


def def_unit_text(chip, generator_name):
    uses = ", ".join([chip] + LIBRARY_UNITS)
    return (f"// {chip}def: the unit the build compiles first for the {chip}.\n"
            f"// Generated by {generator_name}; do not edit. Its uses clause brings the device\n"
            "// unit (and the library units) into every program built for the chip.\n"
            f"unit {chip}def;\n"
            "\n"
            f"uses {uses};\n"
            "\n"
            "implementation\n"
            "end.\n")


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--avr-include", default="/usr/lib/avr/include")
    ap.add_argument("--avrdude-conf", default="/etc/avrdude.conf")
    ap.add_argument("--cpp", default="cpp")
    ap.add_argument("--out", default=os.path.join(ROOT, "Defs"))
    ap.add_argument("--check", action="store_true",
                    help="write nothing; exit 1 when a unit differs from what would be written")
    ap.add_argument("--builtin-names", action="store_true",
                    help="only print the built-in routines' names read from the compiler")
    ap.add_argument("chips", nargs="*", help="only these chips (default: all)")
    args = ap.parse_args(argv)

    generator_name = "tools/devgen/devgen.py"
    try:
        if args.builtin_names:
            print("\n".join(builtin_routine_names()))
            return 0
        parts = read_avrdude(args.avrdude_conf)
        listed = chip_list.read()
        by_name = {c.name: c for c in listed}
        unknown = [c for c in args.chips if c not in by_name]
        if unknown:
            raise DevgenError("not a supported chip: " + ", ".join(unknown))
        chips = [by_name[c] for c in args.chips] if args.chips else listed
        differing = []
        # The preprocessor runs dominate; a few at a time.
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            infos = list(pool.map(
                lambda c: device_info(c, args.avr_include, args.cpp, parts), chips))
        for info in infos:
            chip = info.chip
            unit, skipped = device_unit_text(info, generator_name)
            for s in skipped:
                print(f"{chip}: left out {s}", file=sys.stderr)
            files = {f"{chip}.apas": unit, f"{chip}def.apas": def_unit_text(chip, generator_name)}
            for name, text in files.items():
                path = os.path.join(args.out, name)
                if args.check:
                    try:
                        with open(path, encoding="latin-1", newline="") as f:
                            same = f.read() == text
                    except OSError:
                        same = False
                    if not same:
                        differing.append(path)
                else:
                    os.makedirs(args.out, exist_ok=True)
                    with open(path, "w", encoding="latin-1", newline="\n") as f:
                        f.write(text)
        if differing:
            print("out of date:\n  " + "\n  ".join(differing), file=sys.stderr)
            return 1
    except (DevgenError, chip_list.ChipListError) as e:
        print(f"devgen: {e}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
