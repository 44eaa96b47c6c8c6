#!/usr/bin/env python3
"""Random interpreter programs: the interpreter's speed on code nobody tuned, against lua5.4.

For each seed a deterministic random program (random.Random(seed)) is built twice: as a game (a recipe for
tests/tools/datafile.py, its bytecode written in the assembly of tests/tools/clasm.py) and as the same program
in Lua 5.4. A program is a prologue that sets up its variables, then 2-5 blocks, each a loop counting up or
down (its counter a local, a self or a global variable; tested with <, <=, >, >= or !=; its bound a constant
or a variable) around a random handful of statements: reads and writes of locals, self, other, global and
built-in variables in each push/pop spelling the compiler emits, script arguments, 1-D and 2-D arrays,
int32, int64, real, bool and text operands, arithmetic, bit operations, comparisons, if/else, and/or/not,
conversions, calls of scripts (0-3 arguments, one recursive to a bounded depth) and of built-ins, and
with-blocks over the room's instances of an object. They also take the shapes the compiler writes: constants
and typed results stored by the pop of their own type (pop.v.i, pop.v.d, pop.v.l, pop.v.b, pop.v.s), && and ||
as short-circuit joins (bf or bt to a push.b 0 or 1, b past it), int64 loop counters and accumulators meeting
int32 constants, an int64 random-number step, scripts of up to 8 arguments with locals of their own and three
returns, arguments read through self, other, the built-in scope, pushbltn and argument[], switches of 2-16
cases on variables of every scope, ds list and map and array built-ins called in loops, repeat and do-until,
nested calls of scripts that give texts, and x, y and hp of other instances named by ids kept in an array.
And the shapes games write in loops: the ds accessors l[| i] and m[? k] = v (ds_list_find_value, ds_list_set,
ds_map_find_value and ds_map_set calls) on a whole-number key kept in a local; instance_number and instance_find,
then the found instance's hp, x and y through the id kept in a local; conditions of comparisons of two locals
joined by && and || and !, stored into bool locals and branched on; a key=value; text split a token a round by
string_pos, string_copy, real and string_ord_at; script_execute of script ids from a local array (three short
scripts of two arguments); a short script of five arguments and a local of its own; another instance's x and y
through its id in a plain local; a text scanned character by character with string_char_at; a 2-D array in two
loops indexed by their bare counters; a one-statement loop over a 30,000-element array; a one-statement loop of
real arithmetic; a short two-argument script fed a built-in variable. (Their Lua twins count with numeric fors.)
Every value is kept where both sides compute it exactly
(int32 never overflows, no division by zero, no text of a non-integral real) and folded into a checksum that
both print at the end; the tool stops, showing both programs, when the two outputs differ.

Each side is counted in machine instructions under valgrind's cachegrind, less its own start-up (an empty
game; `lua5.4 -e ""`), measured once per run:

    python3 bench/vm_random.py [--runner build/src/craftloom] [--seeds 1-200] [--jobs 2] [--scale 1]
    python3 bench/vm_random.py --check [--seeds 1-30]    # both sides without valgrind: outputs only
    python3 bench/vm_random.py --show SEED               # the assembly and the Lua of one program
    python3 bench/vm_random.py --keep DIR ...            # keep each seed's recipe, game and Lua in DIR
    python3 bench/vm_random.py --isolate all [--seeds 1-3] # per feature: programs dominated by it (--list)
    python3 bench/vm_random.py --steps [RUNNER] ...       # and steps per instruction (a counting runner's)

With --isolate each program's loops hold statements of one feature alone (an operand kind of arithmetic or
comparison, a variable scope and spelling, a call, a with-block, a switch, one of the compiler's shapes above,
...); the report gives the ratio per feature, median and worst over its seeds. Two features run one variable
whose kind changes partway, so that the same instructions meet both kinds: an int32 that turns int64 and back
("kind change int64"), a real that turns text and back ("kind change text"). At --scale 1 loading and preparing the code are a good share of such a
program and a feature's figure moves by several hundredths between runs of one runner; compare runners at
--scale 3.

The lines give seed, the runner's and lua5.4's net millions of instructions and their ratio; then the
median, 90th percentile and worst ratio (with seeds), the seeds above 1.5x and 2x, and the ratio of the
programs with and without each kind of statement (a rough guide to what the slow programs share).

With --steps each program also runs (natively, once) on a runner built with -DCL_VM_COVERAGE=ON, by default
build-vmcov/src/craftloom (bench/vm_coverage.py builds it there), which must print the same; each line and the
report add the steps the interpreter's loop dispatched per bytecode instruction it carried out (a fused row's
run one step: see bench/vm_coverage.py), per feature the median over its seeds, for the mixed programs the median
and the worst. With --check as well only the steps are counted.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import vm_process  # noqa: E402  (the data file tool, cachegrind counting and the empty game)

ROOT = vm_process.ROOT
TOOL = vm_process.TOOL
# The data file tool runs in this process: a Python start and a compile of the tool per program took more
# processor time than building the game.
sys.path.insert(0, os.path.dirname(TOOL))
import datafile  # noqa: E402

BUILD_LOCK = threading.Lock()  # one build at a time: the tool was written for one build a process

I_MAX = 1 << 30          # int32 expressions stay within +-2^30
L_MAX = 1 << 52          # int64 ones within +-2^52 (so they convert to reals exactly)
D_MAX = float(1 << 40)   # reals within +-2^40
MOD = 1000003            # the checksum's modulus
N_INSTANCES = 4          # instances of object o in the room
ARR = 8                  # 1-D arrays have 8 elements, 2-D ones 4 x 4




class E:
    """An expression: its code, the stack entry it leaves (i l d b s v), its kind (I L D B S), its Lua text,
    and its range (numbers) or greatest length (texts)."""
    def __init__(self, code, st, kind, lua, lo=0, hi=0, cost=None):
        self.code, self.st, self.kind, self.lua, self.lo, self.hi = code, st, kind, lua, lo, hi
        self.cost = len(code) if cost is None else cost


def num_st(a, b):
    if "v" in (a, b):
        return "v"
    if "d" in (a, b):
        return "d"
    if "l" in (a, b):
        return "l"
    return "i"



def arith_range(op, a, b):
    """The range of a + b, a - b or a * b (op "add", "sub" or "mul") from the ranges of a and b."""
    if op == "add":
        return a.lo + b.lo, a.hi + b.hi
    if op == "sub":
        return a.lo - b.hi, a.hi - b.lo
    ps = [a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi]
    return min(ps), max(ps)


SYMBOLS = {"add": "+", "sub": "-", "mul": "*", "and": "&", "or": "|", "xor": "~"}


def binary(op, a, b, kind, lo, hi):
    """a op b as compiled (a pushed first, the instruction typed by both entries) and as Lua."""
    return E(a.code + b.code + ["%s.%s.%s" % (op, b.st, a.st)], num_st(a.st, b.st), kind,
             "(%s %s %s)" % (a.lua, SYMBOLS[op], b.lua), lo, hi)

def to_v(e):
    return e.code + ([] if e.st == "v" else ["conv.%s.v" % e.st])


def to_b(e):
    return e.code + ([] if e.st == "b" else ["conv.%s.b" % e.st])


def to_i(e):
    return e.code + ([] if e.st == "i" else ["conv.%s.i" % e.st])


class Var:
    def __init__(self, scope, name, kind, lo=0, hi=1023, maxlen=0, array=0):
        self.scope, self.name, self.kind, self.lo, self.hi, self.maxlen = scope, name, kind, lo, hi, maxlen
        self.array = array  # 0 plain, 1 one-dimensional, 2 two-dimensional
        self.builtin = False

    def lua(self, where="self"):
        if self.scope == "local":
            return "l_" + self.name
        if self.scope == "global":
            return "global." + self.name
        return "%s.%s" % (where, self.name)


def plain_var(scope, name, kind):
    """A plain variable of a kind with its kind's range: reals within +-1000, int64s below 2^40, texts of 16."""
    v = Var(scope, name, kind)
    if kind == "D":
        v.lo, v.hi = -1000.0, 1000.0
    if kind == "L":
        v.lo, v.hi = 0, (1 << 40) - 1
    if kind == "S":
        v.maxlen = 16
    return v


