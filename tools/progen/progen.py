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
- a comparison's sides are typed by themselves (not by the value that receives it); a side
  narrower than the other that computes its value is computed in the comparison's type,
  which is wide enough for both values and signed when either is; its value is 0 or all
  bits set in the context's type (a byte in conditions);
- literals are typed by their value (byte, word, longint, short, integer), and operations on
  two literals are folded exactly;
- unary minus works in a signed type that holds the operand, "not" is the bitwise
  complement, division truncates toward zero, and the most negative value divided by -1
  is itself;
- a shift by a count held in a variable counts all of it: at or beyond the width every bit
  goes out (a signed right shift leaves the sign);
- a case label is compared with the selector as "=" compares, by value.

Nothing in a generated program is undefined: integer divisors are "or 1" (a real divisor
below 1 in an integer context is 0, and the twin divides by it as the run-time routines
do), indexes are masked into the array, constant shift counts stay below the width, loops count
their passes, functions change nothing but their locals, and the interrupt routine works
on globals of its own.

A program runs on one of several chips (CHIPS: the ATmega16; the ATmega8, whose calls must
wrap around without CALL; the small-RAM ATtiny2313 and ATtiny13, with little programs
that still have interrupts, locals and calls) at a clock that may not be whole MHz. Beside
the timer interrupt, whose routine works on globals of its own, a program may raise its
external interrupt 0 itself (its pin an output, any change): that routine changes volatile
globals that the program reads before and after, in straight-line code. Globals, typed
constants, tables and routines may live in one or two units. Delays are timed with timer 1
and checked against the asked cycles (Program.measures), without the twin.

A program may also call, from its main block, a straight-line procedure whose two var
parameters, two pointers and two arrays name the same memory in changing ways (Aliasing),
the pointers set to elements and record fields, and a pointer to a pointer ("@" of a
pointer variable) read, stored and retargeted through: which element or field each
argument and each pointer names is known when the program is generated, so every access
stays inside its variable whatever the reducer drops. The shape "aliasing" makes short
programs around several of them.

