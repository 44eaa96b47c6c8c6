// Folder and file tests, recursive folder creation and deletion, paths, environment and display text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/memory.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using cltest::TakeText;

using cltest::CurrentFolder;

}  // namespace

TEST(Paths, SplitIntoDirectoryNameDriveAndExtension) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* drive;
        const char* extension;
    };
    // For directory and name the last backslash decides, and a slash counts only if there is no
    // backslash. The extension starts at the last dot after the separators and includes it. A
    // drive is whatever single character stands before a colon in second place, and the colon does
    // not split the name: d: is both drive and name.
    const Case cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir", "file.txt", "C:", ".txt"},
        {"file.txt", "", "file.txt", "", ".txt"},
        {"/usr/lib/libx.so.6", "/usr/lib", "libx.so.6", "", ".6"},
        {"/top", "", "top", "", ""},                  // nothing before the separator
        {"dir/sub.d/name", "dir/sub.d", "name", "", ""},  // a dot in a folder is no extension
        {"a\\b/c.x", "a", "b/c.x", "", ".x"},          // the last '\' wins over a later '/'
        {"dir/", "dir", "", "", ""},
        {"1:x", "", "1:x", "1:", ""},                  // any character before the colon
        {"d:", "", "d:", "d:", ""},
        {"r\xC3\xA9/\xC3\xA9t\xC3\xA9.png", "r\xC3\xA9", "\xC3\xA9t\xC3\xA9.png", "", ".png"},
        {".profile", "", ".profile", "", ".profile"},
        {"archive.tar.gz", "", "archive.tar.gz", "", ".gz"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TakeText(Path_GetDirectory(c.path)), c.directory) << c.path;
        EXPECT_EQ(TakeText(Path_GetName(c.path)), c.name) << c.path;
        EXPECT_EQ(TakeText(Path_GetDrive(c.path)), c.drive) << c.path;
        EXPECT_EQ(TakeText(Path_GetExtension(c.path)), c.extension) << c.path;
    }
    // Null in gives null out, unlike an absent part of a real path, which gives empty text.
    EXPECT_EQ(Path_GetDirectory(nullptr), nullptr);
    EXPECT_EQ(Path_GetName(nullptr), nullptr);
    EXPECT_EQ(Path_GetDrive(nullptr), nullptr);
    EXPECT_EQ(Path_GetExtension(nullptr), nullptr);
}

TEST(Paths, SeparatorHelpers) {
    struct At {
        const char* text;
        int32_t position;
        bool separator;
    };
    // Position 3 of the three-character text is its terminator, 9 lies past the end and -1 before
    // the start. These give false, so callers need not check the range first.
    const At positions[] = {{"a\\b", 1, true}, {"a/b", 1, true}, {"\\ab", 0, false}, {"ab\\", 2, true},
                            {"ab\\", 3, false}, {"ab", 9, false}, {"a\\b", -1, false}, {"abc", 1, false}};
    for (const At& c : positions) EXPECT_EQ(Path_IsSeparatorAt(c.text, c.position), c.separator) << c.text;
    EXPECT_FALSE(Path_IsSeparatorAt(nullptr, 1));

    // One separator is removed per call, so a doubled one leaves the other. A path that is nothing
    // but a separator keeps it, because removing it would turn the root into an empty path.
    const std::pair<const char*, const char*> trims[] = {
        {"dir\\", "dir"}, {"dir/", "dir"}, {"dir\\\\", "dir\\"}, {"/", "/"}, {"\\", "\\"}, {"dir", "dir"}, {"", ""}};
    for (const auto& [before, after] : trims) {
        char text[16];
        // The function edits its argument in place, so it needs a writable copy and not the
        // literal.
        strcpy(text, before);
        Path_RemoveTrailingSeparator(text);
        EXPECT_STREQ(text, after) << before;
    }
    // Nothing to compare here: the call just has to return when given null.
    Path_RemoveTrailingSeparator(nullptr);
}

TEST(Text, HashToNewline) {
    struct Case {
        const char* before;
        const char* after;
        int32_t characters;
    };
    // The break written for '#' is a carriage return, and an escaped '#' loses its backslash, so
    // the text can shrink but does not grow. The count is in characters: the row with é and € is 6
    // bytes long and counts 3. The byte E2 announces three bytes, so in the row that has '#'
    // behind it the '#' and the next byte belong to that character, and x is the second.
    const Case cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"##", "\r\r", 2},
        {"\\##", "#\r", 2},
        {"\\\\#", "\\#", 2},                                         // only the backslash before '#' goes
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\r\xE2\x82\xAC", 3},      // é # €: counted as characters
        {"\xE2#\x82x", "\xE2#\x82x", 2},                             // a '#' inside a sequence is not a break
        {"a\xE2", "a\xE2", 2},                                       // a sequence cut short by the end
        {"back\\slash", "back\\slash", 10},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        char text[32];
        // The conversion also happens in place, hence the copy.
        strcpy(text, c.before);
        EXPECT_EQ(Text_HashToNewline(text), c.characters) << c.before;
        EXPECT_STREQ(text, c.after) << c.before;
    }
    EXPECT_EQ(Text_HashToNewline(nullptr), 0);
}

