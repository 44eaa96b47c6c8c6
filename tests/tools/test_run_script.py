"""./run.sh: the game file is looked at before anything is installed or built, the switches reach the runner where
it reads them, and the build folder is this checkout's."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


class RunScriptTest(unittest.TestCase):
    def test_a_missing_or_unplayable_game_file_fails_before_any_install_or_build(self):
        with tempfile.TemporaryDirectory() as root:
            # A checkout whose package script only leaves a mark, and no build folder.
            shutil.copy(os.path.join(ROOT, "run.sh"), root)
            os.makedirs(os.path.join(root, "scripts"))
            marker = os.path.join(root, "installed")
            with open(os.path.join(root, "scripts", "deps.sh"), "w", encoding="utf-8") as f:
                f.write(f"#!/bin/sh\ntouch '{marker}'\nexit 1\n")
            os.chmod(os.path.join(root, "scripts", "deps.sh"), 0o755)
            os.makedirs(os.path.join(root, "folder.win"))
            cases = [
                (os.path.join(root, "absent.win"), "no game file at"),
                (os.path.join(root, "folder.win"), "is a folder, not a game file"),
                # A switch where the game file goes: switches follow the game file, and the demo's path is given.
                ("-noaudio", "run.sh: -noaudio is a switch, not a game file: switches follow the game file "
                             f"(./run.sh GAME -noaudio; the demo is {root}/build/examples/demo/demo.win)"),
            ]
            for game, message in cases:
                with self.subTest(game=game):
                    run = subprocess.run(["bash", os.path.join(root, "run.sh"), game], capture_output=True, text=True)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(message, run.stderr)
                    self.assertFalse(os.path.exists(marker), "the packages were checked first")


class RunScriptLaunchTest(unittest.TestCase):
    """run.sh in a checkout whose build tool and runner are small scripts: the runner writes down its arguments."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        root = self.root = os.path.join(self.folder.name, "checkout")
        os.makedirs(os.path.join(root, "scripts"))
        shutil.copy(os.path.join(ROOT, "run.sh"), root)
        open(os.path.join(root, "scripts", "compile_cache.sh"), "w").close()
        self.calls = os.path.join(self.folder.name, "cmake-calls")
        self.arguments = os.path.join(self.folder.name, "arguments")
        tools = os.path.join(self.folder.name, "bin")
        os.makedirs(tools)
        self.script(os.path.join(tools, "cmake"), f"echo \"$*\" >> '{self.calls}'\n")
        self.script(os.path.join(root, "scripts", "deps.sh"), "exit 0\n")
        self.build = os.path.join(root, "build")
        os.makedirs(os.path.join(self.build, "src"))
        os.makedirs(os.path.join(self.build, "examples", "demo"))
        open(os.path.join(self.build, "build.ninja"), "w").close()
        self.demo = os.path.join(self.build, "examples", "demo", "demo.win")
        self.recording = os.path.join(self.build, "examples", "demo", "demo.rec")
        open(self.demo, "w").close()
        self.other = os.path.join(self.folder.name, "other.win")
        open(self.other, "w").close()
        self.script(os.path.join(self.build, "src", "craftloom"),
                    f"for a in \"$@\"; do echo \"$a\"; done > '{self.arguments}'\n")
        self.home = os.path.join(self.folder.name, "home")
        self.environment = {"PATH": tools + os.pathsep + os.environ["PATH"], "HOME": self.home}

    def tearDown(self):
        self.folder.cleanup()

    @staticmethod
    def script(path, body):
        with open(path, "w", encoding="utf-8") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)

    def run_script(self, *arguments, **environment):
        env = dict(self.environment, **environment)
        return subprocess.run(["bash", os.path.join(self.root, "run.sh"), *arguments], capture_output=True,
                              text=True, env=env, cwd=self.folder.name)

    def runner_arguments(self):
        with open(self.arguments, encoding="utf-8") as f:
            return f.read().splitlines()

    def test_switches_come_before_the_game_and_the_demo_always_gets_its_recording_offscreen(self):
        # (what, run.sh arguments, the runner's arguments)
        cases = [
            ("the demo", [], ["-playback", self.recording, "-game", self.demo]),
            ("the demo with a switch", [self.demo, "-debug"],
             ["-debug", "-playback", self.recording, "-game", self.demo]),
            ("the demo with a recording of its own", [self.demo, "-playback", "mine.rec"],
             ["-playback", "mine.rec", "-game", self.demo]),
            ("another game", ["other.win", "-debug", "-noaudio"], ["-debug", "-noaudio", "-game", self.other]),
        ]
        for what, arguments, expected in cases:
            with self.subTest(what):
                run = self.run_script(*arguments)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.runner_arguments(), expected)

    def test_the_demo_named_by_its_path_before_it_was_ever_built_is_built_and_played_with_the_switches(self):
        os.remove(self.demo)
        run = self.run_script(self.demo, "-noaudio")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.runner_arguments(), ["-noaudio", "-playback", self.recording, "-game", self.demo])
        with open(self.calls, encoding="utf-8") as f:
            self.assertIn("demo_game", f.read(), "the demo was built")

    def test_the_screenshot_path_follows_the_runners_reading_of_xdg_data_home(self):
        data = os.path.join(self.folder.name, "data")
        cases = [
            ({"XDG_DATA_HOME": data}, data),
            # The runner takes only an absolute XDG_DATA_HOME; relative or empty, it uses the home folder's.
            ({"XDG_DATA_HOME": "relative/data"}, os.path.join(self.home, ".local/share")),
            ({"XDG_DATA_HOME": ""}, os.path.join(self.home, ".local/share")),
        ]
        for environment, base in cases:
            with self.subTest(environment):
                run = self.run_script(**environment)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(f" {base}/craftloom/CraftloomDemo/screenshot.png", run.stdout)

    def test_a_value_switch_missing_its_value_is_named_before_anything_runs(self):
        # (run.sh arguments, the switch named, or None when the game plays)
        cases = [
            (["other.win", "-output"], "-output"),
            (["other.win", "-output", "-noaudio"], "-output"),
            (["other.win", "-debugoutput", "-game"], "-debugoutput"),
            (["other.win", "-profiledump", "dump.txt"], "-profiledump"),
            (["other.win", "-profiledump", "dump.txt", "-headless"], "-profiledump"),
            (["other.win", "-output", "out.txt", "-noaudio"], None),
            (["other.win", "-output", "-name-of-a-file.txt"], None),
        ]
        for arguments, missing in cases:
            with self.subTest(arguments):
                for stale in (self.calls, self.arguments):
                    if os.path.exists(stale):
                        os.remove(stale)
                run = self.run_script(*arguments)
                if missing is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(self.runner_arguments()[-2:], ["-game", self.other])
                    continue
                self.assertEqual(run.returncode, 1, run.stderr)
                self.assertIn(f"run.sh: {missing} needs a value", run.stderr)
                self.assertFalse(os.path.exists(self.arguments), "the runner did not start")
                self.assertFalse(os.path.exists(self.calls), "nothing was built")

    def test_the_demo_reached_through_links_is_still_the_demo(self):
        linked_file = os.path.join(self.folder.name, "linked-demo.win")
        os.symlink(self.demo, linked_file)
        linked_checkout = os.path.join(self.folder.name, "linked-checkout")
        os.symlink(self.root, linked_checkout)
        real_demo = os.path.realpath(self.demo)
        # (what, run.sh to start, its arguments)
        cases = [
            ("a linked game file", os.path.join(self.root, "run.sh"), [linked_file]),
            ("the checkout through a linked folder", os.path.join(linked_checkout, "run.sh"), [real_demo]),
            ("both through the linked folder", os.path.join(linked_checkout, "run.sh"),
             [os.path.join(linked_checkout, "build", "examples", "demo", "demo.win")]),
        ]
        for what, script, arguments in cases:
            with self.subTest(what):
                run = subprocess.run(["bash", script, *arguments], capture_output=True, text=True,
                                     env=self.environment, cwd=self.folder.name)
                self.assertEqual(run.returncode, 0, run.stderr)
                given = self.runner_arguments()
                self.assertEqual(given[0], "-playback", "the recording plays")
                self.assertEqual(given[-2:], ["-game", real_demo], "the path the runner itself resolves")

    def test_without_home_the_screenshot_path_is_the_accounts_home_as_the_runner_finds_it(self):
        import pwd
        home = pwd.getpwuid(os.getuid()).pw_dir
        for environment in ({}, {"HOME": "not/absolute"}):
            with self.subTest(environment):
                env = dict(environment, PATH=self.environment["PATH"])
                run = subprocess.run(["bash", os.path.join(self.root, "run.sh")], capture_output=True, text=True,
                                     env=env, cwd=self.folder.name)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertIn(f" {home}/.local/share/craftloom/CraftloomDemo/screenshot.png", run.stdout)

    def test_a_build_folder_configured_for_another_checkout_is_refused(self):
        elsewhere = os.path.join(self.folder.name, "elsewhere")
        os.makedirs(elsewhere)
        cases = [(elsewhere, False), (self.root, True), (self.root + "/.", True)]
        for configured, plays in cases:
            with self.subTest(configured=configured):
                with open(os.path.join(self.build, "CMakeCache.txt"), "w", encoding="utf-8") as f:
                    f.write(f"CMAKE_HOME_DIRECTORY:INTERNAL={configured}\n")
                for stale in (self.calls, self.arguments):
                    if os.path.exists(stale):
                        os.remove(stale)
                run = self.run_script()
                self.assertEqual(run.returncode, 0 if plays else 1, run.stderr)
                self.assertEqual(os.path.exists(self.arguments), plays)
                self.assertEqual(os.path.exists(self.calls), plays, "the build ran")
                if not plays:
                    self.assertIn(f"configured for the checkout at {elsewhere}", run.stderr)


if __name__ == "__main__":
    unittest.main()
