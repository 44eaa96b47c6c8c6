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


class Fonts(unittest.TestCase):
    """FONT entries read back the way the loader reads them: the packed first/charset/antialias word, the
    page entry, glyph records of seven int16 words and the 256-code table closing the chunk."""

    def test_entry_glyphs_and_code_table(self):
        b = DataFile()
        page = b.add_tpage((0, 0, 64, 32), (0, 0, 64, 32), (64, 32), 0)
        b.add_texture(b"\0" * 4)
        b.add_font(None)
        b.add_font("fnt_a", "Face", 14, bold=True, first=33, last=200, charset=2, antialias=3, tpag=page,
                   scale=(0.5, 2.0), glyphs=[(65, 1, 2, 3, 4, 5, -1), (0x25AF, 0, 0, 8, 9, 8, 0)],
                   code_table=[255 - i for i in range(256)])
        data, layout = b.build()
        body = layout.chunk("FONT").body
        self.assertEqual([c.tag for c in layout.chunks].index("FONT") + 1,
                         [c.tag for c in layout.chunks].index("TPAG"))
        e = layout.records["font:1"]
        self.assertEqual(pointer_list(data, body), [0, e])
        self.assertEqual(text_at(data, u32(data, e)), "fnt_a")
        self.assertEqual(text_at(data, u32(data, e + 4)), "Face")
        self.assertEqual(struct.unpack_from("<5I", data, e + 8), (14, 1, 0, 33 | 2 << 16 | 4 << 24, 200))
        self.assertEqual(u32(data, e + 28), layout.tpag[page])
        self.assertEqual(struct.unpack_from("<2f", data, e + 32), (0.5, 2.0))
        self.assertEqual(u32(data, e + 40), 2)
        glyph = u32(data, e + 48)
        self.assertEqual(glyph, layout.records["font:1:1"])
        self.assertEqual(struct.unpack_from("<H6h", data, glyph), (0x25AF, 0, 0, 8, 9, 8, 0))
        end = body + layout.chunk("FONT").length
        self.assertEqual(struct.unpack_from("<256H", data, end - 512)[:3], (255, 254, 253))

    def test_recipe_matches_the_api_and_bad_glyphs_are_refused(self):
        from datafile import from_recipe
        recipe = {"fonts": [{"name": "f", "size": 9, "glyphs": [[32, 0, 0, 0, 0, 4, 0]]}, None]}
        api = DataFile()
        api.add_font("f", size=9, glyphs=[(32, 0, 0, 0, 0, 4, 0)])
        api.add_font(None)
        self.assertEqual(from_recipe(recipe).build()[0], api.build()[0])
        with self.assertRaises(DataFileError):
            DataFile().add_font("f", glyphs=[(65, 0, 0, 40000, 0, 0, 0)])
        with self.assertRaises(DataFileError):
            DataFile().add_font("f", tpag=0)


if __name__ == "__main__":
    unittest.main()


# -------------------------------------------------------------------------------------------------------------
# Game content: each chunk is read back here with struct at the offsets of the byte layouts, independently of
# the builder's own code.

def text_at(data, off):
    """The zero-terminated text a string offset points at (None for offset 0)."""
    if off == 0:
        return None
    end = data.index(b"\0", off)
    return data[off:end].decode("utf-8")


def words(data, pos, n, fmt="I"):
    return list(struct.unpack_from("<" + fmt * n, data, pos))


def f32(data, pos):
    return struct.unpack_from("<f", data, pos)[0]


def pointer_list(data, pos):
    """A pointer list: the count, then that many file offsets."""
    n = u32(data, pos)
    return words(data, pos + 4, n)


def action_codes(data, pos):
    """An action list (count, record offsets) read as the runtime reads it: the code index at byte 32 of each
    record."""
    return [struct.unpack_from("<i", data, rec + 32)[0] for rec in pointer_list(data, pos)]


class GeneralHeader(unittest.TestCase):
    # (version, position of the room order count, fields present as (offset, format, value))
    FIELDS = [(0, "B", 1), (1, "B", None), (12, "I", 100123), (16, "I", 10000456), (20, "I", 77),
              (60, "I", 320), (64, "I", 200), (68, "I", 0x9041)]
    BY_VERSION = [  # offset, format, value, first version that has it
        (100, "TEXT", "Shown", 10), (104, "Q", 0x1122334455667788, 11), (112, "Q", 0x0F0E0D0C0B0A0908, 12),
        (120, "I", 4242, 13), (124, "I", 7000, 14)]

    def build(self, version, **extra):
        b = DataFile(version, name="Game", config="Cfg", display_name="Shown", project_name="Proj",
                     game_id=77, flags=0x9041, width=320, height=200, debugger_port=7000,
                     room_order=(2, 0, 1), debug_disabled=1, last_instance_id=100123, last_tile_id=10000456,
                     layer_marker=2, function_flags=0x0F0E0D0C0B0A0908, steam_app_id=4242,
                     guid=bytes(range(16)), info64=0x1122334455667788, **extra)
        return b.build()

    def test_fields_at_their_offsets_by_version(self):
        for version, pos in [(0, 36), (7, 36), (8, 100), (9, 100), (10, 104), (11, 112), (12, 120), (13, 124),
                             (14, 128), (15, 128), (17, 128)]:
            with self.subTest(version=version):
                data, layout = self.build(version)
                g = layout.chunk("GEN8")
                body = g.body
                self.assertEqual(g.length, max(pos + 4 + 12, 132))
                for off, fmt, value in self.FIELDS:
                    want = version if value is None else value
                    self.assertEqual(struct.unpack_from("<" + fmt, data, body + off)[0], want, off)
                self.assertEqual(text_at(data, u32(data, body + 4)), "Game")
                self.assertEqual(text_at(data, u32(data, body + 8)), "Cfg")
                self.assertEqual(words(data, body + pos, 4), [3, 2, 0, 1])
                if pos > 40:            # from version 8 the room order no longer covers these
                    self.assertEqual(data[body + 24:body + 40], bytes(range(16)))
                    self.assertEqual(text_at(data, u32(data, body + 40)), "Proj")
                    self.assertEqual(u32(data, body + 44), 2)
                for off, fmt, value, since in self.BY_VERSION:
                    if off >= pos:
                        continue        # the room order sits there in this version
                    if fmt == "TEXT":
                        got = text_at(data, u32(data, body + off))
                    else:
                        got = struct.unpack_from("<" + fmt, data, body + off)[0]
                    self.assertEqual(got, value if version >= since else (None if fmt == "TEXT" else 0), off)

    def test_older_header_tags(self):
        for tag in ("GEN7", "GENL"):
            with self.subTest(tag=tag):
                data, layout = self.build(7, header_tag=tag)
                self.assertEqual(layout.chunks[0].tag, tag)
                self.assertEqual(data[layout.chunks[0].body + 1], 7)
        with self.assertRaisesRegex(DataFileError, "general header"):
            DataFile(16, header_tag="GEN9")

    def test_content_fills_the_order_the_ids_and_the_layer_marker(self):
        b = DataFile(16)
        b.add_object("o")
        b.add_room("a", instances=[{"object": "o"}, {"object": "o", "id": 100050}, {"object": "o"}],
                   tiles=[{}, {"id": 10000900}])
        b.add_room(None)
        b.add_room("c", layers=[])
        data, layout = b.build()
        body = layout.chunk("GEN8").body
        self.assertEqual(words(data, body + 12, 2), [100051, 10000900])
        self.assertEqual(u32(data, body + 44), 2)
        self.assertEqual(words(data, body + 128, 3), [2, 0, 2])      # every room there is, in index order
        ids = [u32(data, layout.records[f"room:0:instances:{i}"] + 12) for i in range(3)]
        self.assertEqual(ids, [100001, 100050, 100051])
        # an explicit header wins, also an empty order
        b = DataFile(16, room_order=(), last_instance_id=5, layer_marker=0)
        b.add_room("a", layers=[], instances=[{"object": 0}])
        data, layout = b.build()
        body = layout.chunk("GEN8").body
        self.assertEqual((u32(data, body + 12), u32(data, body + 44), u32(data, body + 128)), (5, 0, 0))

    def test_room_order_by_name(self):
        b = DataFile(16, room_order=("b", 0, "b"))
        b.add_room("a")
        b.add_room("b")
        data, layout = b.build()
        self.assertEqual(words(data, layout.chunk("GEN8").body + 128, 4), [3, 1, 0, 1])
        b = DataFile(16, room_order=("nope",))
        with self.assertRaisesRegex(DataFileError, "no room named 'nope'"):
            b.build()


