#!/usr/bin/env python3
"""The differential tester's runner.

For each seed: generate a program and its C twin (progen.py), build the program with kestrel
under every optimizer setting and the twin with avr-gcc -Os, run all of them in simavr
(progen-sim) to the final loop, and compare every global byte for byte. A mismatch, or a
build that kestrel refuses or that crashes, is reduced (statements, routines and globals
are dropped while the fault stays) and written out as a small fixture project.

  run.py --kestrel build/bin/kestrel --sim build/bin/progen-sim --source . \\
         --seed 1000 --count 2000 --jobs 3 --out /tmp/progen-soak

Each program names its chip and clock; units go beside it into the project. A delay that
the program times with timer 1 must last the asked cycles and at most a little more.

--batch: the fixed batch of the test command: fails (exit 1) on any finding.
--off a,b: leaves features out (see progen.FEATURES); KNOWN_OFF lists those off by default.
--shape aliasing: short programs around straight-line procedures that read and store through
pointers, a pointer to a pointer and var parameters naming the same elements and fields.
"""

import argparse
import multiprocessing
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import progen  # noqa: E402

# Features left out until the compiler faults they trip are mended (none now).
KNOWN_OFF = []

SETTINGS = [('on', []), ('off', ['--no-optimize']), ('noprep', ['--no-prepare-operands'])]
MAX_CYCLES = 20000000
# A seed whose program the generator has not finished after this long is skipped.
GENERATE_SECONDS = 60


def app_text(prog):
    """The project file: the program's chip and clock, its main file and its units."""
    files = [name for name, _ in prog.files()]
    return ('[DeviceName]\nValue=%s\n[DeviceClock]\nValue=%s\n[MainUnit]\nValue=pg.apas\n'
            '[ProjectFiles]\nCount=%d\n' % (prog.chip.dev, prog.clock, len(files)) +
            ''.join('Value%d=%s\n' % (i, f) for i, f in enumerate(files)))


def write_sources(prog, folder):
    for name, text in prog.files():
        with open(os.path.join(folder, name), 'w') as f:
            f.write(text)
    with open(os.path.join(folder, 'pg.app'), 'w') as f:
        f.write(app_text(prog))


class Tools:
    """Private copies of kestrel with its Defs/ and Uses/, one per optimizer setting, so that
    compiled units of one setting never serve another and parallel workers never share."""

    def __init__(self, kestrel, source, sim, root):
        # Copies: a rebuild of the tree during a long soak does not pull them away.
        self.sim = os.path.join(root, 'progen-sim')
        shutil.copy2(sim, self.sim)
        self.kestrel = {}
        for name, _ in SETTINGS:
            d = os.path.join(root, 'tc-' + name)
            os.makedirs(d, exist_ok=True)
            exe = os.path.join(d, 'kestrel')
            shutil.copy2(kestrel, exe)
            for sub in ('Defs', 'Uses'):
                os.makedirs(os.path.join(d, sub), exist_ok=True)
                for f in os.listdir(os.path.join(source, sub)):
                    if f.endswith('.apas'):
                        shutil.copy2(os.path.join(source, sub, f), os.path.join(d, sub, f))
            self.kestrel[name] = exe
        self.first = set()


def run(cmd, cwd=None, timeout=120):
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        return p.returncode, p.stdout.decode('latin-1')
    except subprocess.TimeoutExpired:
        return -1, 'timeout'


def parse_sim(text):
    """The run's end ('end', 'limit' or 'crash'), the globals' bytes by name (lower case) and
    the lowest address the stack pointer reached."""
    status, vals, lowest = None, {}, None
    for line in text.splitlines():
        parts = line.split()
        if not parts:
            continue
        if parts[0] == 'var' and len(parts) == 4:
            vals[parts[1].lower()] = bytes.fromhex(parts[3])
        elif parts[0] in ('end', 'limit', 'crash'):
            status = parts[0]
        elif parts[0] == 'stack' and len(parts) == 2:
            lowest = int(parts[1])
    return status, vals, lowest