TEST(Environment, GetVariable) {
    setenv("CL_FILES_TEST_VALUE", "Wert \xC3\xA9 = 1", 1);
    setenv("CL_FILES_TEST_EMPTY", "", 1);
    // Clears a value that the test process may have inherited.
    unsetenv("CL_FILES_TEST_UNSET");
    EXPECT_EQ(TakeText(Environment_GetVariable("CL_FILES_TEST_VALUE")), "Wert \xC3\xA9 = 1");
    // A variable that is set but empty gives empty text, while an unset one gives null, so callers
    // can tell the two apart.
    EXPECT_EQ(TakeText(Environment_GetVariable("CL_FILES_TEST_EMPTY")), "");
    EXPECT_EQ(Environment_GetVariable("CL_FILES_TEST_UNSET"), nullptr);
    EXPECT_EQ(Environment_GetVariable(nullptr), nullptr);
    // The environment belongs to the whole process, so the variables are removed for the tests
    // that follow.
    unsetenv("CL_FILES_TEST_VALUE");
    unsetenv("CL_FILES_TEST_EMPTY");
}

TEST(Platform, ByteOrderMatchesMemory) {
    const uint16_t one = 1;
    unsigned char first;
    // The number 1 in two bytes is stored as 01 00 on a little-endian machine and as 00 01 on a
    // big-endian one, so a first byte of 0 means big-endian.
    memcpy(&first, &one, 1);
    EXPECT_EQ(Platform_IsBigEndian(), first == 0);
}

TEST(Files, ExistenceTests) {
    cltest::TempDir dir;
    cltest::WriteFile(dir / "file.txt", "x");
    fs::create_directory(dir / "folder");
    cltest::WriteFile(dir / "folder/inner.txt", "y");
    fs::create_symlink(dir / "file.txt", dir / "link");
    // The target does not exist, so this link is an entry in the folder that leads nowhere.
    fs::create_symlink(dir / "missing", dir / "dangling");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Case {
        std::string name;
        bool file;
        bool folder;
    };
    // Links are followed, so a link to a file counts as a file and a dangling one as nothing. A
    // FIFO and a device do exist but are neither regular files nor folders, so both tests say no.
    const Case cases[] = {
        {dir / "file.txt", true, false},
        {dir / "folder", false, true},
        {dir / "folder\\inner.txt", true, false},  // Windows separators reach the same entry
        {dir / "link", true, false},
        {dir / "dangling", false, false},
        {dir / "fifo", false, false},
        {dir / "missing", false, false},
        {"/dev/null", false, false},  // a device
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(File_Exists(c.name.c_str()), c.file) << c.name;
        EXPECT_EQ(Directory_Exists(c.name.c_str()), c.folder) << c.name;
    }
    EXPECT_FALSE(File_Exists(nullptr));
    EXPECT_FALSE(Directory_Exists(nullptr));
}

TEST(Files, GetCurrentAndCreateOne) {
    cltest::TempDir dir;
    CurrentFolder here(dir.path());
    // The system reports the current folder with links resolved. Comparing with dir.path() could
    // fail if the temporary folder is reached through a link.
    EXPECT_EQ(TakeText(Directory_GetCurrent()), fs::current_path().string());

    EXPECT_TRUE(Directory_Create("one"));
    // The name was relative, so finding the folder under dir also shows that the current folder
    // was used.
    EXPECT_TRUE(fs::is_directory(dir / "one"));
    // An existing folder is a failure here, whereas the recursive form below reports success for
    // it.
    EXPECT_FALSE(Directory_Create("one"));        // already there
    EXPECT_FALSE(Directory_Create("two/three"));  // no parent
    EXPECT_FALSE(Directory_Create(""));
    EXPECT_FALSE(Directory_Create(nullptr));
}

