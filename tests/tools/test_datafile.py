"""Tests of the data file builder: container, header, code entries, and the reference chains walked back the
way the loader walks them."""

import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clasm  # noqa: E402
import damage  # noqa: E402
import dataread  # noqa: E402
from datafile import DataFile, DataFileError, var_key  # noqa: E402

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "datafile.py")

MAIN = """
    push.e 1
    pop.v.i self.x          ; instance, no index
    push.v self.x
    push.e 0
    pop.i.v self.x[] noconf ; instance, array index, configurable cleared
    push.v global.score
    pop.v.v local.i
    push.l.v i
    push.b.v room           ; built-in by instruction
    push.v self.image_index ; built-in by declaration
    call.i fib, 1
    call.i abs, 1
    call.i script_execute, 2
    popz.v
"""
OTHER = """
    push.v global.score
    push.v global.score
    push.v local.i
    push.v other.x
    call.i fib, 1
    exit.i
"""
FIB = """
    push.v local.n
    ret.v
"""
# The older layout has no push.l or push.b: the same program spelled with push.v.
MAIN_OLD = (MAIN.replace("push.l.v i", "push.v local.i").replace("push.b.v room", "push.v self.room@builtin")
            .replace("self.x[] noconf", "self.x[]"))
BUILTINS = ["abs", "show_debug_message", "script_execute"]
BUILTIN_VARS = ["image_index", "room"]


def u32(data, pos):
    return struct.unpack_from("<I", data, pos)[0]


def make(version=16, main=None):
    b = DataFile(bytecode_version=version, name="Chains")
    b.add_global_var("unused")
    b.add_builtin_var("image_index")
    b.add_code("csl_Object_main_0", main or (MAIN if version >= 15 else MAIN_OLD), locals=["i"])
    b.add_code("csl_Object_other_0", OTHER, locals=["j", "i"])
    b.add_code("csl_Script_fib", FIB, locals=["n"], args=1)
    b.add_script(None)
    b.add_script("fib", code="csl_Script_fib")
    return b


