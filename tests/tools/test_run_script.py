"""./run.sh looks at the game file it is given before it installs or builds anything."""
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
            ]
            for game, message in cases:
                with self.subTest(game=game):
                    run = subprocess.run(["bash", os.path.join(root, "run.sh"), game], capture_output=True, text=True)
                    self.assertEqual(run.returncode, 1, run.stderr)
                    self.assertIn(message, run.stderr)
                    self.assertFalse(os.path.exists(marker), "the packages were checked first")


if __name__ == "__main__":
    unittest.main()
