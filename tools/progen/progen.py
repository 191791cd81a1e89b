"""Random programs of the dialect with their C twins.

A program is a small tree of declarations and statements. From one tree come two texts: the
program in the dialect and a C program for avr-gcc that means the same under the dialect's
rules, computed here operation by operation:

- every binary operation is done in one type chosen from its operands and the context (the
  variable that receives the value, the parameter, the cast, the index): the left operand's
  type when it is at least as wide as both others, else the context's when the right operand
  is narrower than the widest, else the right operand's; narrower operands are extended by
  their own signedness first;
- a real operand meets an integer one: in a real context (or none) the integer becomes
  real, in an integer context the real becomes that integer type (truncated, saturating);
- a comparison compares in a type wide enough for both values, signed when either is, and
  its value is 0 or all bits set in the context's type (a byte in conditions);
- literals are typed by their value (byte, word, longint, short, integer), and operations on
  two literals are folded exactly;
- unary minus works in a signed type that holds the operand, "not" is the bitwise
  complement, division truncates toward zero, and the most negative value divided by -1
  is itself.

Nothing in a generated program is undefined: integer divisors are "or 1" (a real divisor
below 1 in an integer context is 0, and the twin divides by it as the run-time routines
do), indexes are masked into the array, shift counts stay below the width, loops count
their passes, functions change nothing but their locals, and the interrupt routine works
on globals of its own.

Features that a known compiler fault would trip can be left out one by one (FEATURES), so a
fixed-seed batch stays green until the fault is mended.
"""

import random

# ---------------------------------------------------------------------------------------------
# Types

SIZE = {'byte': 1, 'char': 1, 'boolean': 1, 'short': 1, 'word': 2, 'integer': 2,
        'longint': 4, 'dword': 4, 'real': 4}
SIGNED = {'short', 'integer', 'longint'}
CT = {'byte': 'uint8_t', 'char': 'uint8_t', 'boolean': 'uint8_t', 'short': 'int8_t',
      'word': 'uint16_t', 'integer': 'int16_t', 'longint': 'int32_t', 'dword': 'uint32_t',
      'real': 'float'}
UT = {1: 'uint8_t', 2: 'uint16_t', 4: 'uint32_t'}
# The unsigned type the C twin computes in: never narrower than C's int (16 bits on the AVR),
# so that no product overflows a signed int.
UTW = {1: 'uint16_t', 2: 'uint16_t', 4: 'uint32_t'}
INT_TYPES = ['byte', 'short', 'word', 'integer', 'longint', 'dword']
RANGE = {'byte': (0, 255), 'char': (0, 255), 'boolean': (0, 255), 'short': (-128, 127),
         'word': (0, 65535), 'integer': (-32768, 32767),
         'longint': (-2147483648, 2147483647), 'dword': (0, 4294967295)}

# Features that known faults make unreliable; each can be switched off.
FEATURES = {
    'elem0': 'element 0 of an array and the first field of a record named with a constant',
    'isr_frame': 'an interrupt routine with locals and calls, while the main program calls',
    'bool_fold': 'comparisons of constants and Booleans that the optimizer can fold',
    'dword_big_const': 'dword operations with constants from 65536 to 2147483647',
    'signed_loop': 'for loops with signed control variables and negative bounds',
    'neg_index': 'arrays with negative low bounds indexed by expressions',
    'real_self': 'real expressions with one variable on both sides (x - x, x = x)',
    'dword_signed_cmp': 'comparisons of a dword with a signed value',
    'dword_real': 'dword values converted to real',
    'pm_big': 'constant tables placed above 64 KB',
    'two_strings': 'two string literals in one call',
    'const_cmp': 'comparisons of two constants of different widths (without the optimizer)',
}


def norm(t):
    return 'byte' if t in ('char', 'boolean') else t


def is_real(t):
    return t == 'real'


def lit_type(v):
    if 0 <= v <= 255:
        return 'byte'
    if 256 <= v <= 65535:
        return 'word'
    if 65536 <= v <= 2147483647:
        return 'longint'
    if -128 <= v <= -1:
        return 'short'
    if -32768 <= v <= -129:
        return 'integer'
    return 'longint'


def wrap(v, t):
    """v as a value of integer type t (two's complement)."""
    bits = 8 * SIZE[t]
    v &= (1 << bits) - 1
    if t in SIGNED and v >= 1 << (bits - 1):
        v -= 1 << bits
    return v


def c_int(v):
    if v == -2147483648:
        return '(-2147483647L-1)'
    if -32768 <= v <= 32767:
        return str(v)
    if v <= 2147483647 and v >= -2147483647:
        return '%dL' % v
    return '%dUL' % v


def binres(lt, rt, ctx):
    c = ctx if ctx is not None else 'byte'
    ls, rs, cs = SIZE[lt], SIZE[rt], SIZE[c]
    if ls >= rs and ls >= cs:
        return lt
    if rs < max(ls, rs, cs):
        return c
    return rt


def signed_type_for(t, ctx):
    if is_real(t) or (ctx is not None and is_real(ctx)):
        return 'real'
    need = SIZE[t] * (1 if t in SIGNED else 2)
    if ctx is not None:
        need = max(need, SIZE[ctx])
    return 'short' if need <= 1 else 'integer' if need <= 2 else 'longint'


def f32_bits(x):
    import struct
    return struct.unpack('<I', struct.pack('<f', x))[0]


def const_v(k, t=None):
    """The value of a constant: an integer typed by its value (or by a cast), or a real."""
    if isinstance(k, float):
        return V('real', 'fb(0x%08xUL)' % f32_bits(k), k)
    t = t or lit_type(k)
    return V(t, '((%s)%s)' % (CT[t], c_int(k)), k)


class V:
    """A value of the model: its type, the C expression that computes it, and, for a literal,
    its value."""

    def __init__(self, t, c, const=None):
        self.t = norm(t)
        self.c = c
        self.const = const


def to_real(v, g=None):
    if v.t == 'dword':
        if g is not None:
            g.events.add('dword_real')
        return V('real', '((float)(uint32_t)(%s))' % v.c)
    return V('real', '((float)(int32_t)(%s))' % v.c)


def real_to(v, t):
    return V(t, '((%s)fpint(%s))' % (CT[t], v.c))


def store_c(target_t, v, g=None):
    """The C expression that stores value v into a variable of type target_t."""
    target_t = norm(target_t)
    if is_real(target_t):
        return v.c if is_real(v.t) else to_real(v, g).c
    if is_real(v.t):
        return real_to(v, target_t).c
    return '((%s)(%s))' % (CT[target_t], v.c)


# ---------------------------------------------------------------------------------------------
# Expressions


class Expr:
    def const(self):
        return None  # the literal value when the node is a constant


class Const(Expr):
    def __init__(self, v):
        self.v = v

    def const(self):
        return self.v

    def pas(self):
        return str(self.v) if self.v >= 0 else '(%d)' % self.v

    def ev(self, ctx, g):
        return const_v(self.v)


class RConst(Expr):
    def __init__(self, text):
        self.text = text

    def const(self):
        return float(self.text)

    def pas(self):
        return self.text if not self.text.startswith('-') else '(%s)' % self.text

    def ev(self, ctx, g):
        return const_v(self.const())


class Ref(Expr):
    """A variable, an array element, a record field or a parameter."""

    def __init__(self, p, c, t, names=()):
        self.p, self.c, self.t = p, c, t
        self.names = set(names)

    def pas(self):
        return self.p

    def ev(self, ctx, g):
        return V(self.t, self.c)


class Indexed(Expr):
    """arr[index] or arr[index].field, the index masked into the array."""

    def __init__(self, arr, idx, field=None):
        self.arr, self.idx, self.field = arr, idx, field

    def t(self):
        return self.field[1] if self.field else self.arr.elem

    def pas(self):
        s = '%s[%s]' % (self.arr.name, self.idx.pas())
        if self.field:
            s += '.' + self.field[0]
        return s

    def cref(self, g):
        ctx = lit_type(self.arr.count)
        iv = self.idx.ev(ctx, g)
        if self.idx.const() is not None:
            i = self.idx.const() - self.arr.lo
        else:
            i = '(int32_t)(%s) - (%d)' % (iv.c, self.arr.lo)
        s = '%s[%s]' % (self.arr.name, i)
        if self.field:
            s += '.' + self.field[0]
        return s

    def ev(self, ctx, g):
        return V(self.t(), self.cref(g))