class Objects(unittest.TestCase):
    def build(self, version):
        b = DataFile(version)
        b.add_code("csl_step", "exit.i\n")
        b.add_object("wall", sprite=3, solid=True, visible=False, depth=-10, persistent=True, mask=4,
                     physics={"uses": True, "sensor": True, "shape": 0, "density": 2.5, "restitution": 0.25,
                              "group": -3, "linear_damping": 0.5, "angular_damping": 0.75, "friction": 0.125,
                              "awake": False, "kinematic": True, "points": [[1.5, 2.5], [8, 0]]},
                     events=[{"kind": "step", "number": 2, "code": "csl_step"},
                             {"kind": "create", "asm": "exit.i\n"},
                             {"kind": 4, "number": "child", "actions": ["csl_step", 9, None]},
                             {"kind": "alarm", "number": 11, "code": 7},
                             {"kind": "other", "number": 10, "actions": []}])
        b.add_object(None)
        b.add_object("child", parent="wall", sprite=0x80000005)
        return b.build()

    def test_entry_and_physics_block_by_version(self):
        # (version, physics block present, friction/awake/kinematic present)
        for version, has_physics, has_friction in [(5, False, False), (6, True, False), (8, True, False),
                                                    (9, True, True), (16, True, True)]:
            with self.subTest(version=version):
                data, layout = self.build(version)
                body = layout.chunk("OBJT").body
                self.assertEqual(pointer_list(data, body)[1], 0)               # the empty index
                e = pointer_list(data, body)[0]
                self.assertEqual(e, layout.records["objt:0"])
                self.assertEqual(text_at(data, u32(data, e)), "wall")
                self.assertEqual(words(data, e + 4, 7, "i"), [3, 0, 1, -10, 1, -1, 4])
                p = e + 32
                if has_physics:
                    self.assertEqual(words(data, p, 3, "i"), [1, 1, 0])
                    self.assertEqual((f32(data, p + 12), f32(data, p + 16)), (2.5, 0.25))
                    self.assertEqual(struct.unpack_from("<i", data, p + 20)[0], -3)
                    self.assertEqual((f32(data, p + 24), f32(data, p + 28)), (0.5, 0.75))
                    self.assertEqual(u32(data, p + 32), 2)
                    points = p + 36
                    if has_friction:
                        self.assertEqual(f32(data, p + 36), 0.125)
                        self.assertEqual(words(data, p + 40, 2), [0, 1])
                        points = p + 48
                    self.assertEqual(words(data, points, 4, "f"), [1.5, 2.5, 8.0, 0.0])
                    table = points + 16
                else:
                    table = p
                self.assertEqual(table, layout.records["objt:0:events"])
                self.assertEqual(u32(data, table), 12)
                lists = words(data, table + 4, 12)
                # kind -> [(number, codes of its actions)]
                events = {k: [(struct.unpack_from("<i", data, ev)[0], action_codes(data, ev + 4))
                              for ev in pointer_list(data, lists[k])] for k in range(12)}
                step, create = 0, 1
                self.assertEqual(events, {0: [(0, [create])], 1: [], 2: [(11, [7])], 3: [(2, [step])],
                                          4: [(2, [step, 9, -1])], 5: [], 6: [], 7: [(10, [])], 8: [], 9: [],
                                          10: [], 11: []})
                child = pointer_list(data, body)[2]
                self.assertEqual(text_at(data, u32(data, child)), "child")
                self.assertEqual(words(data, child + 4, 1), [0x80000005])     # written raw
                self.assertEqual(struct.unpack_from("<i", data, child + 24)[0], 0)   # parent by name

    def test_inline_event_code_is_named_and_listed(self):
        data, layout = self.build(16)
        self.assertIn("csl_Object_wall_Create_0", layout.codes)
        self.assertEqual(layout.codes["csl_Object_wall_Create_0"].index, 1)

    def test_event_numbers_by_name(self):
        # (kind, number as given, number written)
        cases = [("step", "begin", 1), ("step", "end", 2), ("step", "normal", 0), ("other", "game_start", 2),
                 ("other", "room_start", 4), ("other", "game_end", 3), ("other", "user0", 10),
                 ("other", "user15", 25), ("other", "close_button", 30), ("collision", "o", 0),
                 ("alarm", 11, 11)]
        for kind, number, written in cases:
            with self.subTest(kind=kind, number=number):
                b = DataFile(16)
                b.add_object("o", events=[{"kind": kind, "number": number, "code": 0}])
                b.add_code("c", "exit.i\n")
                data, layout = b.build()
                k = {"step": 3, "other": 7, "collision": 4, "alarm": 2}[kind]
                self.assertEqual(u32(data, layout.records[f"objt:0:event:{k}:0"]), written)
        for kind, number, message in [("other", "gamestart", "no event number named 'gamestart'"),
                                      ("alarm", "one", "is not a number")]:
            with self.subTest(number=number):
                with self.assertRaisesRegex(DataFileError, message):
                    DataFile(16).add_object("o", events=[{"kind": kind, "number": number, "code": 0}])

    def test_kind_count_and_physics_defaults(self):
        b = DataFile(9)
        b.add_object("o", kinds=13, events=[{"kind": 12, "number": 0, "code": None}],
                     physics={"point_count": 3})
        data, layout = b.build()
        e = layout.records["objt:0"]
        self.assertEqual(words(data, e + 32, 3, "i"), [0, 0, 1])
        self.assertEqual(words(data, e + 32 + 12, 2, "f"), [0.5, struct.unpack("<f", struct.pack("<f", 0.1))[0]])
        self.assertEqual(u32(data, e + 32 + 32), 3)                  # the count as given, with no points
        self.assertEqual(words(data, e + 32 + 40, 2), [1, 0])         # awake, not kinematic
        table = layout.records["objt:0:events"]
        self.assertEqual(table, e + 32 + 48)
        self.assertEqual(u32(data, table), 13)

    def test_bad_objects(self):
        cases = [
            (lambda b: b.add_object("o", events=[{"kind": "jump", "code": None}]), "event kind 'jump'"),
            (lambda b: b.add_object("o", events=[{"kind": 12, "code": None}]), "event kind 12"),
            (lambda b: b.add_object("o", events=[{"kind": 0}]), "exactly one of code, asm or actions"),
            (lambda b: b.add_object("o", events=[{"kind": 0, "code": 1, "asm": "exit.i"}]), "exactly one"),
            (lambda b: b.add_object("o", colour=3), "unknown keys: colour"),
            (lambda b: b.add_object("o", physics={"mass": 1}), "unknown keys: mass"),
            (lambda b: b.add_object("o", events=[{"kind": 0, "asm": "bogus.i"}]), "unknown instruction"),
            (lambda b: (b.add_object("o", parent="nope"), b.build()), "no object named 'nope'"),
            (lambda b: (b.add_object("o", events=[{"kind": 0, "code": "nope"}]), b.build()),
             "no code named 'nope'"),
        ]
        for action, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(DataFileError, message):
                    action(DataFile(16))


