"""Reads the chip rows of ChipList.h for the Python generators.

tools/devgen/devgen.py and scripts/gen-chip-patterns.py take the chip list, each chip's
signature, sizes and instruction-set facts from ChipList.h, the file that chipburn's chip
table is compiled from, so that the three never disagree. Only the shape that ChipList.h
keeps is understood: the rows of kChipRows as "{.Field = value, ...}," where a value is a
number, a "string", true or false, an Enum::Name or a {list, of, numbers}.

    import chip_list
    for chip in chip_list.read():       # in chip-list order
        chip.name, chip.signature, chip.flash, ...
"""

import os
import re
from dataclasses import dataclass

PATH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ChipList.h")


class ChipListError(Exception):
    pass


@dataclass(frozen=True)
class Chip:
    name: str
    family: str
    signature: tuple      # three bytes
    flash: int            # bytes
    flash_page: int       # bytes; 0 when FLASH is written byte by byte
    eeprom: int           # bytes
    ram: int              # bytes of SRAM; 0 for registers and I/O only
    call_jmp: bool        # JMP and CALL, two-word vectors
    mul: bool             # MUL and its kin
    enhanced_core: bool   # MOVW and LPM Rd,Z+


# Row field -> (Chip field, kind of value). Every row gives all of them.
_FACTS = {
    "Name": ("name", str),
    "Family": ("family", "enum"),
    "Signature": ("signature", tuple),
    "FlashBytes": ("flash", int),
    "FlashPageBytes": ("flash_page", int),
    "EepromBytes": ("eeprom", int),
    "RamBytes": ("ram", int),
    "CallJmp": ("call_jmp", bool),
    "Mul": ("mul", bool),
    "EnhancedCore": ("enhanced_core", bool),
}


def _strip_comments(text):
    out = []
    for line in text.splitlines():
        quoted = False
        for i, ch in enumerate(line):
            if ch == '"':
                quoted = not quoted
            elif not quoted and line.startswith("//", i):
                line = line[:i]
                break
        out.append(line)
    return "\n".join(out)


def _split_top(text, sep=","):
    """Splits at `sep` outside braces and quotes."""
    parts, depth, quoted, start = [], 0, False, 0
    for i, ch in enumerate(text):
        if ch == '"':
            quoted = not quoted
        elif quoted:
            continue
        elif ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
        elif ch == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
    parts.append(text[start:])
    return [p.strip() for p in parts if p.strip()]


def _value(text, row):
    if text.startswith('"') and text.endswith('"'):
        return text[1:-1]
    if text in ("true", "false"):
        return text == "true"
    if text.startswith("{") and text.endswith("}"):
        return tuple(_value(t, row) for t in _split_top(text[1:-1]))
    if re.fullmatch(r"0[xX][0-9a-fA-F]+|\d+", text):
        return int(text, 0)
    if re.fullmatch(r"\w+::\w+", text):
        return text.split("::")[1]
    raise ChipListError(f"{row}: cannot read the value {text!r}")


def _rows(text):
    m = re.search(r"kChipRows\[\]\s*=\s*\{(.*?)\n\};", text, re.S)
    if not m:
        raise ChipListError("no kChipRows table")
    for row in _split_top(m.group(1)):
        if not (row.startswith("{") and row.endswith("}")):
            raise ChipListError(f"not a row: {row[:60]!r}")
        fields = {}
        for item in _split_top(row[1:-1]):
            fm = re.fullmatch(r"\.(\w+)\s*=\s*(.*)", item, re.S)
            if not fm:
                raise ChipListError(f"not a .Field = value: {item!r}")
            fields[fm.group(1)] = fm.group(2).strip()
        yield fields


def read(path=PATH):
    """The chips of ChipList.h in chip-list order."""
    with open(path, encoding="utf-8") as f:
        text = _strip_comments(f.read())
    chips = []
    for fields in _rows(text):
        name = _value(fields.get("Name", '"?"'), "a row")
        values = {}
        for key, (attr, kind) in _FACTS.items():
            if key not in fields:
                raise ChipListError(f"{name}: no .{key}")
            v = _value(fields[key], name)
            ok = {str: isinstance(v, str), "enum": isinstance(v, str), bool: isinstance(v, bool),
                  int: isinstance(v, int) and not isinstance(v, bool),
                  tuple: isinstance(v, tuple) and len(v) == 3}[kind]
            if not ok:
                raise ChipListError(f"{name}: .{key} = {fields[key]} is not what it should be")
            values[attr] = v
        chips.append(Chip(**values))
    if not chips:
        raise ChipListError("kChipRows has no row")
    names = [c.name.lower() for c in chips]
    if len(set(names)) != len(names):
        raise ChipListError("a chip is listed twice")
    return chips