class TabRead(Expr):
    """An element of a constant table in program memory."""

    def __init__(self, tab, idx):
        self.tab, self.idx = tab, idx

    def const(self):
        if self.idx.const() is not None:
            return self.tab.values[self.idx.const()]
        return None

    def pas(self):
        return '%s[%s]' % (self.tab.name, self.idx.pas())

    def ev(self, ctx, g):
        k = self.const()
        if k is not None:
            return const_v(k)
        iv = self.idx.ev(lit_type(self.tab.count), g)
        return V(self.tab.elem, '%s[%s]' % (self.tab.name, iv.c))


class Call(Expr):
    def __init__(self, fn, args):
        self.fn, self.args = fn, args

    def pas(self):
        return '%s(%s)' % (self.fn.name, ', '.join(a.pas() for a in self.args))

    def cargs(self, g):
        out = []
        for (pname, pt, var), a in zip(self.fn.params, self.args):
            if var:
                out.append('&' + (a.cref(g) if isinstance(a, Indexed) else a.c))
            else:
                out.append(store_c(pt, a.ev(norm(pt), g), g))
        return out

    def ev(self, ctx, g):
        return V(self.fn.result, '%s(%s)' % (self.fn.name, ', '.join(self.cargs(g))))


class BitRead(Expr):
    """v.n: 0 or 1, in the unsigned type of v's width."""

    def __init__(self, ref, n):
        self.ref, self.n = ref, n

    def pas(self):
        return '%s.%d' % (self.ref.pas(), self.n)

    def ev(self, ctx, g):
        u = {1: 'byte', 2: 'word', 4: 'dword'}[SIZE[norm(self.ref.t)]]
        return V(u, '((%s)(((%s)(%s) >> %d) & 1u))' % (CT[u], CT[u], self.ref.c, self.n))


class Cast(Expr):
    def __init__(self, t, e):
        self.t, self.e = t, e

    def pas(self):
        return '%s(%s)' % (self.t, self.e.pas())

    def const(self):
        # A conversion of a literal is done at once: an integer keeps its low bytes, read
        # in the target type; real() of an integer is that real.
        k = self.e.const()
        if k is None:
            return None
        if self.t == 'real':
            return float(k)
        return None if isinstance(k, float) else wrap(k, self.t)

    def ev(self, ctx, g):
        k = self.const()
        if k is not None:
            return const_v(k, None if self.t == 'real' else self.t)
        if self.t == 'real':
            v = self.e.ev(None, g)
            return v if is_real(v.t) else to_real(v, g)
        v = self.e.ev(self.t, g)
        if is_real(v.t):
            return real_to(v, self.t)
        return V(self.t, '((%s)(%s))' % (CT[self.t], v.c))


class Neg(Expr):
    def __init__(self, e):
        self.e = e

    def const(self):
        k = self.e.const()
        return None if k is None else -k

    def pas(self):
        return '-' + par(self.e)

    def ev(self, ctx, g):
        k = self.const()
        if k is not None:
            if not isinstance(k, float) and not -2147483648 <= k <= 4294967295:
                g.events.add('const_refused')  # the compiler refuses the negated literal
            return const_v(k)
        v = self.e.ev(ctx, g)
        t = signed_type_for(v.t, ctx)
        if t == 'real':
            if not is_real(v.t):
                v = to_real(v, g)
            return V('real', '((float)(0.0f - %s))' % v.c)
        return V(t, '((%s)((%s)0 - (%s)(%s)(%s)))' % (CT[t], UTW[SIZE[t]], UTW[SIZE[t]], CT[t], v.c))


class Not(Expr):
    def __init__(self, e):
        self.e = e

    def pas(self):
        return 'not ' + par(self.e)

    def ev(self, ctx, g):
        v = self.e.ev(ctx, g)
        t = v.t
        if ctx is not None and not is_real(ctx) and SIZE[ctx] > 1 and SIZE[t] < SIZE[ctx]:
            t = ctx
        return V(t, '((%s)~(%s)(%s)(%s))' % (CT[t], UTW[SIZE[t]], CT[t], v.c))


def promote(l, r, ctx, g=None):
    lr, rr = is_real(l.t), is_real(r.t)
    if lr and rr:
        return l, r
    if lr != rr:
        if ctx is None or is_real(ctx):
            return (l, to_real(r, g)) if lr else (to_real(l, g), r)
        return (real_to(l, ctx), r) if lr else (l, real_to(r, ctx))
    if ctx is not None and is_real(ctx):
        return to_real(l, g), to_real(r, g)
    return l, r


def fold(op, a, b):
    """The folded value of two integer literals, or None when the compiler would refuse."""
    if op == '+':
        v = a + b
    elif op == '-':
        v = a - b
    elif op == '*':
        v = a * b
    elif op in ('div', 'mod'):
        if b == 0:
            return None
        q = abs(a) // abs(b)
        if (a < 0) != (b < 0):
            q = -q
        v = q if op == 'div' else a - q * b
    else:
        if not (-2147483648 <= a <= 4294967295 and -2147483648 <= b <= 4294967295):
            return None
        neg = a < 0 or b < 0
        pa, pb = a & 0xFFFFFFFF, b & 0xFFFFFFFF
        if op == 'and':
            bits = pa & pb
        elif op == 'or':
            bits = pa | pb
        elif op == 'xor':
            bits = pa ^ pb
        elif op == 'shl':
            bits, neg = (pa << (pb & 31)) & 0xFFFFFFFF, a < 0
        elif op == 'shr':
            c = pb & 31
            neg = a < 0
            bits = ((wrap(pa, 'longint') >> c) & 0xFFFFFFFF) if neg else pa >> c
        else:
            return None
        v = wrap(bits, 'longint') if neg else bits
    if not -2147483648 <= v <= 2147483647:
        return None  # no literal type holds it
    return v


class Bin(Expr):
    def __init__(self, op, l, r):
        self.op, self.l, self.r = op, l, r

    def const(self):
        a, b = self.l.const(), self.r.const()
        if a is None or b is None:
            return None
        if isinstance(a, float) or isinstance(b, float):
            # Literals with a real among them fold in double precision.
            if self.op not in ('+', '-', '*', '/') or (self.op == '/' and b == 0):
                return None
            v = {'+': a + b, '-': a - b, '*': a * b, '/': (a / b) if b else 0.0}[self.op]
            return float(v) if abs(v) < 3e38 else None
        return fold(self.op, a, b)

    def pas(self):
        return '%s %s %s' % (par(self.l), self.op, par(self.r))

    def ev(self, ctx, g):
        k = self.const()
        if k is not None:
            return const_v(k)
        if self.l.const() is not None and self.r.const() is not None:
            # Two constants that no literal holds: the compiler refuses to fold them.
            g.events.add('const_refused')
        op = self.op
        l = self.l.ev(ctx, g)
        r = self.r.ev(ctx, g)
        shift = op in ('shl', 'shr')
        if not shift:
            l, r = promote(l, r, ctx, g)
        t = binres(l.t, (l if shift else r).t, ctx)
        if is_real(t):
            if l.c == r.c:
                g.events.add('real_self')
            cop = {'+': '+', '-': '-', '*': '*', '/': '/', 'div': '/'}[op]
            return V('real', '((float)(%s %s %s))' % (l.c, cop, r.c))
        c, n = CT[t], SIZE[t]
        uw, u = UTW[n], UT[n]
        if t == 'dword' and any(v.const is not None and v.const >= 65536 for v in (l, r)):
            g.events.add('dword_big_const')
        if op in ('+', '-', '*', 'and', 'or', 'xor'):
            cop = {'and': '&', 'or': '|', 'xor': '^'}.get(op, op)
            return V(t, '((%s)((%s)(%s) %s (%s)(%s)))' % (c, uw, l.c, cop, uw, r.c))
        if op in ('div', 'mod', '/'):
            if any(v.const is not None and v.const >= 65536 for v in (l, r)):
                g.events.add('dword_big_const')
            # Signed when either operand is: a negative literal, an operand of a signed type,
            # or one widened into the signed result type.
            def signed(v):
                if v.const is not None:
                    return v.const < 0
                return (t if SIZE[v.t] < n else v.t) in SIGNED
            if signed(l) or signed(r):
                fn = ('sdiv' if op != 'mod' else 'smod') + str(8 * n)
                s = {1: 'int8_t', 2: 'int16_t', 4: 'int32_t'}[n]
                return V(t, '((%s)%s((%s)(%s)(%s), (%s)(%s)(%s)))' % (c, fn, s, c, l.c, s, c, r.c))
            fn = ('udiv' if op != 'mod' else 'umod') + str(8 * n)
            return V(t, '((%s)%s((%s)(%s), (%s)(%s)))' % (c, fn, u, l.c, u, r.c))
        if op == 'shl':
            return V(t, '((%s)((%s)(%s) << (%s)))' % (c, uw, l.c, r.c))
        if op == 'shr':
            if t in SIGNED:
                return V(t, '((%s)((%s)(%s) >> (%s)))' % (c, c, l.c, r.c))
            return V(t, '((%s)((%s)(%s) >> (%s)))' % (c, u, l.c, r.c))
        raise ValueError(op)