class Rooms(unittest.TestCase):
    def build(self, file_version=16, **room):
        b = DataFile(file_version)
        b.add_object("o")
        b.add_code("csl_cc", "exit.i\n")
        props = dict(caption="Cap", width=1024, height=768, speed=60, persistent=True, colour=0x123456,
                    show_colour=False, creation_code="csl_cc", views_enabled=True, clear_display=False,
                    physics=True, gravity_x=1.75, gravity_y=-9.5, pixels_to_metres=0.03125,
                    backgrounds=[{"visible": True, "index": 2, "x": -4, "y": 5, "tile_h": False, "hspeed": 3,
                                  "stretch": True}],
                    views=[{"visible": True, "x": 10, "port_width": 320, "object": "o"}, {}],
                    instances=[{"x": 10, "y": -20, "object": "o", "creation_code": {"asm": "exit.i\n"},
                                "scale_x": 2, "scale_y": -1, "colour": 0x80FF0000, "angle": 45},
                               {"x": 1, "y": 2, "object": -1, "id": 100500}],
                    tiles=[{"x": 8, "y": 9, "background": 1, "left": 16, "top": 32, "width": 4, "height": 5,
                            "depth": 1000, "scale_x": 0.5, "colour": 0x40FFFFFF}])
        props.update(room)
        b.add_room(None)
        b.add_room("r", **props)
        return b.build()

    def test_entry_fields_at_their_offsets(self):
        data, layout = self.build()
        body = layout.chunk("ROOM").body
        self.assertEqual(pointer_list(data, body), [0, layout.records["room:1"]])
        e = layout.records["room:1"]
        cases = [(0x08, "I", 1024), (0x0C, "I", 768), (0x10, "I", 60), (0x14, "I", 1), (0x18, "I", 0x123456),
                 (0x1C, "I", 0), (0x20, "i", 0), (0x24, "H", 0b101), (0x26, "h", 0), (0x38, "I", 1),
                 (0x3C, "4I", (0, 0, 0, 0)), (0x4C, "f", 1.75), (0x50, "f", -9.5), (0x54, "f", 0.03125),
                 (0x58, "I", 0)]
        for off, fmt, want in cases:
            with self.subTest(offset=hex(off)):
                got = struct.unpack_from("<" + fmt, data, e + off)
                self.assertEqual(got if len(got) > 1 else got[0], want)
        self.assertEqual(text_at(data, u32(data, e)), "r")
        self.assertEqual(text_at(data, u32(data, e + 4)), "Cap")

    def test_record_lists(self):
        data, layout = self.build()
        e = layout.records["room:1"]
        bgs = pointer_list(data, u32(data, e + 0x28))
        self.assertEqual([words(data, r, 10, "i") for r in bgs], [[1, 0, 2, -4, 5, 0, 1, 3, 0, 1]])
        views = pointer_list(data, u32(data, e + 0x2C))
        self.assertEqual([words(data, r, 14, "i") for r in views],
                         [[1, 10, 0, 640, 480, 0, 0, 320, 480, 32, 32, -1, -1, 0],
                          [0, 0, 0, 640, 480, 0, 0, 640, 480, 32, 32, -1, -1, -1]])
        insts = pointer_list(data, u32(data, e + 0x30))
        self.assertEqual(insts, [layout.records["room:1:instances:0"], layout.records["room:1:instances:1"]])
        cc = layout.codes["csl_RoomCC_r_0_Create"].index
        self.assertEqual([struct.unpack_from("<iiiiiffIf", data, r) for r in insts],
                         [(10, -20, 0, 100001, cc, 2.0, -1.0, 0x80FF0000, 45.0),
                          (1, 2, -1, 100500, -1, 1.0, 1.0, 0xFFFFFFFF, 0.0)])
        self.assertEqual(insts[1] - insts[0], 36)
        tiles = pointer_list(data, u32(data, e + 0x34))
        self.assertEqual([struct.unpack_from("<9i2fI", data, r) for r in tiles],
                         [(8, 9, 1, 16, 32, 4, 5, 1000, 10000001, 0.5, 1.0, 0x40FFFFFF)])

    def test_flags_and_version_word(self):
        # (room keys, flags word, version word)
        for keys, flags, version in [({}, 0b101, 0), ({"views_enabled": False, "clear_display": True}, 0, 0),
                                     ({"clear_window_colour": True}, 0b111, 0), ({"flags": 0xFFFF}, 0xFFFF, 0),
                                     ({"layers": []}, 0b101, 2), ({"version": 1, "layers": []}, 0b101, 1),
                                     ({"version": -1}, 0b101, -1)]:
            with self.subTest(keys=keys):
                data, layout = self.build(**keys)
                e = layout.records["room:1"]
                self.assertEqual(struct.unpack_from("<Hh", data, e + 0x24), (flags, version))
                layers = u32(data, e + 0x58)
                self.assertEqual(layers != 0, "layers" in keys)
                if layers:
                    self.assertEqual(pointer_list(data, layers), [])

    def test_empty_room_has_empty_lists(self):
        b = DataFile(16)
        b.add_room("plain")
        data, layout = b.build()
        e = layout.records["room:0"]
        self.assertEqual(words(data, e + 8, 7), [640, 480, 30, 0, 0xC0C0C0, 1, 0xFFFFFFFF])
        for off in (0x28, 0x2C, 0x30, 0x34):
            self.assertEqual(pointer_list(data, u32(data, e + off)), [])
        self.assertEqual(text_at(data, u32(data, e + 4)), "")
        self.assertEqual((u32(data, e + 0x38), f32(data, e + 0x50)), (0, 10.0))

    def test_layers_of_each_type(self):
        layers = [
            {"name": "Back", "id": 3, "type": "background", "depth_code": 99, "x": 1.5, "y": -2, "hspeed": 0.25,
             "vspeed": 4, "visible": False, "bg_visible": True, "foreground": True, "sprite": 6, "tile_h": True,
             "stretch": True, "colour": 0x7F00FF00, "image_index": 2, "image_speed": 0.5},
            {"name": "Inst", "id": 4, "type": "instances"},
            {"id": 5, "type": 2, "instances": [100500]},
            {"name": "Assets", "id": 6, "type": "assets", "tiles": [{"x": 3, "id": 77}],
             "sprites": [{"name": "s", "sprite": 2, "x": 5, "y": 6, "scale_x": 2, "colour": 0xFF0000FF,
                          "image_speed": 0.5, "image_index": 1, "angle": 90}]},
            {"id": 7, "type": "assets"},
            {"name": "Map", "id": 8, "type": "tilemap", "tileset": 1, "width": 2, "height": 2,
             "cells": [1, 2, 3, 0x80000004]},
            {"id": 9, "type": 9},
        ]
        data, layout = self.build(layers=layers)
        e = layout.records["room:1"]
        recs = pointer_list(data, u32(data, e + 0x58))
        self.assertEqual(len(recs), 7)
        heads = [(text_at(data, u32(data, r)),) + struct.unpack_from("<iii4fI", data, r + 4) for r in recs]
        self.assertEqual(heads[0], ("Back", 3, 1, 99, 1.5, -2.0, 0.25, 4.0, 0))
        self.assertEqual([h[1:3] for h in heads], [(3, 1), (4, 2), (5, 2), (6, 3), (7, 3), (8, 4), (9, 9)])
        self.assertEqual(heads[2][0], None)
        self.assertEqual(struct.unpack_from("<IIiIIIIff", data, recs[0] + 36),
                         (1, 1, 6, 1, 0, 1, 0x7F00FF00, 2.0, 0.5))
        self.assertEqual(words(data, recs[1] + 36, 3, "i"), [2, 100001, 100500])   # every placed instance
        self.assertEqual(words(data, recs[2] + 36, 2, "i"), [1, 100500])
        tiles_at, sprites_at = words(data, recs[3] + 36, 2)
        self.assertEqual([struct.unpack_from("<9i", data, t)[:9:8] for t in pointer_list(data, tiles_at)], [(3, 77)])
        sprites = pointer_list(data, sprites_at)
        self.assertEqual(text_at(data, u32(data, sprites[0])), "s")
        self.assertEqual(struct.unpack_from("<iiiffIfff", data, sprites[0] + 4),
                         (2, 5, 6, 2.0, 1.0, 0xFF0000FF, 0.5, 1.0, 90.0))
        self.assertEqual(words(data, recs[4] + 36, 2), [0, 0])               # no tile or sprite list
        self.assertEqual(words(data, recs[5] + 36, 7), [1, 2, 2, 1, 2, 3, 0x80000004])
        room = layout.chunk("ROOM")
        self.assertEqual(recs[6] + 36, room.body + room.length)   # an unknown type has no type data

    def test_physics_fields_are_laid_at_every_version(self):
        # The reader skips them below version 6, but the entry keeps its shape.
        data, layout = self.build(file_version=5)
        e = layout.records["room:1"]
        self.assertEqual((u32(data, e + 0x38), f32(data, e + 0x4C)), (1, 1.75))

    def test_bad_rooms(self):
        cases = [
            (lambda b: b.add_room("r", colour_depth=1), "unknown keys: colour_depth"),
            (lambda b: b.add_room("r", instances=[{"obj": 1}]), "instance 0: unknown keys: obj"),
            (lambda b: b.add_room("r", layers=[{"type": "sky"}]), "type 'sky'"),
            (lambda b: b.add_room("r", layers=[{"type": 4, "width": 2, "height": 1, "cells": [1]}]),
             "needs that many cells"),
            (lambda b: (b.add_room("r", instances=[{"object": "nope"}]), b.build()), "no object named 'nope'"),
            (lambda b: b.add_room("r", creation_code={"code": 1}), "inline code takes asm"),
            (lambda b: b.add_room("r", backgrounds=[5]), "background must be an object"),
        ]
        for action, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(DataFileError, message):
                    action(DataFile(16))