def build_kestrel(tools, setting, opts, folder):
    os.makedirs(folder, exist_ok=True)
    # The first build of a toolchain compiles its units with the setting.
    mode = '--build' if setting in tools.first else '--build-all'
    rc, out = run([tools.kestrel[setting], mode] + opts + ['pg.app'], cwd=folder)
    if rc == 0:
        tools.first.add(setting)
    hexf = os.path.join(folder, 'pg.hex')
    if rc != 0 or not os.path.exists(hexf):
        errs = [l for l in out.splitlines() if l.startswith(('E-', 'F-')) or 'rror' in l]
        return None, (errs[0] if errs else 'exit %d' % rc), out
    binf = os.path.join(folder, 'pg.bin')
    rc2, out2 = run(['avr-objcopy', '-I', 'ihex', '-O', 'binary', hexf, binf])
    if rc2 != 0:
        return None, 'objcopy: ' + out2, out
    return binf, None, out


def build_twin(folder, chip):
    c = os.path.join(folder, 'twin.c')
    elf = os.path.join(folder, 'twin.elf')
    # Without strict aliasing: globals declared absolute are views of one buffer.
    rc, out = run(['avr-gcc', '-mmcu=' + chip.name, '-Os', '-w', '-fno-strict-aliasing', '-o', elf, c])
    if rc != 0:
        return None, None, out
    binf = os.path.join(folder, 'twin.bin')
    run(['avr-objcopy', '-j', '.text', '-j', '.data', '-O', 'binary', elf, binf])
    rc, out = run(['avr-nm', '-S', elf])
    addrs = {}
    for line in out.splitlines():
        p = line.split()
        if len(p) == 4 and p[2] in 'BbDd':
            a = int(p[0], 16)
            if a >= 0x800060:
                addrs[p[3]] = (a - 0x800000, int(p[1], 16))
    return binf, addrs, None


def simulate(tools, prog, binf, dbg=None, var=None, stack=False):
    hz = int(round(float(prog.clock) * 1000000))
    cmd = [tools.sim, '--mcu', prog.chip.name, '--clock', str(hz), '--max', str(MAX_CYCLES), '--bin', binf]
    if dbg:
        cmd += ['--dbg', dbg]
    for name, (a, s) in (var or {}).items():
        cmd += ['--var', '%s:%d:%d' % (name, a, s)]
    rc, out = run(cmd, timeout=300)
    return parse_sim(out)[:2] if not stack else parse_sim(out)


def same(a, b, reals=()):
    """Equal bytes; two NaNs of a real (at the offsets `reals`) are the same whatever their
    sign and payload."""
    if a == b:
        return True
    if len(a) != len(b):
        return False
    nan = lambda v: (v & 0x7F800000) == 0x7F800000 and (v & 0x7FFFFF) != 0
    a, b = bytearray(a), bytearray(b)
    for o in reals:
        x, y = int.from_bytes(a[o:o + 4], 'little'), int.from_bytes(b[o:o + 4], 'little')
        if len(a[o:o + 4]) == 4 and nan(x) and nan(y):
            a[o:o + 4] = b[o:o + 4] = bytes(4)
    return a == b


def real_offsets(v):
    """The offsets of the reals inside a global: a real, an array of reals, a record or an
    array of records with real fields."""
    size = progen.SIZE
    if getattr(v, 't', None) == 'real':
        return [0]
    rec = getattr(v, 'rec', None)
    fields, at = [], 0
    if rec is not None:
        for _, t in rec.fields:
            if t == 'real':
                fields.append(at)
            at += size[t]
    if isinstance(v, progen.Arr):
        step = at if rec is not None else size[v.elem]
        inner = fields if rec is not None else ([0] if v.elem == 'real' else [])
        return [i * step + o for i in range(v.count) for o in inner]
    return fields