class Rel(Expr):
    """A comparison; `cond` when it is the whole condition of a statement."""

    def __init__(self, op, l, r, cond=False):
        self.op, self.l, self.r, self.cond = op, l, r, cond

    def pas(self):
        return '%s %s %s' % (par(self.l), self.op, par(self.r))

    def test_c(self, ctx, g):
        octx = None if self.cond else ctx
        l = self.l.ev(octx, g)
        r = self.r.ev(octx, g)
        cop = {'=': '==', '<>': '!='}.get(self.op, self.op)
        if is_real(l.t) or is_real(r.t):
            if not is_real(l.t):
                l = to_real(l, g)
            if not is_real(r.t):
                r = to_real(r, g)
            if l.c == r.c:
                g.events.add('real_self')
            return '(%s %s %s)' % (l.c, cop, r.c)

        def signed(v):
            return v.const < 0 if v.const is not None else v.t in SIGNED

        any_signed = signed(l) or signed(r)

        def size(v):
            if v.const is None:
                return SIZE[v.t]
            if any_signed and v.const >= 0:  # a signed type that holds the value
                return 1 if v.const <= 127 else 2 if v.const <= 32767 else 4
            return SIZE[lit_type(v.const)]

        if l.const is not None and r.const is not None:
            g.events.add('const_cmp')
        if any_signed and 'dword' in (l.t, r.t):
            g.events.add('dword_signed_cmp')
        if 'dword' in (l.t, r.t) and any(v.const is not None and v.const >= 65536 for v in (l, r)):
            g.events.add('dword_big_const')
        need = 1
        for v in (l, r):
            s = size(v)
            if any_signed and not signed(v) and v.const is None:
                s *= 2
            need = max(need, s)
        need = 1 if need <= 1 else 2 if need <= 2 else 4
        common = ({1: 'short', 2: 'integer', 4: 'longint'} if any_signed else
                  {1: 'byte', 2: 'word', 4: 'dword'})[need]
        return '((%s)(%s) %s (%s)(%s))' % (CT[common], l.c, cop, CT[common], r.c)

    def ev(self, ctx, g):
        g.events.add('bool_fold')
        t = ctx if ctx is not None and not is_real(ctx) and not self.cond else 'byte'
        return V(t, '((%s)(%s ? %s : 0))' % (CT[t], self.test_c(ctx, g), c_int(wrap(-1, t) if t in SIGNED else RANGE[t][1])))


def par(e):
    s = e.pas()
    if isinstance(e, (Bin, Rel, Not, Neg)) or (isinstance(e, Const) and e.v < 0):
        return '(' + s + ')'
    return s


def cond_c(e, g):
    """The C test of a statement's condition."""
    if isinstance(e, Rel) and e.cond:
        return e.test_c(None, g)
    return '(%s)' % e.ev(None, g).c


# ---------------------------------------------------------------------------------------------
# Declarations


class Var:
    def __init__(self, name, t, volatile=False, compare=True):
        self.name, self.t, self.volatile, self.compare = name, t, volatile, compare


class Arr:
    def __init__(self, name, elem, lo, count, rec=None):
        self.name, self.elem, self.lo, self.count, self.rec = name, elem, lo, count, rec
        self.compare = True


class RecVar:
    def __init__(self, name, rec):
        self.name, self.rec = name, rec
        self.compare = True


class Table:
    def __init__(self, name, elem, values):
        self.name, self.elem, self.values, self.count = name, elem, values, len(values)


class RecType:
    def __init__(self, name, fields):
        self.name, self.fields = name, fields  # [(field, type)]


# ---------------------------------------------------------------------------------------------
# Statements


class Stmt:
    def children(self):
        return []  # lists of statements inside, for the reducer


class Assign(Stmt):
    def __init__(self, target, t, e):
        self.target, self.t, self.e = target, t, e  # target: Ref or Indexed

    def pas(self, ind):
        return ind + '%s := %s;' % (self.target.pas(), self.e.pas())

    def c(self, ind, g):
        tref = self.target.cref(g) if isinstance(self.target, Indexed) else self.target.c
        return ind + '%s = %s;' % (tref, store_c(self.t, self.e.ev(norm(self.t), g), g))


class IncDec(Stmt):
    def __init__(self, target, t, inc):
        self.target, self.t, self.inc = target, t, inc

    def pas(self, ind):
        return ind + '%s(%s);' % ('inc' if self.inc else 'dec', self.target.pas())

    def c(self, ind, g):
        tref = self.target.cref(g) if isinstance(self.target, Indexed) else self.target.c
        u = UTW[SIZE[self.t]]
        return ind + '%s = (%s)((%s)%s %s 1);' % (tref, CT[self.t], u, tref, '+' if self.inc else '-')


class BitStore(Stmt):
    """v.n := e (the bit is set when e is not 0), setbit(v, n) or clearbit(v, n)."""

    def __init__(self, ref, n, e, kind):
        self.ref, self.n, self.e, self.kind = ref, n, e, kind

    def pas(self, ind):
        if self.kind == 'assign':
            return ind + '%s.%d := %s;' % (self.ref.pas(), self.n, self.e.pas())
        return ind + '%s(%s, %d);' % (self.kind, self.ref.pas(), self.n)

    def c(self, ind, g):
        t = norm(self.ref.t)
        v = self.ref.c
        mask = '((%s)1 << %d)' % (UTW[SIZE[t]], self.n)
        put = '%s = (%s)((%s)%s | %s);' % (v, CT[t], UTW[SIZE[t]], v, mask)
        clear = '%s = (%s)((%s)%s & ~%s);' % (v, CT[t], UTW[SIZE[t]], v, mask)
        if self.kind == 'setbit':
            return ind + put
        if self.kind == 'clearbit':
            return ind + clear
        val = self.e.ev(t, g)
        return ind + 'if ((%s) != 0) { %s } else { %s }' % (val.c, put, clear)


class WholeCopy(Stmt):
    """dst := src for two arrays of one shape or two records."""

    def __init__(self, dst, src, array):
        self.dst, self.src, self.array = dst, src, array

    def pas(self, ind):
        return ind + '%s := %s;' % (self.dst.pas(), self.src.pas())

    def c(self, ind, g):
        d = self.dst.cref(g) if isinstance(self.dst, Indexed) else self.dst.c
        s = self.src.cref(g) if isinstance(self.src, Indexed) else self.src.c
        if self.array:
            return ind + 'memcpy(%s, %s, sizeof %s);' % (d, s, d)
        return ind + '%s = %s;' % (d, s)


class ProcCall(Stmt):
    def __init__(self, call):
        self.call = call

    def pas(self, ind):
        return ind + self.call.pas() + ';'

    def c(self, ind, g):
        return ind + '%s(%s);' % (self.call.fn.name, ', '.join(self.call.cargs(g)))