class Timelines(unittest.TestCase):
    def test_moments_at_their_offsets(self):
        b = DataFile(16)
        b.add_code("csl_a", "exit.i\n")
        b.add_timeline("t", [{"time": 0, "code": "csl_a"}, {"time": 30, "asm": "exit.i\n"},
                             {"time": 7, "actions": [3, "csl_a"]}, {"time": -1, "actions": []}])
        b.add_timeline(None)
        b.add_timeline("empty", [])
        data, layout = b.build()
        body = layout.chunk("TMLN").body
        entries = pointer_list(data, body)
        self.assertEqual(entries, [layout.records["tmln:0"], 0, layout.records["tmln:2"]])
        e = entries[0]
        self.assertEqual(text_at(data, u32(data, e)), "t")
        self.assertEqual(u32(data, e + 4), 4)
        times = [struct.unpack_from("<i", data, e + 8 + 8 * i)[0] for i in range(4)]
        lists = [u32(data, e + 12 + 8 * i) for i in range(4)]
        self.assertEqual(times, [0, 30, 7, -1])                      # written in the order given
        inline = layout.codes["csl_Timeline_t_30"].index
        self.assertEqual([action_codes(data, p) for p in lists], [[0], [inline], [3, 0], []])
        self.assertEqual(words(data, entries[2], 2), [u32(data, entries[2]), 0])
        self.assertEqual(text_at(data, u32(data, entries[2])), "empty")

    def test_chunk_order(self):
        b = DataFile(16)
        b.add_timeline("t", [])
        b.add_room("r")
        b.add_object("o")
        b.set_options()
        b.add_code("c", "exit.i\n")
        _, layout = b.build()
        self.assertEqual([c.tag for c in layout.chunks],
                         ["GEN8", "OPTN", "SCPT", "TMLN", "OBJT", "ROOM", "CODE", "VARI", "FUNC", "STRG"])
        b = DataFile(16, chunk_order=["GEN8", "CODE", "STRG"])
        b.add_room("r")
        _, layout = b.build()
        self.assertEqual([c.tag for c in layout.chunks], ["GEN8", "ROOM", "CODE", "STRG"])