def check(prog, tools, folder, settings=None):
    """Builds and runs the program; returns (kind, detail): kind is 'ok', 'mismatch',
    'build', 'limit', 'twin' (a fault of the generator or of avr-gcc) or 'sim'."""
    if os.path.exists(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    try:
        prog.files()
        c = prog.c()
    except Exception as e:  # a reduction step that left a break outside its loop
        return 'invalid', repr(e)
    with open(os.path.join(folder, 'twin.c'), 'w') as f:
        f.write(c)
    tbin, addrs, err = build_twin(folder, prog.chip)
    if tbin is None:
        if 'will not fit' in err or 'overflowed' in err:
            return 'big', None  # the twin does not fit the chip: no finding
        return 'twin', err
    names = [n.lower() for n in prog.compared()]
    for n, (sym, off, size) in prog.twin_views().items():
        if sym in addrs:
            addrs[n.lower()] = (addrs[sym][0] + off, size)
    reals = dict((v.name.lower(), real_offsets(v)) for v in prog.all_globals())
    missing = [n for n in names if n not in addrs]
    if missing:
        return 'twin', 'no address for ' + ', '.join(missing)
    tstatus, tvals, lowest = simulate(tools, prog, tbin, var=dict((n, addrs[n]) for n in names), stack=True)
    if lowest is not None and lowest < max(a + n for a, n in addrs.values()):
        # The twin's stack grew into its globals (a routine of the interrupt called while
        # the main program was deep in its calls, on a chip of 64 bytes): it needs more RAM
        # than the chip has.
        return 'big', None
    if tstatus != 'end':
        return 'twin', 'the twin did not end: %s' % tstatus
    found = {}
    for setting, opts in SETTINGS:
        if settings and setting not in settings:
            continue
        sub = os.path.join(folder, setting)
        os.makedirs(sub, exist_ok=True)
        write_sources(prog, sub)
        kbin, err, out = build_kestrel(tools, setting, opts, sub)
        if kbin is None:
            found[setting] = ('build', err)
            continue
        status, vals = simulate(tools, prog, kbin, dbg=os.path.join(sub, 'pg.dbg'))
        if status != 'end':
            found[setting] = ('limit', status)
            continue
        diffs = []
        for n in names:
            # A global that the program never names is left out of its build.
            if n in vals and not same(vals[n], tvals[n], reals.get(n, ())):
                diffs.append((n, vals[n], tvals[n]))
        for lo, hi, least, most, what in prog.measures:
            # A delay: the cycles timer 1 counted lie between the asked ones and a little more.
            if lo.lower() in vals and hi.lower() in vals:
                got = vals[lo.lower()][0] | vals[hi.lower()][0] << 8
                if not least <= got <= most:
                    diffs.append((what, got.to_bytes(2, 'little'),
                                  ('%d..%d cycles' % (least, most)).encode()))
        if diffs:
            found[setting] = ('mismatch', diffs)
    if settings is None:
        refused(prog, tools, folder, found)
    # A setting whose build does not fit the chip (most often without the optimizer) is left
    # out; the others are still compared.
    big = [s for s, (k, d) in found.items() if k == 'build' and ('Not enough ROM' in str(d) or 'Not enough RAM' in str(d))]
    for s in big:
        del found[s]
    if not found:
        return ('big' if big and len(big) == len(settings or SETTINGS) else 'ok'), None
    if 'const_refused' in getattr(prog, 'events', ()) and len(found) == len(settings or SETTINGS) and all(
            k == 'build' and ('E-5 ' in str(d) or 'E-41 ' in str(d)) for k, d in found.values()):
        # Constants beyond 32 bits, or a division of constants by zero: the compiler's error
        # is right, and the twin cannot say so.
        return 'refused', None
    return 'fault', found


def refused(prog, tools, folder, found):
    """Builds the program's variants that the dialect refuses (with the optimizer): each must
    fail with its error. One that builds, or fails otherwise, is a finding of the setting."""
    for lst, item, code, what in getattr(prog, 'refusals', ()):
        before = prog.files()
        lst.append(item)
        try:
            after = prog.files()
        finally:
            lst.pop()
        if after == before:
            continue  # the reducer dropped the place it goes
        sub = os.path.join(folder, 'refused')
        os.makedirs(sub, exist_ok=True)
        for name, text in after:
            with open(os.path.join(sub, name), 'w') as f:
                f.write(text)
        with open(os.path.join(sub, 'pg.app'), 'w') as f:
            f.write(app_text(prog))
        kbin, err, out = build_kestrel(tools, 'on', [], sub)
        if kbin is not None or code not in out:
            found.setdefault('on', ('build', 'a variant the dialect refuses (%s) was %s' % (
                what, 'built' if kbin is not None else 'refused otherwise: %s' % err)))


def signature(found):
    """What a reduction must keep: the settings that fail and how (for a refused build, with
    its message less the position)."""
    import re
    out = set()
    for s, (k, d) in found.items():
        out.add((s, k, re.sub(r'\b\d+:\d+\b', '', str(d)) if k == 'build' else ''))
    return out


def describe(found):
    lines = []
    for s, (k, d) in sorted(found.items()):
        if k == 'mismatch':
            parts = []
            for n, got, want in d[:6]:
                parts.append('%s=%s (%s)' % (n, got.hex() if got is not None else '?',
                                         ('C ' + want.hex()) if not want.endswith(b'cycles') else want.decode()))
            lines.append('%s: %s' % (s, '; '.join(parts)))
        else:
            lines.append('%s: %s %s' % (s, k, d))
    return '\n'.join(lines)


# ---------------------------------------------------------------------------------------------
# Reduction


def statement_lists(prog):
    """Every list of statements of the program, outermost first."""
    out = []

    def walk(lst):
        out.append(lst)
        for s in lst:
            for ch in s.children():
                walk(ch)

    walk(prog.main)
    walk(prog.tail)
    for r in prog.routines + [r for u in prog.units for r in u.routines]:
        walk(r.body)
        for n in r.nested:
            walk(n.body)
    for isr in (prog.isr, prog.ext):
        if isr:
            walk(isr.body)
    return out


def uses(prog, name):
    text = ''.join(t for _, t in prog.files())
    import re
    return len(re.findall(r'\b%s\b' % re.escape(name), text, re.I))


def reduce(prog, tools, folder, sig, log=None):
    """Drops what it can while the fault's signature stays."""
    # One failing setting is enough to follow the fault: the optimizer's if it fails there.
    order = dict((name, i) for i, (name, _) in enumerate(SETTINGS))
    keep = sorted(sig, key=lambda x: order[x[0]])[0]

    def still(p):
        kind, found = check(p, tools, folder, {keep[0]})
        return kind == 'fault' and keep in signature(found)

    changed = True
    while changed:
        changed = False
        # Statements: chunks of a list (halves first), then a compound statement replaced by
        # its inner lists.
        for lst in statement_lists(prog):
            n = max(1, len(lst) // 2)
            while n >= 1:
                i = len(lst) - n
                while i >= 0:
                    cut = lst[i:i + n]
                    del lst[i:i + n]
                    if still(prog):
                        changed = True
                    else:
                        lst[i:i] = cut
                    i -= n
                n //= 2
            i = len(lst) - 1
            while i >= 0:
                s = lst[i]
                inner = [x for ch in s.children() for x in ch]
                if inner:
                    lst[i:i + 1] = inner
                    if still(prog):
                        changed = True
                    else:
                        del lst[i:i + len(inner)]
                        lst.insert(i, s)
                i -= 1
        # Routines nobody calls, the interrupt routine, globals nobody names.
        for r in list(prog.routines):
            # (A routine declared forward names itself twice.)
            if uses(prog, r.name) <= (2 if r.name in prog.forward else 1):
                prog.routines.remove(r)
                if still(prog):
                    changed = True
                else:
                    prog.routines.insert(0, r)
                    prog.routines.sort(key=lambda x: int(x.name[1:]))
        if prog.isr is not None:
            isr = prog.isr
            prog.isr = None
            kept = list(prog.globals)
            prog.globals = [g for g in prog.globals if g.name not in ('ticks', 'idle')]
            if still(prog):
                changed = True
            else:
                prog.isr = isr
                prog.globals = kept
        for lst in (prog.globals, prog.tables):
            for g in list(lst):
                if g.name in ('ticks', 'idle') or uses(prog, g.name) > 1:
                    continue
                i = lst.index(g)
                lst.remove(g)
                if still(prog):
                    changed = True
                else:
                    lst.insert(i, g)
        # Locals and statements of the routines' prologues that nothing reads.
        for r in prog.routines:
            for s in list(r.prologue):
                i = r.prologue.index(s)
                del r.prologue[i]
                if still(prog):
                    changed = True
                else:
                    r.prologue.insert(i, s)
    return prog


# ---------------------------------------------------------------------------------------------
# Batches

_tools = None


def _init(args):
    global _tools
    root = tempfile.mkdtemp(prefix='w-', dir=args['work'])
    _tools = (Tools(args['kestrel'], args['source'], args['sim'], root), root)


def one(job):
    try:
        return one_checked(job)
    except Exception as e:  # the tester's own trouble: reported, the batch goes on
        return {'seed': job[0], 'kind': 'error', 'detail': repr(e)}


class GenerationTimeout(Exception):
    pass


def generate_bounded(seed, feats, size, seconds=GENERATE_SECONDS, shape=None):
    """The program of a seed, or None when the generator takes longer than `seconds`: a seed
    that the generator cannot finish is skipped, never waited for."""
    def expired(signum, frame):
        raise GenerationTimeout()

    old = signal.signal(signal.SIGALRM, expired)
    signal.alarm(seconds)
    try:
        prog = progen.generate(seed, feats, size, shape)
        prog.pas()
        prog.c()
        return prog
    except GenerationTimeout:
        return None
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, old)


def one_checked(job):
    seed, args = job
    tools, root = _tools
    feats = dict((f, False) for f in args['off'])
    prog = generate_bounded(seed, feats, args['size'], shape=args['shape'])
    if prog is None:
        return {'seed': seed, 'kind': 'skipped',
                'detail': 'the generator took more than %d s; seed skipped' % GENERATE_SECONDS}
    folder = os.path.join(root, 'p%d' % seed)
    kind, found = check(prog, tools, folder)
    result = {'seed': seed, 'kind': kind}
    if kind == 'fault':
        result['detail'] = describe(found)
        if args['reduce']:
            sig = signature(found)
            small = reduce(prog, tools, folder, sig)
            kind2, found2 = check(small, tools, folder)
            out = os.path.join(args['out'], 'seed%d' % seed)
            os.makedirs(out, exist_ok=True)
            write_sources(small, out)
            with open(os.path.join(out, 'twin.c'), 'w') as f:
                f.write(small.c())
            with open(os.path.join(out, 'finding.txt'), 'w') as f:
                f.write(describe(found2) if kind2 == 'fault' else 'reduced program passes: ' + kind2)
                f.write('\n')
            result['fixture'] = out
            result['reduced'] = ''.join(t for _, t in small.files())
    elif kind == 'twin':
        result['detail'] = found
        out = os.path.join(args['out'], 'twin%d' % seed)
        os.makedirs(out, exist_ok=True)
        shutil.copy2(os.path.join(folder, 'twin.c'), out)
    shutil.rmtree(folder, ignore_errors=True)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--kestrel', required=True)
    ap.add_argument('--sim', required=True)
    ap.add_argument('--source', required=True, help='the source tree (its Defs/ and Uses/)')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--count', type=int, default=20)
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--size', type=float, default=1.0)
    ap.add_argument('--shape', choices=sorted(progen.SHAPES), default=None,
                    help='programs of one shape: ' + '; '.join('%s: %s' % kv for kv in sorted(progen.SHAPES.items())))
    ap.add_argument('--off', default=','.join(KNOWN_OFF), help='features left out (comma-separated)')
    ap.add_argument('--on', default='', help='features put back in despite --off')
    ap.add_argument('--out', default=None, help='folder for reduced fixtures')
    ap.add_argument('--no-reduce', action='store_true')
    ap.add_argument('--batch', action='store_true', help='the test command\'s batch: exit 1 on any finding')
    ap.add_argument('--print', action='store_true', help='print the program of --seed and its twin, and stop')
    ap.add_argument('--generate-only', action='store_true',
                    help='only generate the programs of the seeds (every feature on); exit 1 when one fails or is skipped')
    a = ap.parse_args()
    off = [f for f in a.off.split(',') if f]
    on = [f for f in a.on.split(',') if f]
    off = [f for f in off if f not in on]
    for f in off + on:
        if f not in progen.FEATURES:
            ap.error('unknown feature %s' % f)
    if a.generate_only:
        return generate_only(a.seed, a.count, a.size)
    if a.print:
        p = progen.generate(a.seed, dict((f, False) for f in off), a.size, a.shape)
        print(app_text(p))
        for name, text in p.files()[1:]:
            print('// ' + name)
            print(text)
        print(p.pas())
        print(p.c())
        return 0
    if not shutil.which('avr-gcc'):
        print('progen: no avr-gcc, nothing run')
        return 77
    out = a.out or tempfile.mkdtemp(prefix='progen-out-')
    args = {'kestrel': os.path.abspath(a.kestrel), 'sim': os.path.abspath(a.sim), 'source': os.path.abspath(a.source),
            'off': off, 'size': a.size, 'shape': a.shape, 'reduce': not (a.no_reduce or a.batch), 'out': out}
    # The workers' toolchains and builds live under one folder that goes at the end.
    args['work'] = tempfile.mkdtemp(prefix='progen-work-')
    try:
        return run_batch(a, args, off, out)
    finally:
        shutil.rmtree(args['work'], ignore_errors=True)
        if not a.out and not os.listdir(out):
            os.rmdir(out)


def generate_only(first, count, size):
    bad = 0
    for seed in range(first, first + count):
        try:
            prog = generate_bounded(seed, {}, size)
        except Exception as e:  # a fault of the generator
            print('seed %d: the generator failed: %r' % (seed, e))
            bad += 1
            continue
        if prog is None:
            print('seed %d: skipped: the generator took more than %d s' % (seed, GENERATE_SECONDS))
            bad += 1
    print('progen: %d programs generated, %d failed or skipped' % (count, bad))
    return 1 if bad else 0


def run_batch(a, args, off, out):
    start = time.time()
    jobs = [(s, args) for s in range(a.seed, a.seed + a.count)]
    counts = {}
    findings = []
    with multiprocessing.Pool(a.jobs, _init, (args,)) as pool:
        for done, r in enumerate(pool.imap_unordered(one, jobs), 1):
            counts[r['kind']] = counts.get(r['kind'], 0) + 1
            if done % 50 == 0 and not a.batch:
                print('progen: %d of %d run (%.0f s): %s' % (done, a.count, time.time() - start,
                                                          ', '.join('%s %d' % kv for kv in sorted(counts.items()))),
                      flush=True)
            if r['kind'] == 'skipped':
                print('seed %d: skipped: %s' % (r['seed'], r['detail']), flush=True)
            elif r['kind'] not in ('ok', 'big', 'refused'):
                findings.append(r)
                print('seed %d: %s\n  %s' % (r['seed'], r['kind'], str(r.get('detail', '')).replace('\n', '\n  ')),
                      flush=True)
                if 'fixture' in r:
                    print('  reduced to %s:\n%s' % (r['fixture'], r['reduced']), flush=True)
    took = time.time() - start
    print('progen: %d programs in %.0f s (seeds %d..%d), features off: %s%s' % (
        a.count, took, a.seed, a.seed + a.count - 1, ', '.join(off) or 'none',
        ', shape: ' + a.shape if a.shape else ''))
    print('progen: ' + ', '.join('%s %d' % kv for kv in sorted(counts.items())))
    failed = len(findings)
    print('%d passed, %d failed' % (a.count - failed, failed))
    if findings and a.batch:
        print('progen: to reduce a finding: run.py --kestrel ... --sim ... --source ... --seed N --count 1 --out DIR')
    return 1 if findings else 0


if __name__ == '__main__':
    sys.exit(main())
