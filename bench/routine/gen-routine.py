#!/usr/bin/env python3
"""Writes a program whose one routine is a single block of STATEMENTS statements into FOLDER:
assignments among byte and word locals, operations with constants (each constant is loaded
once and stays live to its last use in the block), reads of a parameter and writes of
globals, in a fixed pseudo-random order. No statement branches, so every value the
optimizer tracks lives in the same block and the allocator compares them all. The code
stays small enough that 40,000 statements fit the flash of the largest chip.

    gen-routine.py STATEMENTS FOLDER
"""
import os
import random
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build"))
import gen_project  # noqa: E402

LOCALS = ["a", "b", "c", "d", "e", "f"]
CONSTANTS = 64


def main():
    count, folder = int(sys.argv[1]), sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(1)
    lines = ["program big;", "var g: byte; gw: word;", "", "procedure work(p: byte; q: word);",
             "var w: word; " + ", ".join(LOCALS) + ": byte;", "begin", "  w := q;"]
    for _ in range(count):
        x, y, z = rng.sample(LOCALS, 3)
        k = rng.randrange(100)
        if k < 45:
            lines.append(f"  {x} := {y};")
        elif k < 75:
            lines.append(f"  {x} := {y} + {z};")
        elif k < 90:
            lines.append(f"  {x} := {y} xor {rng.randrange(1, CONSTANTS + 1)};")
        elif k < 95:
            lines.append(f"  w := w + {x};")
        else:
            lines.append(f"  g := {x} and p;")
    lines += ["  g := " + " + ".join(LOCALS) + ";", "  gw := w;", "end;", "", "begin", "  work(3, 1000);", "end."]
    gen_project.write(os.path.join(folder, "big.apas"), lines)
    gen_project.write(os.path.join(folder, "big.app"), gen_project.app_text("big.apas", ["big.apas"], "ATmega2560", 8))


main()