class Backgrounds(unittest.TestCase):
    """BGND entries as the loader reads them: name, three flags, a TPAG offset, and the tile-set words from
    +20 when given or when the header marks a newer file."""

    def test_entries_pages_and_tile_set_words(self):
        b = DataFile()
        red = bytes([255, 0, 0, 255]) * 6
        b.add_background("bg_red", 3, 2, image=red, transparent=True, preload=False)
        b.add_background(None)
        b.add_background("bg_tiles", image=0, smooth=True, tileset=(2, 16, 8, 1, 2, 4))
        b.add_sprite("after", 1, 1)
        data, layout = b.build()
        tags = [c.tag for c in layout.chunks]
        self.assertEqual(tags.index("BGND"), tags.index("SPRT") + 1)
        red_at, tiles_at = layout.records["bgnd:0"], layout.records["bgnd:2"]
        self.assertEqual(pointer_list(data, layout.chunk("BGND").body), [red_at, 0, tiles_at])
        self.assertEqual(text_at(data, u32(data, red_at)), "bg_red")
        self.assertEqual(words(data, red_at + 4, 4), [1, 0, 0, layout.tpag[0]])
        self.assertEqual(struct.unpack_from("<11h", data, layout.tpag[0]), (0, 0, 3, 2, 0, 0, 3, 2, 3, 2, 0))
        self.assertEqual(tiles_at - red_at, 20, "no tile-set words in an older file unless given")
        self.assertEqual(words(data, tiles_at + 4, 10), [0, 1, 1, layout.tpag[0], 2, 16, 8, 1, 2, 4])

    def test_newer_files_always_carry_the_words(self):
        b = DataFile(layer_marker=2)
        b.add_background("a")
        b.add_background("b")
        data, layout = b.build()
        self.assertEqual(layout.records["bgnd:1"] - layout.records["bgnd:0"], 44)
        self.assertEqual(words(data, layout.records["bgnd:0"] + 16, 7), [0] * 7)

    def test_bad_backgrounds_are_refused(self):
        b = DataFile()
        for args, kwargs in [((" x", 2, 2), {"image": b"\0" * 3}), (("y",), {"image": 5}),
                             (("z",), {"tileset": (2, 1)})]:
            with self.assertRaises(DataFileError):
                b.add_background(*args, **kwargs)


