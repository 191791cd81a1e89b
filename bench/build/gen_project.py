#!/usr/bin/env python3
"""Generated projects for the build benchmark, each with its C twin.

A project of about LINES lines is made of layered units of about 1,000 lines each ("lay01"
uses nothing, "lay02" uses "lay01", every later unit uses the two below it) and a main
program that uses them all; or, with --single, of one program file holding the same
declarations and routines. Every routine has loops, arithmetic of every integer width,
records, case and calls (to the routine before it and into the units below), and every
routine is reachable from the main program, so that everything is compiled and linked (in
projects larger than the flash holds, the main program reaches LINKED_LAYERS layers).

The C twin (in the folder "c") has the same globals, records and routines, one ".c" and
".h" per unit and a Makefile, for avr-gcc; it computes roughly what the program computes (the benchmark times
builds and runs neither program).

    gen_project.py --lines 10000 --out DIR [--single] [--seed N] [--device ATmega2560]
"""

import argparse
import os
import random

UNIT_LINES = 1000
ROUTINE_LINES = 39  # about: 257 routines in 10,000 lines

# (dialect type, C type)
WIDTHS = [('byte', 'uint8_t'), ('short', 'int8_t'), ('word', 'uint16_t'),
          ('integer', 'int16_t'), ('longint', 'int32_t'), ('dword', 'uint32_t')]


class Emit:
    """Lines of the dialect and of C side by side."""

    def __init__(self):
        self.pas = []
        self.c = []

    def both(self, p, c):
        if p is not None:
            self.pas.append(p)
        if c is not None:
            self.c.append(c)


def unit_name(k):
    return 'lay%02d' % k


def gen_globals(e, k, single):
    u = '%02d' % k
    e.both('type', None)
    e.both('  TRec%s = record' % u, None)
    e.both('    a: byte;', None)
    e.both('    b: word;', None)
    e.both('    c: integer;', None)
    e.both('    d: longint;', None)
    e.both('  end;', None)
    e.both('', None)
    if single:  # a layered twin declares its record type in the unit's header
        e.both(None, 'typedef struct { uint8_t a; uint16_t b; int16_t c; int32_t d; } TRec%s;' % u)
    e.both('var', None)
    for t, ct in WIDTHS:
        e.both('  g%s%s: %s;' % (u, t[0], t), '%s g%s%s;' % (ct, u, t[0]))
    e.both('  t%s: array[16] of word;' % u, 'uint16_t t%s[16];' % u)
    e.both('  r%s: TRec%s;' % (u, u), 'TRec%s r%s;' % (u, u))
    e.both('  rs%s: array[4] of TRec%s;' % (u, u), 'TRec%s rs%s[4];' % (u, u))
    e.both('', '')


def header_globals(k):
    u = '%02d' % k
    out = ['typedef struct { uint8_t a; uint16_t b; int16_t c; int32_t d; } TRec%s;' % u]
    for t, ct in WIDTHS:
        out.append('extern %s g%s%s;' % (ct, u, t[0]))
    out.append('extern uint16_t t%s[16];' % u)
    out.append('extern TRec%s r%s;' % (u, u))
    out.append('extern TRec%s rs%s[4];' % (u, u))
    return out


