"""Tests of the bytecode assembler and disassembler against hand-computed instruction words."""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clasm  # noqa: E402


def words(code: bytes):
    return list(struct.unpack("<%dI" % (len(code) // 4), code))


class InstructionWords(unittest.TestCase):
    # (line, expected words): opcode byte 24-31, types 16-23 (first type low nibble), sub-op 8-15, immediate 0-15.
    CASES = [
        ("push.i 5", [0xC0020000, 5]),
        ("push.i -1", [0xC0020000, 0xFFFFFFFF]),
        ("push.e -1", [0xC00FFFFF]),
        ("push.i.e 7", [0x840F0007]),
        ("push.d 1.5", [0xC0000000, 0x00000000, 0x3FF80000]),
        ("push.f 0.5", [0xC0010000, 0x3F000000]),
        ("push.l -2", [0xC0030000, 0xFFFFFFFE, 0xFFFFFFFF]),
        ("push.b true", [0xC0040000, 1]),
        ("push.b false", [0xC0040000, 0]),
        ("push.s #3", [0xC0060000, 3]),
        ("push.ds #9", [0xC0070000, 9]),
        # variable references: bit 31 no index, bit 30 +100000 on the target, bit 29 target from the immediate
        ("push.v self.#100003", [0xC005FFFF, 0xA00186A3]),
        ("push.v other.#100003[]", [0xC005FFFE, 0x200186A3]),
        ("push.v stack.#100003[]", [0xC0050000, 0x000186A3]),
        ("push.v stack.#100003", [0xC0050000, 0x800186A3]),
        ("push.v 100007.#100001", [0xC0050007, 0xE00186A1]),
        ("push.v 12.#100001", [0xC005000C, 0xA00186A1]),
        ("push.v -9.#100001", [0xC005FFF7, 0xA00186A1]),
        ("push.v -13.#0x0102", [0xC005FFF3, 0xA0000102]),
        ("push.l.v local.#100000", [0xC105FFF9, 0xA00186A0]),
        ("push.g.v #100002", [0xC205FFFB, 0xA00186A2]),
        ("push.b.v #5", [0xC305FFFA, 0xA0000005]),
        ("pushv.v other", [0x8005FFFE]),
        ("pop.v.i global.#100000", [0x4525FFFB, 0xA00186A0]),
        ("pop.v.i global.#100000 noconf", [0x4525FFFB, 0xB00186A0]),
        ("pop.i.v self.#100000[]", [0x4552FFFF, 0x200186A0]),
        ("pop.v.del local.#100002", [0x4585FFF9, 0xA00186A2]),
        ("pop.v.decl -12.#100002", [0x4595FFF4, 0xA00186A2]),
        ("pop.e.v 4, -4", [0x455FFC04]),
        ("pop.e.v 0xFC04", [0x455FFC04]),
        ("popv.v.v self", [0x0555FFFF]),
        ("dup.v 0x0111", [0x86050111]),
        ("dup.i", [0x86020000]),
        ("conv.d.i", [0x07200000]),
        ("conv.v.b 2", [0x07450200]),
        ("add.i.d", [0x0C020000]),
        ("sub.v.v 1", [0x0D550100]),
        ("mul.s.i", [0x08260000]),
        ("shr.i.i logical", [0x14228000]),
        ("neg.v.v", [0x11550000]),
        ("not.b.b", [0x12440000]),
        ("set.d.d eq", [0x15000300]),
        ("set.i.v lt", [0x15520100]),
        ("set.v.v js_sne", [0x15550F00]),
        ("set.i.i 0", [0x15220000]),
        ("b -2", [0xB67FFFFE]),
        ("bt 3", [0xB7000003]),
        ("bf 0", [0xB8000000]),
        ("call.i #499999, 3", [0xD9020003, 499999]),
        ("call.v 2", [0x99050002]),
        ("pushenv 2", [0xBA000002]),
        ("pushenv.v 2", [0xBA800002]),
        ("popenv -1", [0xBB7FFFFF]),
        ("popenv.leave", [0xBBF00000]),
        ("ret.v", [0x9C050000]),
        ("ret.e", [0x9C0F0000]),
        ("exit.i", [0x9D020000]),
        ("popz.s", [0x9E060000]),
        ("break 0", [0xFF0F0000]),
        ("break -1", [0xFF0FFFFF]),
        (".word 0x25000000, -1", [0x25000000, 0xFFFFFFFF]),
    ]

    def test_words(self):
        for line, expected in self.CASES:
            with self.subTest(line=line):
                self.assertEqual([hex(w) for w in words(clasm.assemble(line).code)],
                                 [hex(w) for w in expected])

    def test_string_constants_are_interned(self):
        seen = []

        def intern(text):
            if text not in seen:
                seen.append(text)
            return seen.index(text) + 10

        a = clasm.assemble('push.s "a;b"\npush.s "\\u00e9\\n"\npush.s "a;b"', intern=intern)
        self.assertEqual(seen, ["a;b", "\u00e9\n"])
        self.assertEqual(words(a.code), [0xC0060000, 10, 0xC0060000, 11, 0xC0060000, 10])
        self.assertEqual([off for off, _ in a.str_refs], [0, 8, 16])

    def test_references_are_recorded_with_their_instruction_offsets(self):
        a = clasm.assemble("""
            push.e 1            ; 0
            pop.v.i self.hp     ; 4
            push.v global.score ; 12
            push.l.v i          ; 20
            push.b.v room       ; 28
            push.v self.x@builtin
            call.i fib, 1       ; 44
            call.i @@new@@, 1   ; 52
        """)
        self.assertEqual([(r.offset, r.name, r.kind) for r in a.var_refs],
                         [(4, "hp", "instance"), (12, "score", "global"), (20, "i", "local"),
                          (28, "room", "builtin"), (36, "x", "builtin")])
        self.assertEqual([(r.offset, r.name) for r in a.func_refs], [(44, "fib"), (52, "@@new@@")])
        # the operands wait for the chain: flags only, id bits zero
        self.assertEqual(a.word_at(8), 0xA0000000)
        self.assertEqual(a.word_at(48), 0)


class LabelsAndBranches(unittest.TestCase):
    def test_offsets_are_words_from_the_branch_itself(self):
        a = clasm.assemble("""
        top:
            push.e 0            ; 0
            bf done             ; 4  -> 20: +4 words
            push.i 7            ; 8 (8 bytes)
        again: b top            ; 16 -> 0: -4 words
        done:
            pushenv body        ; 20 -> 28
        body: popenv body       ; 24 -> 24: 0 (a popenv that loops on itself)
            popenv.leave
        """)
        self.assertEqual(a.labels, {"top": 0, "again": 16, "done": 20, "body": 24})
        w = words(a.code)
        self.assertEqual(w[1], 0xB8000004)
        self.assertEqual(w[4], 0xB67FFFFC)
        self.assertEqual(w[5], 0xBA000001)
        self.assertEqual(w[6], 0xBB000000)

    def test_branch_range_is_23_bits(self):
        self.assertEqual(words(clasm.assemble("b 4194303").code), [0xB63FFFFF])
        self.assertEqual(words(clasm.assemble("b -4194304").code), [0xB6400000])
        with self.assertRaisesRegex(clasm.AsmError, "out of range"):
            clasm.assemble("b 4194304")


class Errors(unittest.TestCase):
    CASES = [
        ("frob.i", "line 1: unknown instruction 'frob.i'"),
        ("push.e 1\nadd.i", "line 2: unknown instruction 'add.i'"),
        ("push.i.e 1.5", "line 1: expected integer"),
        ("push.e 70000", "line 1: immediate 70000 out of range"),
        ("push.i 4294967296", "int32 4294967296 out of range"),
        ("b nowhere", "line 1: undefined label 'nowhere'"),
        ("x:\nx: ret.v", "line 2: label 'x' defined twice"),
        ('push.s "abc', "unterminated string"),
        ('push.s "a\\q"', "unknown escape"),
        ("set.d.d about", "expected a comparison"),
        ("pop.d.v self.x", "pop takes first type v, i or e"),
        ("call.i fib", "takes 2 operand(s), got 1"),
        ("call.i @@new, 1", "bad function name '@@new'"),
        ("push.v x", "needs a scope"),
        ("push.v self.x@weird", "unknown variable kind"),
        ("push.v self.x noconf", "push.v takes 1 operand(s), got 2"),
        ("push.l.v x noconf", "unexpected 'noconf'"),
        ("push.v 99999999.x", "target 99999999 out of range"),
        ("push.f 1e300", "does not fit in a float"),
        ("ret.v 1", "takes 0 operand(s)"),
        ("push.v -13.n", "argument-scope references take a raw id"),
    ]

    def test_messages_name_the_line_and_the_fault(self):
        for text, message in self.CASES:
            with self.subTest(text=text):
                with self.assertRaises(clasm.AsmError) as cm:
                    clasm.assemble(text)
                self.assertIn(message, str(cm.exception))

    def test_older_layout_refuses_what_it_cannot_encode(self):
        for text in ("push.l.v local.#100000", "push.i.e 1", "set.v.v js_eq"):
            with self.subTest(text=text):
                with self.assertRaisesRegex(clasm.AsmError, "older layout"):
                    clasm.assemble(text, old=True)


PROGRAM = """
    push.v self.#100000
    push.d 2.5
    mul.d.v
    push.l 9
    conv.l.d
    add.d.d
    push.s #0
    push.b true
    pop.e.v 4, 0
    push.f 1.25
    pop.e.f 1
    dup.v 1
    set.v.v ge
    bf skip
    call.i #3, 0
    shr.i.i
skip:
    pushenv.v end
end:
    popenv.leave
    not.v.v
    neg.v.v
    break -1
    exit.i
"""


class OlderLayout(unittest.TestCase):
    def test_loader_remap_restores_the_newer_words(self):
        new = clasm.assemble(PROGRAM)
        old = clasm.assemble(PROGRAM, old=True)
        self.assertNotEqual(old.code, new.code)
        remapped = bytearray(old.code)
        clasm.remap_old_code(remapped)
        self.assertEqual(remapped, new.code)

    def test_popz_lands_on_the_last_slot(self):
        # The older table has no slot 30; its popz is opcode 0x9F, whose slot 31 runs the same handler.
        old = clasm.assemble("popz.v", old=True)
        self.assertEqual(words(old.code), [0x9F050000])
        remapped = bytearray(old.code)
        clasm.remap_old_code(remapped)
        self.assertEqual(words(remapped), [0x9F050000])

    def test_remap_of_hand_made_words(self):
        cases = [
            # comparisons: old 0x11..0x16 become set with the kind (old byte - 16) in bits 8..15
            ([0x13550000], [0x15550300]),
            ([0x16220000], [0x15220600]),
            # shr keeps bits 8..15
            ([0x1022AB00], [0x1422AB00]),
            # old 0x01 is pop (slot 5) with bits 29..31 of the word kept: 0x41 -> 0x45
            ([0x4125FFFF, 0xA0000000], [0x4525FFFF, 0xA0000000]),
            # operand of 8 bytes (type 0) is skipped: its bytes look like opcode 0x13 but stay
            ([0xC0000000, 0x13000000, 0x13000000, 0x13000000], [0xC0000000, 0x13000000, 0x13000000, 0x15000300]),
            # type 15 with bit 30: no operand
            ([0xC00F0001, 0x13000000], [0xC00F0001, 0x15000300]),
            # branches: old 0xB7 -> b (0xB6), offset kept
            ([0xB77FFFFE], [0xB67FFFFE]),
        ]
        for before, after in cases:
            with self.subTest(before=[hex(w) for w in before]):
                code = bytearray(struct.pack("<%dI" % len(before), *before))
                clasm.remap_old_code(code)
                self.assertEqual([hex(w) for w in words(code)], [hex(w) for w in after])


class Disassembly(unittest.TestCase):
    def line(self, text, **kw):
        return clasm.disasm_instruction(clasm.assemble(text).code, 0, **kw)[0]

    def test_columns_and_operands(self):
        names = {(("", -1, 100000)): "x"}
        cases = [
            # no operand: offset, bytes lowest first, blanks to column 36, mnemonic, blanks to column 46
            ("popz.v", "00000000 : 0000059e" + " " * 17 + "popz.v    \n", {}),
            ("push.d 1.5", "00000000 : 000000c0000000000000f83f push.d    1.500000\n", {}),
            ("push.f -0.25", "00000000 : 000001c0000080be         push.f    -0.250000\n", {}),
            ("push.l -3", "00000000 : 000003c0fdffffffffffffff push.l    -3\n", {}),
            ("push.i 42", "00000000 : 000002c02a000000         push.i    42\n", {}),
            ("push.e -7", "00000000 : f9ff0fc0                 push.e    -7\n", {}),
            ("push.b true", "00000000 : 000004c001000000         push.b    true\n", {}),
            ("push.b 2", "00000000 : 000004c002000000         push.b    false\n", {}),
            # the suffix counts 2 columns whatever its length
            ("push.ds #0", '00000000 : 000007c000000000         push.ds    "dbg"\n', {"debug_strings": ["dbg"]}),
            ("push.s #1", '00000000 : 000006c001000000         push.s    "two"\n', {"strings": ["one", "two"]}),
            ("conv.i.d", "00000000 : 00000207                 conv.i.d  \n", {}),
            ("push.v self.#100000",
             "00000000 : ffff05c0a08601a0         push.v    $x$\n",
             {"var_name": lambda c, s, i: names.get((c, s, i), "?")}),
            ("push.v stack.#100000", "00000000 : 000005c0a0860180         push.v    $unknown$\n", {}),
            ("call.i #5, 2", "00000000 : 020002d905000000         call.i    abs\n",
             {"builtin_name": lambda i: "abs" if i == 5 else "?"}),
            ("call.i #100002, 2", "00000000 : 020002d9a2860100         call.i    100002\n", {}),
            ("b -2", "00000000 : feff7fb6                 b         0xfffffff8\n", {}),
            ("bt 3", "00000000 : 030000b7                 bt        0x0000000c\n", {}),
            ("break -1", "00000000 : ffff0fff                 break     -1\n", {}),
            # any opcode byte prints by its bits: 0x25 has the branch bit and no suffixes
            (".word 0x25000003", "00000000 : 03000025                 unknown   0x0000000c\n", {}),
            (".word 0x0F000000", "00000000 : 0000000f                 or.d.d    \n", {}),
        ]
        for text, expected, kw in cases:
            with self.subTest(text=text):
                self.assertEqual(self.line(text, **kw), expected)

    def test_scope_of_a_name_is_immediate_plus_100000_with_bit_30(self):
        seen = []
        clasm.disasm_instruction(clasm.assemble("push.v 100005.#100001").code, 0, code_name="c",
                                 var_name=lambda c, s, i: seen.append((c, s, i)) or "y")
        self.assertEqual(seen, [("c", 100005, 100001)])

    def test_listing_walks_the_same_boundaries_as_the_assembler(self):
        a = clasm.assemble(PROGRAM)
        listing = clasm.disassemble(a.code, strings=["s"])
        offsets = [int(line[:8], 16) for line in listing.splitlines()]
        self.assertEqual(offsets, [off for off, _ in a.lines])
        self.assertIn("popenv    0xffc0", listing)   # the leaving form's type byte reads as a far target


class CommandLine(unittest.TestCase):
    TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "clasm.py")

    def run_tool(self, *args):
        return subprocess.run([sys.executable, self.TOOL, *args], capture_output=True, text=True)

    def test_assemble_to_file_and_back(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "a.asm")
            out = os.path.join(d, "a.bin")
            with open(src, "w") as f:
                f.write("push.e 3\nret.i\n")
            r = self.run_tool(src, "-o", out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                self.assertEqual(words(f.read()), [0xC00F0003, 0x9C020000])
            r = self.run_tool("--disasm", out)
            self.assertEqual(r.stdout.splitlines()[1].split()[-1], "ret.i")

    def test_bad_source_keeps_the_old_output(self):
        with tempfile.TemporaryDirectory() as d:
            src = os.path.join(d, "a.asm")
            out = os.path.join(d, "a.bin")
            with open(src, "w") as f:
                f.write("push.e 3\nbogus\n")
            with open(out, "wb") as f:
                f.write(b"keep")
            r = self.run_tool(src, "-o", out)
            self.assertEqual(r.returncode, 1)
            self.assertIn("line 2: unknown instruction 'bogus'", r.stderr)
            with open(out, "rb") as f:
                self.assertEqual(f.read(), b"keep")
            self.assertEqual(sorted(os.listdir(d)), ["a.asm", "a.bin"])   # no temporary left behind


if __name__ == "__main__":
    unittest.main()