class Block(Stmt):
    def __init__(self, body):
        self.body = body

    def children(self):
        return [self.body]

    def pas(self, ind):
        return '\n'.join([ind + 'begin'] + [s.pas(ind + '  ') for s in self.body] + [ind + 'end;'])

    def c(self, ind, g):
        return '\n'.join([ind + '{'] + [s.c(ind + '  ', g) for s in self.body] + [ind + '}'])


def pas_body(body, ind):
    """A statement list as the one statement of a then, else or do."""
    return Block(body).pas(ind)[:-1]


class If(Stmt):
    def __init__(self, cond, then, other=None):
        self.cond, self.then, self.other = cond, then, other

    def children(self):
        return [self.then] + ([self.other] if self.other is not None else [])

    def pas(self, ind):
        s = ind + 'if %s then\n%s' % (self.cond.pas(), pas_body(self.then, ind + '  '))
        if self.other is not None:
            s += '\n' + ind + 'else\n' + pas_body(self.other, ind + '  ')
        return s + ';'

    def c(self, ind, g):
        s = ind + 'if %s {\n' % cond_c(self.cond, g)
        s += '\n'.join(x.c(ind + '  ', g) for x in self.then) + '\n' + ind + '}'
        if self.other is not None:
            s += ' else {\n' + '\n'.join(x.c(ind + '  ', g) for x in self.other) + '\n' + ind + '}'
        return s


class Case(Stmt):
    def __init__(self, sel, branches, other):
        self.sel, self.branches, self.other = sel, branches, other  # [(values, body)]

    def children(self):
        return [b for _, b in self.branches] + ([self.other] if self.other is not None else [])

    def pas(self, ind):
        lines = [ind + 'case %s of' % self.sel.pas()]
        for i, (vals, body) in enumerate(self.branches):
            last = i == len(self.branches) - 1 and self.other is not None
            b = pas_body(body, ind + '    ')
            lines.append(ind + '  %s:\n%s%s' % (', '.join(str(v) for v in vals), b, '' if last else ';'))
        if self.other is not None:
            lines.append(ind + '  else\n' + pas_body(self.other, ind + '    ') + ';')
        lines.append(ind + 'end;')
        return '\n'.join(lines)

    def c(self, ind, g):
        sv = self.sel.ev('byte', g)
        lines = [ind + '{', ind + '  %s sel = %s;' % (CT[sv.t], sv.c)]
        first = True
        for vals, body in self.branches:
            # Each value compares as "selector <> value" does.
            tests = ' || '.join('(!%s)' % Rel('<>', Ref('sel', 'sel', sv.t), Const(v)).test_c(None, g)
                                for v in vals)
            lines.append(ind + '  %sif (%s) {' % ('' if first else 'else ', tests))
            lines += [x.c(ind + '    ', g) for x in body]
            lines.append(ind + '  }')
            first = False
        if self.other is not None:
            lines.append(ind + '  else {')
            lines += [x.c(ind + '    ', g) for x in self.other]
            lines.append(ind + '  }')
        lines.append(ind + '}')
        return '\n'.join(lines)


class For(Stmt):
    def __init__(self, var, t, start, limit, down, body, label):
        self.var, self.t, self.start, self.limit, self.down, self.body = var, t, start, limit, down, body
        self.label = label

    def children(self):
        return [self.body]

    def pas(self, ind):
        return ind + 'for %s := %s %s %s do\n%s;' % (self.var.pas(), self.start.pas(),
                                                   'downto' if self.down else 'to', self.limit.pas(),
                                                   pas_body(self.body, ind + '  '))

    def c(self, ind, g):
        t = norm(self.t)
        sv = store_c(t, self.start.ev(t, g), g)
        lv = store_c(t, self.limit.ev(t, g), g)
        v = self.var.c
        g.loop_labels.append(self.label)
        body = '\n'.join(x.c(ind + '    ', g) for x in self.body)
        g.loop_labels.pop()
        return '\n'.join([
            ind + '{',
            ind + '  %s s_ = %s, l_ = %s;' % (CT[t], sv, lv),
            ind + '  %s = s_;' % v,
            ind + '  if (s_ %s l_) for (;;) {' % ('>=' if self.down else '<='),
            body,
            ind + '  %s:' % self.label,
            ind + '    if (%s == l_) break;' % v,
            ind + '    %s = (%s)(%s %s 1);' % (v, CT[t], v, '-' if self.down else '+'),
            ind + '  }',
            ind + '}'])


class CountedLoop(Stmt):
    """A loop that counts its passes in `counter` and ends after `n` of them at the latest."""

    def __init__(self, counter, n, cond, body):
        self.counter, self.n, self.cond, self.body = counter, n, cond, body

    def children(self):
        return [self.body]


class While(CountedLoop):
    """while (k < n) and cond do begin k := k + 1; body end"""

    def pas(self, ind):
        k = self.counter.pas()
        head = ind + '%s := 0;\n' % k
        return head + ind + 'while (%s < %d) and %s do\n%s;' % (
            k, self.n, par(self.cond), pas_body([Raw('%s := %s + 1;' % (k, k), '')] + self.body, ind + '  '))

    def c(self, ind, g):
        k = self.counter.c
        g.loop_labels.append(None)
        body = '\n'.join(x.c(ind + '  ', g) for x in self.body)
        g.loop_labels.pop()
        return '\n'.join([ind + '%s = 0;' % k,
                          ind + 'while ((%s < %d) && %s) {' % (k, self.n, cond_c(self.cond, g)),
                          ind + '  %s = (uint8_t)(%s + 1);' % (k, k), body, ind + '}'])


class Repeat(CountedLoop):
    """repeat k := k + 1; body until (k >= n) or cond"""

    def pas(self, ind):
        k = self.counter.pas()
        lines = [ind + '%s := 0;' % k, ind + 'repeat', ind + '  %s := %s + 1;' % (k, k)]
        lines += [s.pas(ind + '  ') for s in self.body]
        lines.append(ind + 'until (%s >= %d) or %s;' % (k, self.n, par(self.cond)))
        return '\n'.join(lines)

    def c(self, ind, g):
        k = self.counter.c
        g.loop_labels.append(None)
        body = '\n'.join(x.c(ind + '  ', g) for x in self.body)
        g.loop_labels.pop()
        return '\n'.join([ind + '%s = 0;' % k, ind + 'do {', ind + '  %s = (uint8_t)(%s + 1);' % (k, k), body,
                          ind + '} while (!((%s >= %d) || %s));' % (k, self.n, cond_c(self.cond, g))])


class Jump(Stmt):
    """if cond then break / continue"""

    def __init__(self, cond, kind):
        self.cond, self.kind = cond, kind

    def pas(self, ind):
        return ind + 'if %s then %s;' % (self.cond.pas(), self.kind)

    def c(self, ind, g):
        label = g.loop_labels[-1]
        if self.kind == 'continue' and label:
            act = 'goto %s;' % label
        else:
            act = self.kind + ';'
        return ind + 'if %s %s' % (cond_c(self.cond, g), act)


class Raw(Stmt):
    def __init__(self, p, c):
        self.p, self.cc = p, c

    def pas(self, ind):
        return ind + self.p

    def c(self, ind, g):
        return ind + self.cc


# ---------------------------------------------------------------------------------------------
# Routines


class Routine:
    def __init__(self, name, params, result, locals_, body, pure):
        self.name, self.params, self.result = name, params, result  # params: [(name, type, var)]
        self.locals, self.body, self.pure = locals_, body, pure  # locals: [Var]
        self.prologue = []  # statements the reducer keeps (locals' first values)
        self.guard = None  # an interrupt routine: works only while ticks < guard, counts ticks

    def statements(self):
        if self.guard is None:
            return self.prologue + self.body
        ticks = Ref('ticks', 'ticks', 'byte')
        return [If(Rel('<', ticks, Const(self.guard), True), self.prologue + self.body),
                Assign(ticks, 'byte', Bin('+', ticks, Const(1)))]

    def pas(self):
        ps = '; '.join(('var ' if v else '') + '%s: %s' % (n, t) for n, t, v in self.params)
        head = ('function %s(%s): %s;' % (self.name, ps, self.result) if self.result else
                'procedure %s(%s);' % (self.name, ps))
        if not self.params:
            head = head.replace('()', '')
        lines = [head]
        if self.locals:
            lines.append('var')
            lines += ['  %s: %s;' % (v.name, v.t) for v in self.locals]
        lines.append('begin')
        lines += [s.pas('  ') for s in self.statements()]
        lines.append('end;')
        return '\n'.join(lines)

    def c(self, g):
        ps = ', '.join(('%s *%s' if v else '%s %s') % (CT[t], n) for n, t, v in self.params) or 'void'
        head = 'static __attribute__((noinline)) %s %s(%s)' % (CT[self.result] if self.result else 'void',
                                                              self.name, ps)
        lines = [head + ' {']
        if self.result:
            lines.append('  %s result;' % CT[self.result])
        lines += ['  %s %s;' % (CT[v.t], v.name) for v in self.locals]
        lines += [s.c('  ', g) for s in self.statements()]
        if self.result:
            lines.append('  return result;')
        lines.append('}')
        return '\n'.join(lines)