class Chains(unittest.TestCase):
    """Every reference the assembler recorded is reached by its entry's chain and patched with its id."""

    def expected_refs(self, layout, version):
        """(absolute instruction offset, name, kind, flag bits) from a fresh assembly of the sources."""
        out = []
        main = MAIN if version >= 15 else MAIN_OLD
        for code, text in (("csl_Object_main_0", main), ("csl_Object_other_0", OTHER), ("csl_Script_fib", FIB)):
            a = clasm.assemble(text, old=version < 15)
            block = layout.codes[code].block
            for r in a.var_refs:
                out.append((block + r.offset, r.name, code, a.word_at(r.offset + 4) & 0xF0000000))
        return out

    def test_newer_layout(self):
        data, layout = make(16).build()
        img = dataread.read(data, builtins=BUILTINS, builtin_vars=BUILTIN_VARS)
        self.assertEqual(img.vari_counts, (2, 1, 2))         # unused + score; x; two locals in the other code
        self.assertEqual(img.globals, ["unused", "score"])
        self.assertEqual(img.instances, ["x"])
        by_ref = {}
        for e in img.vari:
            for ref in e.refs:
                self.assertNotIn(ref, by_ref, "a reference is on two chains")
                by_ref[ref] = e
        locals_of = {"csl_Object_main_0": ["i"], "csl_Object_other_0": ["j", "i"], "csl_Script_fib": ["n"]}
        expected = self.expected_refs(layout, 16)
        self.assertEqual(sorted(by_ref), sorted(r[0] for r in expected))
        for pos, name, code, flags in expected:
            with self.subTest(ref=pos, name=name):
                e = by_ref[pos]
                self.assertEqual(e.name, name)
                word = u32(img.data, pos + 4)
                self.assertEqual(word & 0xF0000000, flags)
                if name in BUILTIN_VARS:
                    want = BUILTIN_VARS.index(name)
                elif name == "score":
                    want = 100001
                elif name == "x":
                    want = 100000
                else:
                    want = 100000 + locals_of[code].index(name)
                self.assertEqual(word & 0x0FFFFFFF, want)
        # the two locals named i sit in different slots: two entries, each with its own chain
        local_i = [e for e in img.vari if e.name == "i"]
        self.assertEqual(sorted((e.scope, e.id, e.count) for e in local_i), [(-7, 0, 2), (-7, 1, 1)])
        unused = next(e for e in img.vari if e.name == "unused")
        self.assertEqual((unused.count, unused.first, unused.refs), (0, 0, []))
        builtin = next(e for e in img.vari if e.name == "image_index")
        self.assertEqual((builtin.id, builtin.scope), (-6, -1))
        self.assertEqual(img.local_tables, locals_of)

    def test_function_ids(self):
        data, layout = make(16).build()
        img = dataread.read(data, builtins=BUILTINS, builtin_vars=BUILTIN_VARS)
        ids = {e.name: (e.id, len(e.refs)) for e in img.func}
        self.assertEqual(ids, {"fib": (100001, 2), "abs": (0, 1), "script_execute": (499999, 1)})
        listing = img.disassemble("csl_Object_main_0")
        self.assertIn("call.i    100001\n", listing)
        self.assertIn("call.i    abs\n", listing)
        self.assertIn("call.i    499999\n", listing)
        self.assertIn("push.v    $x$\n", listing)
        self.assertIn("push.v    $score$\n", listing)
        self.assertIn("push.b.v  $room$\n", listing)
        other = img.disassemble("csl_Object_other_0")
        self.assertIn("push.v    $i$\n", other)
        self.assertIn("push.v    $<unknown variable>$\n", other)   # other.x: no table for scope -2

    def test_links_by_hand(self):
        b = DataFile(16)
        b.add_code("c", "push.v self.a\npush.e 1\npush.v self.a[]\npush.v self.a\ncall.i f, 0\ncall.i f, 0\n")
        data, layout = b.build()
        block = layout.codes["c"].block
        # raw operands: distance from this instruction to the next reference, 0 in the last one
        self.assertEqual(u32(data, block + 4), 0xA0000000 | 12)
        self.assertEqual(u32(data, block + 16), 0x20000000 | 8)
        self.assertEqual(u32(data, block + 24), 0xA0000000)
        self.assertEqual(u32(data, block + 32), 8)
        self.assertEqual(u32(data, block + 40), 0)
        entry, _ = layout.vari[var_key("instance", "a")]
        self.assertEqual(struct.unpack_from("<IiiII", data, entry)[1:], (-1, 0, 3, block))
        fentry, _ = layout.func["f"]
        self.assertEqual(struct.unpack_from("<III", data, fentry)[1:], (2, block + 28))

    def test_older_layout(self):
        data_old, layout_old = make(14).build()
        data_new, _ = make(16, main=MAIN_OLD).build()
        old = dataread.read(data_old, builtins=BUILTINS, builtin_vars=BUILTIN_VARS)
        new = dataread.read(data_new, builtins=BUILTINS, builtin_vars=BUILTIN_VARS)
        self.assertFalse(old.newer)
        # one entry per name, looked up by name; instruction words equal the newer layout's after the remap
        self.assertEqual(sorted(e.name for e in old.vari), sorted({"unused", "score", "x", "i", "j", "n",
                                                                   "room", "image_index"}))
        for code in ("csl_Object_main_0", "csl_Object_other_0", "csl_Script_fib"):
            a, b = old.code_bytes(code), new.code_bytes(code)
            self.assertEqual(len(a), len(b))
            pos = 0
            while pos < len(a):
                want = u32(b, pos)
                if want >> 24 == 0x9E:      # the older popz stays 0x9F, whose slot runs the same handler
                    want = 0x9F000000 | (want & 0xFFFFFF)
                self.assertEqual(hex(u32(a, pos)), hex(want), f"{code} at {pos}")
                pos += clasm.instruction_length(u32(a, pos))
        reached = sorted(r for e in old.vari for r in e.refs)
        self.assertEqual(reached, sorted(r[0] for r in self.expected_refs(layout_old, 14)))
        for e in old.vari:
            for ref in e.refs:
                self.assertEqual(u32(old.data, ref + 4) & 0x0FFFFFFF, e.resolved)
        # names that are not built-ins are numbered in the order the table lists them
        self.assertEqual(old.dynamic, [e.name for e in old.vari if e.name not in BUILTIN_VARS])
        # distances use 29 bits here: a link longer than 2**28 would set bit 28, which the layout forbids
        with self.assertRaisesRegex(DataFileError, "line 2: noconf on a named variable has no room"):
            DataFile(14).add_code("c", "push.e 1\npop.v.i self.a noconf\n")

    def test_unpatched_operands_of_the_older_layout(self):
        b = DataFile(13)
        b.add_code("c", "push.v self.a\npush.v self.a\n")
        data, layout = b.build()
        entry, refs = layout.vari[var_key("name", "a")]
        self.assertEqual(struct.unpack_from("<III", data, entry)[1:], (2, refs[0]))
        self.assertEqual(u32(data, refs[0] + 4), 0xA0000000 | 8)


