#!/usr/bin/env python3
"""Build benchmark on generated projects: kestrel against avr-gcc, in paired runs.

For each size (default 2,500, 10,000, 40,000 and 200,000 lines) and shape (layered units, and one
single file) the benchmark generates a project and its C twin (gen_project.py), then runs,
RUNS times in turn so that a machine busy otherwise disturbs both sides alike:

  - `kestrel --build-all`, one `avr-gcc -Os` run over every C file (then avr-objcopy), and
    the twin's Makefile with make -j(cores) from clean;
  - a build with nothing changed: `kestrel --build` and make's no-op;
  - a build after touching one unit in the middle: `kestrel --build` and make -j.

It prints the median wall time of each, the medians of the per-pair ratios (of wall time,
and for the full builds of processor time too: less disturbed on a busy machine), the peak
memory (resident set) of `kestrel --build-all`, and the 40k/10k and 200k/10k build-time
ratios (linear growth gives 4 and 20). Sizes above 40,000 lines run BIG_RUNS times (default
1): one avr-gcc run over 200,000 lines takes minutes.

Projects larger than the flash holds link only part of their layers: the main program calls
the entry routines of at most LINKED_LAYERS layers, evenly spread, and the C twin is linked
with unused sections dropped, so that both link the same routines; every unit is compiled.

    scale_bench.py [--kestrel build/bin/kestrel] [--sizes 2500,10000,40000,200000] [--runs 5]
                   [--big-runs 1] [--shapes layered,single] [--jobs N] [--keep DIR]
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_project  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def run(cmd, cwd, shell=False, may_fail=False, cpu=None):
    """Runs a command; answers (wall seconds, peak resident set in KB), and appends its
    processor time (user and system, its own children included) to `cpu` when given. Fails
    loudly unless may_fail."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, cwd=cwd, shell=shell, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if cpu is not None:
        cpu.append(usage.ru_utime + usage.ru_stime)
    p.returncode = os.waitstatus_to_exitcode(status)
    text = out.decode('latin-1')
    if not may_fail and (p.returncode != 0 or '\nE-' in '\n' + text):
        sys.exit('scale_bench: %s failed in %s:\n%s' % (cmd if isinstance(cmd, str) else ' '.join(cmd), cwd,
                                                       text[-3000:]))
    return wall, usage.ru_maxrss


def touch_unit(path):
    """Marks a source as changed: a later modification time (two seconds on, for file systems
    and stamps that count in whole or even seconds)."""
    st = os.stat(path)
    t = max(time.time(), st.st_mtime + 2)
    os.utime(path, (t, t))


def med(xs):
    return statistics.median(xs) if xs else float('nan')