def block(rng, e, k, n, callees):
    """One statement group of a routine body (4 to 9 lines)."""
    u = '%02d' % k
    kind = rng.randrange(10)
    c1, c2, c3 = rng.randrange(1, 50), rng.randrange(2, 9), rng.randrange(1, 200)
    if kind == 0:
        e.both('  for i := 0 to %d do' % (c2 + 3), '  for (i = 0; i <= %d; i++) {' % (c2 + 3))
        e.both('  begin', None)
        e.both('    acc := acc + x * i + %d;' % c1, '    acc = acc + x * i + %d;' % c1)
        e.both('    t%s[i and 15] := acc xor y;' % u, '    t%s[i & 15] = acc ^ y;' % u)
        e.both('  end;', '  }')
    elif kind == 1:
        e.both('  i := %d;' % c2, '  i = %d;' % c2)
        e.both('  while i > 0 do', '  while (i > 0) {')
        e.both('  begin', None)
        e.both('    s := s - integer(i) * %d;' % c2, '    s = s - (int16_t)i * %d;' % c2)
        e.both('    i := i - 1;', '    i = i - 1;')
        e.both('  end;', '  }')
    elif kind == 2:
        e.both('  case x and 3 of', '  switch (x & 3) {')
        e.both('    0: acc := acc + %d;' % c3, '    case 0: acc = acc + %d; break;' % c3)
        e.both('    1: acc := acc shl 1;', '    case 1: acc = acc << 1; break;')
        e.both('    2: g%sb := g%sb + x' % (u, u), '    case 2: g%sb = g%sb + x; break;' % (u, u))
        e.both('  else', '    default:')
        e.both('    acc := acc - y;', '    acc = acc - y;')
        e.both('  end;', '  }')
    elif kind == 3:
        e.both('  if s < %d then' % (c3 - 100), '  if (s < %d) {' % (c3 - 100))
        e.both('    s := s + integer(acc and 255)', '    s = s + (int16_t)(acc & 255);')
        e.both('  else', '  } else {')
        e.both('    s := s div %d;' % c2, '    s = s / %d;' % c2)
        e.both(None, '  }')
    elif kind == 4:
        e.both('  l := l * %d + longint(y);' % c2, '  l = l * %d + (int32_t)y;' % c2)
        e.both('  l := l div %d - longint(s);' % (c2 + 1), '  l = l / %d - (int32_t)s;' % (c2 + 1))
        e.both('  g%sl := g%sl + l;' % (u, u), '  g%sl = g%sl + l;' % (u, u))
    elif kind == 5:
        e.both('  g%sd := g%sd xor l;' % (u, u), '  g%sd = g%sd ^ (uint32_t)l;' % (u, u))
        e.both('  g%sd := (g%sd shr 3) + %d;' % (u, u, c3), '  g%sd = (g%sd >> 3) + %d;' % (u, u, c3))
        e.both('  acc := acc + word(g%sd and 65535);' % u, '  acc = acc + (uint16_t)(g%sd & 65535);' % u)
    elif kind == 6:
        e.both('  r%s.a := x + %d;' % (u, c1), '  r%s.a = x + %d;' % (u, c1))
        e.both('  r%s.b := r%s.b + y;' % (u, u), '  r%s.b = r%s.b + y;' % (u, u))
        e.both('  r%s.c := r%s.c - s;' % (u, u), '  r%s.c = r%s.c - s;' % (u, u))
        e.both('  rs%s[x and 3].d := r%s.d + l;' % (u, u), '  rs%s[x & 3].d = r%s.d + l;' % (u, u))
        e.both('  acc := acc + rs%s[%d].b;' % (u, c2 & 3), '  acc = acc + rs%s[%d].b;' % (u, c2 & 3))
    elif kind == 7:
        e.both('  g%ss := g%ss - short(x and 63);' % (u, u), '  g%ss = g%ss - (int8_t)(x & 63);' % (u, u))
        e.both('  g%si := g%si * %d + s;' % (u, u, c2), '  g%si = g%si * %d + s;' % (u, u, c2))
        e.both('  g%sw := g%sw mod %d + acc;' % (u, u, c1 + 1), '  g%sw = g%sw %% %d + acc;' % (u, u, c1 + 1))
    else:
        if callees:
            f = rng.choice(callees)
            e.both('  acc := acc xor %s(x + %d, acc);' % (f, c2), '  acc = acc ^ %s(x + %d, acc);' % (f, c2))
        else:
            e.both('  acc := acc + %d;' % c3, '  acc = acc + %d;' % c3)
        e.both('  repeat', '  do {')
        e.both('    x := x + %d;' % c2, '    x = x + %d;' % c2)
        e.both('  until x > %d;' % (200 + c2), '  } while (!(x > %d));' % (200 + c2))