class Container(unittest.TestCase):
    def test_form_chunks_and_strings(self):
        b = make(16)
        b.add_chunk("ZZZZ", b"\x01\x02\x03\x04", before="CODE")
        data, layout = b.build()
        self.assertEqual(data[:4], b"FORM")
        self.assertEqual(u32(data, 4), len(data) - 8)
        tags, pos = [], 8
        while pos < len(data):
            tags.append(data[pos:pos + 4].decode())
            pos += 8 + u32(data, pos + 4)
        self.assertEqual(pos, len(data))
        self.assertEqual(tags, ["GEN8", "SCPT", "ZZZZ", "CODE", "VARI", "FUNC", "STRG"])
        strg = layout.chunk("STRG")
        n = u32(data, strg.body)
        texts = {}
        for i in range(n):
            off = u32(data, strg.body + 4 + 4 * i)
            length = u32(data, off)
            self.assertEqual(data[off + 4 + length], 0)
            texts[off + 4] = data[off + 4:off + 4 + length].decode("utf-8")
        # every name offset points at the text of a string entry
        gen = layout.chunk("GEN8").body
        self.assertEqual(texts[u32(data, gen + 4)], "Chains")
        for e in dataread.read(data, builtins=BUILTINS).vari:
            self.assertIn(e.name, texts.values())
        code_entry = layout.codes["csl_Script_fib"].entry
        self.assertEqual(texts[u32(data, code_entry)], "csl_Script_fib")

    def test_texts_are_utf8_and_shared(self):
        b = DataFile(16)
        b.add_code("c", 'push.s "h\\u00e9llo"\npush.s "h\\u00e9llo"\npush.s "c"\n')
        data, layout = b.build()
        img = dataread.read(data)
        self.assertEqual(img.strings.count("h\u00e9llo"), 1)
        self.assertEqual(img.strings.count("c"), 1)     # the code name and the constant are one entry
        idx = img.strings.index("h\u00e9llo")
        off = u32(data, layout.chunk("STRG").body + 4 + 4 * idx)
        self.assertEqual(u32(data, off), 6)             # bytes, not characters
        self.assertEqual(u32(data, layout.codes["c"].block + 4), idx)

    def test_general_header_by_version(self):
        # (version, where the room order starts, debugger port as read)
        for version, pos, port in [(7, 36, 6502), (8, 100, 6502), (10, 104, 6502), (11, 112, 6502),
                                   (12, 120, 6502), (13, 124, 6502), (14, 128, 7000), (16, 128, 7000)]:
            with self.subTest(version=version):
                b = DataFile(version, room_order=(3, 1, 2), debugger_port=7000, flags=0x8000 | 0x1000,
                             width=320, height=200, game_id=77, steam_app_id=5, debug_disabled=1)
                data, layout = b.build()
                body = layout.chunk("GEN8").body
                self.assertEqual(data[body:body + 2], bytes([1, version]))
                self.assertEqual([u32(data, body + pos + 4 * i) for i in range(4)], [3, 3, 1, 2])
                self.assertEqual(u32(data, body + 68), 0x9000)
                self.assertEqual(u32(data, body + 20), 77)
                h = dataread.read(data).header
                self.assertEqual((h["room_order"], h["debugger_port"]), ([3, 1, 2], port))
                if version >= 8:
                    self.assertEqual((h["width"], h["height"]), (320, 200))

    def test_code_entries_of_the_newer_layout(self):
        b = DataFile(16)
        b.add_code("outer", "push.e 1\nexit.i\ninner:\npush.e 2\nret.i\n", locals=["a", "b"], args=3)
        b.add_code("inner_fn", parent="outer", entry="inner", locals=["z"], args=1)
        data, layout = b.build()
        for name, want in (("outer", (8, 16, 2, 3, 0)), ("inner_fn", (8, 16, 1, 1, 8))):
            with self.subTest(code=name):
                entry = layout.codes[name].entry
                _, length, nlocals, nargs, rel, start = struct.unpack_from("<IIHHiI", data, entry)
                self.assertLess(rel, 0)                     # the block lies before the entries
                self.assertEqual(entry + 12 + rel, layout.codes["outer"].block)
                self.assertEqual((entry + 12 + rel - layout.codes["outer"].block, length, nlocals, nargs,
                                  start), (0,) + want[1:])
        img = dataread.read(data)
        self.assertEqual(img.code("inner_fn").start, 8)
        self.assertEqual(img.local_tables["inner_fn"], ["z"])

    def test_vari_counts_can_be_forced(self):
        b = DataFile(16, vari_counts=(0, 0, 9))
        b.add_code("c", "exit.i\n")
        data, layout = b.build()
        self.assertEqual(struct.unpack_from("<III", data, layout.chunk("VARI").body), (0, 0, 9))
        self.assertEqual(len(dataread.read(data).instances), 2)    # an instance count of 0 reads as 2

    def test_scripts(self):
        data, layout = make(16).build()
        body = layout.chunk("SCPT").body
        self.assertEqual(u32(data, body), 2)
        self.assertEqual(u32(data, body + 4), 0)                    # the empty index
        entry = u32(data, body + 8)
        self.assertEqual(entry, layout.scripts["fib"])
        self.assertEqual(u32(data, entry + 4), layout.codes["csl_Script_fib"].index)
        self.assertEqual(dataread.read(data, builtins=BUILTINS).scripts, [None, ("fib", 2)])

    def test_bad_declarations(self):
        cases = [
            (lambda b: b.add_code("c", "bogus.i"), "code 'c': line 1: unknown instruction"),
            (lambda b: (b.add_code("c", "exit.i"), b.add_code("c", "exit.i")), "added twice"),
            (lambda b: b.add_script("s", code="nope"), "no code named 'nope'"),
            (lambda b: b.add_code("c", parent="nope"), "is not a code with bytecode"),
            (lambda b: b.add_chunk("TOOLONG", b""), "four characters"),
            (lambda b: b.add_code("c"), "either assembly text or a parent"),
        ]
        for action, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(DataFileError, message):
                    action(DataFile(16))