# ---------------------------------------------------------------------------------------------
# The program


C_HEAD = r'''#include <stdint.h>
#include <string.h>
#include <avr/io.h>
#include <avr/interrupt.h>

static float fb(uint32_t u) { union { uint32_t u; float f; } x; x.u = u; return x.f; }
static int32_t fpint(float x) {
  if (!(x == x)) return 0;
  if (x >= 2147483648.0f) return 2147483647L;
  if (x <= -2147483648.0f) return (-2147483647L-1);
  return (int32_t)x;
}
/* A division by zero gives a quotient of every bit set and the dividend as remainder, as
   the run-time routines define it (a real divisor below 1 in an integer context is 0). */
static int8_t sdiv8(int8_t a, int8_t b) { return b == 0 ? -1 : b == -1 ? (int8_t)(0u - (uint8_t)a) : (int8_t)(a / b); }
static int8_t smod8(int8_t a, int8_t b) { return b == 0 ? a : b == -1 ? 0 : (int8_t)(a % b); }
static int16_t sdiv16(int16_t a, int16_t b) { return b == 0 ? -1 : b == -1 ? (int16_t)(0u - (uint16_t)a) : (int16_t)(a / b); }
static int16_t smod16(int16_t a, int16_t b) { return b == 0 ? a : b == -1 ? 0 : (int16_t)(a % b); }
static int32_t sdiv32(int32_t a, int32_t b) { return b == 0 ? -1 : b == -1 ? (int32_t)(0ul - (uint32_t)a) : (int32_t)(a / b); }
static int32_t smod32(int32_t a, int32_t b) { return b == 0 ? a : b == -1 ? 0 : (int32_t)(a % b); }
static uint8_t udiv8(uint8_t a, uint8_t b) { return b == 0 ? 0xFFu : (uint8_t)(a / b); }
static uint8_t umod8(uint8_t a, uint8_t b) { return b == 0 ? a : (uint8_t)(a % b); }
static uint16_t udiv16(uint16_t a, uint16_t b) { return b == 0 ? 0xFFFFu : (uint16_t)(a / b); }
static uint16_t umod16(uint16_t a, uint16_t b) { return b == 0 ? a : (uint16_t)(a % b); }
static uint32_t udiv32(uint32_t a, uint32_t b) { return b == 0 ? 0xFFFFFFFFul : a / b; }
static uint32_t umod32(uint32_t a, uint32_t b) { return b == 0 ? a : a % b; }
'''


class Program:
    def __init__(self):
        self.records = []
        self.tables = []
        self.globals = []  # Var, Arr, RecVar
        self.routines = []
        self.isr = None  # Routine without parameters
        self.main = []
        self.isr_ticks = 3
        self.seed = None
        self.features = {}
        self.tail = []

    # Names of every global that the C twin and the program share, with their sizes.
    def compared(self):
        out = []
        for v in self.globals:
            if getattr(v, 'compare', True):
                out.append(v.name)
        return out

    def pas(self):
        L = ['// progen seed %s' % self.seed, 'program pg;', '']
        if self.records:
            L.append('type')
            for r in self.records:
                L.append('  %s = record' % r.name)
                L += ['    %s: %s;' % (f, t) for f, t in r.fields]
                L.append('  end;')
            L.append('')
        if self.tables:
            L.append('const')
            for t in self.tables:
                L.append('  %s: array[%d] of %s = (%s);' % (t.name, t.count, t.elem,
                                                           ', '.join(str(v) for v in t.values)))
            L.append('')
        if self.globals:
            L.append('var')
        for v in self.globals:
            if isinstance(v, Var):
                L.append('  %s: %s;%s' % (v.name, v.t, ' volatile;' if v.volatile else ''))
            elif isinstance(v, Arr):
                el = v.rec.name if v.rec else v.elem
                L.append('  %s: array[%d..%d] of %s;' % (v.name, v.lo, v.lo + v.count - 1, el))
            else:
                L.append('  %s: %s;' % (v.name, v.rec.name))
        L.append('')
        for r in self.routines:
            L.append(r.pas())
            L.append('')
        if self.isr:
            text = self.isr.pas().split('\n')
            text.insert(1, 'org 18;')
            L += text
            L.append('')
        L.append('begin')
        L += [s.pas('  ') for s in self.main]
        if self.isr:
            L += ['  TCNT0 := 0;', '  TIMSK := 1;', '  TCCR0 := 2;', '  sei;']
        L += [s.pas('  ') for s in self.tail]
        if self.isr:
            L += ['  while ticks < %d do idle := idle + 1;' % self.isr_ticks, '  cli;']
        L.append('end.')
        return '\n'.join(L) + '\n'

    def c(self):
        g = CGen()
        L = [C_HEAD]
        for r in self.records:
            L.append('struct %s { %s } __attribute__((packed));' % (
                r.name, ' '.join('%s %s;' % (CT[t], f) for f, t in r.fields)))
        for t in self.tables:
            L.append('static const %s %s[%d] = {%s};' % (CT[t.elem], t.name, t.count,
                                                       ', '.join(c_int(v) for v in t.values)))
        for v in self.globals:
            if isinstance(v, Var):
                L.append('%s%s %s;' % ('volatile ' if v.volatile else '', CT[v.t], v.name))
            elif isinstance(v, Arr):
                el = 'struct ' + v.rec.name if v.rec else CT[v.elem]
                L.append('%s %s[%d];' % (el, v.name, v.count))
            else:
                L.append('struct %s %s;' % (v.rec.name, v.name))
        for r in self.routines:
            L.append(r.c(g))
        if self.isr:
            body = self.isr.c(g).split('\n')
            body[0] = 'ISR(TIMER0_OVF_vect) {'
            L += body
        L.append('int main(void) {')
        L += [s.c('  ', g) for s in self.main]
        if self.isr:
            L += ['  TCNT0 = 0;', '  TIMSK = 1;', '  TCCR0 = 2;', '  sei();']
        L += [s.c('  ', g) for s in self.tail]
        if self.isr:
            L += ['  while (ticks < %d) idle = (uint8_t)(idle + 1);' % self.isr_ticks, '  cli();']
        L.append('  return 0;')
        L.append('}')
        self.events = g.events
        return '\n'.join(L) + '\n'


class CGen:
    def __init__(self):
        self.loop_labels = []
        self.events = set()  # features of FEATURES that the code used


# ---------------------------------------------------------------------------------------------
# The generator


REAL_CONSTS = ['0.5', '1.25', '-3.75', '100.0', '0.1', '2.0', '-0.375', '1000.0', '7.5', '-12.0', '3.0e2',
               '0.001', '65536.0', '-1.5']


class Scope:
    """What the statements of one body may read, write and call."""

    def __init__(self, reads, writes, calls_f, calls_p, loopvars, counters, in_func, zero=None):
        self.zero = zero  # a volatile byte that is always 0
        self.copies = []  # (target, source, is an array) whole-variable assignments
        self.copies_rec = None  # (array of records, record variable)
        self.reads, self.writes = reads, writes  # [(Expr-maker kind, ...)]
        self.calls_f, self.calls_p = calls_f, calls_p
        self.loopvars, self.counters = loopvars, counters  # free Var lists
        self.in_func = in_func


