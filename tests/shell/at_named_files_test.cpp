// The '@' unflattening pass: flat names become folders inside the game folder, and nothing is moved
// out of it, over a link, over an existing file or from a name with empty, "." or ".." parts, and the
// game file itself stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "shell/at_named_files.h"
#include "support/test_support.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

}  // namespace

TEST(AtNamedFiles, FlatNamesBecomeFoldersInsideTheGameFolder) {
    cltest::TempDir outside;
    cltest::TempDir game;
    struct Case {
        const char* name;
        const char* movedTo;  // null: stays
    };
    const Case cases[] = {
        {"a@b@c.txt", "a/b/c.txt"},
        {"a@d.txt", "a/d.txt"},  // into a folder made by an earlier file
        {"plain.txt", nullptr},
        {"..@escape.txt", nullptr},
        {"a@..@..@escape2.txt", nullptr},
        {"@rooted.txt", nullptr},
        {"a@@b.txt", nullptr},
        {"trailing@", nullptr},
        {".@dot.txt", nullptr},
        {"link@x.txt", nullptr},   // "link" is a link to a folder outside
        {"taken@f.txt", nullptr},  // "taken/f.txt" exists already
        {"my@game.win", nullptr},  // the game file itself
    };
    ASSERT_EQ(symlink(outside.path().c_str(), (game / "link").c_str()), 0);
    ASSERT_EQ(mkdir((game / "taken").c_str(), 0755), 0);
    cltest::WriteFile(game / "taken/f.txt", "old");
    for (const Case& c : cases) cltest::WriteFile(game / c.name, c.name);
    // Not moved either: a folder, a hidden file, a read-only file and a link with '@' names.
    ASSERT_EQ(mkdir((game / "dir@x").c_str(), 0755), 0);
    cltest::WriteFile(game / ".hidden@x.txt", "h");
    cltest::WriteFile(game / "readonly@x.txt", "r");
    ASSERT_EQ(chmod((game / "readonly@x.txt").c_str(), 0444), 0);
    ASSERT_EQ(symlink((outside / "target").c_str(), (game / "sym@x.txt").c_str()), 0);

    EXPECT_EQ(MoveAtNamedFiles(game.path().c_str(), "my@game.win"), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.movedTo) {
            EXPECT_FALSE(Exists(game / c.name));
            EXPECT_EQ(cltest::ReadFile(game / c.movedTo), c.name);
        } else {
            EXPECT_TRUE(Exists(game / c.name));
        }
    }
    EXPECT_EQ(cltest::ReadFile(game / "taken/f.txt"), "old");
    EXPECT_FALSE(Exists(outside / "x.txt")) << "nothing went through the link";
    EXPECT_FALSE(Exists(outside / "escape.txt"));
    EXPECT_FALSE(Exists(game / "sym"));
    EXPECT_FALSE(Exists(game / "readonly"));
    EXPECT_FALSE(Exists(game / ".hidden"));
    EXPECT_TRUE(Exists(game / "dir@x"));
    chmod((game / "readonly@x.txt").c_str(), 0644);
    EXPECT_EQ(MoveAtNamedFiles((game / "missing").c_str()), 0);
}