RECIPE = {
    "bytecode_version": 16,
    "header": {"name": "Recipe", "flags": 32768, "room_order": [0]},
    "globals": ["g"],
    "builtin_vars": ["image_index"],
    "codes": [
        {"name": "csl_Script_twice", "asm": ["push.v local.n", "push.v local.n", "add.v.v", "ret.v"],
         "locals": ["n"], "args": 1},
        {"name": "csl_Object_o_0", "asm": "push.e 4\nconv.i.v\ncall.i twice, 1\npop.v.v global.g\n"},
    ],
    "scripts": [{"name": "twice", "code": "csl_Script_twice"}],
}


class CommandLine(unittest.TestCase):
    def run_tool(self, *args, stdin=None):
        return subprocess.run([sys.executable, TOOL, *args], capture_output=True, text=True, input=stdin)

    def api_build(self):
        b = DataFile(16, name="Recipe", flags=32768, room_order=(0,))
        b.add_global_var("g")
        b.add_builtin_var("image_index")
        b.add_code("csl_Script_twice", "push.v local.n\npush.v local.n\nadd.v.v\nret.v", locals=["n"], args=1)
        b.add_code("csl_Object_o_0", "push.e 4\nconv.i.v\ncall.i twice, 1\npop.v.v global.g\n")
        b.add_script("twice", code="csl_Script_twice")
        return b.build()

    def test_recipe_gives_the_same_file_as_the_api(self):
        with tempfile.TemporaryDirectory() as d:
            recipe = os.path.join(d, "recipe.json")
            out = os.path.join(d, "game.win")
            lay = os.path.join(d, "layout.json")
            with open(recipe, "w") as f:
                json.dump(RECIPE, f)
            r = self.run_tool(recipe, out, "--layout", lay)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                data = f.read()
            expected, layout = self.api_build()
            self.assertEqual(data, expected)
            with open(lay) as f:
                j = json.load(f)
            self.assertEqual(j["codes"]["csl_Object_o_0"]["block"], layout.codes["csl_Object_o_0"].block)
            self.assertEqual(j["vari"]["global:g"]["refs"], layout.vari["global:g"][1])
            r = self.run_tool("-", out, stdin=json.dumps(RECIPE))
            self.assertEqual(r.returncode, 0, r.stderr)

    def test_listing_of_a_data_file(self):
        data, _ = self.api_build()
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "game.win")
            with open(path, "wb") as f:
                f.write(data)
            r = subprocess.run([sys.executable, os.path.join(os.path.dirname(TOOL), "clasm.py"), "--disasm-data",
                                path, "--code", "csl_Object_o_0"], capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout, "; csl_Object_o_0\n" + dataread.read(data).disassemble("csl_Object_o_0"))
            self.assertIn("call.i    100000\n", r.stdout)
            self.assertIn("pop.v.v   $g$\n", r.stdout)

    def test_damage_from_the_recipe(self):
        recipe = dict(RECIPE, damage=[{"op": "set_chunk_length", "tag": "STRG", "value": 1 << 20}])
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "game.win")
            r = self.run_tool("-", out, stdin=json.dumps(recipe))
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                with self.assertRaisesRegex(dataread.ReadError, "chunk STRG .* claims 1048576 bytes"):
                    dataread.read(f.read())

    def test_batch_builds_each_job_as_alone(self):
        with tempfile.TemporaryDirectory() as d:
            good, bad = os.path.join(d, "good.json"), os.path.join(d, "bad.json")
            with open(good, "w") as f:
                json.dump(RECIPE, f)
            with open(bad, "w") as f:
                json.dump({"bogus": 1}, f)
            jobs = [{"recipe": good, "output": os.path.join(d, "a.win"), "layout": os.path.join(d, "a.json")},
                    {"recipe": bad, "output": os.path.join(d, "b.win")},
                    {"recipe": good, "output": os.path.join(d, "c.win")}]
            with open(os.path.join(d, "jobs.json"), "w") as f:
                json.dump(jobs, f)
            r = self.run_tool("--batch", os.path.join(d, "jobs.json"))
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(r.stdout, "ok\ndatafile: unknown recipe keys: bogus\nok\n")
            expected, _ = self.api_build()
            for name in ("a.win", "c.win"):
                with open(os.path.join(d, name), "rb") as f:
                    self.assertEqual(f.read(), expected)
            self.assertTrue(os.path.exists(os.path.join(d, "a.json")))
            self.assertFalse(os.path.exists(os.path.join(d, "b.win")))

    def test_bad_recipes_fail_clearly_and_keep_the_old_file(self):
        cases = [
            ("{", "datafile: "),
            (json.dumps({"codes": [{"name": "c", "asm": "push.i"}]}), "code 'c': line 1: push.i takes 1 operand(s), got 0"),
            (json.dumps({"bogus": 1}), "unknown recipe keys: bogus"),
            (json.dumps({"header": {"colour": 1}}), "unknown header keys: colour"),
            (json.dumps({"codes": [{"asm": "exit.i"}]}), "missing key 'name'"),
            (json.dumps(dict(RECIPE, damage=[{"op": "explode"}])), "unknown damage op 'explode'"),
        ]
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "game.win")
            for text, message in cases:
                with self.subTest(message=message):
                    with open(out, "wb") as f:
                        f.write(b"previous")
                    r = self.run_tool("-", out, stdin=text)
                    self.assertEqual(r.returncode, 1)
                    self.assertIn(message, r.stderr)
                    with open(out, "rb") as f:
                        self.assertEqual(f.read(), b"previous")
            self.assertEqual(os.listdir(d), ["game.win"])