class Sprites(unittest.TestCase):
    """SPRT entries read back field by field the way the loader reads them: frames name TPAG entries over a
    TXTR page, masks are packed rows of bits."""

    RED, CLEAR = bytes([255, 0, 0, 255]), bytes(4)

    def test_bitmap_entry_with_frames_on_a_page_and_masks_per_frame(self):
        import zlib
        b = DataFile()
        left = (self.RED + self.CLEAR * 9) * 3     # 10 x 3: only column 0 solid
        right = (self.CLEAR * 9 + self.RED) * 3    # only column 9
        b.add_sprite("spr_pair", 10, 3, frames=[left, right], masks="frames", origin=(4, 1), bbox=(0, 0, 9, 2),
                     bbox_mode=2, smooth=True, precise=True)
        data, layout = b.build()
        e = layout.records["sprt:0"]
        self.assertEqual(pointer_list(data, layout.chunk("SPRT").body), [e])
        self.assertEqual(text_at(data, u32(data, e)), "spr_pair")
        fields = struct.unpack_from("<13i", data, e + 4)
        # width, height, left, right, bottom, top, transparent, smooth, preload, mode, precise, origin
        self.assertEqual(fields, (10, 3, 0, 9, 2, 0, 1, 1, 1, 2, 1, 4, 1))
        self.assertEqual(struct.unpack_from("<i", data, e + 56)[0], 2)
        frames = struct.unpack_from("<2I", data, e + 60)
        self.assertEqual(list(frames), layout.tpag)
        self.assertEqual(struct.unpack_from("<11h", data, frames[1]), (10, 0, 10, 3, 0, 0, 10, 3, 10, 3, 0))
        self.assertEqual(u32(data, e + 68), 2)
        masks = data[e + 72:e + 72 + 12]
        self.assertEqual(masks, bytes([0x80, 0]) * 3 + bytes([0, 0x40]) * 3, "bit 7 leftmost, 2 bytes a row")
        # The page holds both frames side by side.
        record = u32(data, layout.txtr[0][0])
        self.assertEqual(record, 0)
        image = data[layout.txtr[0][1]:]
        idat = image.index(b"IDAT")
        rows = zlib.decompress(image[idat + 4:idat + 4 + struct.unpack_from(">I", image, idat - 4)[0]])
        self.assertEqual(rows[1:1 + 80], left[:40] + right[:40])

    def test_mask_layouts_and_null_frames(self):
        b = DataFile()
        solid = self.RED * 4
        corner = self.RED + self.CLEAR * 3
        b.add_sprite("one", 2, 2, frames=[solid, corner], masks="one")
        b.add_sprite("none", 2, 2, frames=[corner, None])
        b.add_sprite(None)
        b.add_sprite("given", 3, 1, frames=[0], masks=[["#.#"], ["..#"], [".#."]])
        data, layout = b.build()
        entries = pointer_list(data, layout.chunk("SPRT").body)
        self.assertEqual(entries[2], 0)
        one, none, given = layout.records["sprt:0"], layout.records["sprt:1"], layout.records["sprt:3"]
        self.assertEqual(u32(data, one + 68), 1)
        self.assertEqual(data[one + 72:one + 74], bytes([0xC0, 0xC0]))
        self.assertEqual(words(data, none + 56, 4), [2, layout.tpag[2], 0, 0])
        self.assertEqual(words(data, given + 56, 3), [1, layout.tpag[0], 3])
        self.assertEqual(data[given + 68:given + 71], bytes([0xA0, 0x20, 0x40]))

    def test_typed_entries(self):
        from datafile import skeleton_data, skeleton_scramble
        b = DataFile()
        b.add_sprite("vec", 8, 8, kind=1, typed_data=b"\1\2\3\4")
        b.add_sprite("skel", kind=2, typed_data=skeleton_data("{}", "atlas", 16, 8, b"PNG!"))
        data, layout = b.build()
        vec, skel = layout.records["sprt:0"], layout.records["sprt:1"]
        self.assertEqual(struct.unpack_from("<iIII", data, vec + 56), (-1, 0, 1, 0))
        self.assertEqual(data[vec + 72:vec + 76], b"\1\2\3\4")
        self.assertEqual(struct.unpack_from("<i", data, skel + 56)[0], -1)
        self.assertEqual(u32(data, skel + 64), 2)
        self.assertEqual(struct.unpack_from("<5I", data, skel + 72), (2, 5, 16, 8, 4))
        # The texts are scrambled, each from the seed; the page image is kept as it is.
        self.assertEqual(data[skel + 92:skel + 103], skeleton_scramble(b"{}") + skeleton_scramble(b"atlas") + b"PNG!")
        self.assertEqual(skeleton_scramble(skeleton_scramble(b"atlas")), b"atlas")
        # The key's first bytes: 0x55, then the low byte of 0x5EED1E55 * 1103515245 + 12345.
        self.assertEqual(skeleton_scramble(b"\0\0"), bytes([0x55, (0x5EED1E55 * 1103515245 + 12345) & 0xFF]))

    def test_chunk_order_and_recipe(self):
        recipe = {"sprites": [{"name": "s", "width": 1, "height": 1, "frames": [{"rgba": "ff0000ff"}],
                               "masks": "frames", "origin": [0, 0]},
                              None,
                              {"name": "k", "kind": 2, "skeleton": {"skeleton": "{}", "atlas": "a",
                                                                    "page_width": 1, "page_height": 1,
                                                                    "page_hex": "00"}}]}
        from datafile import from_recipe
        data, layout = from_recipe(recipe).build()
        tags = [c.tag for c in layout.chunks]
        self.assertLess(tags.index("SPRT"), tags.index("TPAG"))
        b = DataFile()
        b.add_sprite("s", 1, 1, frames=[self.RED], masks="frames")
        b.add_sprite(None)
        from datafile import skeleton_data, skeleton_scramble
        b.add_sprite("k", kind=2, typed_data=skeleton_data("{}", "a", 1, 1, b"\0"))
        self.assertEqual(b.build()[0], data)

    def test_bad_sprites(self):
        b = DataFile()
        for call in (lambda: b.add_sprite("a", 2, 2, frames=[bytes(15)]),
                     lambda: b.add_sprite("b", 1, 1, frames=[5]),
                     lambda: b.add_sprite("c", 1, 1, frames=["x"]),
                     lambda: b.add_sprite("d", 2, 1, frames=[None], masks="frames"),
                     lambda: b.add_sprite("e", 2, 1, masks=[["#"]]),
                     lambda: b.add_sprite("f", 1, 1, masks="some")):
            with self.assertRaises(DataFileError):
                call()