def gen_routine(rng, e, k, n, callees, extra=()):
    """A function of about ROUTINE_LINES lines that calls among `callees`, then every routine
    of `extra` (a layer's last routine calls the others, so that all are reached)."""
    name = 'f%02d_%02d' % (k, n)
    e.both('function %s(x: byte; y: word): word;' % name, 'uint16_t %s(uint8_t x, uint16_t y) {' % name)
    e.both('var', None)
    e.both('  i: byte;', '  uint8_t i;')
    e.both('  acc: word;', '  uint16_t acc;')
    e.both('  s: integer;', '  int16_t s;')
    e.both('  l: longint;', '  int32_t l;')
    e.both('begin', None)
    e.both('  acc := y;', '  acc = y;')
    c0 = rng.randrange(100)
    e.both('  s := integer(x) - %d;' % c0, '  s = (int16_t)x - %d;' % c0)
    e.both('  l := longint(acc) * 3;', '  l = (int32_t)acc * 3;')
    start = len(e.pas)
    while len(e.pas) - start < ROUTINE_LINES - 14:
        block(rng, e, k, n, callees)
    for f in extra:
        e.both('  acc := acc + %s(x, y);' % f, '  acc = acc + %s(x, y);' % f)
    e.both('  result := acc + word(s) + word(l);', '  return acc + (uint16_t)s + (uint16_t)l;')
    e.both('end;', '}')
    e.both('', '')
    return name


def gen_unit_body(rng, e, k, routines, lower, single):
    """Globals (of a unit; a single file declares every layer's globals up front) and routines
    of layer k; answers the routine names, the layer's entry (which calls all the others)
    last. Calls stay shallow, whatever the number of layers: a routine of level n mod 3 calls
    routines of its layer of a lower level, and the leaves (level 0) of the layers in `lower`;
    leaves call nothing."""
    if not single:
        gen_globals(e, k, single)
    names = []
    for n in range(routines - 1):
        level = n % 3
        callees = [f for m, f in enumerate(names) if m % 3 < level] + (lower if level > 0 else [])
        names.append(gen_routine(rng, e, k, n, callees))
    names.append(gen_routine(rng, e, k, routines - 1, [], extra=names))
    return names


def leaves(names):
    return [f for m, f in enumerate(names[:-1]) if m % 3 == 0]


def write(path, lines):
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')


def app_text(main, files, device, clock):
    lines = ['[DeviceName]', 'Value=' + device.upper(), '[Description]', 'Value=Generated benchmark project',
             '[DeviceClock]', 'Value=%d' % clock, '[MainUnit]', 'Value=' + main, '[ProjectFiles]',
             'Count=%d' % len(files)]
    lines += ['Value%d=%s' % (i, f) for i, f in enumerate(files)]
    lines += ['[OtherFiles]', 'Count=0', '[SearchPath]', 'Count=0', '[EEPROMinfo]', 'isused=0']
    return lines


# The most layers a program links: ten layers fill about 80% of the largest flash.
LINKED_LAYERS = 10


def write_main(e, out, last_names, files, device, clock):
    """The main program's globals and body, then its files."""
    e.both('var', None)
    e.both('  total: word;', 'uint16_t total;')
    e.both('', '')
    main_block(e, last_names)
    write(os.path.join(out, 'main.apas'), e.pas)
    write(os.path.join(out, 'c', 'main.c'), e.c)
    write(os.path.join(out, 'main.app'), app_text('main.apas', files, device, clock))