class Damage(unittest.TestCase):
    def setUp(self):
        self.data, self.layout = make(16).build()

    def test_each_damage_is_caught_by_a_strict_reader(self):
        lay = self.layout
        main = lay.codes["csl_Object_main_0"]
        cases = [
            (damage.set_form_length(self.data, lay, len(self.data) - 9), "FORM length"),
            (damage.set_chunk_length(self.data, lay, "CODE", lay.chunk("CODE").length + len(self.data)),
             "chunk CODE .* claims"),
            (damage.truncate_chunk(self.data, lay, "FUNC", 10), "chunk FUNC .* claims"),
            (damage.truncate_file(self.data, lay, 6), "not a FORM file"),
            (damage.retarget_chain(self.data, lay, "vari", var_key("instance", "x"), lay.chunk("STRG").body),
             "variable x: reference 0 .* not inside any code block"),
            (damage.retarget_chain(self.data, lay, "vari", var_key("global", "score"), len(self.data) + 64,
                                   link=1), "variable score: reference 1 .* not inside any code block"),
            (damage.retarget_chain(self.data, lay, "func", "fib", main.block + main.length), "function fib"),
        ]
        for data, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(dataread.ReadError, message):
                    dataread.read(data, builtins=BUILTINS)

    def test_truncated_chunk_keeps_a_consistent_form_length(self):
        data = damage.truncate_chunk(self.data, self.layout, "VARI", 12)
        self.assertEqual(len(data), self.layout.chunk("VARI").body + 12)
        self.assertEqual(u32(data, 4), len(data) - 8)
        self.assertEqual(u32(data, self.layout.chunk("VARI").header + 4), self.layout.chunk("VARI").length)

    def test_bad_opcode_changes_only_that_byte(self):
        pos = damage.instruction_offset(self.data, self.layout, "csl_Object_main_0", 2)
        self.assertEqual(pos, self.layout.codes["csl_Object_main_0"].block + 12)
        data = damage.set_opcode(self.data, self.layout, "csl_Object_main_0", 2, 0x25)
        diff = [i for i in range(len(data)) if data[i] != self.data[i]]
        self.assertEqual(diff, [pos + 3])
        img = dataread.read(data, builtins=BUILTINS)
        self.assertIn("unknown", img.disassemble("csl_Object_main_0").splitlines()[2])

    def test_bad_arguments(self):
        with self.assertRaisesRegex(DataFileError, "no instruction 99"):
            damage.set_opcode(self.data, self.layout, "csl_Object_main_0", 99, 0)
        with self.assertRaisesRegex(DataFileError, "no LANG chunk"):
            damage.set_chunk_length(self.data, self.layout, "LANG", 0)
        with self.assertRaisesRegex(DataFileError, "no link 5"):
            damage.retarget_chain(self.data, self.layout, "func", "fib", 0, link=5)