def ms(x):
    return '%8.0f' % (x * 1000) if x >= 0.1 else '%8.1f' % (x * 1000)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--kestrel', default=os.path.join(ROOT, 'build', 'bin', 'kestrel'))
    ap.add_argument('--sizes', default='2500,10000,40000,200000')
    ap.add_argument('--shapes', default='layered,single')
    ap.add_argument('--runs', type=int, default=int(os.environ.get('RUNS', '5')))
    ap.add_argument('--big-runs', type=int, default=int(os.environ.get('BIG_RUNS', '1')),
                    help='runs for the sizes above 40,000 lines')
    ap.add_argument('--jobs', type=int, default=os.cpu_count())
    ap.add_argument('--keep', help='generate into this folder and leave it')
    a = ap.parse_args()

    kestrel = os.path.realpath(a.kestrel)
    if not os.access(kestrel, os.X_OK):
        sys.exit('scale_bench: no kestrel at ' + kestrel)
    for tool in ('avr-gcc', 'avr-objcopy', 'make'):
        if not shutil.which(tool):
            sys.exit('scale_bench: %s is missing' % tool)

    work = a.keep or tempfile.mkdtemp(prefix='kestrel-scale-')
    os.makedirs(os.path.join(work, 'bin'), exist_ok=True)
    shutil.copy(kestrel, os.path.join(work, 'bin', 'kestrel'))
    for d in ('Defs', 'Uses'):
        os.makedirs(os.path.join(work, 'bin', d), exist_ok=True)
        for f in glob.glob(os.path.join(ROOT, d, '*.apas')):
            shutil.copy(f, os.path.join(work, 'bin', d))
    exe = os.path.join(work, 'bin', 'kestrel')

    print('kestrel %s, %d runs, make -j%d' % (kestrel, a.runs, a.jobs))
    # What starting the program costs before it does anything (loading its libraries): the
    # floor under a build with nothing to do.
    start = med([run([exe, '--build'], work, may_fail=True)[0] for _ in range(max(3, a.runs))])
    print('kestrel start-up without a project: %s ms' % ms(start).strip())
    print('%-16s %8s %8s %8s %7s %7s %7s %7s | %8s %8s | %8s %8s | %7s' %
          ('project', 'kestrel', 'gcc -Os', 'make -j', 'gcc/k', 'make/k', 'gcc cpu', 'make cpu', 'k nochg', 'make',
           'k 1unit', 'make', 'peak MB'))
    results = {}
    try:
        for shape in a.shapes.split(','):
            for size in [int(s) for s in a.sizes.split(',')]:
                name = '%s-%dk' % (shape, size // 1000) if size % 1000 == 0 else '%s-%.1fk' % (shape, size / 1000)
                proj = os.path.join(work, name)
                shutil.rmtree(proj, ignore_errors=True)
                info = gen_project.generate(size, proj, single=(shape == 'single'))
                cfiles = [f + '.c' for f in info['cfiles']]
                cdir = os.path.join(proj, 'c')
                mcu = 'atmega2560'
                gcc1 = ('avr-gcc -Os -fno-common -mmcu=%s -ffunction-sections -fdata-sections -Wl,--gc-sections %s -o main.elf'
                        ' && avr-objcopy -O ihex main.elf main.hex' % (mcu, ' '.join(cfiles)))
                clean = 'rm -f *.o main.elf main.hex'
                make = 'make -s -j%d' % a.jobs
                touched = info['cfiles'][len(info['cfiles']) // 2]

                # One build first: the device units are compiled then, as in a session.
                run([exe, '--build-all', 'main.app'], proj)
                full, nochg, one, cpus = [], [], [], []
                peak = 0
                for _ in range(a.runs if size <= 40000 else max(1, a.big_runs)):
                    cpu = []
                    wk, rss = run([exe, '--build-all', 'main.app'], proj, cpu=cpu)
                    peak = max(peak, rss)
                    run(clean, cdir, shell=True)
                    wg, _ = run(gcc1, cdir, shell=True, cpu=cpu)
                    run(clean, cdir, shell=True)
                    wm, _ = run(make, cdir, shell=True, cpu=cpu)
                    full.append((wk, wg, wm))
                    cpus.append(tuple(cpu))
                    nk, _ = run([exe, '--build', 'main.app'], proj)
                    nm, _ = run(make, cdir, shell=True)
                    nochg.append((nk, nm))
                    touch_unit(os.path.join(proj, touched + '.apas'))
                    ok, _ = run([exe, '--build', 'main.app'], proj)
                    touch_unit(os.path.join(cdir, touched + '.c'))
                    om, _ = run(make, cdir, shell=True)
                    one.append((ok, om))
                wk = med([f[0] for f in full])
                r = dict(kestrel=wk, gcc=med([f[1] for f in full]), make=med([f[2] for f in full]),
                         gcc_ratio=med([f[1] / f[0] for f in full]), make_ratio=med([f[2] / f[0] for f in full]),
                         nochg=med([n[0] for n in nochg]), make_nochg=med([n[1] for n in nochg]),
                         gcc_cpu=med([c[1] / c[0] for c in cpus]), make_cpu=med([c[2] / c[0] for c in cpus]),
                         one=med([o[0] for o in one]), make_one=med([o[1] for o in one]), peak=peak / 1024.0,
                         lines=info['lines'])
                results[(shape, size)] = r
                print('%-16s %s %s %s %6.2fx %6.2fx %6.2fx %7.2fx | %s %s | %s %s | %7.1f' %
                      ('%s (%d)' % (name, info['lines']), ms(r['kestrel']), ms(r['gcc']), ms(r['make']),
                       r['gcc_ratio'], r['make_ratio'], r['gcc_cpu'], r['make_cpu'], ms(r['nochg']), ms(r['make_nochg']), ms(r['one']),
                       ms(r['make_one']), r['peak']), flush=True)
        print('times in ms (medians); gcc/k and make/k: how many times faster kestrel is (above 1: faster);'
          ' gcc cpu and make cpu: the same for processor time')
        for shape in a.shapes.split(','):
            for big in (40000, 200000):
                if (shape, 10000) in results and (shape, big) in results:
                    print('%s: %dk/10k build time %.2fx (linear: %dx)' %
                          (shape, big // 1000, results[(shape, big)]['kestrel'] / results[(shape, 10000)]['kestrel'],
                           big // 10000))
    finally:
        if not a.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    main()
