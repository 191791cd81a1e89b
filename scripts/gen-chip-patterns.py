#!/usr/bin/env python3
"""Generates programmer/chips/InstructionPatterns.cpp from avrdude's chip database.

The emulated programming device decodes every four-byte serial-programming instruction
through the bit patterns of the simulated chip, so an instruction that a chip does not
know shows as a wrong chip. The chips, their signatures and sizes are those of the chip
list (programmer/chips/ChipList.h), checked against the database. Two chips of the list
have no entry of their own in the database; they take the patterns of a sibling with the
same programming interface (AT90S2323 from AT90S2343, ATmega323 from ATmega32).

Usage: scripts/gen-chip-patterns.py [/etc/avrdude.conf] > programmer/chips/InstructionPatterns.cpp
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "programmer", "chips"))
import chip_list  # noqa: E402

# Chips without a part of their own in the database: the part whose patterns they take.
SIBLINGS = {"AT90S2323": "AT90S2343", "ATmega323": "ATmega32"}
# Instructions taken from the chip's data sheet instead of the database. The ATtiny26's
# data sheet writes the lock bits as "1010 1100 111x xxxx xxxx xxxx 1111 11ii", the form
# the programmer sends (AC E0 00 FF/FE/FC); the database puts them in the second byte,
# where no ATtiny26 instruction carries them. The ATmega162's extended fuse byte holds
# M161C in bit 4 and BODLEVEL in bits 3-1 (avr-libc's iom162.h, and the database's own
# read of all eight bits); the database's write "1111 1iii" could not carry M161C.
OVERRIDES = {("ATtiny26", "lock", "write"): "1 0 1 0 1 1 0 0 1 1 1 x x x x x x x x x x x x x 1 1 1 1 1 1 i i",
             ("ATmega162", "efuse", "write"): "1 0 1 0 1 1 0 0 1 0 1 0 0 1 0 0 x x x x x x x x 1 1 1 i i i i i"}
MEMORIES = ["flash", "eeprom", "signature", "lock", "fuse", "lfuse", "hfuse", "efuse"]
OPS = ["read", "write", "read_lo", "read_hi", "write_lo", "write_hi", "loadpage_lo",
       "loadpage_hi", "writepage"]


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def parse(text):
    """Returns {id: part} where a part is {"parent", "desc", "top": {k: v}, "mem": {name: {k: v}}}."""
    parts = {}
    tokens = re.findall(r'"[^"]*"|;|=|[^\s;="]+', strip_comments(text))
    i = 0
    n = len(tokens)
    while i < n:
        if tokens[i] != "part":
            i += 1
            continue
        i += 1
        part = {"parent": None, "top": {}, "mem": {}}
        if i < n and tokens[i] == "parent":
            part["parent"] = tokens[i + 1].strip('"')
            i += 2
        mem = None
        while i < n:
            t = tokens[i]
            if t == ";":
                i += 1
                if mem is not None:
                    mem = None
                    continue
                break
            if t == "memory":
                name = tokens[i + 1].strip('"')
                mem = part["mem"].setdefault(name, {})
                i += 2
                continue
            if i + 1 < n and tokens[i + 1] == "=":
                key = t
                j = i + 2
                vals = []
                while j < n and tokens[j] != ";":
                    vals.append(tokens[j])
                    j += 1
                (mem if mem is not None else part["top"])[key] = vals
                i = j + 1
                continue
            i += 1
        pid = part["top"].get("id", ['""'])[0].strip('"')
        parts[pid] = part
    return parts


def resolved(parts, pid):
    part = parts[pid]
    if part["parent"]:
        base = resolved(parts, part["parent"])
        top = dict(base["top"])
        mem = {k: dict(v) for k, v in base["mem"].items()}
    else:
        top, mem = {}, {}
    top.update(part["top"])
    for k, v in part["mem"].items():
        mem.setdefault(k, {}).update(v)
    return {"top": top, "mem": mem}


def pattern(value):
    bits = value.strip('"').replace(".", "").replace("-", "").replace(" ", "")
    if len(bits) != 32:
        raise ValueError("pattern of %d bits: %s" % (len(bits), value))
    fixed_mask = fixed = a = i = o = 0
    for k, c in enumerate(bits):
        pos = 31 - k
        if c in "01":
            fixed_mask |= 1 << pos
            fixed |= (c == "1") << pos
        elif c == "a":
            a |= 1 << pos
        elif c == "i":
            i |= 1 << pos
        elif c == "o":
            o |= 1 << pos
    return fixed_mask, fixed, a, i, o


def check(spec, part):
    """Stops when the chip list and the database disagree on the chip's signature or sizes."""
    flash = part["mem"].get("flash", {})
    eeprom = part["mem"].get("eeprom", {})
    size = lambda m, k: int(m.get(k, ["0"])[0], 0)
    database = {
        "signature": tuple(int(x, 16) for x in part["top"]["signature"]),
        "flash": size(flash, "size"),
        "flash_page": size(flash, "page_size") if flash.get("paged", ["no"])[0] == "yes" else 0,
        "eeprom": size(eeprom, "size"),
    }
    for key, value in database.items():
        if getattr(spec, key) != value:
            sys.exit("%s: %s is %s in the chip list, %s in avrdude's database" % (
                spec.name, key, getattr(spec, key), value))