The names of a program hide one another as the dialect allows: routines nested in
procedures declare parameters and locals named like globals and like the outer routine's
(they never name the outer routine's variables, which the dialect refuses), and parameters
and locals may be named like routines. Routines may be declared forward (a routine called
before its body has no locals unless forward_locals is on). Globals may be
overlaid with "absolute" (the twin's views of one buffer), and units may declare pointer,
array and alias types that the program's globals use. Shift counts may be held in variables
of any width (256 and beyond, negative), byte arithmetic is compared against wider values,
and case statements run over variables of any width with labels at the limits of the
selector's type and variables of other types as labels. What the dialect refuses of these
(a nested routine naming its outer routine's variable, a label beyond the selector's type)
a program may carry as one variant (Program.refusals) that the runner builds and expects
to fail with that error.

Features that a known compiler fault would trip can be left out one by one (FEATURES), so a
fixed-seed batch stays green until the fault is mended.
"""

import math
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
# The twin's buffer that the globals declared absolute are views of.
OVERLAY = 'ovl_'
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
    'isr_shared': 'volatile globals that an interrupt routine (raised by the program) changes, read again '
                  'in straight-line code',
    'io_read': 'I/O registers read after the program wrote them',
    'loop_widths': 'for loops of every width and direction with computed limits, one control-variable '
                   'name in several routines',
    'case_computed': 'case branches with several computed labels',
    'small_chip': 'programs for the small-RAM chips ATtiny2313 and ATtiny13',
    'main_locals': 'variables of the main block (declared after the routines)',
    'no_jmp': 'large programs for the ATmega8, which has no CALL and JMP',
    'pointer': 'pointers moved by volatile offsets',
    'units': 'globals, typed constants and routines in two or three units',
    'odd_clock': 'clocks that are not whole MHz, and the run-time delays measured in cycles',
    'aliasing': 'straight-line procedures over two arrays, two pointers into them and two var parameters '
                'that alias elements and record fields, read and stored through all of them',
    'ptr_addr': 'in those procedures, pointers set to record fields, and a pointer to a pointer: "@" of a '
                'pointer variable, read, stored and retargeted through it',
    'absolute': 'globals overlaid with "absolute": scalars and arrays of every width sharing bytes',
    'forward': 'routines declared forward; those without locals have their bodies after every other '
               'routine\'s and are called before them',
    'forward_locals': 'routines with locals (or nested routines) declared forward and called before their bodies',
    'routine_names': 'parameters and locals named like routines, which they hide',
    'nested': 'routines nested in procedures, their parameters and locals named like globals and like the '
              'locals of the routine around them',
    'wide_shift': 'shifts by counts held in word, integer, longint and dword variables, 256 and beyond',
    'cmp_widths': 'comparisons of byte arithmetic against wider values',
    'case_range': 'case statements over variables of every width with labels at the limits of the selector\'s '
                  'type, and labels that are variables of other types',
    'unit_types': 'pointer, array and alias types that a unit declares, used by the program',
    'refused': 'a variant of the program that the dialect refuses (a nested routine naming its outer '
               'routine\'s variable, a case label beyond its selector\'s type): its build must fail with '
               'that error',
}


class Chip:
    """What the generator needs to know of a chip: its names, memories, vectors and the
    registers of timer 0, timer 1 and the external interrupt 0."""

    def __init__(self, name, dev, flash, ram, vec_words, t0_vec, tccr0, timsk, toie0, gicr, int0_port,
                 int0_mask, timer1, small):
        self.name, self.dev, self.flash, self.ram = name, dev, flash, ram
        self.vec_words, self.t0_vec = vec_words, t0_vec
        self.tccr0, self.timsk, self.toie0 = tccr0, timsk, toie0
        self.gicr, self.int0_port, self.int0_mask = gicr, int0_port, int0_mask
        self.int0_ddr = 'DDR' + int0_port[-1]
        self.timer1, self.small = timer1, small

    def org(self, vector):
        return vector * self.vec_words


CHIPS = {
    'atmega16': Chip('atmega16', 'ATMEGA16', 16384, 1024, 2, 9, 'TCCR0', 'TIMSK', 1, 'GICR', 'PORTD', 4, True, False),
    # 8 KB without CALL and JMP: calls and jumps farther than 2K words wrap around.
    'atmega8': Chip('atmega8', 'ATMEGA8', 8192, 1024, 1, 9, 'TCCR0', 'TIMSK', 1, 'GICR', 'PORTD', 4, True, False),
    'attiny2313': Chip('attiny2313', 'ATTINY2313', 2048, 128, 1, 6, 'TCCR0B', 'TIMSK', 2, 'GIMSK', 'PORTD', 4,
                       True, True),
    'attiny13': Chip('attiny13', 'ATTINY13', 1024, 64, 1, 3, 'TCCR0B', 'TIMSK0', 2, 'GIMSK', 'PORTB', 2, False, True),
}
# Clocks (MHz) that are not whole: the run-time delays must still last what they are asked.
ODD_CLOCKS = ['7.3728', '3.6864', '11.0592', '14.7456', '1.8432', '9.8304']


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


class TConst(Expr):
    """A typed constant (name: type = value): its value in its type."""

    def __init__(self, name, t, v):
        self.name, self.t, self.v = name, t, v

    def const(self):
        return self.v

    def pas(self):
        return self.name

    def ev(self, ctx, g):
        return const_v(self.v, self.t)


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
        k = self.idx.const()
        return None if k is None else self.tab.values[k]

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
        if shift and getattr(self.r, 'wide', False):
            # A count held in a variable of its own width: every bit of it counts, and a count
            # at or beyond the width shifts every bit out (a signed value's sign stays).
            g.events.add('wide_shift')
            cnt = '(uint32_t)(%s)(%s)' % (UT[SIZE[r.t]], r.c)
            if op == 'shl':
                return V(t, '((%s)shl_w((uint32_t)(%s)(%s), %s))' % (c, uw, l.c, cnt))
            if t in SIGNED:
                return V(t, '((%s)sar_w((int32_t)(%s)(%s), %s))' % (c, c, l.c, cnt))
            return V(t, '((%s)shr_w((uint32_t)(%s)(%s), %s))' % (c, u, l.c, cnt))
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
        # The value that receives the comparison does not type its sides.
        l = self.l.ev(None, g)
        r = self.r.ev(None, g)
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
        # A side narrower than the other that computes its value is computed in the common
        # type; sides of one width keep their own arithmetic.
        def computed(e):
            return isinstance(e, (Bin, Neg, Not)) and e.const() is None
        if SIZE[r.t] < SIZE[l.t] and computed(self.r):
            r = self.r.ev(common, g)
            g.events.add('cmp_widths')
        elif SIZE[l.t] < SIZE[r.t] and computed(self.l):
            l = self.l.ev(common, g)
            g.events.add('cmp_widths')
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
        self.at = None  # declared absolute: (address, offset in the overlay)
        self.tname = None  # the alias type a unit declares, when it is one

    def size(self):
        return SIZE[self.t]


class PtrVar(Var):
    """A pointer to elements of type elem (its address differs between the builds: it is not
    compared). `twin`: the twin declares it too (it is read through)."""

    def __init__(self, name, elem, volatile=False, twin=False):
        Var.__init__(self, name, 'word', volatile, compare=False)
        self.elem, self.twin = elem, twin


class Arr:
    def __init__(self, name, elem, lo, count, rec=None):
        self.name, self.elem, self.lo, self.count, self.rec = name, elem, lo, count, rec
        self.compare = True
        self.at = None
        self.tname = None  # the array type a unit declares, when it is one

    def size(self):
        return self.count * (sum(SIZE[t] for _, t in self.rec.fields) if self.rec else SIZE[self.elem])


class RecVar:
    def __init__(self, name, rec):
        self.name, self.rec = name, rec
        self.compare = True

    def size(self):
        return sum(SIZE[t] for _, t in self.rec.fields)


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
            labels = ', '.join(str(v) if isinstance(v, int) else v.pas() for v in vals)
            # A name right before a colon that ends the line is a statement label.
            colon = ':' if isinstance(vals[-1], int) else ' :'
            lines.append(ind + '  %s%s\n%s%s' % (labels, colon, b, '' if last else ';'))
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
            # A computed label is read in the selector's type, as a value stored into it.
            tests = ' || '.join('(!%s)' % (Rel('<>', Ref('sel', 'sel', sv.t), Const(v)).test_c(None, g)
                                           if isinstance(v, int) else
                                           Rel('<>', Ref('sel', 'sel', sv.t), v).test_c(sv.t, g))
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


class Trigger(Stmt):
    """Raises the external interrupt 0 from the program: its pin is an output and the
    interrupt comes on any change, so toggling the pin runs the interrupt routine at once."""

    def __init__(self, chip):
        self.port, self.mask = chip.int0_port, chip.int0_mask

    # The routine works only when armed and disarms itself: simavr runs an interrupt routine
    # that ends with SEI and RETI twice for one edge, real chips once. The program waits for
    # it: a chip takes an interrupt only after the next instruction or more, so the routine of
    # one edge could come after the next trigger has armed it, and that trigger's would then
    # find it disarmed (a count that follows the instructions the compiler chose).
    def pas(self, ind):
        return (ind + 'armed := 1;\n' + ind + '%s := %s xor %d;\n' % (self.port, self.port, self.mask) +
                ind + 'while armed <> 0 do;')

    def c(self, ind, g):
        return (ind + 'armed = 1;\n' + ind + '%s ^= %d;\n' % (self.port, self.mask) +
                ind + 'while (armed != 0) ;')


class PtrOp(Stmt):
    """A pointer set to an array, moved by a volatile offset, and written or read through:
    p := @arr; k := offset; p := p + k; then p^ := e or target := p^ (op e)."""

    def __init__(self, ptr, arr, kvar, offset, store, e=None, target=None, op=None):
        self.ptr, self.arr, self.kvar, self.offset = ptr, arr, kvar, offset
        self.store, self.e, self.target, self.op = store, e, target, op

    def pas(self, ind):
        L = ['%s := @%s;' % (self.ptr.name, self.arr.name),
             '%s := %s;' % (self.kvar.name, self.offset.pas()),
             '%s := %s + %s;' % (self.ptr.name, self.ptr.name, self.kvar.name)]
        if self.store:
            L.append('%s^ := %s;' % (self.ptr.name, self.e.pas()))
        elif self.op:
            L.append('%s := %s^ %s %s;' % (self.target.pas(), self.ptr.name, self.op, par(self.e)))
        else:
            L.append('%s := %s^;' % (self.target.pas(), self.ptr.name))
        return '\n'.join(ind + x for x in L)

    def c(self, ind, g):
        el = self.arr.elem
        ct = CT[el]
        k = store_c('byte', self.offset.ev('byte', g), g)
        # The pointer moves by bytes: the offset counts bytes whatever the target's size.
        at = '(*(volatile %s *)((uint8_t *)%s + %s))' % (ct, self.arr.name, self.kvar.name)
        L = ['%s = %s;' % (self.kvar.name, k)]
        if self.store:
            L.append('%s = %s;' % (at, store_c(el, self.e.ev(norm(el), g), g)))
        else:
            tt = self.target.t() if isinstance(self.target, Indexed) else self.target.t
            tref = self.target.cref(g) if isinstance(self.target, Indexed) else self.target.c
            if self.op:
                v = Bin(self.op, Ref(at, at, el), self.e).ev(norm(tt), g)
            else:
                v = V(el, at)
            L.append('%s = %s;' % (tref, store_c(tt, v, g)))
        return '\n'.join(ind + x for x in L)


# What timing a delay adds to the cycles it spends: starting timer 1 and reading it back
# (under --no-prepare-operands each access saves and restores its register).
MEASURE_CYCLES = 8
# The run-time delays' own calls, arguments and returns: DelayUs hands five bytes on to
# DelayUsPasses (about 80 cycles, 100 when no operand is prepared, 2 more with long calls),
# DelayMs about 30.
CALL_CYCLES = {'DelayUs': 104, 'DelayMs': 40}


def delay_bounds(kind, n, mhz):
    """The cycles timer 1 may count for the delay `kind`(n) at `mhz`: never fewer than asked,
    and no more than the asked time plus the calls and the rounding the delay is built with.
    The built-ins round the asked time to the nearest cycle. Both run-time delays wait in
    10 ms passes that round to the nearest cycle, then DelayMs spends clock_khz cycles a
    millisecond and DelayUs counts the rest in short passes of US_STEP microseconds at
    clock_khz, rounded to the nearest pass (see Uses/delays.apas)."""
    exact = n * mhz * (1000 if kind.endswith(('ms', 'Ms')) else 1)
    if kind.startswith('delay_'):
        return round(exact), round(exact) + MEASURE_CYCLES
    khz = round(mhz * 1000)
    if kind == 'DelayMs':
        rounding = abs(khz - mhz * 1000) * (n % 10) + n // 10 / 2 + 1
    else:
        us_khz = khz + (28 // (khz + 1)) * 28
        step = -(-7000 // us_khz)
        rounding = step / 2 * mhz + abs(us_khz - mhz * 1000) * (n % 10000) / 1000 + n // 10000 / 2 + 1
    return math.ceil(exact), int(exact + rounding) + CALL_CYCLES[kind] + MEASURE_CYCLES


class Measure(Stmt):
    """A delay timed by timer 1 counting every cycle: the count lands in two bytes that the
    runner checks against the asked time (the C twin has no part in it)."""

    def __init__(self, call, lo, hi, cli):
        self.call, self.lo, self.hi, self.cli = call, lo, hi, cli

    def pas(self, ind):
        L = (['cli;'] if self.cli else []) + [
            'TCCR1B := 0;', 'TCNT1H := 0;', 'TCNT1L := 0;', 'TCCR1B := 1;', self.call + ';',
            # Read while it runs (the low byte first: it latches the high one).
            '%s := TCNT1L;' % self.lo, '%s := TCNT1H;' % self.hi, 'TCCR1B := 0;'] + (['sei;'] if self.cli else [])
        return '\n'.join(ind + x for x in L)

    def c(self, ind, g):
        return ind + ';'


# ---------------------------------------------------------------------------------------------
# Routines


class Routine:
    def __init__(self, name, params, result, locals_, body, pure):
        self.name, self.params, self.result = name, params, result  # params: [(name, type, var)]
        self.locals, self.body, self.pure = locals_, body, pure  # locals: [Var]
        self.prologue = []  # statements the reducer keeps (locals' first values)
        self.guard = None  # an interrupt routine: works only while ticks < guard, counts ticks
        self.armed = False  # the external interrupt's routine: works only when armed, disarms, counts hits
        self.org = None  # an interrupt routine: the address of its vector
        self.nested = []  # routines declared inside this one (the twin has them outside)

    def statements(self):
        if self.armed:
            # Out of the reducer's reach, like the guard below: a routine that works unarmed
            # counts simavr's second run of it.
            armed, hits = Ref('armed', 'armed', 'byte'), Ref('hits', 'hits', 'byte')
            return self.prologue + [If(Rel('<>', armed, Const(0), True),
                                       [Assign(armed, 'byte', Const(0)),
                                        Assign(hits, 'byte', Bin('+', hits, Const(1)))] + self.body)]
        if self.guard is None:
            return self.prologue + self.body
        # Counts only the passes that work: a main program that runs for more than 256 ticks
        # must not see the count wrap around and the routine work again.
        ticks = Ref('ticks', 'ticks', 'byte')
        return [If(Rel('<', ticks, Const(self.guard), True),
                   self.prologue + self.body + [Assign(ticks, 'byte', Bin('+', ticks, Const(1)))])]

    def head(self):
        ps = '; '.join(('var ' if v else '') + '%s: %s' % (n, t) for n, t, v in self.params)
        head = ('function %s(%s): %s;' % (self.name, ps, self.result) if self.result else
                'procedure %s(%s);' % (self.name, ps))
        return head.replace('()', '') if not self.params else head

    def pas(self):
        lines = [self.head()]
        if self.locals:
            lines.append('var')
            lines += ['  %s: %s;' % (v.name, v.t) for v in self.locals]
        for n in self.nested:
            lines += ['  ' + x if x else x for x in n.pas().split('\n')]
        lines.append('begin')
        lines += [s.pas('  ') for s in self.statements()]
        lines.append('end;')
        return '\n'.join(lines)

    def c(self, g):
        ps = ', '.join(('%s *%s' if v else '%s %s') % (CT[t], n) for n, t, v in self.params) or 'void'
        head = 'static __attribute__((noinline)) %s %s(%s)' % (CT[self.result] if self.result else 'void',
                                                              self.name, ps)
        lines = [n.c(g) for n in self.nested] + [head + ' {']
        if self.result:
            lines.append('  %s result;' % CT[self.result])
        lines += ['  %s %s;' % (CT[v.t], v.name) for v in self.locals]
        lines += [s.c('  ', g) for s in self.statements()]
        if self.result:
            lines.append('  return result;')
        lines.append('}')
        return '\n'.join(lines)


class PtrSet(Stmt):
    """A pointer set to an element: p := @arr[k], or p := @arr[k0] and then moved by the bytes
    from element k0 to element k (p := p + n)."""

    def __init__(self, ptr, arr, k, k0=None, cptr=None):
        self.ptr, self.arr, self.k, self.k0 = ptr, arr, k, k0
        self.cptr = cptr or ptr  # the pointer in C: (*pp) for pp^

    def pas(self, ind):
        if self.k0 is None:
            return ind + '%s := @%s[%d];' % (self.ptr, self.arr.name, self.k + self.arr.lo)
        n = (self.k - self.k0) * SIZE[self.arr.elem]
        return (ind + '%s := @%s[%d];\n' % (self.ptr, self.arr.name, self.k0 + self.arr.lo) +
                ind + '%s := %s %s %d;' % (self.ptr, self.ptr, '-' if n < 0 else '+', abs(n)))

    def c(self, ind, g):
        return ind + '%s = &%s[%d];' % (self.cptr, self.arr.name, self.k)


class Aliasing(Routine):
    """A straight-line procedure (var v1; var v2) over two arrays, a pointer into each (a local
    or a global of its own), a record and, with ptr_addr, a pointer to the first pointer: the
    pointers are set first, outside the reducer's reach, so that no access ever leaves its
    variable, whichever of the statements that move them the reducer drops."""

    def __init__(self, name, params, body, ptrs, ptypes, pp=None):
        Routine.__init__(self, name, params, None, [], body, False)
        self.ptrs = ptrs  # [(name, array, first element, global)]
        self.ptypes = ptypes  # pointer name -> its declared type
        self.pp = pp  # (name, the pointer it points to first, global) or None

    def statements(self):
        out = [PtrSet(n, a, k) for n, a, k, _ in self.ptrs]
        if self.pp:
            out.append(Raw('%s := @%s;' % self.pp[:2], '%s = &%s;' % self.pp[:2]))
        return out + self.prologue + self.body

    def pas(self):
        ps = '; '.join('var %s: %s' % (n, t) for n, t, _ in self.params)
        lines = ['procedure %s(%s);' % (self.name, ps)]
        local = [(n, self.ptypes[n]) for n, a, _, gl in self.ptrs if not gl]
        if self.pp and not self.pp[2]:
            local.append((self.pp[0], '^' + self.ptypes[self.pp[1]]))
        if local:
            lines.append('var')
            lines += ['  %s: %s;' % x for x in local]
        lines.append('begin')
        lines += [s.pas('  ') for s in self.statements()]
        lines.append('end;')
        return '\n'.join(lines)

    def c(self, g):
        elem = dict((n, a.elem) for n, a, _, _ in self.ptrs)
        lines = ['static %s *%s;' % (CT[a.elem], n) for n, a, _, gl in self.ptrs if gl]
        if self.pp and self.pp[2]:
            lines.append('static %s **%s;' % (CT[elem[self.pp[1]]], self.pp[0]))
        ps = ', '.join('%s *%s' % (CT[t], n) for n, t, _ in self.params)
        lines.append('static __attribute__((noinline)) void %s(%s) {' % (self.name, ps))
        lines += ['  %s *%s;' % (CT[a.elem], n) for n, a, _, gl in self.ptrs if not gl]
        if self.pp and not self.pp[2]:
            lines.append('  %s **%s;' % (CT[elem[self.pp[1]]], self.pp[0]))
        lines += [s.c('  ', g) for s in self.statements()]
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
/* Shifts by a whole count: at or beyond the width every bit goes out. */
static uint32_t shl_w(uint32_t v, uint32_t c) { return c >= 32 ? 0 : v << c; }
static uint32_t shr_w(uint32_t v, uint32_t c) { return c >= 32 ? 0 : v >> c; }
static int32_t sar_w(int32_t v, uint32_t c) { return v >> (c >= 31 ? 31 : c); }
'''


class Unit:
    """A unit of the program: globals, typed constants, tables and routines that see only
    what the unit and the units before it declare."""

    def __init__(self, name):
        self.name = name
        self.globals, self.tables, self.tconsts, self.routines = [], [], [], []
        self.types = []  # (name, text): pointer, array and alias types it declares


def pas_decls(L, tconsts, tables, globals_):
    if tconsts or tables:
        L.append('const')
        for k in tconsts:
            L.append('  %s: %s = %s;' % (k.name, k.t, k.v))
        for t in tables:
            L.append('  %s: array[%d] of %s = (%s);' % (t.name, t.count, t.elem, ', '.join(str(v) for v in t.values)))
        L.append('')
    if globals_:
        L.append('var')
    for v in globals_:
        if isinstance(v, PtrVar):
            L.append('  %s: %s;%s' % (v.name, v.tname or '^' + v.elem, ' volatile;' if v.volatile else ''))
        elif isinstance(v, Var):
            L.append('  %s: %s;%s' % (v.name, v.tname or v.t, ' volatile;' if v.volatile else ''))
        elif isinstance(v, Arr):
            el = v.rec.name if v.rec else v.elem
            L.append('  %s: %s;' % (v.name, v.tname or 'array[%d..%d] of %s' % (v.lo, v.lo + v.count - 1, el)))
        else:
            L.append('  %s: %s;' % (v.name, v.rec.name))
        if getattr(v, 'at', None) is not None:
            L[-1] += ' absolute $%04X;' % v.at[0]
    if globals_:
        L.append('')


def isr_pas(routine):
    text = routine.pas().split('\n')
    text.insert(1, 'org %d;' % routine.org)
    return text + ['']


class Program:
    def __init__(self):
        self.records = []
        self.types = []  # (name, text): the program's other named types
        self.forward = set()  # names of routines declared forward
        # Whether a routine declared forward that has locals or nested routines has its body last
        # (called before it) or in its place; one without them always has its body last.
        self.forward_locals = True
        self.setup = []  # the main block's first statements, out of the reducer's reach (pointers)
        self.refusals = []  # (list, item, error, what): an item that, added to the list, makes the
        # program one the dialect refuses with that error
        self.tables = []
        self.tconsts = []
        self.globals = []  # Var, Arr, RecVar
        self.routines = []
        self.isr = None  # Routine without parameters
        self.ext = None  # the routine of the external interrupt the program raises
        self.main = []
        self.isr_ticks = 3
        self.seed = None
        self.features = {}
        self.tail = []
        self.chip = CHIPS['atmega16']
        self.clock = '8'  # MHz, as the project states it
        self.units = []
        self.uses = []  # library units
        self.main_locals = []
        self.measures = []  # (low byte, high byte, least, most, what): delays timed in cycles

    # Names of every global that the C twin and the program share, with their sizes.
    def compared(self):
        out = []
        for v in self.globals + [g for u in self.units for g in u.globals]:
            if getattr(v, 'compare', True):
                out.append(v.name)
        return out

    def all_globals(self):
        return [g for u in self.units for g in u.globals] + self.globals

    def twin_views(self):
        """The globals that the twin holds inside another: name -> (its symbol, offset, size)."""
        return dict((v.name, (OVERLAY, v.at[1], v.size())) for v in self.all_globals()
                    if getattr(v, 'at', None) is not None)

    def files(self):
        """The program's source files: (name, text), the program first."""
        return [('pg.apas', self.pas())] + [(u.name + '.apas', self.unit_pas(i)) for i, u in enumerate(self.units)]

    def unit_pas(self, i):
        u = self.units[i]
        L = ['// progen seed %s' % self.seed, 'unit %s;' % u.name, '']
        if i:
            L += ['uses %s;' % ', '.join(x.name for x in self.units[:i]), '']
        for name, text in u.types:
            L += ['type', '  %s = %s;' % (name, text), '']
        pas_decls(L, u.tconsts, u.tables, u.globals)
        for r in u.routines:
            L.append(r.pas())
            L.append('')
        L.append('end.')
        return '\n'.join(L) + '\n'

    def enable(self):
        """The statements that start the interrupts: (dialect, C)."""
        ch = self.chip
        out = []
        if self.isr:
            out += [('TCNT0 := 0;', 'TCNT0 = 0;'), ('%s := %d;' % (ch.timsk, ch.toie0), '%s = %d;' % (ch.timsk, ch.toie0)),
                    ('%s := 2;' % ch.tccr0, '%s = 2;' % ch.tccr0)]
        if self.ext:
            # Any change before the pin turns output: simavr starts polling a pin that goes
            # low while the interrupt senses the low level (the mode after reset) and goes on
            # raising it after the mode changed, so the routine would run again and again and
            # starve the main program.
            out += [('MCUCR := 1;', 'MCUCR = 1;'),
                    ('%s := %d;' % (ch.int0_ddr, ch.int0_mask), '%s = %d;' % (ch.int0_ddr, ch.int0_mask)),
                    ('%s := 64;' % ch.gicr, '%s = 64;' % ch.gicr)]
        if self.uses_io():
            out += [('DDRB := 255;', 'DDRB = 255;')]
        if self.isr or self.ext:
            out += [('sei;', 'sei();')]
        return out

    def uses_io(self):
        return 'PINB' in ''.join(s.pas('') for s in self.tail) + ''.join(r.pas() for r in self.routines)

    def pas(self):
        L = ['// progen seed %s' % self.seed, 'program pg;', '']
        uses = self.uses + [u.name for u in self.units]
        if uses:
            L += ['uses %s;' % ', '.join(uses), '']
        # Every type declaration of the dialect has its own word "type".
        for r in self.records:
            L.append('type')
            L.append('  %s = record' % r.name)
            L += ['    %s: %s;' % (f, t) for f, t in r.fields]
            L.append('  end;')
            L.append('')
        for name, text in self.types:
            L += ['type', '  %s = %s;' % (name, text), '']
        pas_decls(L, self.tconsts, self.tables, self.globals)
        declared = [r for r in self.routines if r.name in self.forward]
        for r in declared:
            L += [r.head() + ' forward;', '']
        late = [r for r in declared if self.forward_locals or not (r.locals or r.nested)]
        for r in [r for r in self.routines if r not in late] + late:
            L.append(r.pas())
            L.append('')
        if self.isr:
            L += isr_pas(self.isr)
        if self.ext:
            L += isr_pas(self.ext)
        if self.main_locals:
            # Declared after the routines: variables of the main block, in its frame.
            L.append('var')
            L += ['  %s: %s;' % (v.name, v.t) for v in self.main_locals]
            L.append('')
        L.append('begin')
        L += [s.pas('  ') for s in self.setup + self.main]
        L += ['  ' + a for a, _ in self.enable()]
        L += [s.pas('  ') for s in self.tail]
        if self.isr:
            L += ['  while ticks < %d do idle := idle + 1;' % self.isr_ticks]
        if self.isr or self.ext:
            L += ['  cli;']
        L.append('end.')
        return '\n'.join(L) + '\n'

    def c(self):
        g = CGen()
        L = [C_HEAD]
        for r in self.records:
            L.append('struct %s { %s } __attribute__((packed));' % (
                r.name, ' '.join('%s %s;' % (CT[t], f) for f, t in r.fields)))
        tconsts = [k for u in self.units for k in u.tconsts] + self.tconsts
        for k in tconsts:
            L.append('static const %s %s = %s;' % (CT[k.t], k.name, c_int(k.v)))
        for t in [t for u in self.units for t in u.tables] + self.tables:
            L.append('static const %s %s[%d] = {%s};' % (CT[t.elem], t.name, t.count,
                                                       ', '.join(c_int(v) for v in t.values)))
        overlay = [v for v in self.all_globals() if getattr(v, 'at', None) is not None]
        if overlay:
            # The globals declared absolute are views of one buffer (the twin is built without
            # strict aliasing).
            L.append('uint8_t %s[%d];' % (OVERLAY, max(v.at[1] + v.size() for v in overlay)))
            for v in overlay:
                if isinstance(v, Arr):
                    L.append('#define %s (*(%s (*)[%d])(%s + %d))' % (v.name, CT[v.elem], v.count, OVERLAY, v.at[1]))
                else:
                    L.append('#define %s (*(%s *)(%s + %d))' % (v.name, CT[v.t], OVERLAY, v.at[1]))
        for v in self.all_globals():
            if isinstance(v, PtrVar) and not v.twin:
                continue  # the twin reaches the arrays directly
            if getattr(v, 'at', None) is not None:
                continue
            if isinstance(v, PtrVar):
                L.append('%s *%s;' % (CT[v.elem], v.name))
            elif isinstance(v, Var):
                L.append('%s%s %s;' % ('volatile ' if v.volatile else '', CT[v.t], v.name))
            elif isinstance(v, Arr):
                el = 'struct ' + v.rec.name if v.rec else CT[v.elem]
                L.append('%s %s[%d];' % (el, v.name, v.count))
            else:
                L.append('struct %s %s;' % (v.rec.name, v.name))
        for r in [r for u in self.units for r in u.routines] + self.routines:
            L.append(r.c(g))
        for isr, vec in ((self.isr, self.chip.t0_vec), (self.ext, 1)):
            if isr:
                body = isr.c(g).split('\n')
                body[0] = 'ISR(_VECTOR(%d)) {' % vec
                L += body
        L.append('int main(void) {')
        L += ['  %s %s;' % (CT[v.t], v.name) for v in self.main_locals]
        L += [s.c('  ', g) for s in self.setup + self.main]
        L += ['  ' + c for _, c in self.enable()]
        L += [s.c('  ', g) for s in self.tail]
        if self.isr:
            L += ['  while (ticks < %d) idle = (uint8_t)(idle + 1);' % self.isr_ticks]
        if self.isr or self.ext:
            L += ['  cli();']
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
        self.tconsts = []  # typed constants (TConst) of small values
        self.trigger = None  # the chip, when the program may raise its external interrupt
        self.ptrs = []  # (pointer, array, volatile offset variable)
        self.io = False  # PORTB may be written and PINB read
        self.counts = []  # variables that hold shift counts of every size
        self.tptrs = []  # (pointer, array): pointers of a unit's type, kept on the array's elements


class Gen:
    def __init__(self, seed, features=None, size=1.0, shape=None):
        self.rng = random.Random(seed)
        self.seed = seed
        self.f = dict((k, True) for k in FEATURES)
        if features:
            self.f.update(features)
        self.shape = shape
        if shape == 'aliasing':
            # Straight-line code through pointers and var parameters first: a short program
            # around two to four aliasing procedures.
            self.f.update(aliasing=True, ptr_addr=True)
            size *= 0.4
        self.size = size
        self.n = 0
        self.label_n = 0
        self.leaf_depth = 0
        self.refusals = []  # (list, item, error, what): one addition that the dialect refuses
        self.lean = False  # a chip with little flash: no multiplication, division or reals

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
            allow_real = (ctx == 'real' or ctx is None) and not self.lean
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
            if self.lean:
                t = r.choice(['byte', 'short', 'word', 'integer'])
            elif r.random() < 0.15:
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
        op = r.choice(['+', '-', 'and', 'or', 'xor', 'shl', 'shr', '+', '-', 'and'] if self.lean else
                      ['+', '-', '*', 'div', 'mod', 'and', 'or', 'xor', 'shl', 'shr', '+', '-', 'and'])
        l = self.expr(sc, ctx, depth - 1, False)
        if op in ('shl', 'shr'):
            lv = l.ev(ctx, CGen())
            if is_real(lv.t):
                l = Cast('integer', l)
                lv = l.ev(ctx, CGen())
            t = binres(lv.t, lv.t, ctx)
            bits = 8 * SIZE[t]
            if sc.counts and r.random() < 0.35:
                v = r.choice(sc.counts)
                cnt = Ref(v.name, v.name, v.t)
                cnt.wide = True
            elif r.random() < 0.7:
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
        # An index whose leaf is an element whose index is an element...: a few levels are
        # enough, and an unbounded chain makes the generator crawl.
        if self.leaf_depth >= 2:
            opts = [x for x in opts if x[0] == 'var']
        if not opts:
            return Const(self.rng.randint(0, 255))
        self.leaf_depth += 1
        try:
            return self.rng.choice(opts)[2](self, sc)
        finally:
            self.leaf_depth -= 1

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
        narrow = [x for x in sc.reads if norm(x[1]) in ('byte', 'short')]
        wide = [x for x in sc.reads if norm(x[1]) in ('word', 'integer', 'longint', 'dword')]
        if self.f['cmp_widths'] and narrow and (wide or sc.calls_f) and r.random() < 0.2:
            # Byte arithmetic that wraps in its own width against a wider value: a variable, a
            # function's result or a constant.
            l = Bin(r.choice(['+', '-', 'xor', 'shl', '+', '-'] if self.lean else ['+', '-', '*', 'xor', 'shl', '+', '-']),
                    r.choice(narrow)[2](self, sc), r.choice(narrow)[2](self, sc) if r.random() < 0.6 else
                    Const(r.choice([1, 2, 3, 100, 128, 200, 255])))
            if l.op == 'shl':
                l.r = Const(r.randint(1, 7))
            k = r.random()
            if k < 0.6 and wide:
                rr = r.choice(wide)[2](self, sc)
            elif k < 0.8 and sc.calls_f:
                rr = self.call(sc, r.choice(sc.calls_f), 0)
            else:
                rr = Const(r.choice([255, 256, 300, 510, 65535, 65536, -1, -129, 127, 128]))
            return Rel(op, rr, l, cond) if r.random() < 0.5 else Rel(op, l, rr, cond)
        if r.random() < 0.15 and not self.lean:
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
        if sc.trigger is not None and r.random() < 0.07:
            return Trigger(sc.trigger)
        if sc.ptrs and r.random() < 0.05:
            return self.ptr_op(sc)
        if sc.tptrs and r.random() < 0.04:
            v, a = r.choice(sc.tptrs)
            return PtrSet(v.name, a, r.randrange(a.count))
        if sc.counts and r.random() < 0.04:
            v = r.choice(sc.counts)
            return Assign(Ref(v.name, v.name, v.t), v.t, Const(self.shift_count(v.t)))
        if sc.io and r.random() < 0.04:
            return Assign(Ref('PORTB', 'PORTB', 'byte'), 'byte', self.expr(sc, 'byte', 2))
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
        ints = [x for x in sc.reads if x[1] in INT_TYPES and x[0] != 'tab']
        if self.f['case_range'] and ints and r.random() < 0.4:
            return self.range_case(sc, depth, loop, ints)
        sel = Bin('and', self.int_leaf(sc), Const(7))
        vals = list(range(8))
        r.shuffle(vals)
        branches = []
        i = 0
        computed = self.f['case_computed'] and r.random() < 0.6
        while i < len(vals) and len(branches) < r.randint(1, 4):
            n = r.randint(1, 4 if computed else 2)
            labels = vals[i:i + n]
            if computed:
                labels = [self.case_label(sc, v) for v in labels]
            branches.append((labels, self.stmts(sc, r.randint(1, 2), depth - 1, loop)))
            i += n
        other = self.stmts(sc, 1, depth - 1, loop) if r.random() < 0.5 else None
        return Case(sel, branches, other)

    def range_case(self, sc, depth, loop, ints):
        """A case over a variable of any width: constant labels at and near the limits of its
        type (and past a byte's or a word's where the type holds them), and labels that are
        variables of other types, which match only by value."""
        r = self.rng
        kind, t, make = r.choice(ints)
        sel = make(self, sc)
        lo, hi = RANGE[t]
        edges = [lo, lo + 1, hi, hi - 1, 0, 1, -1, 2, 127, 128, -128, -129, 255, 256, 32767, 32768, -32768,
                 -32769, 65535, 65536, 2147483647, r.randint(lo, hi), r.randint(max(lo, -300), min(hi, 300))]
        # The most negative longint is no literal (its negation is beyond it).
        vals = sorted(set(v for v in edges if lo <= v <= hi and v != -2147483648), key=lambda v: r.random())
        others = [x for x in ints if x[1] != t]
        branches = []
        i = 0
        while i < len(vals) and len(branches) < r.randint(1, 4):
            n = r.randint(1, 3)
            labels = vals[i:i + n]
            i += n
            if others and r.random() < 0.3:
                labels.append(r.choice(others)[2](self, sc))
            branches.append((labels, self.stmts(sc, r.randint(1, 2), depth - 1, loop)))
        other = self.stmts(sc, 1, depth - 1, loop) if r.random() < 0.6 else None
        if branches and self.f['refused'] and not self.refusals and t in ('byte', 'short', 'word', 'integer') and \
                r.random() < 0.3:
            beyond = r.choice([hi + 1, lo - 1] if t in SIGNED else [hi + 1, -1])
            self.refusals.append((branches[0][0], beyond, 'E-5 ', 'the label %d in a case over a %s' % (beyond, t)))
        return Case(sel, branches, other)

    def ptr_op(self, sc):
        r = self.rng
        ptr, arr, kvar = r.choice(sc.ptrs)
        size = SIZE[arr.elem]
        # A byte offset that keeps the pointer on an element of the array.
        off = Bin('and', self.int_leaf(sc), Const((arr.count - 1) * size))
        if size > 1:
            off = Bin('and', off, Const(255 - (size - 1)))
        if r.random() < 0.5:
            return PtrOp(ptr, arr, kvar, off, True, e=self.expr(sc, norm(arr.elem), 2))
        ints = [x for x in sc.writes if x[1] != 'real' and x[1] != 'boolean']
        kind, t, make = r.choice(ints)
        op = r.choice([None, '+', 'xor', '-'])
        return PtrOp(ptr, arr, kvar, off, False, e=self.expr(sc, norm(t), 1, False) if op else None,
                     target=make(self, sc), op=op)

    def case_label(self, sc, v):
        """A label that computes the value v (a constant expression, a typed constant plus a
        number) or reads a variable (any value 0 to 7 of it, so one of the labels)."""
        r = self.rng
        k = r.random()
        if k < 0.25:
            return v
        if k < 0.45:
            a = r.randint(0, 20)
            return Bin('-', Const(v + a), Const(a))
        if k < 0.55:
            return Bin('xor', Const(v ^ 5), Const(5))
        if k < 0.65 and sc.tconsts:
            kc = r.choice(sc.tconsts)
            return Bin('+', kc, Const(v - kc.v)) if v >= kc.v else Bin('-', kc, Const(kc.v - v))
        return Bin('and', self.int_leaf(sc), Const(7))

    def for_loop(self, sc, depth):
        r = self.rng
        v = sc.loopvars.pop()
        t = v.t
        down = r.random() < 0.3
        if t in SIGNED and self.f['signed_loop']:
            a, b = r.randint(-4, 3), r.randint(-4, 4)
        else:
            lo = 0 if t == 'byte' and r.random() < 0.3 else RANGE[t][1] - 5 if r.random() < 0.2 else r.randint(0, 5)
            if t in ('word', 'dword', 'integer', 'longint') and r.random() < 0.2:
                lo = {'word': 253, 'integer': 253, 'dword': 65533, 'longint': 65533}[t]  # across a byte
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
        limit = Const(b)
        if self.f['loop_widths'] and r.random() < 0.6 and 0 <= b <= 65535 and \
                RANGE[t][0] <= (b - 3 if down else b) and (b if down else b + 3) <= RANGE[t][1]:
            # A computed limit: read once, before the first pass, into a hidden variable. It
            # stays inside the control variable's type whatever the step: a step that the
            # compiler folds (a typed constant's element) must not make a limit it refuses.
            step = Bin('and', self.int_leaf(sc), Const(3))
            limit = Bin('-' if down else '+', Const(b), step)
        return For(ref, t, start, limit, down, body, label)

    # -- the program ----------------------------------------------------------------------

    def program(self):
        r = self.rng
        p = Program()
        p.seed = self.seed
        p.refusals = self.refusals
        p.features = dict(self.f)
        f = self.f

        # The chip and its clock.
        k = r.random()
        chip = 'atmega16'
        if f['small_chip'] and k < 0.2 and self.shape is None:
            chip = r.choice(['attiny2313', 'attiny2313', 'attiny13'])
        elif f['no_jmp'] and k < 0.32 and self.shape is None:
            chip = 'atmega8'
        p.chip = CHIPS[chip]
        small = p.chip.small
        self.lean = small
        if f['odd_clock'] and p.chip.timer1 and r.random() < 0.5:
            p.clock = r.choice(ODD_CLOCKS)
        size = self.size * {'attiny13': 0.2, 'attiny2313': 0.4, 'atmega8': 0.7}.get(chip, 1.0)
        int_types = ['byte', 'short', 'word', 'integer'] if small else INT_TYPES

        # Records and their variables.
        rec = RecType('TRec', [('f%d' % i, r.choice(INT_TYPES + ['real'] if i else INT_TYPES)) for i in range(r.randint(2, 4))])
        if not small:
            p.records.append(rec)

        scalars = []
        kinds = (['byte', 'word'] if chip == 'attiny13' else
                 ['byte', 'short', 'word', 'integer', 'boolean', 'char'] if small else
                 ['byte', 'short', 'word', 'integer', 'longint', 'dword', 'real', 'boolean', 'char'])
        for t in kinds:
            for _ in range(r.randint(1, 2) if t not in ('boolean', 'char') and not small else 1):
                v = Var(self.name('g'), t, volatile=r.random() < 0.3)
                scalars.append(v)
        arrays = []
        for _ in range(r.randint(1, 3) if not small else 1):
            t = r.choice(int_types)
            lo = r.choice([0, 0, 1, 5]) if not f['neg_index'] else r.choice([0, 1, -2, 5])
            arrays.append(Arr(self.name('a'), t, lo, r.choice([2, 4, 8] if not small else [2, 4])))
        recarr = Arr(self.name('ra'), None, 0, 4, rec)
        recarr.elem = rec.name
        recvars = []
        if not small:
            arrays.append(recarr)
            recvars = [RecVar(self.name('r'), rec)]
        copies = []
        if f['elem0'] and not small:
            # Partners for whole-array and whole-record assignments.
            for a in [x for x in arrays if not x.rec]:
                twin = Arr(a.name + 'c', a.elem, a.lo, a.count)
                arrays.append(twin)
                copies.append((Ref(twin.name, twin.name, None), Ref(a.name, a.name, None), True))
                copies.append((Ref(a.name, a.name, None), Ref(twin.name, twin.name, None), True))
            recvars.append(RecVar(self.name('r'), rec))
            copies.append((Ref(recvars[1].name, recvars[1].name, None), Ref(recvars[0].name, recvars[0].name, None), False))
        tables = []
        for _ in range(r.randint(1, 2) if not small else 1):
            t = r.choice(['byte', 'word', 'integer', 'short'] if small else ['byte', 'word', 'integer', 'longint', 'short'])
            tables.append(Table(self.name('T'), t, [self.rand_value(t) for _ in range(r.choice([4, 8]))]))
        loop_types = ['byte', 'word']
        if f['signed_loop']:
            loop_types += ['integer'] if small else ['integer', 'longint']
        if f['loop_widths']:
            loop_types += ['short'] if small else ['short', 'dword']
        loopvars = [Var(self.name('i'), r.choice(loop_types)) for _ in range(3 if not small else 1)]
        if f['loop_widths'] and r.random() < 0.5:
            # The main block's loops share the control-variable name of the routines' loops.
            loopvars[0].name = 'li'
        counters = [Var(self.name('k'), 'byte') for _ in range(3 if not small else 1)]
        tconsts = []
        if f['units'] or f['case_computed']:
            for _ in range(r.randint(1, 2)):
                t = r.choice(['byte', 'word', 'integer', 'short'])
                tconsts.append(TConst(self.name('K'), t, r.randint(0, 7) if r.random() < 0.6 else self.rand_value(t)))

        # Units: the first globals, tables, typed constants and routines go to units, each
        # of which sees only its own and those of the units before it.
        nunits = r.randint(1, 2) if f['units'] and chip != 'attiny13' and r.random() < 0.5 else 0
        level = {}  # global or table name -> the unit (1, 2) that declares it; 9: the program
        units = [Unit('pgu%d' % (u + 1)) for u in range(nunits)]
        for u, unit in enumerate(units):
            take = r.sample([v for v in scalars if v.name not in level], 2)
            unit.globals = take
            if len(tables) > u:
                unit.tables = [tables[u]]
            unit.tconsts = [tc for tc in tconsts[u:u + 1]]
            for x in unit.globals + unit.tables + unit.tconsts:
                level[x.name] = u + 1
        p.units = units
        typed = self.unit_types(p, units) if f['unit_types'] and units else []
        for lv, v in typed:
            level[v.name] = lv

        def lvl(x):
            return level.get(x.name, 9)

        p.tables = [tb for tb in tables if lvl(tb) == 9]
        p.tconsts = [tc for tc in tconsts if lvl(tc) == 9]
        p.globals = [v for v in scalars if lvl(v) == 9] + arrays + recvars + loopvars + counters

        # What a body may read and write.
        def scalar_ref(v):
            make = lambda g, sc: Ref(v.name, v.name, v.t)
            if v.at is None:  # (the twin's views of the overlay are macros)
                make.gname = v.name  # the name a routine's variable may hide
            return make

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

        def rec_ref(v, f_, t):
            return lambda g, sc: Ref('%s.%s' % (v.name, f_), '%s.%s' % (v.name, f_), t)

        def tab_ref(tb):
            def make(g, sc):
                if g.chance(0.3):
                    return TabRead(tb, Const(g.rng.randrange(tb.count)))
                return TabRead(tb, Bin('and', g.int_leaf(sc), Const(tb.count - 1)))
            return make

        overlay = self.overlay(p) if f['absolute'] and not small else []
        p.globals += overlay + [v for lv, v in typed if lv == 9]
        tptrs = [(v, v.arr) for lv, v in typed if isinstance(v, PtrVar)]

        def deref(v):
            return lambda g, sc: Ref(v.name + '^', '(*%s)' % v.name, v.elem)

        owned = []  # (level, entry)
        for v in scalars + [v for v in overlay if isinstance(v, Var)] + [v for _, v in typed if type(v) is Var]:
            owned.append((lvl(v), ('var', v.t, scalar_ref(v))))
        for v, a in tptrs:
            owned.append((lvl(v), ('elem', v.elem, deref(v))))
        for a in arrays + [a for a in overlay if isinstance(a, Arr)] + [a for _, a in typed if isinstance(a, Arr)]:
            if a.rec:
                for f_, t in rec.fields:
                    owned.append((9, ('elem', t, elem_ref(a, (f_, t)))))
            else:
                owned.append((9, ('elem', a.elem, elem_ref(a))))
        for v in recvars:
            for f_, t in rec.fields[0 if f['elem0'] else 1:]:
                owned.append((9, ('field', t, rec_ref(v, f_, t))))

        def rw_upto(n):
            return [e for lv, e in owned if lv <= n]

        def tables_upto(n):
            return [tb for tb in tables if lvl(tb) <= n]

        def tconsts_upto(n):
            return [tc for tc in tconsts if lvl(tc) <= n]

        def read_upto(n):
            # Typed constants are read by case labels (sc.tconsts), not by arithmetic, whose
            # folding of typed constants the model does not follow.
            return rw_upto(n) + [('tab', tb.elem, tab_ref(tb)) for tb in tables_upto(n)]

        # Routines: functions first (pure), then procedures; each calls only earlier ones,
        # and a unit's routines only those of its own unit and the units before it.
        funcs, procs = [], []
        for u, unit in enumerate(units):
            n = u + 1
            fn = self.routine(p, 'F', list(funcs), [], True, tables_upto(n), tab_ref, tconsts=tconsts_upto(n))
            pr = self.routine(p, 'P', list(funcs) + [fn], list(procs), False, tables_upto(n), tab_ref,
                              read_upto(n), rw_upto(n), tconsts=tconsts_upto(n))
            unit.routines = [fn, pr]
            funcs.append(fn)
            procs.append(pr)
        own_f, own_p = [], []
        nf = r.randint(1, 3) if not small else 1
        np_ = r.randint(1, 3) if not small else 1 if chip == 'attiny13' else r.randint(1, 2)
        # A function without locals, declared forward, whose body comes after every other
        # routine's: the routines after it call it before its body. (Routines with locals
        # called before their bodies are the feature forward_locals.)
        bare = f['forward'] and random.Random('forward-%s' % self.seed).random() < 0.4
        for i in range(nf):
            fn = self.routine(p, 'F', list(funcs), [], True, tables, tab_ref, tconsts=tconsts, bare=bare and i == 0)
            funcs.append(fn)
            own_f.append(fn)

        # Volatile globals that the external interrupt's routine changes: the program reads
        # them (never writes them) and raises the interrupt between its reads.
        shared = []
        if f['isr_shared'] and chip != 'attiny13':
            shared = [Var(self.name('s'), t, volatile=True)
                      for t in r.sample(['byte', 'word', 'integer'] if small else ['byte', 'word', 'integer', 'longint'], 2)]
            p.globals += shared
        main_read = read_upto(9) + [('var', v.t, scalar_ref(v)) for v in shared]
        io = f['io_read'] and chip != 'attiny13' and r.random() < 0.5
        if io:
            main_read.append(('io', 'byte', lambda g, sc: Ref('PINB', 'PINB', 'byte')))
        ptrs = []
        if f['pointer'] and not small:
            cands = [a for a in arrays if not a.rec and a.elem in ('byte', 'short', 'word', 'integer')]
            for a in cands[:2]:
                pv = PtrVar(self.name('p'), a.elem, volatile=r.random() < 0.5)
                kv = Var(self.name('o'), 'byte', volatile=True, compare=False)
                ptrs.append((pv, a, kv))
                p.globals += [pv, kv]

        counts = []
        if f['wide_shift'] and chip != 'attiny13':
            counts = [Var(self.name('c'), t) for t in r.sample(['word', 'integer'] if small else
                                                               ['word', 'integer', 'longint', 'dword'], 2)]
            p.globals += counts

        def main_scope(reads, writes, loopv, counters, zero):
            sc = Scope(reads, writes, funcs, procs, loopv, counters, False, zero)
            sc.counts = counts
            sc.tptrs = tptrs
            sc.tconsts = [tc for tc in tconsts if 0 <= tc.v <= 7]
            sc.trigger = p.chip if shared else None
            sc.ptrs = ptrs
            sc.io = io
            return sc

        for i in range(np_):
            pr = self.routine(p, 'P', funcs, list(procs), False, tables, tab_ref, main_read, rw_upto(9), loopvars,
                              counters, tconsts=tconsts, extra=main_scope, nest=True)
            procs.append(pr)
            own_p.append(pr)
        p.routines = own_f + own_p
        late = p.routines if f['forward'] else []
        if late and r.random() < 0.5:
            # Declared forward, their bodies after every other routine's: the routines between
            # call them before their bodies.
            p.forward = set(x.name for x in r.sample(late, min(len(late), r.randint(1, 2))))
            p.forward_locals = f['forward_locals']
        if bare:
            p.forward.add(own_f[0].name)

        zero = Var('z0', 'byte', volatile=True)
        p.globals.append(zero)

        # Variables of the main block: declared after the routines, they live in its frame.
        mlocals = []
        if f['main_locals']:
            mlocals = [Var(self.name('m'), r.choice(int_types)) for _ in range(r.randint(1, 3))]
            p.main_locals = mlocals
            outs = [Var(v.name + 'x', v.t) for v in mlocals]
            p.globals += outs
        main_rw = rw_upto(9) + [('var', v.t, scalar_ref(v)) for v in mlocals]
        sc = main_scope(main_read + [('var', v.t, scalar_ref(v)) for v in mlocals], main_rw, list(loopvars),
                        list(counters), 'z0')
        sc.copies = copies
        sc.copies_rec = (recarr, Ref(recvars[0].name, recvars[0].name, None)) if recvars else None
        # Every global gets a first value.
        init = []
        for v in scalars + mlocals:
            init.append(Assign(Ref(v.name, v.name, v.t), v.t,
                               RConst(self.rand_value('real')) if v.t == 'real' else
                               Const(self.rand_value(norm(v.t) if v.t != 'boolean' else 'byte') if v.t != 'boolean'
                                     else r.choice([0, 255]))))
        for a in arrays + [a for _, a in typed if isinstance(a, Arr)]:
            for k_ in range(0 if f['elem0'] else 1, a.count):
                if a.rec:
                    for f_, t in rec.fields:
                        init.append(Assign(Indexed(a, Const(a.lo + k_), (f_, t)), t, self.init_value(t)))
                else:
                    init.append(Assign(Indexed(a, Const(a.lo + k_)), a.elem, self.init_value(a.elem)))
        for v in recvars:
            for f_, t in rec.fields[0 if f['elem0'] else 1:]:
                init.append(Assign(Ref('%s.%s' % (v.name, f_), '%s.%s' % (v.name, f_), t), t, self.init_value(t)))
        for v in overlay:
            if isinstance(v, Arr):
                init += [Assign(Indexed(v, Const(v.lo + k_)), v.elem, self.init_value(v.elem)) for k_ in range(v.count)]
            else:
                init.append(Assign(Ref(v.name, v.name, v.t), v.t, self.init_value(v.t)))
        for v in loopvars + counters + [zero]:
            init.append(Assign(Ref(v.name, v.name, v.t), v.t, Const(0)))
        for v in counts:
            init.append(Assign(Ref(v.name, v.name, v.t), v.t, Const(self.shift_count(v.t))))
        for _, v in typed:
            if type(v) is Var:
                init.append(Assign(Ref(v.name, v.name, v.t), v.t, self.init_value(v.t)))
        for v in shared:
            init.append(Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))))
        for pv, a, kv in ptrs:
            init.append(Assign(Ref(kv.name, kv.name, 'byte'), 'byte', Const(0)))

        # The interrupt routine works on globals of its own.
        if f.get('isr', True):
            ticks = Var('ticks', 'byte', volatile=True, compare=False)
            idle = Var('idle', 'byte', volatile=True, compare=False)
            own = [Var(self.name('q'), t) for t in r.sample(['byte', 'word', 'integer', 'longint', 'short'] if not small
                                                             else ['byte', 'word', 'integer', 'short'], 3 if not small else 2)]
            p.globals += [ticks, idle] + own
            init += [Assign(Ref('ticks', 'ticks', 'byte'), 'byte', Const(0))]
            init += [Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))) for v in own]
            isr_rw = [('var', v.t, scalar_ref(v)) for v in own]
            full = f['isr_frame']
            isr_locals = [Var(self.name('z'), r.choice(['byte', 'word', 'longint'] if not small else ['byte', 'word']))
                          for _ in range(2)] if full else []
            lrw = [('var', v.t, scalar_ref(v)) for v in isr_locals]
            isc = Scope(isr_rw + lrw, isr_rw + lrw, funcs if full else [], [], [], [], True)
            isr = Routine('TimerTick', [], None, isr_locals, self.stmts(isc, r.randint(2, 4), 1, False), False)
            isr.prologue = [Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))) for v in isr_locals]
            isr.guard = p.isr_ticks
            isr.org = p.chip.org(p.chip.t0_vec)
            p.isr = isr
        if shared:
            hits = Var('hits', 'byte', volatile=True)
            p.globals.append(hits)
            init.append(Assign(Ref('hits', 'hits', 'byte'), 'byte', Const(0)))
            srw = [('var', v.t, scalar_ref(v)) for v in shared]
            x_locals = [Var(self.name('y'), r.choice(['byte', 'word']))] if f['isr_frame'] else []
            lrw = [('var', v.t, scalar_ref(v)) for v in x_locals]
            xsc = Scope(srw + lrw, srw + lrw, funcs if f['isr_frame'] else [], [], [], [], True)
            armed = Var('armed', 'byte', volatile=True, compare=False)
            p.globals.append(armed)
            init.append(Assign(Ref('armed', 'armed', 'byte'), 'byte', Const(0)))
            ext = Routine('ExtInt0', [], None, x_locals, self.stmts(xsc, r.randint(1, 3), 1, False), False)
            ext.armed = True
            ext.prologue = [Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))) for v in x_locals]
            ext.org = p.chip.org(1)
            p.ext = ext
        p.main = init
        n = max(2 if small else 3, int(r.randint(6, 16) * size))
        tail = self.stmts(sc, n, 3, False)
        if shared:
            # Straight-line reads around the interrupt: the second read must see its change.
            for _ in range(r.randint(1, 3)):
                at = r.randint(0, len(tail))
                v = r.choice(shared)
                targets = [x for x in main_rw if x[0] == 'var' and norm(x[1]) != 'real']
                a_ = r.choice(targets)
                b_ = r.choice(targets)
                e2 = Ref(v.name, v.name, v.t)
                if r.random() < 0.5:
                    e2 = Bin(r.choice(['+', '-', 'xor']), e2, self.expr(sc, norm(b_[1]), 1, False))
                tail[at:at] = [Assign(a_[2](self, sc), a_[1], Ref(v.name, v.name, v.t)), Trigger(p.chip),
                               Assign(b_[2](self, sc), b_[1], e2)]
        if f['odd_clock'] and p.chip.timer1:
            p.uses.append('delays')
            for _ in range(r.randint(1, 2)):
                m = self.measure(p)
                tail.insert(r.randint(0, len(tail)), m)
        for v in mlocals:
            tail.append(Assign(Ref(v.name + 'x', v.name + 'x', v.t), v.t, Ref(v.name, v.name, v.t)))
        p.tail = tail
        if self.shape == 'aliasing':
            ar = random.Random('aliasing-%s' % self.seed)
            for i in range(ar.randint(2, 4)):
                self.aliasing(p, str(i + 1), ar, 1.5)
        elif f['aliasing'] and not small:
            self.aliasing(p)
        return p

    def aliasing(self, p, tag='', r=None, size=1):
        """Adds the arrays, the record, the pointers and the procedure of Aliasing (their names
        end in `tag`), and calls it from the main block. It draws from a generator of its own,
        so the rest of the program is the same with the feature on or off."""
        r = r or random.Random('aliasing-%s' % self.seed)
        elem0 = self.f['elem0']
        addr = self.f['ptr_addr']
        ta, tb = r.choice(INT_TYPES), r.choice(INT_TYPES)
        xa, xb = Arr('ala' + tag, ta, 0, 4), Arr('alb' + tag, tb, 0, 4)
        rec = RecType('TAli' + tag, [('f0', ta), ('f1', tb), ('f2', r.choice(INT_TYPES)), ('f3', r.choice([ta, tb]))])
        rv = RecVar('alr' + tag, rec)
        results = [Var('alx' + tag, r.choice(INT_TYPES)), Var('aly' + tag, r.choice(INT_TYPES))]
        first = 0 if elem0 else 1
        fields = rec.fields[first:]
        t2 = ta if r.random() < 0.4 else tb  # two var parameters of one type may name one variable
        params = [('v1', ta, True), ('v2', t2, True)]
        pa, pq = 'alp' + tag, 'alq' + tag
        ptrs = [(pa, xa, r.randint(first, 3), r.random() < 0.5), (pq, xb, r.randint(first, 3), r.random() < 0.5)]
        ptypes = dict((n, '^' + a.elem) for n, a, _, _ in ptrs)
        pp = None
        if addr:
            # Named pointer types, and a pointer to the first pointer (a local or a global).
            for n, a, _, _ in ptrs:
                ptypes[n] = 'T' + n
                p.types.append(('T' + n, '^' + a.elem))
            pp = ('alpp' + tag, pa, r.random() < 0.5)

        def elem(a, k):
            return Indexed(a, Const(k + a.lo))

        def field(f_, t):
            return Ref(rv.name + '.' + f_, rv.name + '.' + f_, t)

        # What a statement may read and write: every name of the memory, with its type.
        names = [(lambda a=a, k=k: elem(a, k), a.elem) for a in (xa, xb) for k in range(first, 4)]
        names += [(lambda f_=f_, t=t: field(f_, t), t) for f_, t in fields]
        names += [(lambda n=n, a=a: Ref(n + '^', '(*%s)' % n, a.elem), a.elem) for n, a, _, _ in ptrs]
        names += [(lambda n=n, t=t: Ref(n, '(*%s)' % n, t), t) for n, t, _ in params]
        if pp:
            names.append((lambda: Ref(pp[0] + '^^', '(**%s)' % pp[0], ta), ta))
        targets = names + [(lambda v=v: Ref(v.name, v.name, v.t), v.t) for v in results]

        def operand():
            if r.random() < 0.15:
                lo, hi = RANGE[r.choice(INT_TYPES)]
                return Const(r.choice([0, 1, 2, 255, -1, r.randint(max(lo, -300), min(hi, 70000))]))
            return r.choice(names)[0]()

        def expr(depth):
            if depth <= 0 or r.random() < 0.2:
                return operand()
            return Bin(r.choice(['+', '-', 'xor']), expr(depth - 1), expr(depth - 1))

        def retarget():
            """A statement that moves a pointer: to an element (of its own array or, of the
            same type, of the other), to a record field of its type, or, through the pointer to
            a pointer, whichever pointer that names."""
            n, a, _, _ = r.choice(ptrs)
            if pp and r.random() < 0.4:
                # pp^ is the first pointer, or the second when it has the first one's type.
                k = r.random()
                if xb.elem == ta and k < 0.25:
                    return Raw('%s := @%s;' % (pp[0], pq), '%s = &%s;' % (pp[0], pq))
                if xb.elem == ta and k < 0.4:
                    return Raw('%s := %s^;' % (pq, pp[0]), '%s = *%s;' % (pq, pp[0]))
                n, a = pp[0] + '^', xa
                same = [f_ for f_, t in fields if t == ta]
                if same and r.random() < 0.4:
                    f_ = r.choice(same)
                    return Raw('%s := @%s.%s;' % (n, rv.name, f_), '(*%s) = &%s.%s;' % (pp[0], rv.name, f_))
                return PtrSet(n, a, r.randint(first, 3), None, '(*%s)' % pp[0])
            if addr:
                same = [f_ for f_, t in fields if t == a.elem]
                if same and r.random() < 0.3:
                    f_ = r.choice(same)
                    return Raw('%s := @%s.%s;' % (n, rv.name, f_), '%s = &%s.%s;' % (n, rv.name, f_))
                other = [b for b in (xa, xb) if b is not a and b.elem == a.elem]
                if other and r.random() < 0.3:
                    return PtrSet(n, other[0], r.randint(first, 3))
            return PtrSet(n, a, r.randint(first, 3), r.randint(first, 3) if r.random() < 0.5 else None)

        body = []
        for _ in range(int(r.randint(6, 15) * size)):
            if r.random() < (0.2 if addr else 0.15):
                body.append(retarget())
                continue
            make, t = r.choice(targets)
            body.append(Assign(make(), t, expr(r.randint(1, 2))))
        routine = Aliasing(self.name('P'), params, body, ptrs, ptypes, pp)

        def argument(t, ptr):
            cands = [(a, k) for a in (xa, xb) if a.elem == t for k in range(first, 4)]
            # Often the very element that a pointer is set to first.
            if ptr[1].elem == t and r.random() < 0.4:
                return elem(ptr[1], ptr[2])
            cands = [elem(a, k) for a, k in cands] + [field(f_, ft) for f_, ft in fields if ft == t]
            return r.choice(cands)

        calls = []
        for _ in range(r.randint(1, 3)):
            args = [argument(t, r.choice(ptrs)) for _, t, _ in params]
            calls.append(ProcCall(Call(routine, args)))
        p.records.append(rec)
        p.globals += [xa, xb, rv] + results
        for n, a, _, gl in ptrs:
            if gl:
                v = PtrVar(n, a.elem)
                v.tname = ptypes[n]
                p.globals.append(v)
        if pp and pp[2]:
            v = PtrVar(pp[0], ta)
            v.tname = '^' + ptypes[pa]
            p.globals.append(v)

        def value(t):
            lo, hi = RANGE[t]
            return Const(r.choice([lo, hi, 0, 1, r.randint(max(lo, -20), min(hi, 20)), r.randint(lo, hi)]))

        for a in (xa, xb):
            p.main += [Assign(elem(a, k), a.elem, value(a.elem)) for k in range(first, 4)]
        p.main += [Assign(field(f_, t), t, value(t)) for f_, t in fields]
        p.routines.append(routine)
        for c in calls:
            p.tail.insert(r.randint(0, len(p.tail)), c)

    def unit_types(self, p, units):
        """Pointer, array and alias types that the units declare (the second unit's in terms of
        the first's), and globals of them: (level, global), the level of the unit that declares
        the global or 9 for the program. A pointer is set to an element of its array at the
        start of the main block, out of the reducer's reach, and moved only to elements."""
        r = self.rng
        small = p.chip.small
        base = r.choice(['byte', 'word', 'short'] if small else ['byte', 'word', 'integer', 'longint', 'dword', 'short'])
        at = r.choice(['byte', 'short', 'word', 'integer'] if small else INT_TYPES)
        pt = at if r.random() < 0.8 else r.choice(['byte', 'word', 'integer', 'short'])
        u1 = units[0]
        n = units[0].name
        u1.types = [('%sW' % n, base), ('%sP' % n, '^' + pt), ('%sA' % n, 'array[0..3] of %s' % at)]
        out = []
        alias, atype = '%sW' % n, '%sA' % n
        if len(units) > 1:
            m = units[1].name
            units[1].types = [('%sW' % m, alias), ('%sA' % m, 'array[1..2] of %s' % alias)]
            alias = '%sW' % m
            ua2 = Arr(self.name('ua'), base, 1, 2)
            ua2.tname = '%sA' % m
            units[1].globals.append(ua2)
            out.append((2, ua2))
        uq = Arr(self.name('ua'), at, 0, 4)
        uq.tname = atype
        u1.globals.append(uq)
        out.append((1, uq))
        ua = Arr(self.name('ua'), at, 0, 4)
        ua.tname = atype
        uw = Var(self.name('uw'), base)
        uw.tname = alias
        out += [(9, ua), (9, uw)]
        if pt == at:
            up = PtrVar(self.name('up'), pt, twin=True)
            up.tname, up.arr = '%sP' % n, r.choice([ua, uq])
            out.append((9, up))
            p.setup.append(PtrSet(up.name, up.arr, r.randrange(4)))
        return out

    def shift_count(self, t):
        """A count for a variable of type t: below, at and beyond every width, at and past
        256 and 65536, negative."""
        lo, hi = RANGE[t]
        cands = [0, 1, 3, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 40, 64, 127, 128, 255, 256, 257, 264, 511, 512, 1024,
                 32767, 32768, 65535, 65536, 65537, 65544, 16777216, 2147483647, -1, -2, -256, -32768]
        return self.rng.choice([v for v in cands if lo <= v <= hi])

    def overlay(self, p):
        """Globals declared absolute on a few bytes at the top of the globals' RAM (below the
        quarter kept for the stack, far above the globals the linker places): scalars of every
        width and small arrays, at offsets that make them share bytes."""
        r = random.Random('absolute-%s' % self.seed)
        ram_top = 0x60 + p.chip.ram - 1 - p.chip.ram // 4
        span = r.choice([6, 8, 12])
        base = ram_top + 1 - 16
        out = []
        for _ in range(r.randint(3, 6)):
            if r.random() < 0.3:
                t = r.choice(['byte', 'short', 'word', 'integer'])
                count = 2 if SIZE[t] == 2 and span < 8 else r.choice([2, 4])
                v = Arr(self.name('ab'), t, r.choice([0, 0, 1]), count)
            else:
                v = Var(self.name('ab'), r.choice(['byte', 'short', 'word', 'integer', 'longint', 'dword']))
            off = r.randint(0, span - v.size())
            v.at = (base + off, off)
            out.append(v)
        return out

    def measure(self, p):
        """A delay timed in cycles, with the bounds its count must lie in."""
        r = self.rng
        mhz = float(p.clock)
        # Timer 1 counts up to 65535 cycles.
        most_us = int(60000 / mhz)
        kind = r.choice(['delay_us', 'delay_ms', 'DelayMs', 'DelayUs'])
        if kind.endswith('us') or kind.endswith('Us'):
            n = r.choice([1, 2, 10, 50, 100, r.randint(1, most_us), most_us])
        else:
            n = r.randint(1, max(1, most_us // 1000))
        lo, hi = self.name('dl'), self.name('dh')
        p.globals += [Var(lo, 'byte', compare=False), Var(hi, 'byte', compare=False)]
        least, most = delay_bounds(kind, n, mhz)
        p.measures.append((lo, hi, least, most, '%s(%d)' % (kind, n)))
        return Measure('%s(%d)' % (kind, n), lo, hi, p.isr is not None or p.ext is not None)

    def init_value(self, t):
        if t == 'real':
            return RConst(self.rand_value('real'))
        return Const(self.rand_value(norm(t)))

    def routine(self, p, prefix, funcs, procs, pure, tables, tab_ref, gl_read=None, gl_rw=None,
                loopvars=None, counters=None, tconsts=(), extra=None, shadow=(), nest=False, bare=False):
        """A routine: a pure function (its parameters, locals and tables only) or a procedure
        that reads gl_read and writes gl_rw and may call funcs and procs. `shadow`: names of
        globals for its locals and parameters, which hide them (the globals' entries leave
        its reach). `nest`: it may get a routine declared inside it. `bare`: it has no locals
        (and so no loops)."""
        r = self.rng
        name = self.name(prefix)
        params = []
        lean = self.lean
        funcs, procs = list(funcs), list(procs)
        for i in range(r.randint(0 if not pure else 1, 3 if not lean else 2)):
            t = r.choice(['byte', 'short', 'word', 'integer'] if lean else
                         ['byte', 'short', 'word', 'integer', 'longint', 'dword', 'real'])
            var = (not pure) and r.random() < 0.35 and t != 'real' and any(x[1] == t for x in gl_rw)
            params.append(('p%d' % i, t, var))
        result = r.choice(['byte', 'word', 'integer', 'short'] if lean else
                          ['byte', 'word', 'integer', 'longint', 'short', 'real']) if pure else None
        locals_ = [Var('l%d' % i, r.choice(['byte', 'word', 'integer'] if lean else ['byte', 'word', 'integer', 'longint']))
                   for i in range(r.randint(0, 2))]
        if bare:
            locals_ = []
        hidden = set(n.lower() for n in shadow)
        shadow = list(shadow)
        for k in range(len(locals_) + len(params)):
            if not shadow:
                break
            if k < len(locals_):
                locals_[k].name = shadow.pop()
            else:
                n, t, var = params[k - len(locals_)]
                params[k - len(locals_)] = (shadow.pop(), t, var)
        if self.f['routine_names'] and (funcs or procs) and r.random() < 0.3 and (locals_ or params):
            # A parameter or local named like a routine: the name is the variable's inside.
            hide = r.choice(funcs + procs)
            funcs = [x for x in funcs if x is not hide]
            procs = [x for x in procs if x is not hide]
            if locals_ and (not params or r.random() < 0.5):
                locals_[0].name = hide.name
            else:
                k = r.randrange(len(params))
                params[k] = (hide.name,) + params[k][1:]
        # Every routine names its loop's control variable li, each of its own width.
        lloop = Var('li', r.choice(['byte', 'short', 'word', 'integer'] if lean else
                                   ['byte', 'short', 'word', 'integer', 'longint', 'dword'])
                    if self.f['loop_widths'] else 'byte')
        lcount = Var('lk', 'byte')
        if not bare:
            locals_ += [lloop, lcount]

        def local_ref(n, t):
            return lambda g, sc: Ref(n, n, t)

        def param_ref(n, t, var):
            if var:
                return lambda g, sc: Ref(n, '(*%s)' % n, t)
            return lambda g, sc: Ref(n, n, t)

        def visible(entries):
            return [e for e in entries if getattr(e[2], 'gname', '').lower() not in hidden]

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
            reads += visible(gl_read)
            writes += visible(gl_rw)
        # A procedure whose var parameter no variable here can be passed to (its globals hidden)
        # is not called from here.
        procs = [x for x in procs if all(any(w[1] == t for w in writes) for _, t, v in x.params if v)]
        fn = Routine(name, params, result, [v for v in locals_], [], pure)
        if nest and self.f['nested'] and not lean and r.random() < 0.4:
            # A routine inside this one: its locals and parameters named like globals (which it
            # then cannot reach) and, by default, like this routine's own (l0, li, p0, ...). It
            # cannot name this routine's variables: the dialect refuses that.
            names = [getattr(e[2], 'gname', None) for e in (gl_rw or []) if e[0] == 'var']
            names = [n for n in names if n]
            shade = r.sample(names, min(len(names), r.randint(1, 3)))
            inner_pure = r.random() < 0.4
            # A function changes nothing but its locals: it neither raises the interrupt nor
            # moves the program's pointers.
            inner = self.routine(p, 'N', funcs, procs, inner_pure, tables, tab_ref, gl_read, gl_rw, None, None,
                                 tconsts, None if inner_pure else extra, shadow=shade)
            fn.nested.append(inner)
            own = set(v.name.lower() for v in inner.locals) | set(n.lower() for n, _, _ in inner.params)
            outer = [v.name for v in locals_] + [n for n, _, _ in params]
            outer = [n for n in outer if n.lower() not in own and not n[0] in 'FPN']
            if outer and self.f['refused'] and not self.refusals and r.random() < 0.5:
                n = r.choice(outer)
                self.refusals.append((inner.body, Raw('%s := %s;' % (n, n), ''), 'E-55 ',
                                      '%s names %s of %s' % (inner.name, n, name)))
            if inner_pure:
                funcs.append(inner)
            else:
                procs.append(inner)
        if extra is not None:
            sc = extra(reads, writes, [lloop], [lcount], None)
            sc.calls_f, sc.calls_p = list(funcs), list(procs)
        else:
            sc = Scope(reads, writes, list(funcs), list(procs), [] if bare else [lloop], [] if bare else [lcount],
                       pure)
            sc.tconsts = [tc for tc in tconsts if 0 <= tc.v <= 7]
        fn.prologue = [Assign(Ref(v.name, v.name, v.t), v.t, Const(self.rand_value(v.t))) for v in locals_]
        if result:
            fn.prologue.append(Assign(Ref('result', 'result', result), result, self.init_value(result)))
        fn.body = self.stmts(sc, r.randint(1, 4) if not lean else r.randint(1, 2), 2 if not lean else 1, False)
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


SHAPES = {'aliasing': 'a short program around two to four aliasing procedures (aliasing and ptr_addr on)'}


def generate(seed, features=None, size=1.0, shape=None):
    return Gen(seed, features, size, shape).program()