class GameOptions(unittest.TestCase):
    def build(self, **options):
        b = DataFile(16)
        b.set_options(**options)
        data, layout = b.build()
        return data, layout.chunk("OPTN").body

    FULL = dict(bits=0x4000000 | 0x800000 | 0x400000 | 0x8000 | 0x200 | 0x10 | 0x4 | 0x1 | 0x100000,
                scale=-1, window_colour=0x00FF00, colour_depth=2, resolution=6, frequency=5, stored=[11, 12],
                text="stored text", flag=3, constants=[["VersionMajor", "3"], ["speed", "1.5"]])

    def test_newer_layout(self):
        data, body = self.build(**self.FULL)
        cases = [(0, "i", -1), (4, "I", 2), (8, "I", self.FULL["bits"]), (12, "I", 0), (16, "i", -1),
                 (20, "I", 0x00FF00), (24, "I", 2), (28, "I", 6), (32, "I", 5), (36, "I", 11), (40, "I", 12),
                 (44, "Q", 0), (56, "I", 3), (60, "I", 2)]
        for off, fmt, want in cases:
            with self.subTest(offset=off):
                self.assertEqual(struct.unpack_from("<" + fmt, data, body + off)[0], want)
        self.assertEqual(text_at(data, u32(data, body + 52)), "stored text")
        pairs = [(text_at(data, u32(data, body + 64 + 8 * i)), text_at(data, u32(data, body + 68 + 8 * i)))
                 for i in range(2)]
        self.assertEqual(pairs, [("VersionMajor", "3"), ("speed", "1.5")])

    def test_older_layout(self):
        data, body = self.build(layout="old", **self.FULL)
        on = {0, 8, 16, 60, 88, 124, 132, 136}          # the options whose bits are set
        values = {20: 0xFFFFFFFF, 32: 0x00FF00, 40: 2, 44: 6, 48: 5, 56: 11, 84: 12, 112: 3}
        for off in range(0, 140, 4):
            with self.subTest(offset=off):
                if off == 104:
                    self.assertEqual(text_at(data, u32(data, body + off)), "stored text")
                else:
                    self.assertEqual(u32(data, body + off), values.get(off, 1 if off in on else 0))
        self.assertEqual(u32(data, body + 140), 2)
        self.assertEqual(text_at(data, u32(data, body + 148)), "3")

    def test_each_bit_reaches_its_own_word_in_the_older_layout(self):
        from datafile import OPTION_WORDS
        for bit, off in OPTION_WORDS.items():
            with self.subTest(bit=hex(bit)):
                data, body = self.build(layout="old", bits=bit, scale=0, window_colour=0, flag=0)
                set_words = [o for o in range(0, 140, 4) if u32(data, body + o)]
                self.assertEqual(set_words, [off])

    def test_named_flags_marker_and_version(self):
        data, body = self.build(flags=["show_cursor", "alt_enter"], version=1, marker=-5,
                                constants={"A": "1"})
        self.assertEqual(words(data, body, 3, "i"), [-5, 1, 0x210])
        self.assertEqual(u32(data, body + 60), 1)

    def test_bad_options(self):
        cases = [({"layout": "mid"}, "layout is"), ({"marker": 0}, "first word is negative"),
                 ({"flags": ["turbo"]}, "unknown flag 'turbo'"), ({"constants": [["a"]]}, "pair of texts"),
                 ({"colour": 1}, "unknown keys: colour")]
        for props, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(DataFileError, message):
                    DataFile(16).set_options(**props)


GAME_RECIPE = {
    "bytecode_version": 16,
    "header": {"name": "Whole", "room_order": ["second", "first"]},
    "options": {"flags": ["show_cursor"], "constants": {"VersionMajor": "2"}},
    "functions": ["show_debug_message"],
    "objects": [
        {"name": "player", "persistent": True, "depth": -5, "events": [
            {"kind": "create", "asm": ["push.s \"create\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"]},
            {"kind": "alarm", "number": 0, "asm": "exit.i"},
            {"kind": "collision", "number": "player", "code": None}]},
        None,
    ],
    "timelines": [{"name": "tl", "moments": [{"time": 3, "code": "csl_Object_player_Alarm_0"}]}],
    "rooms": [
        {"name": "first", "speed": 60, "creation_code": {"asm": "exit.i"},
         "instances": [{"x": 4, "y": 8, "object": "player", "creation_code": {"asm": "exit.i"}}]},
        {"name": "second", "layers": [{"name": "Instances", "id": 1, "type": "instances"}],
         "instances": [{"object": 0, "id": 100010}]},
    ],
}


class GameRecipes(unittest.TestCase):
    def api_build(self):
        b = DataFile(16, name="Whole", room_order=("second", "first"))
        b.add_function("show_debug_message")
        b.add_object("player", persistent=True, depth=-5, events=GAME_RECIPE["objects"][0]["events"])
        b.add_object(None)
        b.add_timeline("tl", [{"time": 3, "code": "csl_Object_player_Alarm_0"}])
        b.add_room("first", speed=60, creation_code={"asm": "exit.i"},
                   instances=[{"x": 4, "y": 8, "object": "player", "creation_code": {"asm": "exit.i"}}])
        b.add_room("second", layers=[{"name": "Instances", "id": 1, "type": "instances"}],
                   instances=[{"object": 0, "id": 100010}])
        b.set_options(flags=["show_cursor"], constants={"VersionMajor": "2"})
        return b.build()

    def test_recipe_gives_the_same_file_as_the_api(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "r.json"), "w") as f:
                json.dump(GAME_RECIPE, f)
            out, lay = os.path.join(d, "g.win"), os.path.join(d, "g.json")
            r = subprocess.run([sys.executable, TOOL, os.path.join(d, "r.json"), out, "--layout", lay],
                               capture_output=True, text=True)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                data = f.read()
            with open(lay) as f:
                records = json.load(f)["records"]
        want, layout = self.api_build()
        self.assertEqual(data, want)
        self.assertEqual(records, layout.records)
        # and the code side still loads: the names the events call resolve, the chains hold
        img = dataread.read(data, builtins=["show_debug_message"])
        self.assertEqual(img.header["room_order"], [1, 0])
        self.assertEqual(img.header["last_instance_id"], 100010)
        self.assertEqual([c.name for c in img.codes],
                         ["csl_Object_player_Create_0", "csl_Object_player_Alarm_0", "csl_Room_first_Create",
                          "csl_RoomCC_first_0_Create"])

    def test_bad_game_recipes(self):
        from datafile import from_recipe
        cases = [({"objects": [5]}, "an object is a JSON object or null"),
                 ({"rooms": [{"name": "r", "instances": [{"object": "ghost"}]}]}, "no object named 'ghost'"),
                 ({"timelines": [{"name": "t", "moments": [{"code": 1}]}]}, "a moment is an object with a time"),
                 ({"timelines": [{"name": "t", "speed": 2}]}, "unknown keys: speed"),
                 ({"header": {"tag": "GENX"}}, "general header")]
        for recipe, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(DataFileError, message):
                    from_recipe(recipe).build()