def main():
    conf = sys.argv[1] if len(sys.argv) > 1 else "/etc/avrdude.conf"
    parts = parse(open(conf, encoding="latin-1").read())
    by_desc = {}
    for pid, p in parts.items():
        d = p["top"].get("desc")
        if d:
            by_desc.setdefault(d[0].strip('"'), pid)
    out = []
    out.append("// Generated by scripts/gen-chip-patterns.py from avrdude's chip database; do not edit.")
    out.append('#include "InstructionPatterns.h"')
    out.append("")
    out.append("namespace chipburn {")
    out.append("")
    out.append("namespace {")
    names = []
    for spec in chip_list.read():
        chip = spec.name
        src = SIBLINGS.get(chip, chip)
        if src not in by_desc:
            sys.exit("%s: not in avrdude's database; name a sibling in SIBLINGS" % chip)
        part = resolved(parts, by_desc[src])
        if src == chip:
            check(spec, part)
        ident = "k" + chip
        rows = []
        for key in ("pgm_enable", "chip_erase"):
            if key in part["top"]:
                rows.append((key, "", pattern(part["top"][key][0])))
        for m in MEMORIES:
            mem = part["mem"].get(m)
            if not mem:
                continue
            for op in OPS:
                if op in mem:
                    text = OVERRIDES.get((chip, m, op), mem[op][0])
                    rows.append((m, op, pattern(text)))
        out.append("const InstructionPattern %sRows[] = {" % ident)
        for mem, op, (fm, fv, a, i, o) in rows:
            out.append('    {"%s", "%s", 0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu, 0x%08Xu},' % (mem, op, fm, fv, a, i, o))
        out.append("};")
        sig = spec.signature
        names.append('    {"%s", {0x%02X, 0x%02X, 0x%02X}, %d, %d, %d, %sRows, sizeof(%sRows) / sizeof(%sRows[0])},' % (
            chip, sig[0], sig[1], sig[2], spec.flash, spec.flash_page, spec.eeprom, ident, ident, ident))
    out.append("")
    out.append("const ChipPatterns kChips[] = {")
    out.extend(names)
    out.append("};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const ChipPatterns* FindChipPatterns(const std::string& name) {")
    out.append("  for (const ChipPatterns& c : kChips)")
    out.append("    if (name == c.name) return &c;")
    out.append("  return nullptr;")
    out.append("}")
    out.append("")
    out.append("std::size_t ChipPatternCount() { return sizeof(kChips) / sizeof(kChips[0]); }")
    out.append("const ChipPatterns& ChipPatternsAt(std::size_t i) { return kChips[i]; }")
    out.append("")
    out.append("}  // namespace chipburn")
    print("\n".join(out))


if __name__ == "__main__":
    main()