TEST(Files, CreateRecursive) {
    cltest::TempDir dir;
    CurrentFolder here(dir.path());
    cltest::WriteFile(dir / "plain", "x");

    struct Case {
        std::string path;
        bool result;
        std::string made;  // the folder that must exist afterwards ("" for none)
    };
    // The rows run in order on one tree, and the second depends on the folders made by the first.
    // The result tells whether the folder exists afterwards, not whether this call made it.
    const Case cases[] = {
        {dir / "a/b/c", true, dir / "a/b/c"},
        {dir / "a/b/c", true, dir / "a/b/c"},                // already there
        {dir / "w\\x\\y\\", true, dir / "w/x/y"},           // trailing separator dropped, '\' separates
        {dir / "t//", true, dir / "t"},
        {"rel/sub", true, dir / "rel/sub"},                 // relative to the current folder
        {"ab", true, dir / "ab"},                           // short names are folders like any other
        {"/", true, "/"},
        {dir / "plain/sub", false, ""},                     // a file stands in the way
        {dir / "plain", false, ""},
        {"C:\\nowhere\\x", false, ""},                      // a Windows drive path goes nowhere
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Directory_CreateRecursive(c.path.c_str()), c.result) << c.path;
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(c.made)) << c.path;
        }
    }
    EXPECT_FALSE(Directory_CreateRecursive(nullptr));
    // With its backslashes read as separators, the drive path would be an ordinary relative path.
    // This makes sure that no folder named C: was left behind in the current one.
    EXPECT_FALSE(fs::exists(dir / "C:"));
    // The file in the way must still be a file, not replaced by a folder.
    EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
}

// Deleting a tree removes links as links: what they point at, outside the tree, stays.
TEST(Files, DeleteRecursiveNeverFollowsLinks) {
    cltest::TempDir dir;
    const std::string tree = dir / "tree";
    const std::string outside = dir / "outside";
    fs::create_directories(tree + "/sub/deeper");
    fs::create_directories(outside + "/keep");
    cltest::WriteFile(outside + "/keep/precious.txt", "keep me");
    cltest::WriteFile(outside + "/file.txt", "keep me too");
    cltest::WriteFile(tree + "/a.txt", "a");
    cltest::WriteFile(tree + "/sub/deeper/b.bin", "b");
    cltest::WriteFile(tree + "/sub/readonly.txt", "r");
    // A read-only file can be deleted all the same, because removal needs write permission on its
    // folder and not on the file.
    chmod((tree + "/sub/readonly.txt").c_str(), 0444);
    // The links cover three kinds of target: a folder outside the tree, a file outside it, and
    // nothing at all. The first matters most, since descending into it would empty the folder
    // behind it.
    fs::create_directory_symlink(outside + "/keep", tree + "/sub/folder_link");
    fs::create_symlink(outside + "/file.txt", tree + "/file_link");
    fs::create_symlink(dir / "nowhere", tree + "/dangling");
    fs::create_directories(tree + "/locked/inside");
    cltest::WriteFile(tree + "/locked/inside/c.txt", "c");
    // The inner folder is locked first, because an ordinary user can no longer reach it once the
    // outer one has mode 0. Mode 0500 allows listing but not removing entries, and mode 0 not even
    // listing, so for such a user the deletion has to restore permissions on its way down.
    chmod((tree + "/locked/inside").c_str(), 0500);
    chmod((tree + "/locked").c_str(), 0);

    EXPECT_TRUE(Directory_DeleteRecursive(tree.c_str()));
    // symlink_status looks at the entry itself, so a link left under this name would be noticed
    // even if it led nowhere.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(cltest::ReadFile(outside + "/keep/precious.txt"), "keep me");
    EXPECT_EQ(cltest::ReadFile(outside + "/file.txt"), "keep me too");
}

TEST(Files, DeleteRecursiveRefusesWhatIsNoFolder) {
    cltest::TempDir dir;
    fs::create_directories(dir / "real/inside");
    cltest::WriteFile(dir / "real/inside/f.txt", "f");
    fs::create_directory_symlink(dir / "real", dir / "link");
    cltest::WriteFile(dir / "plain", "p");

    // The trailing slash on the link is a case of its own: the system resolves link/ to the target
    // folder, so a plain folder test would accept it and the real contents would be lost.
    const std::string refused[] = {dir / "link", dir / "link/", dir / "plain", dir / "missing", ""};
    for (const std::string& path : refused) EXPECT_FALSE(Directory_DeleteRecursive(path.c_str())) << path;
    EXPECT_FALSE(Directory_DeleteRecursive(nullptr));
    // The contents behind the refused link are read back, because a false result alone would not
    // show that nothing was deleted first.
    EXPECT_EQ(cltest::ReadFile(dir / "real/inside/f.txt"), "f");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_TRUE(fs::is_regular_file(dir / "plain"));

    // Windows separators and a trailing separator name the same folder.
    EXPECT_TRUE(Directory_DeleteRecursive((dir / "real\\inside\\").c_str()));
    EXPECT_FALSE(fs::exists(dir / "real/inside"));
    // The named folder goes, but its parent stays, although it is now empty.
    EXPECT_TRUE(fs::is_directory(dir / "real"));
}
