"""The link-direction check over small real objects: it must flag what links upward and nothing else."""
import os
import shutil
import subprocess
import tempfile
import unittest

import link_direction

CC = shutil.which("cc") or shutil.which("gcc")


def build(sources):
    """A temporary build folder holding the core library's objects compiled from {source under src/: C text}."""
    folder = tempfile.TemporaryDirectory()
    objects = os.path.join(folder.name, link_direction.CORE_OBJECTS)
    for rel, text in sources.items():
        source = os.path.join(folder.name, "c", rel)
        os.makedirs(os.path.dirname(source), exist_ok=True)
        with open(source, "w", encoding="utf-8") as f:
            f.write(text)
        target = os.path.join(objects, rel + ".o")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        subprocess.run([CC, "-c", "-O0", "-o", target, source], check=True)
    return folder


@unittest.skipUnless(CC and shutil.which("nm"), "needs a C compiler and nm")
class LinkDirectionTest(unittest.TestCase):
    def scan(self, sources, allow=frozenset()):
        with build(sources) as folder:
            violations, stale, _ = link_direction.scan(os.path.join(folder, link_direction.CORE_OBJECTS), allow)
            return violations, stale

    def test_cases(self):
        # (sources, expected violations as (needing source, symbol, defining layer))
        world_step = {"world/step.c": "int World_Step(void) { return 1; }\n"}
        cases = [
            # A lower layer calling a higher one's function.
            ({**world_step, "script/run.c": "int World_Step(void);\nint Run(void) { return World_Step(); }\n"},
             [("script/run.c", "World_Step", "world")]),
            # Data reached upward counts too.
            ({"shell/opts.c": "int g_Option = 3;\n", "platform/p.c": "extern int g_Option;\nint P(void) { return g_Option; }\n"},
             [("platform/p.c", "g_Option", "shell")]),
            # Downward and same-layer links, and symbols no layer defines (the C library), are fine.
            ({**world_step, "shell/main.c": "int World_Step(void);\nint M(void) { return World_Step(); }\n",
              "world/other.c": "#include <string.h>\nint World_Step(void);\n"
                               "int O(const char* s) { return World_Step() + (int)strlen(s); }\n"},
             []),
            # A weak symbol defined in several layers lives in the lowest of them.
            ({"platform/w.c": "__attribute__((weak)) int Shared(void) { return 1; }\n",
              "world/w.c": "__attribute__((weak)) int Shared(void) { return 2; }\n",
              "script/use.c": "int Shared(void);\nint U(void) { return Shared(); }\n"},
             []),
            ({"world/w.c": "__attribute__((weak)) int Shared(void) { return 1; }\n",
              "shell/w.c": "__attribute__((weak)) int Shared(void) { return 2; }\n",
              "script/use.c": "int Shared(void);\nint U(void) { return Shared(); }\n"},
             [("script/use.c", "Shared", "world")]),
            # A folder that is no layer is not read.
            ({"tools/t.c": "int World_Step(void);\nint T(void) { return World_Step(); }\n", **world_step}, []),
        ]
        for sources, expected in cases:
            with self.subTest(sources=sorted(sources)):
                violations, _ = self.scan(sources)
                self.assertEqual([(v[0], v[1], v[2]) for v in violations], expected)

    def test_allow_list_excuses_only_the_named_pair_and_reports_stale_entries(self):
        sources = {
            "world/w.c": "int A(void) { return 1; }\nint B(void) { return 2; }\n",
            "script/s.c": "int A(void);\nint B(void);\nint S(void) { return A() + B(); }\n",
        }
        violations, stale = self.scan(sources, {("script/s.c", "A"), ("data/d.c", "A")})
        self.assertEqual([(v[0], v[1]) for v in violations], [("script/s.c", "B")])
        self.assertEqual(stale, {("data/d.c", "A")})

    def test_main_fails_on_a_violation_an_empty_folder_and_passes_a_clean_build(self):
        cases = [
            ({"data/a.c": "int N(void);\nint D(void) { return N(); }\n", "net/b.c": "int N(void) { return 0; }\n"}, 1),
            ({"net/a.c": "int D(void);\nint N(void) { return D(); }\n", "data/b.c": "int D(void) { return 0; }\n"}, 0),
            ({}, 1),
        ]
        for sources, code in cases:
            with self.subTest(sources=sorted(sources)), build(sources) as folder, \
                    tempfile.NamedTemporaryFile("w") as allow:
                self.assertEqual(link_direction.main([folder, "--allow", allow.name]), code)

    def test_objects_whose_source_is_gone_are_skipped(self):
        # An earlier build of a file since moved leaves its object behind; only a source folder tells.
        sources = {"data/a.c": "int N(void);\nint D(void) { return N(); }\n", "net/b.c": "int N(void) { return 0; }\n"}
        with build(sources) as folder, tempfile.NamedTemporaryFile("w") as allow:
            src = os.path.join(folder, "c")
            self.assertEqual(link_direction.main([folder, "--allow", allow.name, "--src", src]), 1)
            os.remove(os.path.join(src, "data", "a.c"))
            self.assertEqual(link_direction.main([folder, "--allow", allow.name, "--src", src]), 0)

    def test_a_batch_object_is_its_folder_s_and_goes_with_its_batch_file(self):
        # A batch compiles the files of one folder as one: it is an object of that folder's layer, named by its
        # files, and an allow entry for any of its files excuses the link. Without its batch file (a grouping
        # of an earlier configure) the object is not read.
        with tempfile.TemporaryDirectory() as folder:
            src = os.path.join(folder, "src")
            os.makedirs(os.path.join(src, "script"))
            os.makedirs(os.path.join(src, "world"))
            texts = {"script/a.c": "int World_Step(void);\nint A(void) { return World_Step(); }\n",
                     "script/b.c": "int B(void) { return 2; }\n",
                     "world/step.c": "int World_Step(void) { return 1; }\n"}
            for rel, text in texts.items():
                with open(os.path.join(src, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            objects = os.path.join(folder, link_direction.CORE_OBJECTS)
            unity = os.path.join(objects, "Unity")
            os.makedirs(unity)
            os.makedirs(os.path.join(objects, "world"))
            batch = os.path.join(unity, "unity_script_0_c.c")
            with open(batch, "w", encoding="utf-8") as f:
                f.write(f'#include "{src}/script/a.c"\n\n#include "{src}/script/b.c"\n')
            subprocess.run([CC, "-c", "-O0", "-o", batch + ".o", batch], check=True)
            subprocess.run([CC, "-c", "-O0", "-o", os.path.join(objects, "world", "step.c.o"),
                            os.path.join(src, "world", "step.c")], check=True)
            violations, _, _ = link_direction.scan(objects)
            self.assertEqual([(v[0], v[1], v[2]) for v in violations], [("script/(a.c b.c)", "World_Step", "world")])
            violations, stale, _ = link_direction.scan(objects, {("script/b.c", "World_Step")})
            self.assertEqual((violations, stale), ([], set()))
            # An object a file left from before it was batched is not read while its batch is there.
            os.makedirs(os.path.join(objects, "script"))
            subprocess.run([CC, "-c", "-O0", "-o", os.path.join(objects, "script", "a.c.o"),
                            os.path.join(src, "script", "a.c")], check=True)
            self.assertEqual([v[0] for v in link_direction.scan(objects)[0]], ["script/(a.c b.c)"])
            os.remove(batch)
            self.assertEqual([v[0] for v in link_direction.scan(objects)[0]], ["script/a.c"])

    def test_allow_entries_need_a_reason(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as allow:
            allow.write("script/a.cpp World_Step()\n")
            allow.flush()
            with self.assertRaises(ValueError):
                link_direction.read_allow(allow.name)


if __name__ == "__main__":
    unittest.main()
