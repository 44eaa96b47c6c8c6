// Unflattening '@'-named files of the game folder: only regular, writable, visible files move, and only to
// names inside the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "shell/at_named_files.h"
#include "shell/startup.h"
#include "support/test_support.h"

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

struct AtCase {
    const char* name;
    const char* movedTo;  // null: stays
};

TEST(StartupFiles, AtNamedFilesMoveIntoFoldersInsideTheGameFolderOnly) {
    cltest::TempDir dir;
    std::string game = dir / "game";
    ASSERT_EQ(mkdir(game.c_str(), 0755), 0);
    const AtCase cases[] = {
        {"a@b@c.txt", "a/b/c.txt"},   {"top@file.dat", "top/file.dat"}, {"x@..@escape.txt", nullptr},
        {"..@up.txt", nullptr},       {"@lead.txt", nullptr},          {"trail@", nullptr},
        {"double@@gap.txt", nullptr}, {".hidden@x.txt", nullptr},      {"plain.txt", nullptr},
        {"dot@.@x.txt", nullptr},     {"my@game.win", nullptr},
    };
    for (const AtCase& c : cases) cltest::WriteFile(game + "/" + c.name, c.name);
    cltest::WriteFile(game + "/ro@x.txt", "read-only");
    chmod((game + "/ro@x.txt").c_str(), 0444);
    // A link on the way out of the folder is not followed, and its target's folder stays untouched.
    std::string outside = dir / "outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(symlink(outside.c_str(), (game + "/out").c_str()), 0);
    cltest::WriteFile(game + "/out@planted.txt", "planted");
    // An existing file is not replaced.
    ASSERT_EQ(mkdir((game + "/keep").c_str(), 0755), 0);
    cltest::WriteFile(game + "/keep/old.txt", "old");
    cltest::WriteFile(game + "/keep@old.txt", "new");

    EXPECT_EQ(MoveAtNamedFiles(game.c_str(), "my@game.win"), 2);
    for (const AtCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.movedTo) {
            EXPECT_FALSE(Exists(game + "/" + c.name));
            EXPECT_EQ(cltest::ReadFile(game + "/" + c.movedTo), c.name);
        } else {
            EXPECT_TRUE(Exists(game + "/" + c.name));
        }
    }
    EXPECT_TRUE(Exists(game + "/ro@x.txt"));
    EXPECT_TRUE(Exists(game + "/out@planted.txt"));
    EXPECT_FALSE(Exists(outside + "/planted.txt"));
    EXPECT_EQ(cltest::ReadFile(game + "/keep/old.txt"), "old");
    EXPECT_TRUE(Exists(game + "/keep@old.txt"));
    EXPECT_FALSE(Exists(dir / "escape.txt"));
    EXPECT_FALSE(Exists(dir / "up.txt"));
    EXPECT_EQ(MoveAtNamedFiles((dir / "absent").c_str()), 0);
}

}  // namespace