class Gen:
    MIXED = True

    def __init__(self, seed, scale):
        self.r = random.Random(seed)
        self.seed = seed
        self.scale = scale
        self.labels = 0
        self.features = set()
        self.in_with = False
        # The compiler's shapes (typed pops, short-circuit joins, int64 counters, scripts with locals of their
        # own, wide switches, ds calls, ...): always in the mixed programs, in the features that name them.
        self.modern = True
        self.int64_loops = 0.15
        self.du_depth = 0
        r = self.r
        self.vars = []
        # Plain variables of each scope and kind; the runner's built-ins x, y, image_index and the global
        # score hold the reals they are given (x and y are floats: only small integers go in).
        for scope in ("local", "self", "global"):
            for kind, names in (("I", "abc"), ("D", "de"), ("L", "f"), ("B", "g"), ("S", "st")):
                for n in names:
                    if kind == "I" or r.random() < 0.7:
                        self.vars.append(plain_var(scope, "%s%s" % (scope[0], n), kind))
            for dims in (1, 2):
                self.vars.append(Var(scope, "%sarr%d" % (scope[0], dims), "I", array=dims))
        if self.MIXED:
            # an int64 counter and accumulator for the int64 loops, whatever the draw above gave
            self.vars += [plain_var("global", "gcnt", "L"), plain_var("local", "lacc", "L")]
        for name, scope in (("x", "self"), ("y", "self"), ("image_index", "self"), ("score", "global")):
            v = Var(scope, name, "D", 0, 1023)
            v.builtin = True
            self.vars.append(v)
        # Instance variables of object o (read and written inside with-blocks).
        self.ovars = [Var("self", "hp", "I"), Var("self", "w", "I")]
        xv = Var("self", "x", "D", 0, 1023)
        xv.builtin = True
        self.ovars.append(xv)
        self.scripts = []
        self.locals = ["chk"]
        # Code the statements ask for once (Gen.once), run between the prologue and the blocks.
        self.setups = set()
        self.setup_code, self.setup_lua = [], []

    # -- helpers -------------------------------------------------------------------------------------------
    def label(self, stem):
        self.labels += 1
        return "%s%d" % (stem, self.labels)

    def pick(self, kind, array=0, writable=False):
        pool = [v for v in self.vars if v.kind == kind and v.array == array]
        if self.in_with:
            pool = [v for v in pool if v.scope != "self" or not v.builtin] + \
                ([] if array else [v for v in self.ovars if v.kind == kind])
        return self.r.choice(pool) if pool else None

    def ref(self, v, index=False, other=False):
        """The operand naming v as the compiler does (and the instruction's spelling picked at random)."""
        suffix = "[]" if index else ""
        if v.scope == "local":
            return "local.%s%s" % (v.name, suffix)
        if v.scope == "global" and not v.builtin:
            return "global.%s%s" % (v.name, suffix)
        return "%s.%s%s" % ("other" if other else "self", v.name, suffix)

    def lua_of(self, v, other=False):
        if v.scope == "local":
            return "l_" + v.name
        if v.scope == "global":
            return "global." + v.name
        if self.in_with:
            return ("other." if other else "inst.") + v.name
        return "self." + v.name

    def is_other(self, v):
        # Inside a with-block the runner's self variables are reached through other.
        return self.in_with and v.scope == "self" and v not in self.ovars

    def read(self, v):
        other = self.is_other(v)
        r = self.r
        if other:
            self.features.add("other")
            code = ["push.v " + self.ref(v, other=True)]
        elif v.builtin:
            # pushbltn reads a built-in of no instance: the compiler spells global built-ins with it
            self.features.add("builtin var")
            code = [r.choice(["push.v " + self.ref(v), "push.b.v " + v.name]) if v.scope == "global"
                    else "push.v " + self.ref(v)]
        elif v.scope == "local":
            code = [r.choice(["push.v local." + v.name, "push.l.v " + v.name])]
        elif v.scope == "global":
            self.features.add("global")
            code = [r.choice(["push.v global." + v.name, "push.g.v " + v.name])]
        else:
            self.features.add("self")
            code = ["push.v self." + v.name]
        lo, hi = v.lo, v.hi
        return E(code, "v", v.kind, self.lua_of(v, other), lo, hi)

    def write(self, v, e, typed=None):
        """v = e, e already within v's range (or a text within its length). A typed entry is stored as the
        compiler stores it, by a pop of its own type (pop.v.i, pop.v.d, pop.v.l, pop.v.b, pop.v.s: an int32 or
        int64 entry becomes a real), now and then converted to a value first (typed=False: always converted)."""
        other = self.is_other(v)
        lua = "%s = %s" % (self.lua_of(v, other), e.lua)
        if typed is None:
            typed = self.modern and e.st != "v" and self.r.random() < 0.7
        if typed and e.st != "v":
            self.features.add("typed pop")
            return e.code + ["pop.v.%s %s" % (e.st, self.ref(v, other=other))], lua
        return to_v(e) + ["pop.v.v " + self.ref(v, other=other)], lua

    def index(self, n):
        """An index into 0..n-1: a constant or an int32 expression masked."""
        r = self.r
        if r.random() < 0.4:
            k = r.randrange(n)
            return E(["push.e %d" % k], "i", "I", str(k), k, k)
        e = self.iexpr(1)
        return self.mask(e, n - 1)

    def mask(self, e, m):
        """e & m (m one less than a power of two), for an int32 or int64 e."""
        self.features.add("bit ops")
        c = self.const_i(m, m)
        return E(e.code + c.code + ["and.%s.%s" % (c.st, e.st)], num_st(e.st, c.st), e.kind,
                 "(%s & %d)" % (e.lua, m), 0, m)

    def const_i(self, lo, hi):
        k = self.r.randint(lo, hi)
        return E(["push.e %d" % k if -32768 <= k <= 32767 else "push.i %d" % k], "i", "I", str(k), k, k)

    # -- expressions ---------------------------------------------------------------------------------------
    @staticmethod
    def bounded(make, limit, fallback):
        """The first of up to eight expressions make() gives whose range stays within +-limit, else fallback()."""
        for _ in range(8):
            e = make()
            if e is not None and -limit <= e.lo and e.hi <= limit:
                return e
        return fallback()

    def iexpr(self, depth):
        """An int32 expression."""
        return self.bounded(lambda: self._iexpr(depth), I_MAX, lambda: self.const_i(0, 100))

    def _iexpr(self, depth):
        r = self.r
        choice = r.random()
        if depth <= 0 or choice < 0.35:
            c = r.random()
            if c < 0.25:
                return self.const_i(0, r.choice([9, 100, 1000, 70000]))
            if c < 0.45 and self.counters:
                return self.read(r.choice(self.counters))
            if c < 0.6:
                v = self.pick("I", array=r.choice([1, 1, 2]))
                if v is not None and not self.is_other(v):
                    return self.array_read(v)
            v = self.pick("I")
            return self.read(v)
        if choice < 0.5 and depth >= 1:
            return self.call_script(depth)
        a = self.iexpr(depth - 1)
        op = r.choice(["add", "sub", "mul", "and", "or", "xor", "neg", "shl", "shr", "rem", "mod"])
        if op == "neg":
            self.features.add("arith")
            return E(a.code + ["neg.%s.%s" % (a.st, a.st)], a.st, "I", "(-%s)" % a.lua, -a.hi, -a.lo)
        if op in ("shl", "shr"):
            if a.lo < 0:
                return None
            self.features.add("bit ops")
            k = r.randint(1, 4)
            c = E(["push.e %d" % k], "i", "I", str(k))
            lo, hi = (a.lo << k, a.hi << k) if op == "shl" else (a.lo >> k, a.hi >> k)
            return E(a.code + c.code + ["%s.i.%s" % (op, a.st)], num_st(a.st, "i"), "I",
                     "(%s %s %d)" % (a.lua, "<<" if op == "shl" else ">>", k), lo, hi)
        if op in ("rem", "mod"):
            # Both sides non-negative: the interpreter truncates, Lua floors.
            if a.lo < 0:
                return None
            self.features.add("div/mod")
            c = self.const_i(2, 97)
            hi = a.hi // c.lo if op == "rem" else min(a.hi, c.lo - 1)
            return E(a.code + c.code + ["%s.%s.%s" % (op, c.st, a.st)], num_st(a.st, c.st), "I",
                     "(%s %s %s)" % (a.lua, "//" if op == "rem" else "%", c.lua), 0, hi)
        b = self.iexpr(depth - 1)
        if op in ("and", "or", "xor"):
            if a.lo < 0 or b.lo < 0:
                return None
            self.features.add("bit ops")
            top = (1 << max(a.hi, b.hi, 1).bit_length()) - 1
            hi = min(a.hi, b.hi) if op == "and" else top
            return binary(op, a, b, "I", 0, hi)
        self.features.add("arith")
        lo, hi = arith_range(op, a, b)
        return binary(op, a, b, "I", lo, hi)

    def array_read(self, v):
        self.features.add("array")
        if v.array == 1:
            i = self.index(ARR)
            return E(to_i(i) + ["push.v " + self.ref(v, index=True)], "v", "I",
                     "%s[%s]" % (self.lua_of(v), i.lua), 0, 1023)
        self.features.add("array 2d")
        i, j = self.index(4), self.index(4)
        code = self.index2d(i, j) + ["push.v " + self.ref(v, index=True)]
        return E(code, "v", "I", "%s[%s][%s]" % (self.lua_of(v), i.lua, j.lua), 0, 1023)

    def index2d(self, i, j):
        """i * 32000 + j, the index of element [i, j] as the compiler packs it."""
        row = E(to_i(i) + ["push.i 32000", "mul.i.i"], "i", "I", "")
        return row.code + to_i(j) + ["add.i.%s" % row.st] + ([] if row.st == "i" else ["conv.%s.i" % row.st])

    def array_write(self, v, e):
        e = self.fit_i(e)
        if v.array == 1:
            i = self.index(ARR)
            return to_v(e) + to_i(i) + ["pop.v.v " + self.ref(v, index=True)], \
                "%s[%s] = %s" % (self.lua_of(v), i.lua, e.lua)
        self.features.add("array 2d")
        i, j = self.index(4), self.index(4)
        return to_v(e) + self.index2d(i, j) + ["pop.v.v " + self.ref(v, index=True)], \
            "%s[%s][%s] = %s" % (self.lua_of(v), i.lua, j.lua, e.lua)

    def fit_i(self, e):
        return e if 0 <= e.lo and e.hi <= 1023 else self.mask(e, 1023)

    def lexpr(self, depth):
        """An int64 expression (within 0..2^52)."""
        r = self.r
        self.features.add("int64")
        c = r.random()
        if depth <= 0 or c < 0.3:
            if c < 0.15:
                k = r.randint(1 << 33, 1 << 38)
                return E(["push.l %d" % k], "l", "L", str(k), k, k)
            v = self.pick("L")
            if v is not None:
                return self.read(v)
        if c < 0.55:
            a = self.iexpr(depth - 1)
            return E(to_v(a) + ["call.i int64, 1"], "v", "L", a.lua, a.lo, a.hi)
        a = self.lexpr(depth - 1)
        b = self.iexpr(depth - 1) if r.random() < 0.5 else self.lexpr(depth - 1)
        op = r.choice(["add", "sub", "mul", "and", "or", "xor"])
        if op in ("and", "or", "xor"):
            if a.lo < 0 or b.lo < 0:
                return a
            top = (1 << max(a.hi, b.hi, 1).bit_length()) - 1
            hi = min(a.hi, b.hi) if op == "and" else top
            return binary(op, a, b, "L", 0, hi)
        lo, hi = arith_range(op, a, b)
        if lo < -L_MAX or hi > L_MAX:
            return a
        return binary(op, a, b, "L", lo, hi)

    def dexpr(self, depth):
        """A real expression (on the Lua side a float or an integer of the same value)."""
        return self.bounded(lambda: self._dexpr(depth), D_MAX, lambda: E(["push.d 0.5"], "d", "D", "0.5", 0.5, 0.5))

    def _dexpr(self, depth):
        r = self.r
        c = r.random()
        if depth <= 0 or c < 0.3:
            if c < 0.1:
                k = r.randint(0, 4000) / 4 + 0.25
                return E(["push.d %r" % k], "d", "D", repr(k), k, k)
            if c < 0.2:
                a = self.iexpr(0)
                self.features.add("conv")
                return E(a.code + ["conv.%s.d" % a.st], "d", "D", a.lua, a.lo, a.hi)
            return self.read(self.pick("D"))
        self.features.add("real")
        k = r.choice(["arith", "arith", "div", "mod", "builtin", "builtin", "neg", "text"])
        if k == "neg":
            a = self.dexpr(depth - 1)
            return E(a.code + ["neg.%s.%s" % (a.st, a.st)], a.st, "D", "(-%s)" % a.lua, -a.hi, -a.lo)
        if k == "div":
            self.features.add("div/mod")
            a = self.dexpr(depth - 1) if r.random() < 0.6 else self.iexpr(depth - 1)
            d = r.choice([2.5, 0.25, 1.5, 4.5, 0.75])
            lo, hi = sorted([a.lo / d, a.hi / d])
            return E(a.code + ["push.d %r" % d, "div.d.%s" % a.st], num_st(a.st, "d"), "D",
                     "(%s / %r)" % (a.lua, d), lo, hi)
        if k == "mod":
            a = self.dexpr(depth - 1)
            if a.lo < 0:
                a = self.builtin_call("abs", [a])
            self.features.add("div/mod")
            d = r.choice([7.5, 100.25, 3.0, 1000.5])
            return E(a.code + ["push.d %r" % d, "mod.d.%s" % a.st], num_st(a.st, "d"), "D",
                     "(%s %% %r)" % (a.lua, d), 0, min(a.hi, d))
        if k == "builtin":
            name = r.choice(["abs", "floor", "ceil", "min", "max", "sqr", "sqrt", "string_length", "real"])
            if name == "string_length":
                s = self.sexpr(depth - 1)
                return self.builtin_call(name, [s])
            if name == "real":
                a = self.iexpr(depth - 1)
                s = self.builtin_call("string", [a])
                return self.builtin_call("real", [s])
            if name in ("min", "max"):
                return self.builtin_call(name, [self.dexpr(depth - 1), self.dexpr(depth - 1)])
            a = self.dexpr(depth - 1) if r.random() < 0.6 else self.iexpr(depth - 1)
            if name == "sqrt" and a.lo < 0:
                a = self.builtin_call("abs", [a])
            if name == "sqr" and max(abs(a.lo), abs(a.hi)) > 1 << 20:
                return a
            return self.builtin_call(name, [a])
        if k == "text":
            return self.builtin_call("string_length", [self.sexpr(depth - 1)])
        a = self.dexpr(depth - 1)
        b = self.dexpr(depth - 1) if r.random() < 0.6 else (self.iexpr(depth - 1) if r.random() < 0.7
                                                              else self.lexpr(depth - 1))
        if b.kind == "L":
            self.features.add("int64")
        op = r.choice(["add", "sub", "mul"])
        lo, hi = arith_range(op, a, b)
        return binary(op, a, b, "D", lo, hi)

    LUA_BUILTIN = {"abs": "math.abs(%s)", "floor": "math.floor(%s)", "ceil": "math.ceil(%s)",
                   "min": "math.min(%s, %s)", "max": "math.max(%s, %s)", "sqr": "(%s)^2", "sqrt": "math.sqrt(%s)",
                   "string_length": "#%s", "real": "tonumber(%s)", "string": "tostring(%s)",
                   "string_copy": "string.sub(%s, %s, %s)"}

    def builtin_call(self, name, args):
        self.features.add("builtin call")
        code = []
        for a in reversed(args):
            code += to_v(a)
        code.append("call.i %s, %d" % (name, len(args)))
        self.functions.add(name)
        if name == "string_copy":  # (text, first, count) against Lua's (text, first, last)
            lua = "string.sub(%s, %s, %d)" % (args[0].lua, args[1].lua, args[1].hi + args[2].hi - 1)
        else:
            lua = self.LUA_BUILTIN[name] % tuple(a.lua for a in args)
        a = args[0]
        if name == "abs":
            lo, hi = (0, max(abs(a.lo), abs(a.hi)))
        elif name in ("floor", "ceil"):
            lo, hi = a.lo - 1, a.hi + 1
        elif name in ("min", "max"):
            lo, hi = min(a.lo, args[1].lo), max(a.hi, args[1].hi)
        elif name == "sqr":
            m = max(abs(a.lo), abs(a.hi))
            lo, hi = 0, m * m
            # Lua's ^ is a float power; x * x is the natural spelling and keeps integers integers.
            lua = "(%s * %s)" % (a.lua, a.lua)
        elif name == "sqrt":
            lo, hi = 0, max(1.0, a.hi)
        elif name == "string_length":
            lo, hi = 0, a.hi
        elif name == "real":
            lo, hi = args[0].lo, args[0].hi
        elif name == "string":
            return E(code, "v", "S", lua, 0, len(str(a.hi)) + 1)
        elif name == "string_copy":
            return E(code, "v", "S", lua, 0, args[2].hi)
        else:
            raise AssertionError(name)
        return E(code, "v", "D", lua, lo, hi)

    def sexpr(self, depth):
        """A text expression: lo unused, hi its greatest length."""
        r = self.r
        self.features.add("text")
        c = r.random()
        if depth <= 0 or c < 0.35:
            if c < 0.15:
                t = "".join(r.choice("abcxyz_") for _ in range(r.randint(0, 5)))
                return E(['push.s "%s"' % t], "s", "S", '"%s"' % t, 0, len(t))
            v = self.pick("S")
            if v is not None:
                e = self.read(v)
                e.hi = v.maxlen
                return e
            return E(['push.s "q"'], "s", "S", '"q"', 0, 1)
        if c < 0.6:
            a = self.iexpr(depth - 1)
            s = self.builtin_call("string", [a])
            s.hi = len(str(max(abs(a.lo), abs(a.hi)))) + 1
            return s
        a, b = self.sexpr(depth - 1), self.sexpr(depth - 1)
        e = E(a.code + b.code + ["add.%s.%s" % (b.st, a.st)], "v" if "v" in (a.st, b.st) else "s", "S",
              "(%s .. %s)" % (a.lua, b.lua), 0, a.hi + b.hi)
        return e

    def fit_s(self, e, n):
        if e.hi <= n:
            return e
        k = self.r.randint(1, 3)
        return self.builtin_call("string_copy", [e, self.const_i(k, k), self.const_i(n - k + 1, n - k + 1)])

    def bexpr(self, depth):
        """A bool expression, left as a bool entry."""
        r = self.r
        c = r.random()
        self.features.add("compare")
        if depth <= 0 or c < 0.5:
            k = r.random()
            cmp = r.choice(["lt", "le", "eq", "ne", "ge", "gt"])
            if k < 0.55:
                a, b = self.iexpr(depth - 1), self.iexpr(depth - 1)
            elif k < 0.7:
                a = self.builtin_call("floor", [self.dexpr(depth - 1)])
                b = self.iexpr(0)
            elif k < 0.8:
                a, b = self.lexpr(depth - 1), self.iexpr(0)
            elif k < 0.9:
                a, b = self.sexpr(depth - 1), self.sexpr(0)
            else:
                v = self.pick("B")
                if v is not None:
                    e = self.read(v)
                    return E(to_b(e), "b", "B", e.lua)
                a, b = self.iexpr(0), self.iexpr(0)
            sym = {"lt": "<", "le": "<=", "eq": "==", "ne": "~=", "ge": ">=", "gt": ">"}[cmp]
            return E(a.code + b.code + ["set.%s.%s %s" % (b.st, a.st, cmp)], "b", "B",
                     "(%s %s %s)" % (a.lua, sym, b.lua))
        self.features.add("logic")
        if c < 0.65:
            a = self.bexpr(depth - 1)
            return E(a.code + ["not.b.b"], "b", "B", "(not %s)" % a.lua)
        a, b = self.bexpr(depth - 1), self.bexpr(depth - 1)
        op = r.choice(["and", "or"])
        if self.modern and r.random() < 0.7:
            return self.join(op, a, b)
        return E(a.code + b.code + ["%s.b.%s" % (op, a.st)],
                 a.st, "B", "(%s %s %s)" % (a.lua, op, b.lua))

    def join(self, op, a, b):
        """a && b or a || b as the compiler writes them: a tested by bf (bt), b's bool kept, else push.b 0 (1),
        and b past the constant."""
        self.features.add("short-circuit")
        skip, end = self.label("sc"), self.label("scend")
        code = to_b(a) + ["%s %s" % ("bf" if op == "and" else "bt", skip)] + to_b(b) + [
            "b " + end, skip + ":", "push.b %d" % (0 if op == "and" else 1), end + ":"]
        return E(code, "b", "B", "(%s %s %s)" % (a.lua, op, b.lua))

    # -- scripts -------------------------------------------------------------------------------------------
    def make_scripts(self):
        r = self.r
        n = r.randint(1, 3)
        for k in range(n):
            argc = r.randint(0, 3)
            # The body: (sum of terms over its arguments and constants) & 1023.
            code, terms = [], []
            lua_terms = []
            for a in range(argc):
                form = r.random()
                if form < 0.3:
                    code.append(("push.e %d" % a, "push.v self.argument[]"))
                elif form < 0.6:
                    code.append(("push.b.v argument%d" % a,))
                else:
                    code.append(("push.v self.argument%d" % a,))
                lua_terms.append("a%d" % a)
            m = r.randint(1, 9)
            body = ["push.e %d" % m, "conv.i.v"]
            lua = str(m)
            for a in range(argc):
                mul = r.randint(1, 7)
                body += list(code[a]) + ["push.e %d" % mul, "mul.i.v", "add.v.v"]
                lua = "(%s + (%s * %d))" % (lua, lua_terms[a], mul)
            body += ["push.e 1023", "and.i.v", "ret.v"]
            lua = "(%s & 1023)" % lua
            name = "s%d" % k
            params = ", ".join("a%d" % a for a in range(argc))
            self.scripts.append({"name": name, "argc": argc, "asm": body, "cost": len(body) + 4,
                                 "lua": "local function %s(%s)\n  return %s\nend" % (name, params, lua)})
        # One recursive script: rec(n, a) = n <= 0 ? a : (rec(n - 1, (a * 3 + n) & 1023) + n) & 1023.
        body = ["push.v self.argument0", "push.e 0", "set.i.v le", "bf go",
                "push.v self.argument1", "ret.v",
                "go:",
                "push.v self.argument1", "push.e 3", "mul.i.v", "push.v self.argument0", "add.v.v",
                "push.e 1023", "and.i.v",
                "push.v self.argument0", "push.e 1", "sub.i.v",
                "call.i rec, 2", "push.v self.argument0", "add.v.v", "push.e 1023", "and.i.v", "ret.v"]
        self.scripts.append({"name": "rec", "argc": 2, "asm": body, "cost": 22, "recursive": True,
                             "lua": "local function rec(n, a)\n  if n <= 0 then return a end\n"
                                    "  return (rec(n - 1, (a * 3 + n) & 1023) + n) & 1023\nend"})
        if self.modern:
            for k in range(r.randint(1, 2)):
                self.locals_script("sl%d" % k, r.randint(2, 8))
            self.text_scripts()

    ARG_READS = {"self": lambda k: ["push.v self.argument%d" % k],
                 "pushbltn": lambda k: ["push.b.v argument%d" % k],
                 "builtin": lambda k: ["push.v builtin.argument%d" % k],
                 "other": lambda k: ["push.v other.argument%d" % k],
                 "array": lambda k: ["push.e %d" % k, "push.v self.argument[]"],
                 "builtin array": lambda k: ["push.e %d" % k, "push.v builtin.argument[]"]}

    def arg_read(self, k):
        """Argument k read in one of the spellings the compiler has (the scope picked at random)."""
        return self.ARG_READS[self.r.choice(sorted(self.ARG_READS))](k)

    def locals_script(self, name, argc):
        """name(a0, ..): locals t and u of its own, its arguments read in every spelling, three returns:
        t = (m + (a0 & 1023) * c0 + ..) & 1023; u = a(last) & 7;
        if (t < K) return (t + u) & 1023; if (u == 3) return t ^ u; return (t * 3 + u) & 1023."""
        r = self.r
        m, K = r.randint(1, 9), r.randint(100, 900)
        body, lua = ["push.e %d" % m, "conv.i.v"], str(m)
        for a in range(argc):
            c = r.randint(1, 7)
            body += self.arg_read(a) + ["push.e 1023", "and.i.v", "push.e %d" % c, "mul.i.v", "add.v.v"]
            lua = "%s + (a%d & 1023) * %d" % (lua, a, c)
        one, two = self.label("slr"), self.label("slr")
        body += ["push.e 1023", "and.i.v", "pop.v.v local.t"]
        body += self.arg_read(argc - 1) + ["push.e 7", "and.i.v", "pop.v.v local.u"]
        body += ["push.v local.t", "push.i %d" % K, "set.i.v lt", "bf " + one,
                 "push.v local.t", "push.v local.u", "add.v.v", "push.e 1023", "and.i.v", "ret.v", one + ":",
                 "push.v local.u", "push.e 3", "set.i.v eq", "bf " + two,
                 "push.v local.t", "push.v local.u", "xor.v.v", "ret.v", two + ":",
                 "push.v local.t", "push.e 3", "mul.i.v", "push.v local.u", "add.v.v", "push.e 1023", "and.i.v",
                 "ret.v"]
        params = ", ".join("a%d" % a for a in range(argc))
        self.scripts.append({"name": name, "argc": argc, "asm": body, "cost": len(body) - 6, "locals": ["t", "u"],
                             "lua": "local function %s(%s)\n  local t = (%s) & 1023\n  local u = a%d & 7\n"
                                    "  if t < %d then return (t + u) & 1023 end\n  if u == 3 then return t ~ u end\n"
                                    "  return (t * 3 + u) & 1023\nend" % (name, params, lua, argc - 1, K)})

    def text_scripts(self):
        """Scripts that give texts: ts1(a) = string(a & 1023) + "_"; ts2(s, n) = s + string(n & 7);
        ts3(s) = string_copy(s, 2, 3)."""
        self.functions.add("string_copy")
        self.scripts.append({"name": "ts1", "argc": 1, "ret": "S", "cost": 7,
                             "asm": self.arg_read(0) + ["push.e 1023", "and.i.v", "call.i string, 1", 'push.s "_"',
                                                        "add.s.v", "ret.v"],
                             "lua": 'local function ts1(a)\n  return tostring(a & 1023) .. "_"\nend'})
        self.scripts.append({"name": "ts2", "argc": 2, "ret": "S", "cost": 8,
                             "asm": self.arg_read(0) + self.arg_read(1) + ["push.e 7", "and.i.v", "call.i string, 1",
                                                                           "add.v.v", "ret.v"],
                             "lua": "local function ts2(s, n)\n  return s .. tostring(n & 7)\nend"})
        self.scripts.append({"name": "ts3", "argc": 1, "ret": "S", "cost": 8,
                             "asm": ["push.e 3", "conv.i.v", "push.e 2", "conv.i.v"] + self.arg_read(0) +
                                    ["call.i string_copy, 3", "ret.v"],
                             "lua": "local function ts3(s)\n  return string.sub(s, 2, 4)\nend"})

    def call_script(self, depth):
        r = self.r
        s = r.choice([x for x in self.scripts if x.get("ret", "I") == "I"])
        self.features.add("script call")
        if s.get("recursive"):
            self.features.add("recursion")
            d = r.randint(2, 8)
            n = self.mask(self.iexpr(depth - 1), 7)
            a = self.iexpr(depth - 1)
            code = to_v(a) + to_v(n) + ["call.i rec, 2"]
            return E(code, "v", "I", "rec(%s, %s)" % (n.lua, a.lua), 0, 1023,
                     cost=n.cost + a.cost + 8 * s["cost"])
        args = [self.iexpr(depth - 1) for _ in range(s["argc"])]
        code = []
        for a in reversed(args):
            code += to_v(a)
        code.append("call.i %s, %d" % (s["name"], s["argc"]))
        return E(code, "v", "I", "%s(%s)" % (s["name"], ", ".join(a.lua for a in args)), 0, 1023,
                 cost=len(code) + s["cost"])

    # -- the compiler's shapes -----------------------------------------------------------------------------
    def some(self, kind, scopes=("local", "self", "global")):
        """A plain variable of a kind in one of the scopes (None when the program has none)."""
        pool = [v for v in self.vars if v.kind == kind and not v.array and not v.builtin and v.scope in scopes
                and v.name != "lj"]
        return self.r.choice(pool) if pool else None

    def operand_i(self):
        """An int32 operand that changes as the program runs: a loop counter, a variable or a small expression."""
        r = self.r
        if self.counters and r.random() < 0.4:
            return self.read(r.choice(self.counters))
        if r.random() < 0.7:
            return self.read(self.some("I"))
        return self.iexpr(1)

    def cs_typed_pop(self):
        """v = constant: an int32, real, int64, text or bool constant stored by the pop of its own type, into a
        variable of any scope (the runner's built-ins too)."""
        r = self.r
        v = self.some(r.choice("IIDLSB")) or self.some("I")
        if v.kind == "I" and r.random() < 0.25:
            v = r.choice([x for x in self.vars if x.builtin])
        if v.kind == "I" or v.builtin:
            e = self.const_i(0, r.choice([9, 1023]))
        elif v.kind == "D":
            k = r.randint(0, 3000) / 4 + 0.25
            e = E(["push.d %r" % k], "d", "D", repr(k), k, k)
        elif v.kind == "L":
            k = r.randint(0, v.hi)
            e = E(["push.l %d" % k], "l", "L", str(k), k, k)
        elif v.kind == "S":
            t = "".join(r.choice("abcxyz") for _ in range(r.randint(0, min(6, v.maxlen))))
            e = E(['push.s "%s"' % t], "s", "S", '"%s"' % t, 0, len(t))
        else:
            b = r.randint(0, 1)
            e = E(["push.b %d" % b], "b", "B", "true" if b else "false")
        code, lua = self.write(v, e, typed=True)
        return code, [lua], 2

    def short_cond(self, depth):
        """A condition as the compiler writes it: comparisons of changing operands and bool variables joined by
        short-circuit && and ||, and !."""
        r = self.r
        c = r.random()
        if depth <= 0 or c < 0.35:
            v = self.some("B")
            if v is not None and r.random() < 0.3:
                e = self.read(v)
                return E(to_b(e), "b", "B", e.lua)
            a = self.operand_i()
            b = self.const_i(0, 1023) if r.random() < 0.5 else self.operand_i()
            cmp = r.choice(["lt", "le", "eq", "ne", "ge", "gt"])
            sym = {"lt": "<", "le": "<=", "eq": "==", "ne": "~=", "ge": ">=", "gt": ">"}[cmp]
            return E(a.code + b.code + ["set.%s.%s %s" % (b.st, a.st, cmp)], "b", "B",
                     "(%s %s %s)" % (a.lua, sym, b.lua))
        if c < 0.5:
            a = self.short_cond(depth - 1)
            return E(a.code + ["not.b.b"], "b", "B", "(not %s)" % a.lua)
        return self.join(r.choice(["and", "or"]), self.short_cond(depth - 1), self.short_cond(depth - 1))

    def cs_short(self):
        """b = cond, or if (cond) chk += 1, the condition of joins."""
        r = self.r
        self.features.add("short-circuit")
        cond = self.short_cond(2)
        v = self.some("B")
        if v is not None and r.random() < 0.5:
            code, lua = self.write(v, cond, typed=r.random() < 0.8)
            return code, [lua], len(code)
        end = self.label("sskip")
        code = cond.code + ["bf " + end, "push.v local.chk", "push.e 1", "add.i.v", "pop.v.v local.chk", end + ":"]
        return code, ["if %s then chk = chk + 1 end" % cond.lua], len(code)

    def cs_switch(self):
        """switch of 2-16 cases on a variable of any scope (a local, self, global, a built-in, a loop counter),
        its value taken as it is, masked or reduced mod the case count; each case stores constants by typed
        pops and breaks; a default or none."""
        r = self.r
        self.features.add("switch")
        n = r.randint(2, 16)
        scope = r.choice(["local", "self", "global", "builtin", "counter"])
        if scope == "builtin":
            x = self.read(r.choice([v for v in self.vars if v.builtin]))
        elif scope == "counter" and self.counters:
            x = self.read(r.choice(self.counters))
        else:
            x = self.read(self.some("I", (scope,)) or self.some("I"))
        how = r.random()
        if how < 0.5:
            c = self.const_i(n, n)
            x = E(x.code + c.code + ["mod.%s.%s" % (c.st, x.st)], num_st(x.st, c.st), "I", "(%s %% %d)" % (x.lua, n))
        elif how < 0.8:
            x = self.mask(x, 15)
        values = sorted(r.sample(range(n + 2), n))
        end, dflt = self.label("swend"), self.label("swdef")
        labels = [self.label("swcase") for _ in values]
        code = to_v(x)
        for val, lab in zip(values, labels):
            code += ["dup.v 0", "push.e %d" % val, "set.i.v eq", "bt " + lab]
        has_default = r.random() < 0.7
        code.append("b " + (dflt if has_default else end))
        lua = ["do", "  local sw = %s" % x.lua]
        for k, (val, lab) in enumerate(zip(values, labels)):
            body, body_lua = self.case_body()
            code += [lab + ":"] + body + ["b " + end]
            lua.append("  %s sw == %d then %s" % ("if" if k == 0 else "elseif", val, "; ".join(body_lua)))
        if has_default:
            body, body_lua = self.case_body()
            code += [dflt + ":"] + body
            lua.append("  else %s" % "; ".join(body_lua))
        code += [end + ":", "popz.v"]
        lua += ["  end", "end"]
        return code, lua, len(x.code) + 4 * n // 2 + 8

    def case_body(self):
        code, lua = [], []
        for _ in range(self.r.randint(1, 2)):
            c, l, _ = self.cs_typed_pop()
            code, lua = code + c, lua + l
        return code, lua

    def ds_key(self, text):
        """A key of the ds map: an int in 0..15, or the text "k" + that int."""
        i = self.index(self.DS_N)
        if not text:
            # map keys of different kinds never match: an int64 (a counter's) is made an int32 first
            return E(to_i(i), "i", "I", i.lua, i.lo, i.hi)
        s = self.builtin_call("string", [i])
        return E(['push.s "k"'] + s.code + ["add.v.s"], "v", "S", '("k" .. %s)' % s.lua)

    def cs_ds(self, which=None):
        """ds_list_find_value, ds_list_set, ds_list_size, ds_map_find_value (int and text keys) and
        ds_map_replace in a loop, on a list and a map the prologue filled."""
        r = self.r
        which = which or r.choice(["list", "map"])
        self.features.add("ds " + which)
        if which == "list":
            k = r.random()
            if k < 0.5:
                i = self.index(self.DS_N)
                e = E(to_v(i) + ["push.v local.dl", "call.i ds_list_find_value, 2"], "v", "I",
                      "l_dl[%s]" % i.lua, 0, 1023)
                return self.cs_use(e)
            if k < 0.9:
                i, e = self.index(self.DS_N), self.fit_i(self.operand_i())
                code = to_v(e) + to_v(i) + ["push.v local.dl", "call.i ds_list_set, 3", "popz.v"]
                return code, ["l_dl[%s] = %s" % (i.lua, e.lua)], len(code) + 4
            e = E(["push.v local.dl", "call.i ds_list_size, 1"], "v", "I", "(#l_dl + 1)", 16, 16)
            return self.cs_use(e)
        key = self.ds_key(r.random() < 0.4)
        if r.random() < 0.6:
            e = E(to_v(key) + ["push.v local.dm", "call.i ds_map_find_value, 2"], "v", "I",
                  "l_dm[%s]" % key.lua, 0, 1023)
            return self.cs_use(e)
        e = self.fit_i(self.operand_i())
        code = to_v(e) + to_v(key) + ["push.v local.dm", "call.i ds_map_replace, 3", "popz.v"]
        return code, ["l_dm[%s] = %s" % (key.lua, e.lua)], len(code) + 6

    def cs_use(self, e):
        """e (an int32 in 0..1023) stored in an int32 variable or folded into the checksum."""
        if self.r.random() < 0.6:
            code, lua = self.write(self.some("I"), self.fit_i(e))
            return code, [lua], len(code) + 4
        code, lua, cost = self.fold(e)
        return code, [lua], cost + 4

    def cs_array_builtin(self):
        """array_get (a, i) and array_length_1d (a) of a 1-D array of any scope."""
        r = self.r
        self.features.add("array builtins")
        v = r.choice([x for x in self.vars if x.array == 1])
        ref = self.ref(v)
        if r.random() < 0.3:
            e = E(["push.v " + ref, "call.i array_length_1d, 1"], "v", "I", "(#%s + 1)" % self.lua_of(v), ARR, ARR)
        else:
            i = self.index(ARR)
            e = E(to_v(i) + ["push.v " + ref, "call.i array_get, 2"], "v", "I",
                  "%s[%s]" % (self.lua_of(v), i.lua), 0, 1023)
        return self.cs_use(e)

    def counted_repeat(self, n, body, body_lua, cost):
        """repeat (n) { body }: the count kept on the stack, counted down and tested at the foot."""
        self.features.add("repeat")
        top, end = self.label("rtop"), self.label("rend")
        code = to_i(n) + ["dup.i 0", "push.e 0", "set.i.i le", "bt " + end, top + ":"] + body + [
            "push.i 1", "sub.i.i", "dup.i 0", "conv.i.b", "bt " + top, end + ":", "popz.i"]
        lua = ["for _ = 1, %s do" % n.lua] + ["  " + x for x in body_lua] + ["end"]
        return code, lua, len(n.code) + 6 + max(1, (n.lo + n.hi) // 2) * (cost + 5)

    def cs_int64_loop(self):
        """An int64 counter c = int64(n) counted down to 0 around an int64 accumulator (acc = (acc + c * k) &
        mask) or an int64 random-number step, by do-until or while, now and then inside repeat (3)."""
        r = self.r
        self.features.add("int64 counter")
        self.features.add("int64")
        longs = [v for v in self.vars if v.kind == "L" and not v.array]
        c, acc = r.sample(longs, 2)
        if r.random() < 0.6:
            n = self.const_i(2, 9)
        else:
            m = self.mask(self.operand_i(), 7)
            n = E(m.code + ["push.e 1", "add.i.%s" % m.st], num_st(m.st, "i"), "I", "(%s + 1)" % m.lua, 1, 8)
        cr, cl = self.ref(c), self.lua_of(c)
        ar, al = self.ref(acc), self.lua_of(acc)
        if r.random() < 0.6:
            k = r.randint(2, 9)
            body = ["push.v " + ar, "push.v " + cr, "push.e %d" % k, "mul.i.v", "add.v.v", "push.l %d" % acc.hi,
                    "and.l.v", "pop.v.v " + ar]
            body_lua = ["%s = (%s + %s * %d) & %d" % (al, al, cl, k, acc.hi)]
        else:
            # int64 () first: a typed pop may have left a real there, whose product would not be exact
            body = ["push.v " + ar, "push.i 2147483647", "and.i.v", "call.i int64, 1", "push.i 1103515245", "mul.i.v",
                    "push.i 12345",
                    "add.i.v", "push.i 2147483647", "and.i.v", "pop.v.v " + ar]
            body_lua = ["%s = ((%s & 2147483647) * 1103515245 + 12345) & 2147483647" % (al, al)]
        body += ["push.v " + cr, "push.e 1", "sub.i.v", "pop.v.v " + cr]
        body_lua.append("%s = %s - 1" % (cl, cl))
        code = to_v(n) + ["call.i int64, 1", "pop.v.v " + cr]
        lua = ["%s = %s" % (cl, n.lua)]
        top, end = self.label("ltop"), self.label("lend")
        if r.random() < 0.5:
            self.features.add("do-until")
            code += [top + ":"] + body + ["push.v " + cr, "push.e 0", "set.i.v le", "bf " + top]
            lua += ["repeat"] + ["  " + x for x in body_lua] + ["until %s <= 0" % cl]
        else:
            code += [top + ":", "push.v " + cr, "push.e 0", "set.i.v gt", "bf " + end] + body + ["b " + top, end + ":"]
            lua += ["while %s > 0 do" % cl] + ["  " + x for x in body_lua] + ["end"]
        cost = len(code) + (n.lo + n.hi) // 2 * (len(body) + 4)
        if r.random() < 0.3:
            return self.counted_repeat(self.const_i(3, 3), code, lua, cost)
        return code, lua, cost

    def cs_do_until(self, depth):
        """do { ... } until (k <= 0), k a local counted down from a small count stored by a typed pop."""
        r = self.r
        self.features.add("do-until")
        self.du_depth += 1
        name = "du%d" % self.du_depth
        if name not in self.locals:
            self.locals.append(name)
        if depth > 0:
            body, body_lua, cost = self.statements(depth - 1, r.randint(1, 2))
        else:
            body, body_lua, cost = self.st_arith("I")
        self.du_depth -= 1
        n = r.randint(1, 5)
        top = self.label("dtop")
        code = ["push.e %d" % n, "pop.v.i local." + name, top + ":"] + body + [
            "push.v local." + name, "push.e 1", "sub.i.v", "pop.v.v local." + name,
            "push.v local." + name, "push.e 0", "set.i.v le", "bf " + top]
        lua = ["l_%s = %d" % (name, n), "repeat"] + ["  " + x for x in body_lua] + [
            "  l_%s = l_%s - 1" % (name, name), "until l_%s <= 0" % name]
        return code, lua, 2 + n * (cost + 8)

    def cs_repeat(self, depth):
        """repeat (n) { statements }."""
        r = self.r
        n = self.const_i(1, 4) if r.random() < 0.6 else self.mask(self.operand_i(), 3)
        body, body_lua, cost = self.statements(depth - 1, r.randint(1, 2))
        return self.counted_repeat(n, body, body_lua, cost)

    def text_call(self):
        """ts1 (x), ts2 (ts1 (x), y), ts3 (ts2 (ts1 (x), y)) or ts3 (ts1 (x)): nested calls giving texts."""
        r = self.r
        self.features.add("text script")
        x = self.operand_i()
        e = E(to_v(x) + ["call.i ts1, 1"], "v", "S", "ts1(%s)" % x.lua, 0, 5)
        form = r.random()
        if form < 0.6:
            y = self.operand_i()
            e = E(to_v(y) + e.code + ["call.i ts2, 2"], "v", "S", "ts2(%s, %s)" % (e.lua, y.lua), 0, 6)
        if form < 0.3 or form > 0.8:
            e = E(e.code + ["call.i ts3, 1"], "v", "S", "ts3(%s)" % e.lua, 0, 3)
        return e

    def cs_text_calls(self):
        r = self.r
        e = self.text_call()
        k = r.random()
        v = self.some("S")
        if v is not None and k < 0.4:
            code, lua = self.write(v, self.fit_s(e, v.maxlen))
            return code, [lua], len(code) + 30
        if v is not None and k < 0.6:
            b = self.some("B")
            s = self.read(v)
            cond = E(e.code + s.code + ["set.v.v eq"], "b", "B", "(%s == %s)" % (e.lua, s.lua))
            if b is not None:
                code, lua = self.write(b, cond)
                return code, [lua], len(code) + 30
        code, lua, cost = self.fold(self.builtin_call("string_length", [e]))
        return code, [lua], cost + 30

    def cs_instance_by_id(self):
        """Another instance's x, y or hp, the instance named by an id kept in a local array, read and written;
        now and then a bounce test of joins on them."""
        r = self.r
        self.features.add("instance by id")
        i = self.index(N_INSTANCES)
        target = to_i(i) + ["push.v local.ids[]", "conv.v.i"]
        inst = "l_ids[%s]" % i.lua

        def get(name):
            return E(target + ["push.v stack." + name], "v", "I", "%s.%s" % (inst, name), 0, 1023)
        name = r.choice(["x", "y", "hp"])
        k = r.random()
        if k < 0.35:
            return self.cs_use(get(name))
        if k < 0.7:
            a = get(name)
            e = self.fit_i(binary(r.choice(["add", "sub"]), a, self.const_i(1, 9), "I", -9, 1032))
            code = to_v(e) + target + ["pop.v.v stack." + name]
            return code, ["%s.%s = %s" % (inst, name, e.lua)], len(code)
        # if (o.x > K && o.hp < L || o.y < 5) o.x = (o.x * 3 + 1) & 1023
        a = get("x")
        cond = self.join("or", self.join("and", self.cmp(a, "gt", self.const_i(0, 1023)),
                                         self.cmp(get("hp"), "lt", self.const_i(0, 1023))),
                         self.cmp(get("y"), "lt", self.const_i(5, 5)))
        e = self.mask(E(a.code + ["push.e 3", "mul.i.v", "push.e 1", "add.i.v"], "v", "I",
                        "(%s * 3 + 1)" % a.lua, 1, 3070), 1023)
        skip = self.label("bounce")
        code = cond.code + ["bf " + skip] + to_v(e) + target + ["pop.v.v stack.x", skip + ":"]
        return code, ["if %s then %s.x = %s end" % (cond.lua, inst, e.lua)], len(code)

    def cmp(self, a, op, b):
        sym = {"lt": "<", "le": "<=", "eq": "==", "ne": "~=", "ge": ">=", "gt": ">"}[op]
        return E(a.code + b.code + ["set.%s.%s %s" % (b.st, a.st, op)], "b", "B", "(%s %s %s)" % (a.lua, sym, b.lua))

    def cs_script(self, name):
        """A call of a script of many arguments and locals of its own, fed operands and built-in variables."""
        r = self.r
        s = [x for x in self.scripts if x["name"] == name][0]
        self.features.add("script call")
        args = []
        for _ in range(s["argc"]):
            if r.random() < 0.25:
                v = r.choice([x for x in self.vars if x.builtin])
                args.append(self.read(v))
            else:
                args.append(self.operand_i())
        code = []
        for a in reversed(args):
            code += to_v(a)
        code.append("call.i %s, %d" % (name, s["argc"]))
        e = E(code, "v", "I", "%s(%s)" % (name, ", ".join(a.lua for a in args)), 0, 1023, cost=len(code) + s["cost"])
        return self.cs_use(e)

    # -- loops over ds, instances, texts and scripts, as games write them ----------------------------------
    def once(self, key, make):
        """Code make() gives (asm lines, Lua lines), run once before the blocks: the first statement that needs
        a setup asks for it."""
        if key not in self.setups:
            self.setups.add(key)
            code, lua = make()
            self.setup_code += code
            self.setup_lua += lua

    def local_var(self, kind):
        """A plain local of a kind; a program that drew none gets one (z + kind), set before the blocks."""
        pool = [v for v in self.vars if v.scope == "local" and v.kind == kind and not v.array and not v.builtin
                and v.name != "lj"]
        if pool:
            return self.r.choice(pool)
        v = plain_var("local", "z" + kind.lower(), kind)
        self.vars.append(v)
        self.locals.append(v.name)
        first = {"I": E(["push.e 7"], "i", "I", "7"), "D": E(["push.d 2.5"], "d", "D", "2.5"),
                 "B": E(["push.b 1"], "b", "B", "true")}[kind]
        self.once("var " + v.name, lambda: (lambda c, l: (c, [l]))(*self.write(v, first, typed=True)))
        return v

    def local_i(self):
        """An int32 operand kept in a local: a local loop counter or a plain local."""
        r = self.r
        counters = [c for c in self.counters if c.scope == "local"]
        if counters and r.random() < 0.4:
            return self.read(r.choice(counters))
        return self.read(self.local_var("I"))

    def for_loop(self, name, first, bound, cmp, body, body_lua):
        """for (name = first; name cmp bound; name++) { body } as the compiler writes it (name a local, first stored
        by a typed pop); in Lua a numeric for over the same values (bound: a Lua expression of the last one)."""
        self.locals.append(name)
        top, end = self.label("ftop"), self.label("fend")
        code = ["push.e %d" % first, "pop.v.i local." + name, top + ":", "push.v local." + name] + bound.code + \
            ["set.%s.v %s" % (bound.st, cmp), "bf " + end] + body + \
            ["push.v local." + name, "push.e 1", "add.i.v", "pop.v.v local." + name, "b " + top, end + ":"]
        last = bound.lua if cmp == "le" else "%s - 1" % bound.lua
        lua = ["for l_%s = %d, %s do" % (name, first, last)] + ["  " + x for x in body_lua] + ["end"]
        return code, lua

    def counter(self, name):
        """A bare for-loop counter read as an operand."""
        return E(["push.v local." + name], "v", "I", "l_" + name, 0, 1023)

    def cs_accessors(self):
        """l[| i] and m[? k] each round, as the compiler writes the accessors (ds_list_find_value, ds_list_set,
        ds_map_find_value, ds_map_set calls), the whole-number key kept in a local: k = x & 15; then a read, a
        write or a read-modify-write of the map or the list at k."""
        r = self.r
        self.features.add("ds accessors")
        self.locals.append("dk")
        key = self.mask(self.local_i(), self.DS_N - 1)
        if self.int64_loops:
            # an int64 counter's key would name no int32 key of the map: made an int32 first
            key = E(to_i(key), "i", "I", key.lua)
        code, lua = key.code + ["pop.v.%s local.dk" % key.st], ["l_dk = %s" % key.lua]
        k = E(["push.v local.dk"], "v", "I", "l_dk", 0, self.DS_N - 1)

        def get(which):
            name, ref = ("ds_list_find_value", "dl") if which == "list" else ("ds_map_find_value", "dm")
            return E(k.code + ["push.v local." + ref, "call.i %s, 2" % name], "v", "I", "l_%s[l_dk]" % ref, 0, 1023)

        def put(which, e):
            name, ref = ("ds_list_set", "dl") if which == "list" else ("ds_map_set", "dm")
            return to_v(e) + k.code + ["push.v local." + ref, "call.i %s, 3" % name, "popz.v"], \
                "l_%s[l_dk] = %s" % (ref, e.lua)
        form = r.random()
        which = r.choice(["list", "map"])
        if form < 0.35:
            c, l, _ = self.cs_use(get(which))
            code, lua = code + c, lua + l
        elif form < 0.6:
            c, l = put(which, self.fit_i(self.local_i()))
            code, lua = code + c, lua + [l]
        elif form < 0.85:
            e = self.fit_i(binary(r.choice(["add", "xor"]), get(which), self.local_i(), "I", 0, 2046))
            c, l = put(which, e)
            code, lua = code + c, lua + [l]
        else:
            other = "map" if which == "list" else "list"
            e = self.fit_i(binary("add", get(which), get(other), "I", 0, 2046))
            c, l = put(which, e)
            code, lua = code + c, lua + [l]
        return code, lua, len(code)

    def cs_instance_find(self):
        """n = instance_number(o); id = instance_find(o, x mod n), the id kept in a local; then the found
        instance's own hp and built-in x and y read and written through it."""
        r = self.r
        self.features.add("instance find")
        self.functions |= {"instance_number", "instance_find"}
        self.locals += ["inn", "fid"]
        a = self.local_i()
        code = ["push.e 0", "conv.i.v", "call.i instance_number, 1", "pop.v.v local.inn"] + a.code + \
            ["push.v local.inn", "mod.v.%s" % a.st, "push.e 0", "conv.i.v", "call.i instance_find, 2",
             "pop.v.v local.fid"]
        lua = ["l_inn = #objects", "l_fid = objects[%s %% l_inn + 1]" % a.lua]
        target = ["push.v local.fid", "conv.v.i"]

        def get(name):
            return E(target + ["push.v stack." + name], "v", "I", "l_fid." + name, 0, 1023)
        for _ in range(r.randint(1, 3)):
            k = r.random()
            if k < 0.35:
                c, l, _ = self.cs_use(get(r.choice(["hp", "x", "y"])))
                code, lua = code + c, lua + l
            elif k < 0.8:
                name = r.choice(["hp", "x", "y"])
                b = self.const_i(1, 9) if r.random() < 0.5 else get(r.choice(["hp", "x", "y"]))
                e = self.fit_i(binary("add", get(name), b, "I", 0, 2046))
                code += to_v(e) + target + ["pop.v.v stack." + name]
                lua.append("l_fid.%s = %s" % (name, e.lua))
            else:
                end = self.label("fskip")
                cond = self.cmp(get(r.choice(["x", "y"])), r.choice(["gt", "lt"]), self.const_i(0, 1023))
                code += cond.code + ["bf " + end, "push.v local.chk", "push.e 1", "add.i.v", "pop.v.v local.chk",
                                     end + ":"]
                lua.append("if %s then chk = chk + 1 end" % cond.lua)
        return code, lua, len(code)

    def local_cmp(self):
        """A comparison of two locals (int32 or real), or a bool local."""
        r = self.r
        if r.random() < 0.15:
            e = self.read(self.local_var("B"))
            return E(to_b(e), "b", "B", e.lua)
        def one():
            return self.local_i() if r.random() < 0.8 else self.read(self.local_var("D"))
        a, b = one(), one()
        for _ in range(4):
            if a.lua != b.lua:
                break
            b = one()
        return self.cmp(a, r.choice(["lt", "le", "eq", "ne", "ge", "gt"]), b)

    def local_cond(self, depth):
        """Comparisons of locals joined by && and || (as the compiler writes them) and !."""
        r = self.r
        c = r.random()
        if depth <= 0 or c < 0.3:
            return self.local_cmp()
        if c < 0.45:
            a = self.local_cond(depth - 1)
            return E(a.code + ["not.b.b"], "b", "B", "(not %s)" % a.lua)
        return self.join(r.choice(["and", "or"]), self.local_cond(depth - 1), self.local_cond(depth - 1))

    def cs_local_cond(self):
        """b = cond into a bool local (then now and then branched on), or if (cond) over a local's update: the
        condition's comparisons all of locals."""
        r = self.r
        self.features.add("local conditions")
        cond = self.local_cond(r.randint(1, 3))
        k = r.random()
        if k < 0.65:
            b = self.local_var("B")
            code, lua = self.write(b, cond, typed=r.random() < 0.8)
            code, lua = list(code), [lua]
            if k < 0.3:
                cond = self.read(b)
                cond = E(to_b(cond), "b", "B", cond.lua)
            else:
                return code, lua, len(code)
        else:
            code, lua = [], []
        end = self.label("cskip")
        v = self.local_var("I")
        e = self.fit_i(binary("add", self.local_i(), self.const_i(1, 9), "I", 1, 1032))
        c, l = self.write(v, e)
        if r.random() < 0.5:
            code += cond.code + ["bf " + end] + c + [end + ":"]
            lua += ["if %s then %s end" % (cond.lua, l)]
        else:
            other = self.label("celse")
            code += cond.code + ["bf " + other] + c + ["b " + end, other + ":", "push.v local.chk", "push.e 1",
                                                        "add.i.v", "pop.v.v local.chk", end + ":"]
            lua += ["if %s then %s else chk = chk + 1 end" % (cond.lua, l)]
        return code, lua, len(code)

    def split_setup(self):
        """tsrc: a text of 3-6 key=value; tokens, and tsw, the part of it not yet split."""
        r = self.r
        tokens = ["%s=%d" % ("".join(r.choice("abcdxyz") for _ in range(r.randint(1, 3))), r.randint(0, 999))
                  for _ in range(r.randint(3, 6))]
        text = "".join(t + ";" for t in tokens)
        self.split_key = tokens[0].split("=")[0]
        self.locals += ["tsrc", "tsw", "tsp", "tstok", "tse"]
        return ['push.s "%s"' % text, "pop.v.s local.tsrc", "push.v local.tsrc", "pop.v.v local.tsw"], \
            ['l_tsrc = "%s"' % text, "l_tsw = l_tsrc"]

    def cs_text_split(self):
        """One key=value; token split off a text each round, as a parser of settings is written: string_pos of
        the separators, string_copy of the parts, real of the value and string_ord_at of the key's first
        character; the text taken again from its source once used up."""
        r = self.r
        self.features.add("text split")
        self.functions |= {"string_pos", "string_copy", "string_length", "real", "string_ord_at"}
        self.once("split", self.split_setup)
        again = self.label("tsfull")
        code = ["push.v local.tsw", "call.i string_length, 1", "push.e 0", "set.i.v eq", "bf " + again,
                "push.v local.tsrc", "pop.v.v local.tsw", again + ":",
                # p = string_pos(";", tsw); tok = string_copy(tsw, 1, p - 1)
                "push.v local.tsw", 'push.s ";"', "conv.s.v", "call.i string_pos, 2", "pop.v.v local.tsp",
                "push.v local.tsp", "push.e 1", "sub.i.v", "push.e 1", "conv.i.v", "push.v local.tsw",
                "call.i string_copy, 3", "pop.v.v local.tstok",
                # tsw = string_copy(tsw, p + 1, string_length(tsw) - p)
                "push.v local.tsw", "call.i string_length, 1", "push.v local.tsp", "sub.v.v",
                "push.v local.tsp", "push.e 1", "add.i.v", "push.v local.tsw", "call.i string_copy, 3",
                "pop.v.v local.tsw",
                # e = string_pos("=", tok)
                "push.v local.tstok", 'push.s "="', "conv.s.v", "call.i string_pos, 2", "pop.v.v local.tse"]
        lua = ["if #l_tsw == 0 then l_tsw = l_tsrc end",
               'l_tsp = string.find(l_tsw, ";", 1, true)', "l_tstok = string.sub(l_tsw, 1, l_tsp - 1)",
               "l_tsw = string.sub(l_tsw, l_tsp + 1)", 'l_tse = string.find(l_tstok, "=", 1, true)']
        # (real(string_copy(tok, e + 1, string_length(tok) - e)) + string_ord_at(tok, 1)) & 1023
        value = ["push.e 1", "conv.i.v", "push.v local.tstok", "call.i string_ord_at, 2",
                 "push.v local.tstok", "call.i string_length, 1", "push.v local.tse", "sub.v.v",
                 "push.v local.tse", "push.e 1", "add.i.v", "push.v local.tstok", "call.i string_copy, 3",
                 "call.i real, 1", "add.v.v", "push.e 1023", "and.i.v"]
        e = E(value, "v", "I", "(tonumber(string.sub(l_tstok, l_tse + 1)) + string.byte(l_tstok, 1)) & 1023",
              0, 1023)
        c, l, _ = self.cs_use(e)
        code, lua = code + c, lua + l
        if r.random() < 0.4:
            # if (string_copy(tok, 1, e - 1) == key) chk += 1
            end = self.label("tskey")
            code += ["push.v local.tse", "push.e 1", "sub.i.v", "push.e 1", "conv.i.v", "push.v local.tstok",
                     "call.i string_copy, 3", 'push.s "%s"' % self.split_key, "set.s.v eq", "bf " + end,
                     "push.v local.chk", "push.e 1", "add.i.v", "pop.v.v local.chk", end + ":"]
            lua.append('if string.sub(l_tstok, 1, l_tse - 1) == "%s" then chk = chk + 1 end' % self.split_key)
        return code, lua, len(code)

    def short_script(self, name, argc):
        """name(a0, a1): a short script of two arguments: (a0 * k + a1), (a0 + a1 * k) or (a0 ^ a1) + k, & 1023."""
        r = self.r
        k = r.randint(2, 9)
        a0, a1 = self.arg_read(0), self.arg_read(1)
        form = r.randrange(3)
        if form == 0:
            body, lua = a0 + ["push.e %d" % k, "mul.i.v"] + a1 + ["add.v.v"], "a0 * %d + a1" % k
        elif form == 1:
            body, lua = a0 + a1 + ["push.e %d" % k, "mul.i.v", "add.v.v"], "a0 + a1 * %d" % k
        else:
            body, lua = a0 + a1 + ["xor.v.v", "push.e %d" % k, "add.i.v"], "(a0 ~ a1) + %d" % k
        body += ["push.e 1023", "and.i.v", "ret.v"]
        self.scripts.append({"name": name, "argc": argc, "asm": body, "cost": len(body) + 4,
                             "lua": "local function %s(a0, a1)\n  return (%s) & 1023\nend" % (name, lua)})
        return len(self.scripts) - 1

    def execute_setup(self):
        """Three short scripts of two arguments, their ids in the local array sxa."""
        code, lua = [], ["l_sxa = {}"]
        self.locals.append("sxa")
        for k, name in enumerate(("xa", "xb", "xc")):
            index = self.short_script(name, 2)
            code += ["push.i %d" % index, "conv.i.v", "push.e %d" % k, "pop.v.v local.sxa[]"]
            lua.append("l_sxa[%d] = %s" % (k, name))
        return code, lua

    def cs_script_execute(self):
        """v = script_execute(sxa[x mod 3], a, b): a script id taken from a local array."""
        self.features.add("script execute")
        self.functions.add("script_execute")
        self.once("execute", self.execute_setup)
        x = self.local_i()
        i = E(x.code + ["push.e 3", "mod.i.%s" % x.st], num_st(x.st, "i"), "I", "(%s %% 3)" % x.lua, 0, 2)
        a, b = self.local_i(), self.local_i()
        code = to_v(b) + to_v(a) + to_i(i) + ["push.v local.sxa[]", "call.i script_execute, 3"]
        return self.cs_use(E(code, "v", "I", "l_sxa[%s](%s, %s)" % (i.lua, a.lua, b.lua), 0, 1023, cost=len(code) + 12))

    def five_script(self):
        """sf(a0, .., a4) with a local t of its own:
        t = ((a0 & 1023) * c0 + (a1 & 1023)) & 1023; return (t + (a2 & 1023) * c1 + ((a3 ^ a4) & 1023)) & 1023."""
        r = self.r
        c0, c1 = r.randint(2, 7), r.randint(2, 7)
        m = ["push.e 1023", "and.i.v"]
        body = self.arg_read(0) + m + ["push.e %d" % c0, "mul.i.v"] + self.arg_read(1) + m + ["add.v.v"] + m + \
            ["pop.v.v local.t", "push.v local.t"] + self.arg_read(2) + m + ["push.e %d" % c1, "mul.i.v", "add.v.v"] + \
            self.arg_read(3) + self.arg_read(4) + ["xor.v.v"] + m + ["add.v.v"] + m + ["ret.v"]
        self.scripts.append({"name": "sf", "argc": 5, "asm": body, "cost": len(body) + 4, "locals": ["t"],
                             "lua": "local function sf(a0, a1, a2, a3, a4)\n"
                                    "  local t = ((a0 & 1023) * %d + (a1 & 1023)) & 1023\n"
                                    "  return (t + (a2 & 1023) * %d + ((a3 ~ a4) & 1023)) & 1023\nend" % (c0, c1)})
        return [], []

    def cs_script_five(self):
        """v = sf(a, b, c, d, e): a short script of five arguments and a local of its own."""
        self.features |= {"script call", "script five args"}
        self.once("five", self.five_script)
        args = [self.local_i() for _ in range(5)]
        code = []
        for a in reversed(args):
            code += to_v(a)
        code.append("call.i sf, 5")
        return self.cs_use(E(code, "v", "I", "sf(%s)" % ", ".join(a.lua for a in args), 0, 1023, cost=len(code) + 40))

    def cs_script_builtin(self):
        """v = sb(x, a) or sb(a, y): a short two-argument script fed a built-in variable."""
        r = self.r
        self.features |= {"script call", "script builtin arg"}
        self.once("sb", lambda: (self.short_script("sb", 2), ([], []))[1])
        bv = self.read(r.choice([v for v in self.vars if v.builtin]))
        a = self.local_i()
        args = [bv, a] if r.random() < 0.5 else [a, bv]
        code = to_v(args[1]) + to_v(args[0]) + ["call.i sb, 2"]
        return self.cs_use(E(code, "v", "I", "sb(%s, %s)" % (args[0].lua, args[1].lua), 0, 1023, cost=len(code) + 12))

    def xy_setup(self):
        code, lua = [], []
        self.functions.add("instance_find")
        for k in range(N_INSTANCES):
            self.locals.append("oi%d" % k)
            code += ["push.e %d" % k, "conv.i.v", "push.e 0", "conv.i.v", "call.i instance_find, 2",
                     "pop.v.v local.oi%d" % k]
            lua.append("l_oi%d = objects[%d]" % (k, k + 1))
        return code, lua

    def cs_xy_by_id(self):
        """Another instance's x and y read and written through its id kept in a plain local:
        o.x = (o.x + k) & 1023, o.y = (o.x + a) & 1023, v = o.y."""
        r = self.r
        self.features.add("instance xy")
        self.once("xy", self.xy_setup)

        def target(k):
            return ["push.v local.oi%d" % k, "conv.v.i"]

        def get(k, name):
            return E(target(k) + ["push.v stack." + name], "v", "I", "l_oi%d.%s" % (k, name), 0, 1023)
        k = r.randrange(N_INSTANCES)
        name = r.choice(["x", "y"])
        form = r.random()
        if form < 0.3:
            return self.cs_use(get(k, name))
        if form < 0.7:
            b = self.const_i(1, 9) if r.random() < 0.5 else self.local_i()
        else:
            b = get(r.randrange(N_INSTANCES), r.choice(["x", "y"]))
        e = self.fit_i(binary("add", get(k, r.choice(["x", "y"])), b, "I", 0, 2046))
        code = to_v(e) + target(k) + ["pop.v.v stack." + name]
        return code, ["l_oi%d.%s = %s" % (k, name, e.lua)], len(code)

    def scan_setup(self):
        r = self.r
        text = "".join(r.choice("abcxyz_;=019") for _ in range(r.randint(24, 64)))
        self.locals += ["cst", "csn", "cc"]
        self.functions |= {"string_char_at", "string_length"}
        return ['push.s "%s"' % text, "pop.v.s local.cst", "push.v local.cst", "call.i string_length, 1",
                "pop.v.v local.csn"], ['l_cst = "%s"' % text, "l_csn = #l_cst"]

    def cs_char_scan(self):
        """for (cj = 1; cj <= string_length(text); cj++) over a text's characters by string_char_at: one
        compared with a character, or kept in a local and compared with two."""
        r = self.r
        self.features.add("char scan")
        self.once("scan", self.scan_setup)
        v = self.local_var("I")
        ch = E(["push.v local.cj", "push.v local.cst", "call.i string_char_at, 2"], "v", "S",
               "string.sub(l_cst, l_cj, l_cj)")
        a, b = r.sample("abcxyz_;=019", 2)
        cj = self.counter("cj")
        form = r.random()
        if form < 0.5:
            cond = self.cmp(ch, r.choice(["eq", "ne"]), E(['push.s "%s"' % a], "s", "S", '"%s"' % a))
            body, lua = [], []
        else:
            body, lua = ch.code + ["pop.v.v local.cc"], ["local l_cc = %s" % ch.lua]
            cc = E(["push.v local.cc"], "v", "S", "l_cc")
            cond = self.join("or", self.cmp(cc, "eq", E(['push.s "%s"' % a], "s", "S", '"%s"' % a)),
                             self.cmp(cc, "eq", E(['push.s "%s"' % b], "s", "S", '"%s"' % b)))
        e = self.fit_i(binary(r.choice(["add", "xor"]), self.read(v), cj, "I", 0, 2047))
        c, l = self.write(v, e)
        end = self.label("cnot")
        body += cond.code + ["bf " + end] + c + [end + ":"]
        lua.append("if %s then %s end" % (cond.lua, l))
        code, lua = self.for_loop("cj", 1, E(["push.v local.csn"], "v", "I", "l_csn"), "le", body, lua)
        return code, lua, 64 * (len(body) + 6)

    def grid_setup(self):
        """grd, a 2-D local array of R x C, grd[i, j] = (i * 7 + j * 3) & 1023, by two loops."""
        r = self.r
        self.grid = (r.randint(3, 8), r.randint(4, 12))
        self.locals += ["grd", "ri", "rj"]
        value = E(["push.v local.ri", "push.e 7", "mul.i.v", "push.v local.rj", "push.e 3", "mul.i.v", "add.v.v",
                   "push.e 1023", "and.i.v"], "v", "I", "(l_ri * 7 + l_rj * 3) & 1023")
        inner, inner_lua = self.for_loop("rj", 0, self.const_i(self.grid[1], self.grid[1]), "lt",
                                         value.code + self.grid_index() + ["pop.v.v local.grd[]"],
                                         ["l_grd[l_ri][l_rj] = %s" % value.lua])
        code, lua = self.for_loop("ri", 0, self.const_i(self.grid[0], self.grid[0]), "lt", inner,
                                  ["l_grd[l_ri] = {}"] + inner_lua)
        return code, ["l_grd = {}"] + lua

    def grid_index(self):
        """[ri, rj]: the two bare counters packed as the compiler packs a 2-D index."""
        return ["push.v local.ri", "conv.v.i", "push.i 32000", "mul.i.i", "push.v local.rj", "conv.v.i", "add.i.i"]

    def cs_grid(self):
        """for (ri ..) for (rj ..) over a 2-D array indexed by the two bare counters: the element updated from the
        counters, or summed into a local."""
        r = self.r
        self.features.add("array 2d loops")
        self.once("grid", self.grid_setup)
        rows, cols = self.grid
        g = E(self.grid_index() + ["push.v local.grd[]"], "v", "I", "l_grd[l_ri][l_rj]", 0, 1023)
        ri, rj = self.counter("ri"), self.counter("rj")
        form = r.random()
        if form < 0.4:
            k = r.randint(1, 9)
            e = self.mask(E(g.code + ri.code + ["add.v.v"] + rj.code + ["push.e %d" % k, "mul.i.v", "add.v.v"], "v", "I",
                            "(%s + l_ri + l_rj * %d)" % (g.lua, k)), 1023)
            body, lua = to_v(e) + self.grid_index() + ["pop.v.v local.grd[]"], ["%s = %s" % (g.lua, e.lua)]
        elif form < 0.7:
            e = binary("xor", g, E(ri.code + ["push.e %d" % cols, "mul.i.v"] + rj.code + ["add.v.v"], "v", "I",
                                   "(l_ri * %d + l_rj)" % cols), "I", 0, 1023)
            body, lua = to_v(e) + self.grid_index() + ["pop.v.v local.grd[]"], ["%s = %s" % (g.lua, e.lua)]
        else:
            v = self.local_var("I")
            body, l = self.write(v, self.fit_i(binary("add", self.read(v), g, "I", 0, 2046)))
            lua = [l]
        inner, inner_lua = self.for_loop("rj", 0, self.const_i(cols, cols), "lt", body, lua)
        code, lua = self.for_loop("ri", 0, self.const_i(rows, rows), "lt", inner, inner_lua)
        return code, lua, rows * (cols * (len(body) + 6) + 8)

    BIG = 30000  # elements of the long array

    def big_setup(self):
        self.locals += ["big", "aj"]
        aj = self.counter("aj")
        code, lua = self.for_loop("aj", 0, self.const_i(self.BIG, self.BIG), "lt",
                                  aj.code + ["push.e 7", "mul.i.v", "push.e 1023", "and.i.v"] + aj.code +
                                  ["conv.v.i", "pop.v.v local.big[]"], ["l_big[l_aj] = (l_aj * 7) & 1023"])
        return code, ["l_big = {}"] + lua

    def cs_big_array(self):
        """for (aj = 0; aj < 30000; aj++) one statement over the element big[aj]: summed into a local (kept in
        range after the loop), updated, or counted against a bound."""
        r = self.r
        self.features.add("array loop")
        self.once("big", self.big_setup)
        aj = self.counter("aj")
        el = E(aj.code + ["conv.v.i", "push.v local.big[]"], "v", "I", "l_big[l_aj]", 0, 1023)
        v = self.local_var("I")
        ref, lv = "local." + v.name, self.lua_of(v)
        form = r.random()
        after, after_lua = [], []
        if form < 0.4:
            body, lua = ["push.v " + ref] + el.code + ["add.v.v", "pop.v.v " + ref], ["%s = %s + %s" % (lv, lv, el.lua)]
            after, after_lua = ["push.v " + ref, "push.e 1023", "and.i.v", "pop.v.v " + ref], \
                ["%s = %s & 1023" % (lv, lv)]
        elif form < 0.7:
            k = r.randint(1, 99)
            body = el.code + ["push.e %d" % k, "add.i.v", "push.e 1023", "and.i.v"] + aj.code + \
                ["conv.v.i", "pop.v.v local.big[]"]
            lua = ["%s = (%s + %d) & 1023" % (el.lua, el.lua, k)]
        else:
            k, end = r.randint(0, 1023), self.label("askip")
            body = el.code + ["push.i %d" % k, "set.i.v gt", "bf " + end, "push.v " + ref, "push.e 1", "add.i.v",
                              "pop.v.v " + ref, end + ":"]
            lua = ["if %s > %d then %s = %s + 1 end" % (el.lua, k, lv, lv)]
            after, after_lua = ["push.v " + ref, "push.e 1023", "and.i.v", "pop.v.v " + ref], \
                ["%s = %s & 1023" % (lv, lv)]
        code, lua = self.for_loop("aj", 0, self.const_i(self.BIG, self.BIG), "lt", body, lua)
        return code + after, lua + after_lua, self.BIG * (len(body) + 6)

    def cs_real_loop(self):
        """for (qj = 0; qj < n; qj++) r = r * w + qj * u (or r = (r + qj) * 0.5, or r = r * w + s * u): one
        statement of real arithmetic on locals, n a constant or a local."""
        r = self.r
        self.features.add("real loop")
        self.locals.append("qj")
        v = self.local_var("D")
        n = r.randint(16, 64)
        if r.random() < 0.5:
            bound = self.const_i(n, n)
        else:
            bound = E(["push.v local.qn"], "v", "I", "l_qn")
            self.locals.append("qn")
        rv, qj = self.read(v), self.counter("qj")
        form = r.random()
        w = r.choice([0.5, 0.75, 0.25])
        if form < 0.5:
            u = r.choice([0.25, 0.5, 0.125, 1.5])
            code = rv.code + ["push.d %r" % w, "mul.d.v"] + qj.code + ["push.d %r" % u, "mul.d.v", "add.v.v"]
            lua = "%s * %r + %s * %r" % (rv.lua, w, qj.lua, u)
        elif form < 0.7:
            code, lua = rv.code + qj.code + ["add.v.v", "push.d 0.5", "mul.d.v"], "(%s + %s) * 0.5" % (rv.lua, qj.lua)
        else:
            s = self.read(self.local_var("D"))
            code = rv.code + ["push.d %r" % w, "mul.d.v"] + s.code + ["push.d 0.125", "mul.d.v", "add.v.v"]
            lua = "%s * %r + %s * 0.125" % (rv.lua, w, s.lua)
        body, l = self.write(v, E(code, "v", "D", lua))
        loop, loop_lua = self.for_loop("qj", 0, bound, "lt", body, [l])
        if bound.lua == "l_qn":
            loop, loop_lua = ["push.e %d" % n, "pop.v.i local.qn"] + loop, ["l_qn = %d" % n] + loop_lua
        return loop, loop_lua, n * (len(body) + 6)

    # The shapes above, for the mixed programs: (weight, statement).
    LOOP_SHAPES = [(1.0, lambda g: g.cs_accessors()), (1.0, lambda g: g.cs_instance_find()),
                   (1.0, lambda g: g.cs_local_cond()), (0.7, lambda g: g.cs_text_split()),
                   (1.0, lambda g: g.cs_script_execute()), (0.8, lambda g: g.cs_script_five()),
                   (1.0, lambda g: g.cs_xy_by_id()), (0.5, lambda g: g.cs_char_scan()),
                   (0.5, lambda g: g.cs_grid()), (0.08, lambda g: g.cs_big_array()),
                   (0.5, lambda g: g.cs_real_loop()), (1.0, lambda g: g.cs_script_builtin())]

    def loop_shape(self):
        r = self.r
        total = sum(w for w, _ in self.LOOP_SHAPES)
        x = r.random() * total
        for w, make in self.LOOP_SHAPES:
            x -= w
            if x < 0:
                return make(self)
        return self.LOOP_SHAPES[-1][1](self)

    def modern_statement(self, depth):
        """One of the compiler's shapes, in a mixed program."""
        r = self.r
        if r.random() < 0.45:
            return self.loop_shape()
        c = r.random()
        if c < 0.2:
            return self.cs_typed_pop()
        if c < 0.35:
            return self.cs_short()
        if c < 0.45:
            return self.cs_switch()
        if c < 0.55:
            return self.cs_ds()
        if c < 0.6:
            return self.cs_array_builtin()
        if c < 0.7:
            return self.cs_text_calls()
        if c < 0.8:
            return self.cs_instance_by_id()
        if c < 0.87:
            return self.cs_int64_loop()
        if depth > 0 and c < 0.94:
            return self.cs_do_until(depth)
        if depth > 0:
            return self.cs_repeat(depth)
        return self.cs_typed_pop()

    # -- statements ----------------------------------------------------------------------------------------
    def fold(self, e):
        """chk = (chk * 31 + floor(abs(e))) mod MOD."""
        a = self.builtin_call("floor", [self.builtin_call("abs", [e])])
        code = ["push.v local.chk", "push.e 31", "mul.i.v"] + a.code + ["add.v.v", "push.i %d" % MOD, "mod.i.v",
                                                                        "pop.v.v local.chk"]
        return code, "chk = (chk * 31 + %s) %% %d" % (a.lua, MOD), a.cost + 7

    def statement(self, depth):
        """One statement: (asm lines, lua lines, cost)."""
        r = self.r
        if self.modern and not self.in_with and r.random() < 0.4:
            return self.modern_statement(depth)
        c = r.random()
        if c < 0.14:
            v = self.pick("I")
            e = self.fit_i(self.iexpr(2))
            code, lua = self.write(v, e)
            return code, [lua], e.cost + 2
        if c < 0.24:
            v = self.pick("I", array=r.choice([1, 2]))
            e = self.iexpr(2)
            if self.is_other(v):
                return self.statement(depth)
            code, lua = self.array_write(v, e)
            return code, [lua], len(code)
        if c < 0.34:
            v = self.pick("D")
            if v.builtin:
                e = self.fit_i(self.iexpr(2))  # floats hold small integers exactly
            else:
                e = self.dexpr(2)
                if e.lo < v.lo or e.hi > v.hi:
                    e = self.builtin_call("abs", [e]) if e.lo < 0 else e
                    if e.hi > v.hi:
                        e = E(e.code + ["push.d 1000.0", "mod.d.%s" % e.st], num_st(e.st, "d"), "D",
                              "(%s %% 1000.0)" % e.lua, 0, 1000, cost=e.cost + 2)
                        self.features.add("div/mod")
            code, lua = self.write(v, e)
            return code, [lua], e.cost + 2
        if c < 0.40:
            v = self.pick("L")
            if v is None:
                return self.statement(depth)
            e = self.lexpr(2)
            if e.lo < 0 or e.hi > v.hi:
                e = E(e.code + ["push.l %d" % v.hi, "and.l.%s" % e.st], num_st(e.st, "l"), "L",
                      "(%s & %d)" % (e.lua, v.hi), 0, v.hi)
            code, lua = self.write(v, e)
            return code, [lua], e.cost + 2
        if c < 0.46:
            v = self.pick("S")
            if v is None:
                return self.statement(depth)
            e = self.fit_s(self.sexpr(2), v.maxlen)
            code, lua = self.write(v, e)
            return code, [lua], e.cost + 2
        if c < 0.52:
            v = self.pick("B")
            if v is None:
                return self.statement(depth)
            e = self.bexpr(2)
            code, lua = self.write(v, e)
            return code, [lua], e.cost + 2
        if c < 0.68:
            k = r.random()
            e = self.iexpr(2) if k < 0.4 else self.dexpr(2) if k < 0.7 else self.lexpr(1) if k < 0.8 else \
                self.builtin_call("string_length", [self.sexpr(2)])
            code, lua, cost = self.fold(e)
            return code, [lua], cost
        if c < 0.82 and depth > 0:
            self.features.add("if/else")
            cond = self.bexpr(2)
            a_code, a_lua, a_cost = self.statements(depth - 1, r.randint(1, 2))
            els = r.random() < 0.5
            end = self.label("endif")
            if els:
                b_code, b_lua, b_cost = self.statements(depth - 1, r.randint(1, 2))
                lelse = self.label("else")
                code = to_b(cond) + ["bf " + lelse] + a_code + ["b " + end, lelse + ":"] + b_code + [end + ":"]
                lua = ["if %s then" % cond.lua] + ["  " + x for x in a_lua] + ["else"] + \
                    ["  " + x for x in b_lua] + ["end"]
                return code, lua, cond.cost + 2 + max(a_cost, b_cost)
            if r.random() < 0.4:
                # if (!cond): the compiler's not, or a branch on true
                code = to_b(cond) + ["bt " + end] + a_code + [end + ":"]
                lua = ["if not %s then" % cond.lua]
            else:
                code = to_b(cond) + ["bf " + end] + a_code + [end + ":"]
                lua = ["if %s then" % cond.lua]
            return code, lua + ["  " + x for x in a_lua] + ["end"], cond.cost + 1 + a_cost
        if c < 0.90 and depth > 0 and not self.in_with:
            return self.with_block()
        # b = bool; if (b) chk += 1
        cond = self.bexpr(1)
        end = self.label("skip")
        code = to_b(cond) + ["bf " + end, "push.v local.chk", "push.e 1", "add.i.v", "pop.v.v local.chk", end + ":"]
        return code, ["if %s then chk = chk + 1 end" % cond.lua], cond.cost + 5

    def statements(self, depth, n):
        code, lua, cost = [], [], 0
        for _ in range(n):
            c, l, k = self.statement(depth)
            code += c
            lua += l
            cost += k
        return code, lua, cost

    def with_block(self):
        """with (o) { ... }: the o instances' own variables as self, the runner's as other."""
        r = self.r
        self.features.add("with")
        self.in_with = True
        body, lua, cost = [], [], 0
        for _ in range(r.randint(1, 3)):
            k = r.random()
            if k < 0.45:
                v = r.choice(self.ovars)
                e = self.fit_i(self.iexpr(2))
                c, l = self.write(v, e)
                body, lua, cost = body + c, lua + [l], cost + e.cost + 2
            elif k < 0.7:
                # a runner variable written through other
                v = r.choice([x for x in self.vars if x.scope == "self" and x.kind == "I" and not x.array])
                e = self.fit_i(self.iexpr(2))
                c, l = self.write(v, e)
                self.features.add("other")
                body, lua, cost = body + c, lua + [l], cost + e.cost + 2
            else:
                c, l, kc = self.statement(1)
                body, lua, cost = body + c, lua + l, cost + kc
        self.in_with = False
        top, end = self.label("wbody"), self.label("wend")
        code = ["push.i 0", "pushenv " + end, top + ":"] + body + [end + ":", "popenv " + top]
        lua = ["for k = #objects, 1, -1 do", "  local inst = objects[k]"] + ["  " + x for x in lua] + ["end"]
        return code, lua, N_INSTANCES * (cost + 2) + 2

    def loop(self, body_fn, budget, count=None):
        """A block: a loop counting up or down around a body, `count` times or as often as `budget` (the
        bytecode instructions to spend) allows."""
        r = self.r
        scope = r.choice(["local", "local", "self", "global"])
        name = self.label({"local": "i", "self": "si", "global": "gi"}[scope])
        counter = Var(scope, name, "I")
        if scope == "local":
            self.locals.append(name)
        self.counters.append(counter)
        body, body_lua, cost = body_fn()
        self.counters.pop()
        n = count or min(max(1, int(budget / (cost + 6))), 1 << 20)
        counter.lo, counter.hi = 0, n
        up = r.random() < 0.5
        cmp = r.choice(["lt", "le", "ne"] if up else ["gt", "ge", "ne"])
        start = 0 if up else n
        if up:
            limit = {"lt": n, "le": n - 1, "ne": n}[cmp]
        else:
            limit = {"gt": 0, "ge": 1, "ne": 0}[cmp]
        sym = {"lt": "<", "le": "<=", "ne": "~=", "gt": ">", "ge": ">="}[cmp]
        self.features.add("loop " + scope)
        ref = self.ref(counter)
        lv = self.lua_of(counter)
        init = self.const_i(start, start)
        code = to_v(init) + ["pop.v.v " + ref]
        if self.modern and r.random() < self.int64_loops:
            # an int64 counter: counted and compared with int32 constants, read as an int32 operand elsewhere
            self.features.add("int64 counter")
            self.functions.add("int64")
            code = to_v(init) + ["call.i int64, 1", "pop.v.v " + ref]
        lua = []
        if r.random() < 0.4:
            # the bound in a variable
            bv = Var(r.choice(["local", "global"]), "n%d" % self.labels, "I")
            if bv.scope == "local":
                self.locals.append(bv.name)
            c = self.const_i(limit, limit)
            code += to_v(c) + ["pop.v.v " + self.ref(bv)]
            lua.append("%s = %d" % (self.lua_of(bv), limit))
            bound = self.read(bv)
            self.features.add("bound in variable")
        else:
            bound = self.const_i(limit, limit)
        top, done = self.label("top"), self.label("done")
        step = "add" if up else "sub"
        code += [top + ":", "push.v " + ref] + bound.code + ["set.%s.v %s" % (bound.st, cmp), "bf " + done] + body
        code += ["push.v " + ref, "push.e 1", "%s.i.v" % step, "pop.v.v " + ref, "b " + top, done + ":"]
        lua += ["%s = %d" % (lv, start), "while %s %s %s do" % (lv, sym, bound.lua)] + ["  " + x for x in body_lua]
        lua += ["  %s = %s %s 1" % (lv, lv, "+" if up else "-"), "end"]
        return code, lua, n * (cost + 6)

    # -- the program ---------------------------------------------------------------------------------------
    def build(self):
        r = self.r
        pro, pro_lua = self.prologue()
        code, lua = [], []
        target = 700_000 * self.scale
        nblocks = r.randint(2, 5)
        for b in range(nblocks):
            share = target / nblocks
            nested = r.random() < 0.25

            def body(nested=nested):
                if nested:
                    self.features.add("nested loop")
                    inner = r.randint(3, 12)
                    return self.loop(lambda: self.statements(2, r.randint(1, 4)), 0, count=inner)
                return self.statements(2, r.randint(2, 6))
            c, l, _ = self.loop(body, share)
            code += c
            lua += l
            if os.environ.get("VM_RANDOM_TRACE"):
                c, l = self.trace()
                code += c
                lua += l
        return self.finish(pro + self.setup_code + code, pro_lua + self.setup_lua + lua)

    def prologue(self):
        """The scripts, then code giving every variable and the o instances their first values."""
        r = self.r
        self.functions = {"show_debug_message", "game_end", "string", "abs", "floor"}
        self.counters = []
        self.make_scripts()
        pro, pro_lua = [], []
        for v in self.vars:
            if v.scope == "local":
                self.locals.append(v.name)
        pro += ["push.e 0", "conv.i.v", "pop.v.v local.chk"]
        for v in self.vars:
            if v.builtin:
                k = r.randint(0, 500)
                e = self.const_i(k, k)
                c, l = self.write(v, e)
            elif v.array == 1:
                c, l = [], "%s = {}" % self.lua_of(v)
                for i in range(ARR):
                    k = r.randint(0, 1023)
                    c += ["push.e %d" % k, "conv.i.v", "push.e %d" % i, "pop.v.v " + self.ref(v, index=True)]
                    l += "; %s[%d] = %d" % (self.lua_of(v), i, k)
            elif v.array == 2:
                c, l = [], "%s = {}" % self.lua_of(v)
                for i in range(4):
                    l += "; %s[%d] = {}" % (self.lua_of(v), i)
                    for j in range(4):
                        k = r.randint(0, 1023)
                        c += ["push.e %d" % k, "conv.i.v", "push.i %d" % (i * 32000 + j),
                              "pop.v.v " + self.ref(v, index=True)]
                        l += "; %s[%d][%d] = %d" % (self.lua_of(v), i, j, k)
            elif v.kind == "I":
                c, l = self.write(v, self.const_i(0, 1023))
            elif v.kind == "D":
                k = r.randint(0, 3000) / 4 + 0.25
                c, l = self.write(v, E(["push.d %r" % k], "d", "D", repr(k)))
            elif v.kind == "L":
                k = r.randint(1 << 32, 1 << 39)
                c, l = self.write(v, E(["push.l %d" % k], "l", "L", str(k)))
            elif v.kind == "B":
                a, b = self.const_i(0, 9), self.const_i(0, 9)
                c, l = self.write(v, E(a.code + b.code + ["set.i.i lt"], "b", "B", "(%s < %s)" % (a.lua, b.lua)))
            else:
                t = "".join(r.choice("abcdef") for _ in range(r.randint(0, 6)))
                c, l = self.write(v, E(['push.s "%s"' % t], "s", "S", '"%s"' % t))
            pro += c
            pro_lua.append(l)
        # The o instances' variables: hp from a running global, w from hp.
        pro += ["push.e 5", "conv.i.v", "pop.v.v global.seq",
                "push.i 0", "pushenv wi_end", "wi_top:",
                "push.v global.seq", "pop.v.v self.hp",
                "push.v global.seq", "push.e 3", "mul.i.v", "push.e 255", "and.i.v", "pop.v.v self.w",
                "push.v global.seq", "push.e 7", "add.i.v", "pop.v.v global.seq",
                "wi_end:", "popenv wi_top"]
        pro_lua += ["global.seq = 5", "for k = #objects, 1, -1 do", "  local inst = objects[k]",
                    "  inst.hp = global.seq", "  inst.w = (global.seq * 3) & 255", "  global.seq = global.seq + 7",
                    "end"]
        if self.modern:
            c, l = self.modern_setup()
            pro, pro_lua = pro + c, pro_lua + l
        return pro, pro_lua

    DS_N = 16  # elements of the ds list; int keys of the ds map (and as many text keys "k0".. "k15")

    def modern_setup(self):
        """The o instances' ids in a local array (ids[k] = instance_find(o, k)), a ds list and a ds map filled
        (in Lua tables of the same contents)."""
        r = self.r
        code, lua = [], ["l_ids = {}"]
        self.functions |= {"instance_find", "ds_list_create", "ds_list_add", "ds_list_find_value", "ds_list_set",
                           "ds_list_size", "ds_map_create", "ds_map_add", "ds_map_find_value", "ds_map_replace",
                           "array_length_1d", "array_get", "int64", "string_copy"}
        self.locals += ["ids", "dl", "dm"]
        for k in range(N_INSTANCES):
            code += ["push.e %d" % k, "conv.i.v", "push.e 0", "conv.i.v", "call.i instance_find, 2",
                     "push.e %d" % k, "pop.v.v local.ids[]"]
            lua.append("l_ids[%d] = objects[%d]" % (k, k + 1))
        code += ["call.i ds_list_create, 0", "pop.v.v local.dl", "call.i ds_map_create, 0", "pop.v.v local.dm"]
        lua += ["l_dl = {}", "l_dm = {}"]
        for k in range(self.DS_N):
            a, b, c = r.randint(0, 1023), r.randint(0, 1023), r.randint(0, 1023)
            code += ["push.e %d" % a, "conv.i.v", "push.v local.dl", "call.i ds_list_add, 2", "popz.v",
                     "push.e %d" % b, "conv.i.v", "push.e %d" % k, "conv.i.v", "push.v local.dm",
                     "call.i ds_map_add, 3", "popz.v",
                     "push.e %d" % c, "conv.i.v", 'push.s "k%d"' % k, "conv.s.v", "push.v local.dm",
                     "call.i ds_map_add, 3", "popz.v"]
            lua.append('l_dl[%d] = %d; l_dm[%d] = %d; l_dm["k%d"] = %d' % (k, a, k, b, k, c))
        return code, lua

    def finish(self, code, lua):
        """Folds every variable's final value into the checksum, prints it and ends the game."""
        tail, tail_lua = [], []
        for v in self.vars:
            if v.array:
                continue
            if v.kind in ("I", "D", "L"):
                c, l, _ = self.fold(self.read(v))
            elif v.kind == "S":
                c, l, _ = self.fold(self.builtin_call("string_length", [self.read(v)]))
            else:
                e = self.read(v)
                end = self.label("bskip")
                c = to_b(e) + ["bf " + end, "push.v local.chk", "push.e 1", "add.i.v", "pop.v.v local.chk", end + ":"]
                l = "if %s then chk = chk + 1 end" % e.lua
            tail += c
            tail_lua.append(l)
        tail += ["push.s \"chk \"", "conv.s.v", "push.v local.chk", "call.i string, 1", "add.v.v",
                 "call.i show_debug_message, 1", "popz.v"] + vm_process.END
        tail_lua.append('print("chk " .. chk)')
        self.code = code + tail
        self.lua_body = lua + tail_lua
        return self

    def trace(self):
        """Prints each plain variable (debugging a difference: VM_RANDOM_TRACE=1)."""
        code, lua = [], []
        for v in self.vars:
            if v.array or v.kind == "B":
                continue
            e = E(["push.v " + self.ref(v)], "v", v.kind, self.lua_of(v))
            if v.kind == "D":
                e = self.builtin_call("floor", [e])
            if v.kind != "S":
                e = self.builtin_call("string", [e])
            code += ['push.s "%s="' % v.name, "conv.s.v"] + to_v(e) + ["add.v.v", "call.i show_debug_message, 1",
                                                                   "popz.v"]
            lua.append('print("%s=" .. %s)' % (v.name, e.lua))
        return code, lua

    # -- outputs -------------------------------------------------------------------------------------------
    def recipe(self):
        codes = [{"name": "csl_Script_%s" % s["name"], "args": s["argc"], "asm": s["asm"],
                  "locals": s.get("locals", [])}
                 for s in self.scripts]
        functions = sorted(self.functions | {"int64", "real", "ceil", "min", "max", "sqr", "sqrt",
                                             "string_length", "string_copy"})
        objects = [{"name": "o", "events": [{"kind": "create", "number": 0,
                                             "asm": ["push.e 0", "conv.i.v", "pop.v.v self.hp"], "locals": []}]},
                   {"name": "runner", "events": [{"kind": "create", "number": 0, "asm": self.code,
                                                  "locals": sorted(set(self.locals))}]}]
        instances = [{"object": "o", "x": 16 * (k + 1), "y": 8 * (k + 1)} for k in range(N_INSTANCES)]
        instances.append({"object": "runner", "x": 3, "y": 4})
        return {"bytecode_version": 16, "header": {"room_order": [0]}, "functions": functions,
                "builtin_vars": ["argument%d" % k for k in range(8)] + ["argument", "x", "y", "image_index",
                                                                        "score"],
                "codes": codes, "scripts": [{"name": s["name"], "code": "csl_Script_%s" % s["name"]}
                                            for s in self.scripts],
                "objects": objects, "rooms": [{"name": "r", "instances": instances}]}

    def lua(self):
        out = ["-- random program, seed %d" % self.seed]
        out.append("local global = {score = 0}")
        out += [s["lua"] for s in self.scripts]
        out.append("local objects = {}")
        out.append("for k = 1, %d do objects[k] = {x = 16 * k, y = 8 * k, image_index = 0, hp = 0} end"
                   % N_INSTANCES)
        out.append("local self = {x = 3, y = 4, image_index = 0}")
        out.append("local other = self  -- in a with-block over the objects, the runner")
        out.append("local chk = 0")
        locs = sorted(set(n for n in self.locals if n != "chk"))
        for k in range(0, len(locs), 20):
            out.append("local " + ", ".join("l_" + n for n in locs[k:k + 20]))
        # Lua allows 200 locals in a function; the program stays well below.
        out += self.lua_body
        return "\n".join(out) + "\n"

    def asm_text(self):
        lines = []
        for s in self.scripts:
            lines.append("; script %s (%d arguments)" % (s["name"], s["argc"]))
            lines += ["    " + x if not x.endswith(":") else x for x in s["asm"]]
        lines.append("; runner's create event")
        lines += ["    " + x if not x.endswith(":") else x for x in self.code]
        return "\n".join(lines) + "\n"


class Iso(Gen):
    """A program whose loops are dominated by one feature (--isolate): the same prologue, variables and checksum
    as the mixed programs, and 2-3 blocks whose bodies are statements of that feature alone, varied by the seed
    (operands, scopes, spellings, comparison and operator picks). What a statement needs besides its feature is
    kept to the least: local operands, and a mask only where a value would leave its range."""

    MIXED = False
    # The features of the compiler's shapes: their programs take those shapes in every statement (typed pops,
    # short-circuit joins, the scripts and the setup of the mixed programs); the others keep the older spellings.
    MODERN = {"typed pop", "short-circuit", "argument builtin scope", "argument other", "instance by id",
              "int64 counter", "script locals", "script many args", "wide switch", "ds list", "ds map",
              "array builtins", "do-until", "text script", "kind change int64", "kind change text",
              "ds accessors", "instance find", "local conditions", "text split", "script execute",
              "script five args", "instance xy by id", "char scan", "array 2d loops", "array loop", "real loop",
              "script builtin arg"}

    def __init__(self, seed, scale, feature):
        super().__init__(seed, scale)
        self.feature = feature
        self.modern = feature in self.MODERN
        self.int64_loops = 1.0 if feature == "int64 counter" else 0.0
        self.flip_pending = False
        have = {(v.scope, v.name) for v in self.vars}
        # Every scope gets every plain kind, and spare bools and texts: a feature's statement must find its
        # operands whatever the seed drew.
        for scope in ("local", "self", "global"):
            for kind, names in (("D", "de"), ("L", "fh"), ("B", "gkm"), ("S", "stu")):
                for n in names:
                    if (scope, scope[0] + n) not in have:
                        self.vars.append(plain_var(scope, scope[0] + n, kind))
        # The join target holds three texts of at most six characters; only joins write it.
        j = Var("local", "lj", "S")
        j.maxlen = 18
        self.vars.append(j)
        for v in self.vars:
            if v.kind == "S" and v is not j:
                v.maxlen = 6

    def vars_of(self, kind, scope="local", array=0):
        return [v for v in self.vars if v.kind == kind and v.scope == scope and v.array == array
                and not v.builtin and v.name != "lj"]

    def var(self, kind, scope="local"):
        return self.r.choice(self.vars_of(kind, scope))

    def loc(self, kind):
        return self.read(self.var(kind))

    # -- one statement of each feature: (asm lines, lua lines, cost) ----------------------------------------
    def st_arith(self, kind):
        r = self.r
        if kind == "I":
            a, b, c = self.loc("I"), self.loc("I"), self.const_i(1, 9)
            op1, op2 = r.choice(["add", "sub", "mul"]), r.choice(["add", "sub"])
            e = binary(op1, a, b, "I", *arith_range(op1, a, b))
            e = binary(op2, e, c, "I", *arith_range(op2, e, c))
            return self.stmt(self.var("I"), self.fit_i(e))
        if kind == "L":
            a, b = self.loc("L"), self.loc("L")
            k = r.randint(2, 7)
            c = E(["push.l %d" % k], "l", "L", str(k), k, k)
            e = binary("mul", b, c, "L", *arith_range("mul", b, c))
            e = binary(r.choice(["add", "sub"]), a, e, "L", 0, 0)
            d = self.var("L")
            e = E(e.code + ["push.l %d" % d.hi, "and.l.%s" % e.st], num_st(e.st, "l"), "L",
                  "(%s & %d)" % (e.lua, d.hi), 0, d.hi)
            return self.stmt(d, e)
        # reals: a * 0.5 + b * 0.25 - c * 0.125 stays within the variables' range
        terms = []
        for w in (0.5, 0.25, 0.125)[:r.randint(2, 3)]:
            a = self.loc("D")
            terms.append(E(a.code + ["push.d %r" % w, "mul.d.%s" % a.st], num_st(a.st, "d"), "D",
                           "(%s * %r)" % (a.lua, w)))
        e = terms[0]
        for t in terms[1:]:
            e = binary(r.choice(["add", "sub"]), e, t, "D", 0, 0)
        return self.stmt(self.var("D"), e)

    def st_compare(self, kind):
        r = self.r
        if kind == "B":
            cmp = r.choice(["eq", "ne"])
        elif kind == "S" and self.feature == "text equality":
            cmp = r.choice(["eq", "ne", "eq"])
        else:
            cmp = r.choice(["lt", "le", "eq", "ne", "ge", "gt"])
        a = self.loc(kind)
        if kind == "S" and r.random() < 0.5:
            t = "".join(r.choice("abcdef") for _ in range(r.randint(0, 6)))
            b = E(['push.s "%s"' % t], "s", "S", '"%s"' % t)
        elif kind == "I" and r.random() < 0.4:
            b = self.const_i(0, 1023)
        else:
            b = self.loc(kind)
        sym = {"lt": "<", "le": "<=", "eq": "==", "ne": "~=", "ge": ">=", "gt": ">"}[cmp]
        e = E(a.code + b.code + ["set.%s.%s %s" % (b.st, a.st, cmp)], "b", "B", "(%s %s %s)" % (a.lua, sym, b.lua))
        return self.stmt(self.var("B"), e)

    def st_logic(self):
        r = self.r
        a, b = [E(to_b(x), "b", "B", x.lua) for x in (self.loc("B"), self.loc("B"))]
        if r.random() < 0.3:
            a = E(a.code + ["not.b.b"], "b", "B", "(not %s)" % a.lua)
        op = r.choice(["and", "or"])
        e = E(a.code + b.code + ["%s.b.b" % op], "b", "B", "(%s %s %s)" % (a.lua, op, b.lua))
        return self.stmt(self.var("B"), e)

    def st_join(self):
        r = self.r
        parts = []
        for _ in range(r.randint(2, 3)):
            if r.random() < 0.35:
                t = "".join(r.choice("xyz_") for _ in range(r.randint(1, 6)))
                parts.append(E(['push.s "%s"' % t], "s", "S", '"%s"' % t))
            else:
                parts.append(self.loc("S"))
        e = parts[0]
        for b in parts[1:]:
            e = E(e.code + b.code + ["add.%s.%s" % (b.st, e.st)], "v" if "v" in (e.st, b.st) else "s", "S",
                  "(%s .. %s)" % (e.lua, b.lua))
        j = [v for v in self.vars if v.name == "lj"][0]
        return self.stmt(j, e)

    def st_copy(self, scope):
        """x = y (and now and then x = (y + 1) & 1023) over int32 variables of one scope and spelling."""
        r = self.r
        if scope in ("builtin var", "pushbltn"):
            pool = [v for v in self.vars if v.builtin and (v.scope == "global") == (scope == "pushbltn")]
        else:
            pool = self.vars_of("I", {"other": "self"}.get(scope, scope))
        src, dst = r.choice(pool), r.choice(pool)
        if scope == "pushbltn":
            e = E(["push.b.v " + src.name], "v", "D", "global." + src.name, src.lo, src.hi)
            self.features.add("builtin var")
        else:
            e = self.read(src)
        if r.random() < 0.3:
            e = self.fit_i(binary("add", e, self.const_i(1, 1), "I", e.lo + 1, e.hi + 1))
        return self.stmt(dst, e)

    def st_array(self, dims):
        r = self.r
        scope = r.choice(["local", "self", "global"])
        v = r.choice([x for x in self.vars if x.array == dims and x.scope == scope])
        src = self.array_read(v)
        w = r.choice([x for x in self.vars if x.array == dims])
        code, lua = self.array_write(w, src)
        return code, [lua], len(code)

    def st_call(self, what):
        r = self.r
        if what == "script":
            s = r.choice([x for x in self.scripts if not x.get("recursive") and x.get("ret", "I") == "I"])
            args = [self.loc("I") for _ in range(s["argc"])]
            code = []
            for a in reversed(args):
                code += to_v(a)
            code.append("call.i %s, %d" % (s["name"], s["argc"]))
            self.features.add("script call")
            e = E(code, "v", "I", "%s(%s)" % (s["name"], ", ".join(a.lua for a in args)), 0, 1023,
                  cost=len(code) + s["cost"])
            return self.stmt(self.var("I"), e)
        if what == "recursion":
            s = [x for x in self.scripts if x.get("recursive")][0]
            self.features.add("recursion")
            n = self.const_i(2, 6)
            a = self.loc("I")
            code = to_v(a) + to_v(n) + ["call.i rec, 2"]
            return self.stmt(self.var("I"), E(code, "v", "I", "rec(%s, %s)" % (n.lua, a.lua), 0, 1023,
                                              cost=len(code) + (n.lo + 1) * s["cost"]))
        name = r.choice(["abs", "floor", "ceil", "min", "max", "sqr"])
        a = self.loc("D")
        if name in ("min", "max"):
            e = self.builtin_call(name, [a, self.loc("D")])
        else:
            e = self.builtin_call(name, [a])
        if name == "sqr":
            e = E(e.code + ["push.d 1000.0", "mod.d.%s" % e.st], num_st(e.st, "d"), "D", "(%s %% 1000.0)" % e.lua)
        return self.stmt(self.var("D"), e)

    def st_arg(self, spelling):
        """A call of a script that reads its two arguments 16 times in one spelling."""
        name = "arg_" + spelling.replace(" ", "_")
        if not any(s["name"] == name for s in self.scripts):
            reads = {"argument through self": lambda k: ["push.v self.argument%d" % k],
                     "argument builtin": lambda k: ["push.b.v argument%d" % k],
                     "argument array": lambda k: ["push.e %d" % k, "push.v self.argument[]"],
                     "argument builtin scope": lambda k: (["push.v builtin.argument%d" % k] if k else
                                                         ["push.e 0", "push.v builtin.argument[]"]),
                     "argument other": lambda k: ["push.v other.argument%d" % k]}[spelling]
            body, terms = reads(0), ["a0"]
            for k in range(1, 16):
                body += reads(k % 2) + ["add.v.v"]
                terms.append("a%d" % (k % 2))
            body += ["push.e 1023", "and.i.v", "ret.v"]
            self.scripts.append({"name": name, "argc": 2, "asm": body, "cost": len(body) + 4,
                                 "lua": "local function %s(a0, a1)\n  return (%s) & 1023\nend"
                                        % (name, " + ".join(terms))})
        s = [x for x in self.scripts if x["name"] == name][0]
        a, b = self.loc("I"), self.loc("I")
        if self.modern:
            # fed a built-in variable, as a game passes x
            a = self.read(self.r.choice([v for v in self.vars if v.builtin]))
        code = to_v(b) + to_v(a) + ["call.i %s, 2" % name]
        self.features.add("script call")
        return self.stmt(self.var("I"), E(code, "v", "I", "%s(%s, %s)" % (name, a.lua, b.lua), 0, 1023,
                                          cost=len(code) + s["cost"]))

    def st_with(self):
        """with (o): each o instance's own variables read and written, one of the runner's read through other."""
        r = self.r
        self.in_with = True
        body, lua, cost = [], [], 0
        ints = [v for v in self.ovars if v.kind == "I"]
        for _ in range(r.randint(1, 3)):
            e = self.read(r.choice(self.ovars + [r.choice(self.vars_of("I", "self"))]))
            e = self.fit_i(binary("add", e, self.read(r.choice(ints)), "I", 0, 2046))
            c, l, k = self.stmt(r.choice(ints), e)
            body, lua, cost = body + c, lua + l, cost + k
        self.in_with = False
        self.features.add("with")
        top, end = self.label("wbody"), self.label("wend")
        code = ["push.i 0", "pushenv " + end, top + ":"] + body + [end + ":", "popenv " + top]
        lua = ["for k = #objects, 1, -1 do", "  local inst = objects[k]"] + ["  " + x for x in lua] + ["end"]
        return code, lua, N_INSTANCES * (cost + 2) + 2

    def st_other(self):
        """Inside a with-block: the runner's own variables read and written through other."""
        self.in_with = True
        body, lua, cost = [], [], 0
        for _ in range(self.r.randint(4, 8)):
            c, l, k = self.st_copy("other")
            body, lua, cost = body + c, lua + l, cost + k
        self.in_with = False
        top, end = self.label("wbody"), self.label("wend")
        self.features.add("with")
        code = ["push.i 0", "pushenv " + end, top + ":"] + body + [end + ":", "popenv " + top]
        lua = ["for k = #objects, 1, -1 do", "  local inst = objects[k]"] + ["  " + x for x in lua] + ["end"]
        return code, lua, N_INSTANCES * (cost + 2) + 2

    def st_switch(self):
        """switch (x & 3): the compiler's dup of the value per case and its popz at the end."""
        r = self.r
        x = self.loc("I")
        dst = self.var("I")
        ref = self.ref(dst)
        end, dflt = self.label("send"), self.label("sdef")
        cases = [self.label("case") for _ in range(3)]
        ks = [r.randint(0, 1023) for _ in range(4)]
        code = to_v(x) + ["push.e 3", "and.i.v"]
        lua = ["do", "  local sw = %s & 3" % x.lua]
        for n, lab in enumerate(cases):
            code += ["dup.v 0", "push.e %d" % n, "set.i.v eq", "bt " + lab]
        code.append("b " + dflt)
        for n, lab in enumerate(cases):
            code += [lab + ":", "push.e %d" % ks[n], "conv.i.v", "pop.v.v " + ref, "b " + end]
            lua.append("  %s sw == %d then %s = %d" % ("if" if n == 0 else "elseif", n, self.lua_of(dst), ks[n]))
        code += [dflt + ":", "push.e %d" % ks[3], "conv.i.v", "pop.v.v " + ref, end + ":", "popz.v"]
        lua += ["  else %s = %d end" % (self.lua_of(dst), ks[3]), "end"]
        return code, lua, 14

    def st_divmod(self):
        r = self.r
        if r.random() < 0.5:
            a = self.loc("I")
            op = r.choice(["rem", "mod"])
            c = self.const_i(2, 97)
            e = E(a.code + c.code + ["%s.%s.%s" % (op, c.st, a.st)], num_st(a.st, c.st), "I",
                  "(%s %s %s)" % (a.lua, "//" if op == "rem" else "%", c.lua), 0, 1023)
            return self.stmt(self.var("I"), e)
        a = self.builtin_call("abs", [self.loc("D")]) if r.random() < 0.2 else self.loc("D")
        d = r.choice([7.5, 3.0, 100.25])
        if a.lo < 0:
            a = self.builtin_call("abs", [a])
        e = E(a.code + ["push.d %r" % d, "mod.d.%s" % a.st], num_st(a.st, "d"), "D", "(%s %% %r)" % (a.lua, d))
        return self.stmt(self.var("D"), e)

    def st_bits(self):
        r = self.r
        a = self.loc("I")
        op = r.choice(["and", "or", "xor", "shl", "shr"])
        if op in ("shl", "shr"):
            k = r.randint(1, 4)
            e = E(a.code + ["push.e %d" % k, "%s.i.%s" % (op, a.st)], num_st(a.st, "i"), "I",
                  "(%s %s %d)" % (a.lua, "<<" if op == "shl" else ">>", k), 0, 1023 << k)
        else:
            e = binary(op, a, self.loc("I"), "I", 0, 1023)
        return self.stmt(self.var("I"), self.fit_i(e))

    def st_conv(self):
        r = self.r
        if r.random() < 0.5:
            a = self.loc("I")
            e = E(a.code + ["conv.%s.d" % a.st if a.st != "v" else "conv.v.d"], "d", "D", a.lua, 0, 1023)
            return self.stmt(self.var("D"), e)
        a = self.loc("I")
        e = E(a.code + ["conv.%s.l" % a.st], "l", "L", a.lua, 0, 1023)
        return self.stmt(self.var("L"), e)

    def st_compound(self):
        """a[i] op= e on an array element, as the compiler writes it: the index kept with dup.i 0 for the read
        and the write, the new value stored by pop.i.v (value on top, the index beneath). An add is followed by
        an &= 1023 to keep the element in range."""
        r = self.r
        v = r.choice([x for x in self.vars if x.array])
        # The Lua twin also reads its index once: the row (of a 2-D array) and the column kept in locals.
        if v.array == 1:
            i = self.index(ARR)
            index, lua_keep = to_i(i), "local r, k = %s, %s" % (self.lua_of(v), i.lua)
        else:
            i, j = self.index(4), self.index(4)
            index, lua_keep = self.index2d(i, j), "local r, k = %s[%s], %s" % (self.lua_of(v), i.lua, j.lua)
        ref = self.ref(v, index=True)
        op = r.choice(["xor", "or", "and", "add"])
        b = self.loc("I") if r.random() < 0.6 else self.const_i(0, 1023)
        steps = [(op, b)] + ([("and", self.const_i(1023, 1023))] if op == "add" else [])
        code, lua = [], []
        for op, b in steps:
            element = E(["push.v " + ref], "v", "I", "r[k]")
            e = binary(op, element, b, "I", 0, 1023)
            code += index + ["dup.i 0"] + to_v(e) + ["pop.i.v " + ref]
            lua.append("do %s; r[k] = %s end" % (lua_keep, e.lua))
        return code, lua, len(code)

    def st_repeat(self):
        """repeat (n) { v = v op e }: the count kept on the stack (dup.i 0), tested against 0, counted down and
        taken as a bool at the foot, and dropped by popz.i after the loop."""
        r = self.r
        n = self.mask(self.loc("I"), 7) if r.random() < 0.5 else self.const_i(1, 7)
        top, end = self.label("rtop"), self.label("rend")
        body, body_lua, cost = self.st_arith("I")
        code = to_i(n) + ["dup.i 0", "push.e 0", "set.i.i le", "bt " + end, top + ":"] + body + [
            "push.i 1", "sub.i.i", "dup.i 0", "conv.i.b", "bt " + top, end + ":", "popz.i"]
        lua = ["for _ = 1, %s do" % n.lua] + ["  " + x for x in body_lua] + ["end"]
        return code, lua, len(n.code) + 6 + max(1, (n.lo + n.hi) // 2) * (cost + 5)

    def st_postfix(self):
        """y = x++ or y = x--: the old value kept on the stack by dup.v 0 while x takes the new one; x is then
        masked back into its range."""
        r = self.r
        x = self.var("I", r.choice(["local", "self", "global"]))
        y = self.var("I")
        while y is x:
            y = self.var("I")
        op = r.choice(["add", "sub"])
        ref, lx = self.ref(x), self.lua_of(x)
        code = self.read(x).code + ["dup.v 0", "push.e 1", "%s.i.v" % op, "pop.v.v " + ref, "pop.v.v " + self.ref(y)]
        code += ["push.v " + ref, "push.e 1023", "and.i.v", "pop.v.v " + ref]
        lua = ["%s = %s; %s = (%s %s 1) & 1023" % (self.lua_of(y), lx, lx, lx, "+" if op == "add" else "-")]
        return code, lua, len(code)

    def exit_script(self):
        """sx(a): leaves by exit at once for an even a, else keeps (a * k) & 1023 in a global and leaves by the exit
        that ends the code."""
        r = self.r
        g = r.choice(self.vars_of("I", "global"))
        k = r.randint(2, 7)
        body = ["push.v self.argument0", "push.e 1", "and.i.v", "conv.v.b", "bt work", "exit.i", "work:",
                "push.v self.argument0", "push.e %d" % k, "mul.i.v", "push.e 1023", "and.i.v",
                "pop.v.v global." + g.name, "exit.i"]
        lua = ("local function sx(a)\n  if a & 1 == 0 then return end\n  %s = (a * %d) & 1023\nend"
               % (self.lua_of(g), k))
        self.scripts.append({"name": "sx", "argc": 1, "asm": body, "cost": 10, "exit": True, "lua": lua})

    def st_exit(self):
        """sx(v); a script that leaves by exit, its result dropped."""
        s = [x for x in self.scripts if x.get("exit")][0]
        a = self.loc("I")
        code = to_v(a) + ["call.i sx, 1", "popz.v"]
        return code, ["sx(%s)" % a.lua], len(code) + s["cost"]

    def st_instvar(self):
        """A variable of an instance named by a value: an id kept in a local, the target popped from the stack
        (push.v local; conv.v.i; push.v or pop.v.v stack.hp), or the object's index in the instruction (o.hp: a
        read takes the first instance, a write sets every one). Read into or written from the runner's own."""
        r = self.r
        by_object = r.random() < 0.25
        k = r.randrange(N_INSTANCES)
        if by_object:
            target, lua_inst = [], "objects[1]"
            ref = "0.hp"
        else:
            target, lua_inst = ["push.v local.inst%d" % k, "conv.v.i"], "l_inst%d" % k
            ref = "stack.hp"
        if r.random() < 0.5:
            e = E(target + ["push.v " + ref], "v", "I", lua_inst + ".hp", 0, 1023)
            return self.stmt(self.var("I", r.choice(["local", "self"])), e)
        a = self.loc("I")
        e = self.fit_i(binary(r.choice(["add", "sub"]), a, self.const_i(1, 9), "I", a.lo - 9, a.hi + 9))
        code = to_v(e) + target + ["pop.v.v " + ref]
        if by_object:
            lua = "for k = 1, #objects do objects[k].hp = %s end" % e.lua
        else:
            lua = "%s.hp = %s" % (lua_inst, e.lua)
        return code, [lua], len(code) + (N_INSTANCES if by_object else 0)

    # -- the compiler's shapes, one at a time -----------------------------------------------------------------
    def st_kind(self, which):
        """Statements on a variable whose kind changes partway, so one instruction meets both kinds: kc an
        int32 that turns int64 (when the loop counter & 31 is 5) and back (at 21); kq a real that turns text and
        back, met by copies, comparisons and string()."""
        r = self.r
        ctr = self.counters[-1]
        kv = self.kvars
        code, lua = [], []
        if self.flip_pending:
            self.flip_pending = False
            cr, cl = self.ref(ctr), self.lua_of(ctr)
            if which == "int64":
                flips = [(5, ["push.v " + kv["kc"][0], "call.i int64, 1", "pop.v.v " + kv["kc"][0]], None),
                         (21, ["push.v " + kv["kc"][0], "conv.v.i", "conv.i.v", "pop.v.v " + kv["kc"][0]], None)]
            else:
                flips = [(5, ["push.v " + kv["kq"][0], "call.i string, 1", "pop.v.v " + kv["kq"][0]],
                          "%s = tostring(%s)" % (kv["kq"][1], kv["kq"][1])),
                         (21, ["push.v " + kv["kq"][0], "call.i real, 1", "pop.v.v " + kv["kq"][0]],
                          "%s = tonumber(%s)" % (kv["kq"][1], kv["kq"][1]))]
            for at, flip, flip_lua in flips:
                skip = self.label("kflip")
                code += ["push.v " + cr, "push.e 31", "and.i.v", "push.e %d" % at, "set.i.v eq", "bf " + skip] + \
                    flip + [skip + ":"]
                if flip_lua:
                    lua.append("if %s & 31 == %d then %s end" % (cl, at, flip_lua))
        if which == "int64":
            kc, kl = kv["kc"]
            x = E(["push.v " + kc], "v", "I", kl, 0, 1023)
            k = r.random()
            if k < 0.3:
                c = r.randint(1, 9)
                code += ["push.v " + kc, "push.e %d" % c, "add.i.v", "push.e 1023", "and.i.v", "pop.v.v " + kc]
                lua.append("%s = (%s + %d) & 1023" % (kl, kl, c))
            elif k < 0.55:
                e = self.fit_i(binary("add", binary("mul", x, self.const_i(3, 3), "I", 0, 3069), self.loc("I"),
                                      "I", 0, 4092))
                c, l = self.write(self.var("I"), e, typed=False)
                code, lua = code + c, lua + [l]
            elif k < 0.75:
                c, l = self.write(self.var("B"), self.cmp(x, r.choice(["lt", "ge", "ne"]), self.const_i(0, 1023)),
                                  typed=False)
                code, lua = code + c, lua + [l]
            elif k < 0.9:
                v = r.choice([a for a in self.vars if a.array == 1])
                i = self.mask(x, 7)
                e = E(to_i(i) + ["push.v " + self.ref(v, index=True)], "v", "I", "%s[%s]" % (self.lua_of(v), i.lua),
                      0, 1023)
                c, l = self.write(self.var("I"), e, typed=False)
                code, lua = code + c, lua + [l]
            else:
                c, l, _ = self.fold(x)
                code, lua = code + c, lua + [l]
            return code, lua, len(code)
        (kq, ql), (kt, tl) = kv["kq"], kv["kt"]
        k = r.random()
        if k < 0.25:
            code += ["push.v " + kq, "pop.v.v " + kt]
            lua.append("%s = %s" % (tl, ql))
        elif k < 0.4:
            v = self.loc("I")
            code += v.code + ["push.e 7", "and.i.v", "pop.v.v " + kt]
            lua.append("%s = %s & 7" % (tl, v.lua))
        elif k < 0.7:
            op = r.choice(["eq", "ne"])
            c, l = self.write(self.var("B"), E(["push.v " + kq, "push.v " + kt, "set.v.v " + op], "b", "B",
                                               "(%s %s %s)" % (ql, "==" if op == "eq" else "~=", tl)), typed=False)
            code, lua = code + c, lua + [l]
        else:
            which_v, wl = r.choice([(kq, ql), (kt, tl)])
            s = self.builtin_call("string", [E(["push.v " + which_v], "v", "S", wl)])
            c, l, _ = self.fold(self.builtin_call("string_length", [s]))
            code, lua = code + c, lua + [l]
        return code, lua, len(code)

    def kind_setup(self):
        """kc = an int32, kq = an integral real, kt = kq; each of a scope the seed picks."""
        r = self.r
        self.functions |= {"int64", "real"}
        self.kvars = {}
        code, lua = [], []
        for name in ("kc", "kq", "kt"):
            v = Var(r.choice(["local", "self", "global"]), name, "I")
            if v.scope == "local":
                self.locals.append(name)
            self.kvars[name] = (self.ref(v), self.lua_of(v))
            k = r.randint(0, 1023)
            if name == "kc":
                code += ["push.e %d" % k, "conv.i.v", "pop.v.v " + self.ref(v)]
            elif name == "kq":
                code += ["push.d %r" % float(k), "pop.v.d " + self.ref(v)]
            else:
                code += ["push.v " + self.kvars["kq"][0], "pop.v.v " + self.ref(v)]
                k = self.kvars["kq"][1]
            lua.append("%s = %s" % (self.lua_of(v), k))
        return code, lua

    def stmt(self, v, e):
        code, lua = self.write(v, e)
        return code, [lua], e.cost + 2

    FEATURES = {
        "int32 arithmetic": lambda g: g.st_arith("I"),
        "int64 arithmetic": lambda g: g.st_arith("L"),
        "real arithmetic": lambda g: g.st_arith("D"),
        "bool logic": lambda g: g.st_logic(),
        "int32 compare": lambda g: g.st_compare("I"),
        "int64 compare": lambda g: g.st_compare("L"),
        "real compare": lambda g: g.st_compare("D"),
        "bool compare": lambda g: g.st_compare("B"),
        "text equality": lambda g: g.st_compare("S"),
        "text ordering": lambda g: g.st_compare("S"),
        "text join": lambda g: g.st_join(),
        "local variable": lambda g: g.st_copy("local"),
        "self variable": lambda g: g.st_copy("self"),
        "global variable": lambda g: g.st_copy("global"),
        "builtin variable": lambda g: g.st_copy("builtin var"),
        "pushbltn": lambda g: g.st_copy("pushbltn"),
        "other variable": lambda g: g.st_other(),
        "argument through self": lambda g: g.st_arg("argument through self"),
        "argument builtin": lambda g: g.st_arg("argument builtin"),
        "argument array": lambda g: g.st_arg("argument array"),
        "array 1d": lambda g: g.st_array(1),
        "array 2d": lambda g: g.st_array(2),
        "script call": lambda g: g.st_call("script"),
        "recursion": lambda g: g.st_call("recursion"),
        "builtin call": lambda g: g.st_call("builtin"),
        "with-block": lambda g: g.st_with(),
        "switch": lambda g: g.st_switch(),
        "div/mod": lambda g: g.st_divmod(),
        "bit ops": lambda g: g.st_bits(),
        "conversion": lambda g: g.st_conv(),
        "array compound assignment": lambda g: g.st_compound(),
        "repeat": lambda g: g.st_repeat(),
        "postfix": lambda g: g.st_postfix(),
        "instance variable": lambda g: g.st_instvar(),
        "exit": lambda g: g.st_exit(),
        "typed pop": lambda g: g.cs_typed_pop(),
        "short-circuit": lambda g: g.cs_short(),
        "argument builtin scope": lambda g: g.st_arg("argument builtin scope"),
        "argument other": lambda g: g.st_arg("argument other"),
        "instance by id": lambda g: g.cs_instance_by_id(),
        "int64 counter": lambda g: g.cs_int64_loop(),
        "script locals": lambda g: g.cs_script("sq"),
        "script many args": lambda g: g.cs_script("sm"),
        "wide switch": lambda g: g.cs_switch(),
        "ds list": lambda g: g.cs_ds("list"),
        "ds map": lambda g: g.cs_ds("map"),
        "array builtins": lambda g: g.cs_array_builtin(),
        "do-until": lambda g: g.cs_do_until(0),
        "text script": lambda g: g.cs_text_calls(),
        "kind change int64": lambda g: g.st_kind("int64"),
        "kind change text": lambda g: g.st_kind("text"),
        "ds accessors": lambda g: g.cs_accessors(),
        "instance find": lambda g: g.cs_instance_find(),
        "local conditions": lambda g: g.cs_local_cond(),
        "text split": lambda g: g.cs_text_split(),
        "script execute": lambda g: g.cs_script_execute(),
        "script five args": lambda g: g.cs_script_five(),
        "instance xy by id": lambda g: g.cs_xy_by_id(),
        "char scan": lambda g: g.cs_char_scan(),
        "array 2d loops": lambda g: g.cs_grid(),
        "array loop": lambda g: g.cs_big_array(),
        "real loop": lambda g: g.cs_real_loop(),
        "script builtin arg": lambda g: g.cs_script_builtin(),
    }
    # Statements in a block's body (3-6 unless named): one loop over the long array is already long.
    STATEMENTS = {"array loop": (1, 2)}

    def instance_locals(self):
        """Locals holding the o instances' ids (instance_find(o, k)), for the statements that name an instance by
        a value; in Lua the same tables (instance_find counts from the first made)."""
        code, lua = [], []
        self.functions.add("instance_find")
        for k in range(N_INSTANCES):
            name = "inst%d" % k
            self.locals.append(name)
            code += ["push.e %d" % k, "conv.i.v", "push.e 0", "conv.i.v", "call.i instance_find, 2",
                     "pop.v.v local." + name]
            lua.append("l_%s = objects[%d]" % (name, k + 1))
        return code, lua

    def build(self):
        r = self.r
        code, lua = self.prologue()
        if self.feature == "instance variable":
            c, l = self.instance_locals()
            code, lua = code + c, lua + l
        if self.feature == "exit":
            self.exit_script()
        if self.feature == "script locals":
            self.locals_script("sq", r.randint(2, 3))
        if self.feature == "script many args":
            self.locals_script("sm", r.randint(5, 8))
        if self.feature.startswith("kind change"):
            c, l = self.kind_setup()
            code, lua = code + c, lua + l
        make = self.FEATURES[self.feature]
        nblocks = r.randint(2, 3)
        pro, pro_lua = code, lua
        code, lua = [], []
        for _ in range(nblocks):
            def body():
                self.flip_pending = True
                c, l, k = [], [], 0
                for _ in range(r.randint(*self.STATEMENTS.get(self.feature, (3, 6)))):
                    c1, l1, k1 = make(self)
                    c, l, k = c + c1, l + l1, k + k1
                return c, l, k
            c, l, _ = self.loop(body, 300_000 * self.scale / nblocks)
            code += c
            lua += l
        return self.finish(pro + self.setup_code + code, pro_lua + self.setup_lua + lua)


def generate(seed, scale, feature=None):
    return (Iso(seed, scale, feature) if feature else Gen(seed, scale)).build()


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            seeds += range(int(a), int(b) + 1)
        elif part:
            seeds.append(int(part))
    return seeds


def run(command, out=None):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=600)
    if done.returncode != 0:
        raise RuntimeError("failed (%d): %s\n%s" % (done.returncode, " ".join(command), done.stderr[-2000:]))
    return done.stdout


def one(job, a, workdir, counts):
    """Builds and runs one program (a seed, or a feature and a seed); gives (job, features, game output, lua
    output, runner count, lua count, steps per instruction or None). With --steps the program runs once more on
    the counting runner, whose output must be the same too."""
    feature, seed = job
    g = generate(seed, a.scale, feature)
    d = os.path.join(workdir, job_name(job))
    os.makedirs(d, exist_ok=True)
    rpath, game, lpath = os.path.join(d, "g.json"), os.path.join(d, "g.win"), os.path.join(d, "p.lua")
    out = os.path.join(d, "out.txt")
    with open(rpath, "w") as f:
        json.dump(g.recipe(), f)
    with open(lpath, "w") as f:
        f.write(g.lua())
    with BUILD_LOCK:
        refused = datafile.build_one(rpath, game, None)
    if refused:
        raise RuntimeError("datafile: %s: %s" % (rpath, refused))
    ours = runner_command(a.runner, game, out, d)
    if os.path.exists(out):
        os.unlink(out)
    if counts:
        mine = vm_process.instructions(ours)
        lua_out, theirs = counted_lua(lpath)
    else:
        run(ours)
        mine = 0
        lua_out, theirs = run(["lua5.4", lpath]), 0
    game_out = open(out).read() if os.path.exists(out) else ""
    steps = None
    if a.steps:
        import vm_coverage  # noqa: E402  (it imports this file: loaded only when asked for)
        folder = os.path.join(d, "steps")
        os.makedirs(folder, exist_ok=True)
        steps, printed = vm_coverage.steps_per_instruction(a.steps, game, folder)
        if printed.strip() != game_out.strip():
            raise RuntimeError("the counting runner printed %r, the runner %r" % (printed.strip(), game_out.strip()))
    return job, sorted(g.features), game_out.strip(), lua_out.strip(), mine, theirs, steps


def job_name(job):
    feature, seed = job
    return "s%d" % seed if feature is None else "%s-%d" % ("".join(c if c.isalnum() else "_" for c in feature), seed)


def counted_lua(lpath):
    with tempfile.NamedTemporaryFile(suffix=".cg") as cg:
        done = subprocess.run(["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=" + cg.name,
                               "lua5.4", lpath], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if done.returncode != 0:
            raise RuntimeError("lua5.4 failed: %s\n%s" % (lpath, done.stderr[-2000:]))
        for line in open(cg.name):
            if line.startswith("summary:"):
                return done.stdout, int(line.split()[1])
    raise RuntimeError("no summary from cachegrind")


def runner_command(runner, game, out, home):
    return [runner, "-headless", "-noaudio", "-game", game, "-output", out]


def env_setup(tmp):
    os.environ.setdefault("SDL_VIDEODRIVER", "offscreen")
    os.environ["HOME"] = tmp
    os.environ["XDG_DATA_HOME"] = os.path.join(tmp, "data")


def show_difference(job, a, game_out, lua_out):
    g = generate(job[1], a.scale, job[0])
    sys.stderr.write("%s: the outputs differ\n  runner: %r\n  lua5.4: %r\n" % (job_name(job), game_out, lua_out))
    sys.stderr.write("---- assembly\n" + g.asm_text() + "---- lua\n" + g.lua())


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p * (len(s) - 1))))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runner", default=os.path.join(ROOT, "build", "src", "craftloom"))
    ap.add_argument("--seeds", default="1-200")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--check", action="store_true", help="run both sides without valgrind; compare outputs")
    ap.add_argument("--show", type=int, metavar="SEED", help="print the assembly and the Lua of one program")
    ap.add_argument("--keep", metavar="DIR", help="keep each seed's recipe, game and Lua program in DIR")
    ap.add_argument("--isolate", metavar="FEATURES",
                    help="programs dominated by one feature each: 'all', or names joined by commas (--list)")
    ap.add_argument("--list", action="store_true", help="name the features --isolate knows")
    ap.add_argument("--steps", nargs="?", const=os.path.join(ROOT, "build-vmcov", "src", "craftloom"),
                    metavar="RUNNER", help="steps per instruction from a runner built with -DCL_VM_COVERAGE=ON "
                                           "(default build-vmcov/src/craftloom)")
    a = ap.parse_args()
    if a.list:
        print("\n".join(Iso.FEATURES))
        return 0
    features = [None]
    if a.isolate:
        features = list(Iso.FEATURES) if a.isolate == "all" else [f.strip() for f in a.isolate.split(",")]
        unknown = [f for f in features if f not in Iso.FEATURES]
        if unknown:
            ap.error("unknown feature: %s (see --list)" % ", ".join(unknown))
    if a.show is not None:
        g = generate(a.show, a.scale, features[0])
        print("; seed %d: %s" % (a.show, ", ".join(sorted(g.features))))
        print(g.asm_text())
        print("-- Lua")
        print(g.lua())
        return 0
    seeds = parse_seeds(a.seeds)
    jobs = [(f, s) for f in features for s in seeds]
    tmp = tempfile.mkdtemp(prefix="vm_random")
    try:
        env_setup(tmp)
        workdir = a.keep or tmp
        os.makedirs(workdir, exist_ok=True)
        counts = not a.check
        if a.steps and not os.path.exists(a.steps):
            ap.error("no counting runner at %s (bench/vm_coverage.py builds one)" % a.steps)
        if counts:
            empty = vm_process.empty_game(tmp, by_instance=True)
            start_ours = vm_process.instructions(runner_command(a.runner, empty, os.path.join(tmp, "e.txt"), tmp))
            start_lua = vm_process.instructions(["lua5.4", "-e", ""])
            print("start-up: runner %.1fM, lua5.4 %.1fM instructions" % (start_ours / 1e6, start_lua / 1e6))
            print("%-30s %10s %10s %7s%s" % ("program", "runner M", "lua5.4 M", "ratio", "  steps" if a.steps else ""),
                  flush=True)
        results = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
            futures = {pool.submit(one, j, a, workdir, counts): j for j in jobs}
            for fut in concurrent.futures.as_completed(futures):
                try:
                    job, kinds, game_out, lua_out, mine, theirs, steps = fut.result()
                except RuntimeError as e:
                    # A side that fails is a difference too: show the program.
                    show_difference(futures[fut], a, "failed", "")
                    sys.stderr.write(str(e)[-3000:] + "\n")
                    for f in futures:
                        f.cancel()
                    return 1
                if game_out != lua_out:
                    show_difference(job, a, game_out, lua_out)
                    for f in futures:
                        f.cancel()
                    return 1
                if not counts:
                    if steps is not None:
                        results[job] = (kinds, 0, 0, float("nan"), steps)
                        print("%-30s steps %.3f" % (job_name(job), steps), flush=True)
                    continue
                net_m, net_l = mine - start_ours, theirs - start_lua
                ratio = net_m / net_l if net_l > 0 else float("nan")
                results[job] = (kinds, net_m, net_l, ratio, steps)
                print("%-30s %10.1f %10.1f %7.2f%s" % (job_name(job), net_m / 1e6, net_l / 1e6, ratio,
                                                       "" if steps is None else "  %.3f" % steps), flush=True)
        if not counts:
            print("%d passed, 0 failed" % len(jobs))
            if results:
                report_steps(results, bool(a.isolate))
            return 0
        if a.isolate:
            report_features(results)
        else:
            report({j[1]: r for j, r in results.items()})
        return 0
    finally:
        if not a.keep:
            shutil.rmtree(tmp, ignore_errors=True)


