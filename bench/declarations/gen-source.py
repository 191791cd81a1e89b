#!/usr/bin/env python3
"""Writes a project of about LINES source lines into FOLDER: a unit and a program that uses
it, each full of declarations (constants, types, routines with parameters and locals) and a
main body that refers to them, so that declaring and looking up names is most of the work.

    gen-source.py LINES FOLDER
"""
import os
import sys


def unit_or_program(name, lines, is_unit, used=None):
    out = []
    if is_unit:
        out += [f"unit {name};"]
    else:
        out += [f"program {name};"]
        if used:
            out += [f"uses {used};"]
    # Two fifths of the lines are constants, one fifth types, the rest routines (five
    # lines each) and the body's statements.
    consts = lines * 2 // 5
    types = lines // 5
    routines = (lines - consts - types) // 7
    statements = max(1, lines - consts - types - routines * 5)
    out.append("const")
    out += [f"  {name}_C{i} = {i % 200};" for i in range(consts)]
    # A type section holds one declaration.
    for i in range(types):
        if i % 3 == 1:
            out.append(f"type {name}_T{i} = array[{2 + i % 5}] of byte;")
        elif i % 3 == 2:
            out.append(f"type {name}_T{i} = record f{i}: byte; g: word; end;")
        else:
            out.append(f"type {name}_T{i} = byte;")
    out.append("var")
    out.append(f"  {name}_g: byte;")
    for i in range(routines):
        out += [
            f"procedure {name}_P{i}(a, b: byte);",
            f"var l: byte; t: {name}_T{(3 * i) % types};" if types else "var l: byte;",
            f"begin l := a + {name}_C{i % max(consts, 1)}; {name}_g := l + b;",
            "end;",
            "",
        ]
    if is_unit:
        # A unit has no body: its statements go into one more routine.
        out.append(f"procedure {name}_Body;")
    out.append("begin")
    for i in range(statements):
        if i % 20 == 19 and routines:
            # Some routines are called, so that the linker and the listing see them.
            out.append(f"  {name}_P{(i * 13) % routines}({i % 7}, {name}_g);")
        elif i % 20 == 9 and used:
            out.append(f"  {used}_P{(i * 17) % routines}({i % 5}, {used}_C{i % max(consts, 1)});")
        else:
            out.append(f"  {name}_g := {name}_C{(i * 7) % max(consts, 1)};")
    out.append("end;" if is_unit else "end.")
    if is_unit:
        out.append("end.")
    return out


def main():
    lines, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    unit = unit_or_program("gu", lines // 2, True)
    prog = unit_or_program("gp", lines - len(unit), False, "gu")
    with open(os.path.join(folder, "gu.apas"), "w") as f:
        f.write("\n".join(unit) + "\n")
    with open(os.path.join(folder, "gp.apas"), "w") as f:
        f.write("\n".join(prog) + "\n")
    with open(os.path.join(folder, "gp.app"), "w") as f:
        f.write("[DeviceName]\nValue=ATMEGA2560\n[DeviceClock]\nValue=8\n[MainUnit]\nValue=gp.apas\n"
                "[ProjectFiles]\nCount=2\nValue0=gp.apas\nValue1=gu.apas\n[OtherFiles]\nCount=0\n"
                "[SearchPath]\nCount=0\n[EEPROMinfo]\nisused=0\n")


main()