class Gen:
    def __init__(self, seed, features=None, size=1.0):
        self.rng = random.Random(seed)
        self.seed = seed
        self.f = dict((k, True) for k in FEATURES)
        if features:
            self.f.update(features)
        self.size = size
        self.n = 0
        self.label_n = 0

    def name(self, prefix):
        self.n += 1
        return '%s%d' % (prefix, self.n)

    def chance(self, p):
        return self.rng.random() < p

    # -- values ---------------------------------------------------------------------------

    def rand_value(self, t):
        r = self.rng
        if t == 'real':
            return r.choice(REAL_CONSTS)
        lo, hi = RANGE[t]
        k = r.random()
        if k < 0.3:
            return r.choice([lo, hi, 0, 1, lo + 1, hi - 1, -1 if lo < 0 else 2])
        if k < 0.6:
            return r.randint(max(lo, -20), min(hi, 20))
        return r.randint(lo, hi)

    def rand_const(self, ctx):
        r = self.rng
        kind = r.random()
        if kind < 0.4:
            v = r.randint(0, 255)
        elif kind < 0.55:
            v = r.randint(-128, -1)
        elif kind < 0.75:
            v = r.randint(256, 65535)
        elif kind < 0.85:
            v = r.randint(-32768, -129)
        else:
            v = r.randint(-2147483648, 2147483647)
            if v >= 65536 and ctx == 'dword' and not self.f['dword_big_const']:
                v = r.randint(0, 65535)
        return Const(v)

    # -- expressions ----------------------------------------------------------------------

    def leaf(self, sc, ctx, allow_real):
        r = self.rng
        opts = [x for x in sc.reads if allow_real or norm(x[1]) != 'real']
        if ctx == 'dword' and not self.f['dword_signed_cmp']:
            pass
        k = r.random()
        if k < 0.2 or not opts:
            if allow_real and (ctx == 'real' or r.random() < 0.1):
                return RConst(r.choice(REAL_CONSTS))
            return self.rand_const(ctx)
        kind, t, make = r.choice(opts)
        if kind == 'var' and t != 'real' and r.random() < 0.12:
            return BitRead(make(self, sc), r.randrange(8 * SIZE[norm(t)]))
        return make(self, sc)

    def expr(self, sc, ctx, depth, allow_real=None):
        """An expression for a value received in context ctx (a type or None)."""
        r = self.rng
        if allow_real is None:
            allow_real = ctx == 'real' or ctx is None
        if ctx == 'real':
            return self.real_expr(sc, depth)
        if depth <= 0 or r.random() < 0.25:
            e = self.leaf(sc, ctx, allow_real and r.random() < 0.3)
            if not self.f['dword_real'] and isinstance(e, Ref) and e.t == 'dword' and allow_real:
                pass
            return e
        k = r.random()
        if k < 0.05 and sc.calls_f:
            return self.call(sc, r.choice(sc.calls_f), depth - 1)
        if k < 0.12:
            t = r.choice(['byte', 'short', 'word', 'integer', 'longint'])
            if r.random() < 0.15:
                return Cast(t, self.real_expr(sc, depth - 1))
            return Cast(t, self.expr(sc, t, depth - 1, False))
        if k < 0.17:
            return Neg(self.expr(sc, ctx, depth - 1, False))
        if k < 0.21:
            e = self.expr(sc, ctx, depth - 1, False)
            if is_real(e.ev(ctx, CGen()).t):
                e = Cast('integer', e)  # "not" takes no real
            return Not(e)
        if k < 0.27 and ctx is not None and SIZE[ctx] == 1:
            return self.bool_expr(sc, depth - 1, ctx)
        op = r.choice(['+', '-', '*', 'div', 'mod', 'and', 'or', 'xor', 'shl', 'shr', '+', '-', 'and'])
        l = self.expr(sc, ctx, depth - 1, False)
        if op in ('shl', 'shr'):
            lv = l.ev(ctx, CGen())
            if is_real(lv.t):
                l = Cast('integer', l)
                lv = l.ev(ctx, CGen())
            t = binres(lv.t, lv.t, ctx)
            bits = 8 * SIZE[t]
            if r.random() < 0.7:
                cnt = Const(r.randint(0, bits - 1))
            else:
                cnt = Bin('and', self.int_leaf(sc), Const(bits - 1))
            return Bin(op, l, cnt)
        rr = self.expr(sc, ctx, depth - 1, False)
        if op not in ('+', '-', '*'):
            g = CGen()
            if is_real(l.ev(ctx, g).t):
                l = Cast('integer', l)
            if is_real(rr.ev(ctx, g).t):
                rr = Cast('integer', rr)
        if op in ('div', 'mod'):
            rr = Bin('or', rr, Const(1))
        e = Bin(op, l, rr)
        if e.l.const() is not None and e.r.const() is not None and e.const() is None:
            return l
        return e

    def int_leaf(self, sc):
        opts = [x for x in sc.reads if norm(x[1]) in ('byte', 'word', 'short', 'integer')]
        if not opts:
            return Const(self.rng.randint(0, 255))
        return self.rng.choice(opts)[2](self, sc)

    def real_expr(self, sc, depth):
        r = self.rng
        reals = [x for x in sc.reads if x[1] == 'real']
        ints = [x for x in sc.reads if norm(x[1]) in ('byte', 'short', 'word', 'integer', 'longint')]
        if depth <= 0 or r.random() < 0.3:
            k = r.random()
            if k < 0.45 and reals:
                return r.choice(reals)[2](self, sc)
            if k < 0.7 and ints:
                return r.choice(ints)[2](self, sc)
            if k < 0.8:
                return Cast('real', self.expr(sc, None, 1, False))
            return RConst(r.choice(REAL_CONSTS))
        op = r.choice(['+', '-', '*', '/', '*', '+'])
        l = self.real_expr(sc, depth - 1)
        if op == '/':
            rr = RConst(r.choice([c for c in REAL_CONSTS if float(c) != 0]))
        else:
            rr = self.real_expr(sc, depth - 1)
        if not self.f['real_self'] and isinstance(l, Ref) and isinstance(rr, Ref) and l.p == rr.p:
            rr = RConst('2.0')
        if isinstance(l, RConst) and isinstance(rr, RConst):
            rr = reals and r.choice(reals)[2](self, sc) or Cast('real', self.int_leaf(sc))
            if isinstance(rr, RConst):
                return l
        return Bin(op, l, rr)

    def bool_expr(self, sc, depth, ctx=None, cond=False):
        """A Boolean: 0 or all bits set."""
        r = self.rng
        k = r.random()
        bools = [x for x in sc.reads if x[1] == 'boolean']
        if k < 0.12 and bools and not cond:
            return r.choice(bools)[2](self, sc)
        if depth > 0 and k < 0.35:
            op = r.choice(['and', 'or', 'xor'])
            return Bin(op, self.bool_expr(sc, depth - 1, ctx), self.bool_expr(sc, depth - 1, ctx))
        if depth > 0 and k < 0.42:
            return Not(self.bool_expr(sc, depth - 1, ctx))
        return self.relation(sc, depth, ctx, cond)

    def relation(self, sc, depth, ctx, cond):
        r = self.rng
        op = r.choice(['<', '<=', '=', '<>', '>=', '>'])
        octx = None if cond else ctx
        if r.random() < 0.15:
            l = self.real_expr(sc, min(depth, 1))
            rr = self.real_expr(sc, 0) if r.random() < 0.6 else RConst(r.choice(REAL_CONSTS))
            if not self.f['real_self'] and l.pas() == rr.pas():
                rr = RConst('0.5')
        else:
            l = self.expr(sc, octx, min(depth, 2), False)
            if r.random() < 0.4:
                rr = self.rand_const(octx)
            else:
                rr = self.expr(sc, octx, min(depth, 2), False)
            if not self.f['bool_fold'] and (l.const() is not None or rr.const() is not None):
                pass
            if not self.f['dword_signed_cmp']:
                g = CGen()
                lv, rv = l.ev(octx, g), rr.ev(octx, g)
                def sg(v):
                    return v.const < 0 if v.const is not None else v.t in SIGNED
                if (lv.t == 'dword' and sg(rv)) or (rv.t == 'dword' and sg(lv)):
                    rr = Const(r.randint(0, 1000))
                    if lv.t != 'dword':
                        l = Cast('word', l)
        return Rel(op, l, rr, cond)

    def call(self, sc, fn, depth):
        args = []
        for pname, pt, var in fn.params:
            if var:
                args.append(self.var_arg(sc, pt))
            else:
                args.append(self.expr(sc, norm(pt), depth))
        return Call(fn, args)

    def var_arg(self, sc, t):
        cands = [x for x in sc.writes if x[1] == t]
        return self.rng.choice(cands)[2](self, sc)

    # -- statements -----------------------------------------------------------------------

    def stmts(self, sc, n, depth, loop):
        return [self.stmt(sc, depth, loop) for _ in range(n)]

    def stmt(self, sc, depth, loop):
        """A statement that uses no switched-off feature."""
        for _ in range(20):
            s = self.stmt1(sc, depth, loop)
            g = CGen()
            g.loop_labels = ['x']
            s.c('', g)
            if not any(not self.f.get(e, True) for e in g.events):
                return s
        kind, t, make = sc.writes[0]
        return Assign(make(self, sc), t, RConst('1.5') if t == 'real' else Const(1))

    def stmt1(self, sc, depth, loop):
        r = self.rng
        k = r.random()
        if depth > 0:
            if k < 0.12:
                return If(self.bool_expr(sc, 2, None, True), self.stmts(sc, r.randint(1, 3), depth - 1, loop),
                          self.stmts(sc, r.randint(1, 2), depth - 1, loop) if r.random() < 0.5 else None)
            if k < 0.18:
                return self.case(sc, depth, loop)
            if k < 0.26 and sc.loopvars:
                return self.for_loop(sc, depth)
            if k < 0.31 and sc.counters:
                c = sc.counters.pop()
                body = self.stmts(sc, r.randint(1, 3), depth - 1, True)
                sc.counters.append(c)
                return While(Ref(c.name, c.name, 'byte'), r.randint(1, 6), self.bool_expr(sc, 1, None, False), body)
            if k < 0.35 and sc.counters:
                c = sc.counters.pop()
                body = self.stmts(sc, r.randint(1, 3), depth - 1, True)
                sc.counters.append(c)
                return Repeat(Ref(c.name, c.name, 'byte'), r.randint(1, 6), self.bool_expr(sc, 1, None, False), body)
        if loop and k < 0.42:
            return Jump(self.bool_expr(sc, 1, None, True), r.choice(['break', 'continue']))
        if k < 0.47 and sc.copies:
            kind = r.random()
            if kind < 0.5:
                d, s_, arr = r.choice(sc.copies)
                return WholeCopy(d, s_, arr)
            ra, rv = sc.copies_rec
            idx = Bin('and', self.int_leaf(sc), Const(ra.count - 1))
            el = Indexed(ra, idx)
            return WholeCopy(el, rv, False) if kind < 0.75 else WholeCopy(rv, el, False)
        if k < 0.5 and sc.calls_p:
            return ProcCall(self.call(sc, r.choice(sc.calls_p), 2))
        if k < 0.54:
            ints = [x for x in sc.writes if x[0] == 'var' and x[1] != 'real']
            if ints:
                kind_, t, make = r.choice(ints)
                kind = r.choice(['assign', 'assign', 'setbit', 'clearbit'])
                e = self.expr(sc, norm(t), 2, False) if kind == 'assign' else None
                if e is not None and r.random() < 0.5:
                    e = Const(r.choice([0, 1, 2, 255]))
                ref = make(self, sc)
                if ref.p != 'result':
                    return BitStore(ref, r.randrange(8 * SIZE[norm(t)]), e, kind)
        if k < 0.55 and sc.writes:
            kind, t, make = r.choice(sc.writes)
            if t != 'real':
                return IncDec(make(self, sc), norm(t), r.random() < 0.5)
        return self.assign(sc)

    def assign(self, sc):
        kind, t, make = self.rng.choice(sc.writes)
        target = make(self, sc)
        if t == 'boolean':
            e = self.bool_expr(sc, 2, 'byte')
        else:
            e = self.expr(sc, norm(t), self.rng.randint(1, 4))
        return Assign(target, t, e)

    def case(self, sc, depth, loop):
        r = self.rng
        sel = Bin('and', self.int_leaf(sc), Const(7))
        vals = list(range(8))
        r.shuffle(vals)
        branches = []
        i = 0
        while i < len(vals) and len(branches) < r.randint(1, 4):
            n = r.randint(1, 2)
            branches.append((vals[i:i + n], self.stmts(sc, r.randint(1, 2), depth - 1, loop)))
            i += n
        other = self.stmts(sc, 1, depth - 1, loop) if r.random() < 0.5 else None
        return Case(sel, branches, other)

    def for_loop(self, sc, depth):
        r = self.rng
        v = sc.loopvars.pop()
        t = v.t
        down = r.random() < 0.3
        if t in SIGNED and self.f['signed_loop']:
            a, b = r.randint(-4, 3), r.randint(-4, 4)
        else:
            lo = 0 if t == 'byte' and r.random() < 0.3 else RANGE[t][1] - 5 if r.random() < 0.2 else r.randint(0, 5)
            if t in SIGNED:
                lo = max(lo, 0)
                lo = min(lo, 100)
            a, b = lo + r.randint(0, 3), lo + r.randint(0, 5)
        if down:
            a, b = b, a
        if r.random() < 0.2:
            a, b = b, a  # an empty loop
        self.label_n += 1
        label = 'cont_%d' % self.label_n
        body = self.stmts(sc, r.randint(1, 3), depth - 1, True)
        sc.loopvars.append(v)
        ref = Ref(v.name, v.name, t)
        start = Const(a)
        if not self.f['const_cmp'] and sc.zero is not None:
            # The first test compares start and limit: not two constants.
            start = Bin('+', Ref(sc.zero, sc.zero, 'byte'), Const(a)) if a >= 0 else Bin('-', Const(a), Ref(sc.zero, sc.zero, 'byte'))
        return For(ref, t, start, Const(b), down, body, label)

    # -- the program ----------------------------------------------------------------------

    def program(self):
        r = self.rng
        p = Program()
        p.seed = self.seed
        p.features = dict(self.f)
        size = self.size

        # Records and their variables.
        rec = RecType('TRec', [('f%d' % i, r.choice(INT_TYPES + ['real'] if i else INT_TYPES)) for i in range(r.randint(2, 4))])
        if not self.f['dword_real']:
            pass
        p.records.append(rec)

        scalars = []
        for t in ['byte', 'short', 'word', 'integer', 'longint', 'dword', 'real', 'boolean', 'char']:
            for _ in range(r.randint(1, 2) if t not in ('boolean', 'char') else 1):
                v = Var(self.name('g'), t, volatile=r.random() < 0.3)
                scalars.append(v)
        arrays = []
        for _ in range(r.randint(1, 3)):
            t = r.choice(INT_TYPES)
            lo = r.choice([0, 0, 1, 5]) if not self.f['neg_index'] else r.choice([0, 1, -2, 5])
            arrays.append(Arr(self.name('a'), t, lo, r.choice([2, 4, 8])))
        recarr = Arr(self.name('ra'), None, 0, 4, rec)
        recarr.elem = rec.name
        arrays.append(recarr)
        recvars = [RecVar(self.name('r'), rec)]
        copies = []
        if self.f['elem0']:
            # Partners for whole-array and whole-record assignments.
            for a in [x for x in arrays if not x.rec]:
                twin = Arr(a.name + 'c', a.elem, a.lo, a.count)
                arrays.append(twin)
                copies.append((Ref(twin.name, twin.name, None), Ref(a.name, a.name, None), True))
                copies.append((Ref(a.name, a.name, None), Ref(twin.name, twin.name, None), True))
            recvars.append(RecVar(self.name('r'), rec))
            copies.append((Ref(recvars[1].name, recvars[1].name, None), Ref(recvars[0].name, recvars[0].name, None), False))
        tables = []
        for _ in range(r.randint(1, 2)):
            t = r.choice(['byte', 'word', 'integer', 'longint', 'short'])
            tables.append(Table(self.name('T'), t, [self.rand_value(t) for _ in range(r.choice([4, 8]))]))
        p.tables = tables
        loopvars = [Var(self.name('i'), r.choice(['byte', 'word', 'integer', 'longint'] if self.f['signed_loop'] else ['byte', 'word']))
                    for _ in range(3)]
        counters = [Var(self.name('k'), 'byte') for _ in range(3)]
        p.globals = scalars + arrays + recvars + loopvars + counters

        # What a body may read and write.
        def scalar_ref(v):
            return (lambda g, sc: Ref(v.name, v.name, v.t))

        def elem_ref(a, field=None):
            def make(g, sc):
                if g.chance(0.4):
                    idx = Const(a.lo + g.rng.randrange(0 if g.f['elem0'] else 1, a.count))
                else:
                    masked = Bin('and', g.int_leaf(sc), Const(a.count - 1))
                    idx = masked if a.lo == 0 else Bin('+', Const(a.lo), masked)
                    if not g.f['elem0'] and idx.const() == a.lo:
                        idx = Const(a.lo + 1)  # a folded index names element 0 too
                return Indexed(a, idx, field)
            return make

        def rec_ref(v, f, t):
            return lambda g, sc: Ref('%s.%s' % (v.name, f), '%s.%s' % (v.name, f), t)

        def tab_ref(tb):
            def make(g, sc):
                if g.chance(0.3):
                    return TabRead(tb, Const(g.rng.randrange(tb.count)))
                return TabRead(tb, Bin('and', g.int_leaf(sc), Const(tb.count - 1)))
            return make

        gl_rw = []
        for v in scalars:
            gl_rw.append(('var', v.t, scalar_ref(v)))
        for a in arrays:
            if a.rec:
                for f, t in rec.fields:
                    gl_rw.append(('elem', t, elem_ref(a, (f, t))))
            else:
                gl_rw.append(('elem', a.elem, elem_ref(a)))
        for v in recvars:
            for f, t in rec.fields[0 if self.f['elem0'] else 1:]:
                gl_rw.append(('field', t, rec_ref(v, f, t)))
        gl_read = list(gl_rw) + [('tab', tb.elem, tab_ref(tb)) for tb in tables]

        # Routines: functions first (pure), then procedures; each calls only earlier ones.
        funcs, procs = [], []
        for i in range(r.randint(1, 3)):
            fn = self.routine(p, 'F', funcs, [], True, tables, tab_ref)
            funcs.append(fn)
        for i in range(r.randint(1, 3)):
            pr = self.routine(p, 'P', funcs, procs, False, tables, tab_ref, gl_read, gl_rw, loopvars, counters)
            procs.append(pr)
        p.routines = funcs + procs

        zero = Var('z0', 'byte', volatile=True)
        p.globals.append(zero)
        sc = Scope(gl_read, gl_rw, funcs, procs, list(loopvars), list(counters), False, 'z0')
        sc.copies = copies
        sc.copies_rec = (recarr, Ref(recvars[0].name, recvars[0].name, None))
        # Every global gets a first value.
        init = []
        for v in scalars:
            init.append(Assign(Ref(v.name, v.name, v.t), v.t,
                               RConst(self.rand_value('real')) if v.t == 'real' else
                               Const(self.rand_value(norm(v.t) if v.t != 'boolean' else 'byte') if v.t != 'boolean'
                                     else r.choice([0, 255]))))
        for a in arrays:
            for k in range(0 if self.f['elem0'] else 1, a.count):
                if a.rec:
                    for f, t in rec.fields:
                        init.append(Assign(Indexed(a, Const(a.lo + k), (f, t)), t, self.init_value(t)))
                else:
                    init.append(Assign(Indexed(a, Const(a.lo + k)), a.elem, self.init_value(a.elem)))
        for v in recvars:
            for f, t in rec.fields[0 if self.f['elem0'] else 1:]:
                init.append(Assign(Ref('%s.%s' % (v.name, f), '%s.%s' % (v.name, f), t), t, self.init_value(t)))
        for v in loopvars + counters + [zero]:
            init.append(Assign(Ref(v.name, v.name, v.t), v.t, Const(0)))

        # The interrupt routine works on globals of its own.
        tail = []
        if self.f.get('isr', True):
            ticks = Var('ticks', 'byte', volatile=True, compare=False)
            idle = Var('idle', 'byte', volatile=True, compare=False)
            own = [Var(self.name('q'), t) for t in r.sample(['byte', 'word', 'integer', 'longint', 'short'], 3)]
            p.globals += [ticks, idle] + own
            init += [Assign(Ref('ticks', 'ticks', 'byte'), 'byte', Const(0))]
            init += [Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))) for v in own]
            isr_rw = [('var', v.t, scalar_ref(v)) for v in own]
            full = self.f['isr_frame']
            isr_locals = [Var(self.name('z'), r.choice(['byte', 'word', 'longint'])) for _ in range(2)] if full else []
            lrw = [('var', v.t, scalar_ref(v)) for v in isr_locals]
            isc = Scope(isr_rw + lrw, isr_rw + lrw, funcs if full else [], [], [], [], True)
            isr = Routine('TimerTick', [], None, isr_locals, self.stmts(isc, r.randint(2, 4), 1, False), False)
            isr.prologue = [Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))) for v in isr_locals]
            isr.guard = p.isr_ticks
            p.isr = isr
        p.main = init
        n = max(3, int(r.randint(6, 16) * size))
        p.tail = self.stmts(sc, n, 3, False)
        return p

    def init_value(self, t):
        if t == 'real':
            return RConst(self.rand_value('real'))
        return Const(self.rand_value(norm(t)))

    def routine(self, p, prefix, funcs, procs, pure, tables, tab_ref, gl_read=None, gl_rw=None,
                loopvars=None, counters=None):
        r = self.rng
        name = self.name(prefix)
        params = []
        for i in range(r.randint(0 if not pure else 1, 3)):
            t = r.choice(['byte', 'short', 'word', 'integer', 'longint', 'dword', 'real'])
            var = (not pure) and r.random() < 0.35 and t != 'real'
            params.append(('p%d' % i, t, var))
        result = r.choice(['byte', 'word', 'integer', 'longint', 'short', 'real']) if pure else None
        locals_ = [Var('l%d' % i, r.choice(['byte', 'word', 'integer', 'longint'])) for i in range(r.randint(0, 2))]
        lloop = Var('li', 'byte')
        lcount = Var('lk', 'byte')
        locals_ += [lloop, lcount]

        def local_ref(n, t):
            return lambda g, sc: Ref(n, n, t)

        def param_ref(n, t, var):
            if var:
                return lambda g, sc: Ref(n, '(*%s)' % n, t)
            return lambda g, sc: Ref(n, n, t)

        reads = [('var', t, param_ref(n, t, v)) for n, t, v in params]
        reads += [('var', v.t, local_ref(v.name, v.t)) for v in locals_ if v not in (lloop, lcount)]
        writes = [x for x in reads]
        if pure:
            writes = [('var', v.t, local_ref(v.name, v.t)) for v in locals_ if v not in (lloop, lcount)]
            writes += [('var', t, param_ref(n, t, False)) for n, t, v in params]
            if result:
                writes.append(('var', result, local_ref('result', result)))
            reads += [('tab', tb.elem, tab_ref(tb)) for tb in tables]
        else:
            reads += gl_read
            writes += gl_rw
        sc = Scope(reads, writes, list(funcs), list(procs), [lloop], [lcount], pure)
        fn = Routine(name, params, result, [v for v in locals_], [], pure)
        fn.prologue = [Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))) for v in locals_]
        if result:
            fn.prologue.append(Assign(Ref('result', 'result', result), result, self.init_value(result)))
        fn.body = self.stmts(sc, r.randint(1, 4), 2, False)
        if result:
            for _ in range(20):
                last = Assign(Ref('result', 'result', result), result, self.expr(sc, norm(result), 3))
                g = CGen()
                last.c('', g)
                if not any(not self.f.get(e, True) for e in g.events):
                    break
            else:
                last = Assign(Ref('result', 'result', result), result, self.init_value(result))
            fn.body.append(last)
        return fn


def generate(seed, features=None, size=1.0):
    return Gen(seed, features, size).program()
