"""The package list: the fuzzers' compiler comes with the "fuzz" group only, and fuzz/run.sh asks for it."""
import os
import subprocess
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DEPS = os.path.join(ROOT, "scripts", "deps.sh")


def packages(*groups):
    out = subprocess.run(["bash", DEPS, *groups, "--list"], check=True, capture_output=True, text=True).stdout
    return out.split()


class DepsTest(unittest.TestCase):
    def test_the_fuzz_group_adds_clang_and_its_fuzzer_runtime(self):
        base, fuzz = packages(), packages("fuzz")
        for package in ("clang-14", "libclang-rt-14-dev"):
            self.assertNotIn(package, base)
            self.assertIn(package, fuzz)
        self.assertEqual(fuzz[:len(base)], base)

    def test_an_unknown_group_is_refused(self):
        run = subprocess.run(["bash", DEPS, "nonsense", "--list"], capture_output=True, text=True)
        self.assertEqual(run.returncode, 2)

    def test_the_fuzz_script_installs_the_fuzz_group_before_it_builds(self):
        with open(os.path.join(ROOT, "fuzz", "run.sh"), encoding="utf-8") as f:
            text = f.read()
        self.assertLess(text.index('scripts/deps.sh" fuzz'), text.index("cmake -S"))


if __name__ == "__main__":
    unittest.main()