class ContentDamage(unittest.TestCase):
    def test_set_record_word(self):
        b = DataFile(16)
        b.add_object("o")
        b.add_room("r", instances=[{"object": 0}, {"object": 0}])
        data, layout = b.build()
        cases = [("room:0:instances:1", 8, 99999), ("objt:0", 0, len(data) + 100), ("room:0", 0x30, 0xFFFFFFFF)]
        for record, at, value in cases:
            with self.subTest(record=record):
                out = damage.apply(data, layout, {"op": "set_record_word", "record": record, "at": at,
                                                  "value": value})
                pos = layout.records[record] + at
                self.assertEqual(u32(out, pos), value)
                self.assertEqual(out[:pos] + out[pos + 4:], data[:pos] + data[pos + 4:])
        with self.assertRaisesRegex(DataFileError, "no record 'room:7'"):
            damage.apply(data, layout, {"op": "set_record_word", "record": "room:7", "at": 0, "value": 0})
        with self.assertRaisesRegex(DataFileError, "outside the file"):
            damage.apply(data, layout, {"op": "set_record_word", "record": "room:0", "at": len(data), "value": 0})


class Sounds(unittest.TestCase):
    """The SOND, AGRP and AUDO chunks, read back field by field with struct alone."""

    def text(self, data, off):
        return None if off == 0 else data[off:data.index(b"\0", off)].decode()

    def test_sounds_groups_and_audio_data(self):
        from datafile import from_recipe
        b = from_recipe({"sounds": [{"name": "snd_hit", "flags": 101, "volume": 0.5, "audio": 1, "group": 1},
                                    None, {"name": "music", "flags": 100, "type": ".ogg", "file": "m.ogg"}],
                         "audio": [None, {"hex": "524946460102"}],
                         "audio_groups": ["audiogroup_default", None]})
        data, layout = b.build()
        tags = [c.tag for c in layout.chunks]
        self.assertEqual(tags[-3:], ["SOND", "AGRP", "AUDO"])
        sond = layout.chunk("SOND").body
        self.assertEqual(u32(data, sond), 3)
        self.assertEqual(u32(data, sond + 8), 0)
        e = u32(data, sond + 4)
        self.assertEqual(e, layout.records["sond:0"])
        name, flags, kind, file, effects, volume, pitch, group, audio = struct.unpack_from("<IIIIIffII", data, e)
        self.assertEqual((self.text(data, name), flags, self.text(data, kind), self.text(data, file), effects,
                          volume, pitch, group, audio), ("snd_hit", 101, ".wav", "snd_hit.wav", 0, 0.5, 0.0, 1, 1))
        m = u32(data, sond + 12)
        self.assertEqual((self.text(data, u32(data, m + 8)), self.text(data, u32(data, m + 12))), (".ogg", "m.ogg"))
        agrp = layout.chunk("AGRP").body
        self.assertEqual((u32(data, agrp), u32(data, agrp + 8)), (2, 0))
        self.assertEqual(self.text(data, u32(data, u32(data, agrp + 4))), "audiogroup_default")
        audo = layout.chunk("AUDO")
        self.assertEqual((u32(data, audo.body), u32(data, audo.body + 4)), (2, 0))
        entry = u32(data, audo.body + 8)
        self.assertEqual(entry % 4, 0)
        self.assertEqual(data[entry:entry + 10], struct.pack("<I", 6) + bytes.fromhex("524946460102"))
        self.assertLessEqual(entry + 10, audo.body + audo.length)

    def test_bad_recipes_are_refused(self):
        from datafile import from_recipe
        for recipe in ({"sounds": [{"nam": "x"}]}, {"sounds": [{"name": "x", "colume": 1}]},
                       {"audio": [{"hex": "00", "file": "a"}]}, {"audio": ["00"]}, {"audio_groups": [3]}):
            with self.subTest(recipe=recipe), self.assertRaises(DataFileError):
                from_recipe(recipe)


class Extensions(unittest.TestCase):
    """The EXTN chunk, read back field by field with struct alone."""

    def test_packages_files_and_functions(self):
        b = DataFile(16)
        b.add_extension({"name": "Pack", "further": ["a", None], "files": [
            None,
            {"name": "lib.dll", "kind": 1, "init": "start", "final": None, "functions": [
                {"name": "f", "external": "f_ext", "id": 3, "convention": 11, "returns": 1, "args": [1, 2]},
                {"name": "g", "id": 4, "args": [2], "argc": 17}]}]})
        b.add_extension(None)
        data, layout = b.build()
        chunk = layout.chunk("EXTN")
        self.assertEqual([c.tag for c in layout.chunks][:2], ["GEN8", "EXTN"])

        def text(pos):
            off = u32(data, pos)
            if off == 0:
                return None
            self.assertEqual(u32(data, off - 4), data.index(b"\0", off) - off)  # the length word before it
            return data[off:data.index(b"\0", off)].decode()

        body = chunk.body
        self.assertEqual(u32(data, body), 2)
        package = u32(data, body + 4)
        self.assertEqual(u32(data, body + 8), 0)
        self.assertEqual(package, layout.records["extn:0"])
        self.assertEqual((text(package), text(package + 4), text(package + 8), u32(data, package + 12)),
                         ("Pack", "a", None, 2))
        self.assertEqual(u32(data, package + 16), 0)
        file = u32(data, package + 20)
        self.assertEqual((text(file), text(file + 4), text(file + 8), u32(data, file + 12), u32(data, file + 16)),
                         ("lib.dll", None, "start", 1, 2))
        f = u32(data, file + 20)
        self.assertEqual((text(f), u32(data, f + 4), u32(data, f + 8), u32(data, f + 12), text(f + 16),
                          u32(data, f + 20), u32(data, f + 24), u32(data, f + 28)),
                         ("f", 3, 11, 1, "f_ext", 2, 1, 2))
        g = u32(data, file + 24)
        self.assertEqual((text(g), u32(data, g + 4), u32(data, g + 8), text(g + 16), u32(data, g + 20)),
                         ("g", 4, 12, "g", 17))
        self.assertEqual(g + 28, body + chunk.length)  # the count written, the types given

    def test_unknown_keys_are_refused(self):
        for package in ({"nme": "x"}, {"files": [{"kynd": 1}]}, {"files": [{"functions": [{"arg": []}]}]}):
            with self.subTest(package=package), self.assertRaises(DataFileError):
                DataFile(16).add_extension(package)