class TexturePages(unittest.TestCase):
    """TPAG and TXTR, read back with struct and zlib the way the loader reads them."""

    @staticmethod
    def chunks(data):
        out, at = {}, 8
        while at + 8 <= len(data):
            tag, length = data[at:at + 4].decode(), struct.unpack_from("<I", data, at + 4)[0]
            out[tag] = (at + 8, length)
            at += 8 + length
        return out

    def test_entries_and_pages_at_their_offsets(self):
        from datafile import png_bytes, raw_block
        b = DataFile()
        png = png_bytes(2, 1, bytes([255, 0, 0, 255, 0, 0, 255, 128]))
        raw = raw_block(1, 1, bytes([10, 20, 30, 40]))
        self.assertEqual(b.add_texture(png), 0)
        self.assertEqual(b.add_texture(raw, flags=1), 1)
        b.add_tpage((0, 0, 2, 1), (3, 4, 2, 1), (8, 9), 0)
        b.add_tpage((0, 0, 1, 1), (0, 0, 1, 1), (1, 1), -1)
        data, layout = b.build()
        ch = self.chunks(data)
        self.assertLess(ch["TPAG"][0], ch["TXTR"][0], "TPAG comes first")
        body, _ = ch["TPAG"]
        self.assertEqual(struct.unpack_from("<I", data, body)[0], 2)
        offsets = struct.unpack_from("<2I", data, body + 4)
        self.assertEqual(list(offsets), layout.tpag)
        self.assertEqual(struct.unpack_from("<11h", data, offsets[0]), (0, 0, 2, 1, 3, 4, 2, 1, 8, 9, 0))
        self.assertEqual(struct.unpack_from("<11h", data, offsets[1])[10], -1)
        body, _ = ch["TXTR"]
        self.assertEqual(struct.unpack_from("<I", data, body)[0], 2)
        for i, (flags, image) in enumerate([(0, png), (1, raw)]):
            record = struct.unpack_from("<I", data, body + 4 + 4 * i)[0]
            self.assertEqual(struct.unpack_from("<II", data, record), (flags, layout.txtr[i][1]))
            self.assertEqual(data[layout.txtr[i][1]:layout.txtr[i][1] + len(image)], image)

    def test_png_is_a_valid_rgba_image(self):
        import zlib
        from datafile import png_bytes
        pixels = bytes(range(24))
        png = png_bytes(3, 2, pixels)
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        at, parts = 8, {}
        while at < len(png):
            length = struct.unpack_from(">I", png, at)[0]
            kind, data = png[at + 4:at + 8], png[at + 8:at + 8 + length]
            self.assertEqual(struct.unpack_from(">I", png, at + 8 + length)[0], zlib.crc32(kind + data))
            parts[kind] = data
            at += 12 + length
        self.assertEqual(struct.unpack(">IIBBBBB", parts[b"IHDR"]), (3, 2, 8, 6, 0, 0, 0))
        rows = zlib.decompress(parts[b"IDAT"])
        self.assertEqual(rows, b"\0" + pixels[:12] + b"\0" + pixels[12:])

    def test_bad_pages_and_entries_are_refused(self):
        from datafile import png_bytes, raw_block
        b = DataFile()
        for call in (lambda: b.add_tpage((0, 0, 1, 1), (0, 0, 1, 1), (1, 1), 40000),
                     lambda: b.add_tpage((0, 0, 1), (0, 0, 1, 1), (1, 1), 0),
                     lambda: png_bytes(2, 2, bytes(15)),
                     lambda: raw_block(2, 2, bytes(8), kind=0),
                     lambda: b.add_texture(b"", flags=-1)):
            with self.assertRaises(DataFileError):
                call()
        self.assertEqual(raw_block(1, 1, b"", kind=2)[12:16], struct.pack("<i", 2), "other kinds pass as given")

    def test_recipe_textures(self):
        recipe = {"textures": [{"png": {"width": 1, "height": 1, "rgba": "ff000080"}},
                               {"raw": {"width": 1, "height": 1, "kind": 1, "hex": "3412"}}],
                  "tpag": [{"source": [0, 0, 1, 1], "target": [0, 0, 1, 1], "full": [1, 1], "texture": 1}]}
        with tempfile.TemporaryDirectory() as d:
            path, out = os.path.join(d, "r.json"), os.path.join(d, "g.win")
            with open(path, "w") as f:
                json.dump(recipe, f)
            done = subprocess.run([sys.executable, TOOL, path, out, "--layout", out + ".json"],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(out, "rb") as f:
                data = f.read()
            with open(out + ".json") as f:
                layout = json.load(f)
            image = layout["txtr"][1]["image"]
            self.assertEqual(data[image:image + 18], b"RAW " + struct.pack("<iii", 1, 1, 1) + b"\x34\x12")
            recipe["textures"].append({})
            with open(path, "w") as f:
                json.dump(recipe, f)
            done = subprocess.run([sys.executable, TOOL, path, out], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("datafile: a texture needs", done.stderr)


if __name__ == "__main__":
    unittest.main()