def main_block(e, last_names):
    """The main program: calls the entries of at most LINKED_LAYERS layers, evenly spread."""
    n = len(last_names)
    if n > LINKED_LAYERS:
        last_names = [last_names[(i + 1) * n // LINKED_LAYERS - 1] for i in range(LINKED_LAYERS)]
    e.both('begin', 'int main(void) {')
    for i, f in enumerate(last_names):
        e.both('  total := total + %s(%d, total);' % (f, i + 1), '  total = total + %s(%d, total);' % (f, i + 1))
    e.both('end.', '  return 0;\n}')


def generate(lines, out, single=False, seed=1, device='ATmega2560', clock=8):
    rng = random.Random(seed)
    # The C twin has a folder of its own: its builds must not touch the project's folder (the
    # freshness of a build there depends on every file in it) nor its outputs.
    cdir = os.path.join(out, 'c')
    os.makedirs(cdir, exist_ok=True)
    units = max(1, -(-lines // UNIT_LINES))
    routines = max(2, round(lines / units / (ROUTINE_LINES + 1)) - 1)
    mcu = device.lower()
    cfiles = []
    last = []
    layers = []
    if single:
        e = Emit()
        e.both('// Generated build benchmark: one program file.', '#include <stdint.h>')
        e.both('program main;', '')
        e.both('', None)
        # A program's declarations after its first routine belong to the main block (they
        # would be its locals, on the stack): every global stands before the first routine.
        for k in range(1, units + 1):
            gen_globals(e, k, True)
        for k in range(1, units + 1):
            lower = [f for names in layers[-2:] for f in leaves(names)[-2:]]
            names = gen_unit_body(rng, e, k, routines, lower, True)
            layers.append(names)
            last.append(names[-1])
        write_main(e, out, last, ['main.apas'], device, clock)
        cfiles = ['main']
    else:
        all_names = {}
        for k in range(1, units + 1):
            e = Emit()
            below = [j for j in (k - 2, k - 1) if j >= 1]
            e.both('// Generated build benchmark: layer %d.' % k, '#include <stdint.h>')
            e.both('unit %s;' % unit_name(k), '#include "%s.h"' % unit_name(k))
            e.both('', '')
            if below:
                e.both('uses %s;' % ', '.join(unit_name(j) for j in below), None)
                e.both('', None)
            lower = [f for j in below for f in leaves(all_names[j])[-2:]]
            names = gen_unit_body(rng, e, k, routines, lower, False)
            all_names[k] = names
            last.append(names[-1])
            e.both('end.', None)
            write(os.path.join(out, unit_name(k) + '.apas'), e.pas)
            write(os.path.join(cdir, unit_name(k) + '.c'), e.c)
            guard = unit_name(k).upper() + '_H'
            h = ['#ifndef ' + guard, '#define ' + guard, '#include <stdint.h>']
            h += ['#include "%s.h"' % unit_name(j) for j in below]
            h += header_globals(k)
            h += ['uint16_t %s(uint8_t x, uint16_t y);' % n for n in names]
            h += ['#endif']
            write(os.path.join(cdir, unit_name(k) + '.h'), h)
            cfiles.append(unit_name(k))
        e = Emit()
        e.both('// Generated build benchmark: the main program.', '#include <stdint.h>')
        e.both('program main;', None)
        e.both('', None)
        e.both('uses %s;' % ', '.join(unit_name(k) for k in range(1, units + 1)), None)
        for k in range(1, units + 1):
            e.both(None, '#include "%s.h"' % unit_name(k))
        e.both('', '')
        files = ['main.apas'] + [unit_name(k) + '.apas' for k in range(1, units + 1)]
        write_main(e, out, last, files, device, clock)
        cfiles.append('main')
    # The C twin's Makefile: one object per file, each depending on the headers it includes.
    # Unused routines are dropped, as the linker of the dialect drops the routines the program
    # never reaches, and so are unused globals (-fno-common gives each its own section: a
    # single file of 200 layers declares more globals than the RAM holds).
    mk = ['MCU = %s' % mcu, 'CC = avr-gcc', 'CFLAGS = -Os -fno-common -mmcu=$(MCU) -ffunction-sections -fdata-sections',
          'OBJS = ' + ' '.join(f + '.o' for f in cfiles), '',
          'main.hex: main.elf', '\tavr-objcopy -O ihex main.elf main.hex', '',
          'main.elf: $(OBJS)', '\t$(CC) $(CFLAGS) -Wl,--gc-sections -o main.elf $(OBJS)', '']
    for f in cfiles:
        if f.startswith('lay'):
            k = int(f[3:])
            deps = ' '.join('%s.h' % unit_name(j) for j in range(1, k + 1))
        elif not single:
            deps = ' '.join('%s.h' % unit_name(j) for j in range(1, units + 1))
        else:
            deps = ''
        mk += ['%s.o: %s.c %s' % (f, f, deps), '\t$(CC) $(CFLAGS) -c %s.c -o %s.o' % (f, f), '']
    write(os.path.join(cdir, 'Makefile'), mk)
    pas_lines = sum(sum(1 for _ in open(os.path.join(out, f))) for f in os.listdir(out) if f.endswith('.apas'))
    return {'units': units, 'routines': units * routines, 'lines': pas_lines, 'cfiles': cfiles}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--lines', type=int, default=10000)
    ap.add_argument('--out', required=True)
    ap.add_argument('--single', action='store_true')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--device', default='ATmega2560')
    a = ap.parse_args()
    info = generate(a.lines, a.out, a.single, a.seed, a.device)
    print('%d lines, %d units, %d routines' % (info['lines'], info['units'], info['routines']))


if __name__ == '__main__':
    main()