def report_steps(results, by_feature):
    """Steps per instruction alone (--check --steps): per feature, or over the programs."""
    if by_feature:
        by = {}
        for (feature, _), r in results.items():
            by.setdefault(feature, []).append(r[4])
        print("%-24s %5s %8s %8s" % ("feature", "runs", "steps", "worst"))
        for feature in Iso.FEATURES:
            if feature in by:
                print("%-24s %5d %8.3f %8.3f" % (feature, len(by[feature]), statistics.median(by[feature]),
                                                 max(by[feature])))
        return
    v = [r[4] for r in results.values()]
    print("steps per instruction: median %.3f, worst %.3f, over %d programs" % (statistics.median(v), max(v), len(v)))


def report(results):
    ratios = {s: r[3] for s, r in results.items()}
    order = sorted(ratios, key=ratios.get)
    med = statistics.median(ratios.values())
    p90 = percentile(list(ratios.values()), 0.9)
    p90_seed = order[min(len(order) - 1, int(round(0.9 * (len(order) - 1))))]
    worst = order[-1]
    print("median %.2f; p90 %.2f (seed %d); worst %.2f (seed %d); over %d programs" %
          (med, p90, p90_seed, ratios[worst], worst, len(ratios)))
    print("above 1.5x: %s" % (" ".join(str(s) for s in sorted(s for s in ratios if ratios[s] > 1.5)) or "none"))
    print("above 2x: %s" % (" ".join(str(s) for s in sorted(s for s in ratios if ratios[s] > 2.0)) or "none"))
    steps = {s: r[4] for s, r in results.items() if r[4] is not None}
    if steps:
        most = max(steps, key=steps.get)
        print("steps per instruction: median %.3f; worst %.3f (seed %d)" % (statistics.median(steps.values()),
                                                                          steps[most], most))
    features = sorted({f for r in results.values() for f in r[0]})
    print("%-18s %5s %8s %8s %8s" % ("feature", "with", "median+", "median-", "ratio"))
    for f in features:
        yes = [r[3] for r in results.values() if f in r[0]]
        no = [r[3] for r in results.values() if f not in r[0]]
        if not yes or not no:
            print("%-18s %5d %8.2f %8s %8s" % (f, len(yes), statistics.median(yes), "-", "-"))
            continue
        my, mn = statistics.median(yes), statistics.median(no)
        print("%-18s %5d %8.2f %8.2f %8.2f" % (f, len(yes), my, mn, my / mn))


def report_features(results):
    """The ratio per isolated feature: median and worst over its seeds."""
    by, steps = {}, {}
    for (feature, _), r in results.items():
        by.setdefault(feature, []).append(r[3])
        if r[4] is not None:
            steps.setdefault(feature, []).append(r[4])
    print("%-24s %5s %8s %8s %8s%s" % ("feature", "runs", "median", "worst", "best", "  steps" if steps else ""))
    for feature in Iso.FEATURES:
        if feature in by:
            v = by[feature]
            print("%-24s %5d %8.2f %8.2f %8.2f%s" % (feature, len(v), statistics.median(v), max(v), min(v),
                                                     "  %.3f" % statistics.median(steps[feature])
                                                     if feature in steps else ""))
    meds = [statistics.median(v) for v in by.values()]
    print("features: median of medians %.2f; above 1.25: %d; above 1.5: %d" %
          (statistics.median(meds), sum(m > 1.25 for m in meds), sum(m > 1.5 for m in meds)))


if __name__ == "__main__":
    sys.exit(main())
