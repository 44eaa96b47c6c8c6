"""The include-direction check over small fixture trees: it must flag what runs upward and nothing else."""
import os
import tempfile
import unittest

import include_direction


def tree(files):
    """A temporary src/ with the given {relative path: text}."""
    folder = tempfile.TemporaryDirectory()
    for rel, text in files.items():
        path = os.path.join(folder.name, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return folder


class IncludeDirectionTest(unittest.TestCase):
    def scan(self, files, allow=frozenset()):
        with tree(files) as src:
            return include_direction.scan(src, allow)

    def test_cases(self):
        # (including file, its text, expected violating headers)
        cases = [
            ("platform/a.cpp", '#include "graphics/surface.h"\n', ["graphics/surface.h"]),
            ("script/a.cpp", '  #  include "shell/datafile.h"  // spaced\n', ["shell/datafile.h"]),
            ("port/a.h", '#include "platform/maths.h"\n', ["platform/maths.h"]),
            ("graphics/a.cpp", "#include <GL/glcorearb.h>\n", ["GL/glcorearb.h"]),
            ("platform/a.cpp", "#include <SDL2/SDL.h>\n#include <SDL.h>\n", ["SDL2/SDL.h", "SDL.h"]),
            ("audio/a.cpp", "#include <AL/al.h>\n#include <AL/alc.h>\n", ["AL/al.h", "AL/alc.h"]),
            # Box2D belongs to physics alone, the port layer included.
            ("world/a.cpp", "#include <box2d/box2d.h>\n", ["box2d/box2d.h"]),
            ("port/a.cpp", "#include <box2d/b2_body.h>\n", ["box2d/b2_body.h"]),
            ("physics/a.cpp", "#include <box2d/box2d.h>\n#include <box2d/b2_body.h>\n", []),
            # Engines sit below the world and the assets: they may not reach up to them, who may reach down.
            ("physics/a.cpp", '#include "world/room.h"\n', ["world/room.h"]),
            ("skeleton/a.h", '#include "assets/sprite.h"\n#include "net/b.h"\n', ["assets/sprite.h"]),
            ("audio/a.cpp", '#include "physics/b.h"\n#include "graphics/c.h"\n', ["physics/b.h"]),
            ("world/a.cpp", '#include "physics/b.h"\n#include "skeleton/c.h"\n#include "net/d.h"\n', []),
            # The transfer library and the socket interface belong to port alone.
            ("net/a.cpp", "#include <curl/curl.h>\n#include <sys/socket.h>\n#include <netinet/tcp.h>\n",
             ["curl/curl.h", "sys/socket.h", "netinet/tcp.h"]),
            ("services/a.cpp", "#include <arpa/inet.h>\n#include <netdb.h>\n#include <poll.h>\n",
             ["arpa/inet.h", "netdb.h", "poll.h"]),
            ("shell/a.cpp", "#include <sys/select.h>\n#include <sys/poll.h>\n", ["sys/select.h", "sys/poll.h"]),
            ("port/a.cpp", "#include <curl/curl.h>\n#include <sys/socket.h>\n#include <poll.h>\n", []),
            # Other POSIX headers, and names that only start alike, stay free.
            ("net/a.cpp", "#include <fcntl.h>\n#include <unistd.h>\n#include <sys/socketvar.h>\n", []),
            ("net/a.cpp", "#include <polly.h>\n#include <netdbx.h>\n", []),
            # Downward, same layer, system and relative headers, and comments are fine.
            ("shell/a.cpp", '#include "script/vm.h"\n#include "shell/b.h"\n#include <cstdio>\n', []),
            ("graphics/a.cpp", '#include "a_local.h"\n// #include "shell/datafile.h"\n', []),
            ("port/a.cpp", "#include <SDL2/SDL.h>\n#include <GL/glcorearb.h>\n#include <AL/al.h>\n", []),
            # A folder that is no layer includes anything.
            ("CMakeLists.cpp", '#include "shell/datafile.h"\n', []),
        ]
        for rel, text, expected in cases:
            with self.subTest(file=rel, text=text):
                violations, _ = self.scan({rel: text})
                self.assertEqual([v[2] for v in violations], expected)
                for v in violations:
                    self.assertEqual(v[0], rel)

    def test_allow_list_excuses_only_the_named_pair_and_reports_stale_entries(self):
        files = {"script/a.cpp": '#include "world/x.h"\n#include "world/y.h"\n'}
        violations, stale = self.scan(files, {("script/a.cpp", "world/x.h"), ("script/b.cpp", "world/x.h")})
        self.assertEqual([(v[0], v[1], v[2]) for v in violations], [("script/a.cpp", 2, "world/y.h")])
        self.assertEqual(stale, {("script/b.cpp", "world/x.h")})

    def test_main_fails_on_a_violation_and_passes_a_clean_tree(self):
        for files, code in [({"data/a.cpp": '#include "net/b.h"\n'}, 1), ({"net/a.cpp": '#include "data/b.h"\n'}, 0)]:
            with self.subTest(files=files), tree(files) as src, tempfile.NamedTemporaryFile("w") as allow:
                self.assertEqual(include_direction.main([src, "--allow", allow.name]), code)

    def test_allow_entries_need_a_reason(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as allow:
            allow.write("script/a.cpp world/x.h\n")
            allow.flush()
            with self.assertRaises(ValueError):
                include_direction.read_allow(allow.name)


if __name__ == "__main__":
    unittest.main()
