// File-system built-ins over a real game folder and save area: existence and changes, the folder
// listing with attribute masks, folders, file names and other programs.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "data/file_fixtures.h"

using namespace filetest;
using cltest::ReadFile;
using cltest::WriteFile;
namespace fs = std::filesystem;

namespace {

using FileSystem = FileTest;

// Calls the file, folder, file-name, program and environment built-ins as a script would and
// compares each answer with what is then on disk. Every test starts from its own empty game folder
// and save area, and the helpers Real and Text also check the kind of the result. Reads may fall
// back to the game folder, while changes land in the save area. Answers differ by routine: delete,
// rename and folder creation give 1 for success and 0 for failure, but a copy gives 0 for success
// and -1 for failure. The find routines share one listing, which find_first fills and find_next
// uses up.
TEST_F(FileSystem, ShippedFilesAreReadOnlyAndTheSaveAreaComesFirst) {
    WriteFile(game + "shipped.txt", "shipped");
    EXPECT_EQ(Real(F_FileExists, {S("shipped.txt")}), 1);
    EXPECT_EQ(Real(F_FileDelete, {S("shipped.txt")}), 0);
    EXPECT_EQ(Real(F_FileRename, {S("shipped.txt"), S("moved.txt")}), 0);
    EXPECT_TRUE(Exists(game + "shipped.txt"));
    EXPECT_EQ(Real(F_FileCopy, {S("shipped.txt"), S("copies/copy.txt")}), 0);
    EXPECT_EQ(ReadFile(save + "copies/copy.txt"), "shipped");

    // Now both folders hold a shipped.txt with different contents, so the text that arrives in
    // second.txt shows which one was read.
    WriteFile(save + "shipped.txt", "saved");
    EXPECT_EQ(Real(F_FileCopy, {S("shipped.txt"), S("second.txt")}), 0);
    EXPECT_EQ(ReadFile(save + "second.txt"), "saved") << "the save area's copy first";
    EXPECT_EQ(Real(F_FileRename, {S("second.txt"), S("sub/third.txt")}), 0) << "a rename makes no folder";
    EXPECT_FALSE(Exists(save + "sub"));
    // With the folder in place the very same rename succeeds, so the missing folder was the only
    // obstacle before.
    fs::create_directories(save + "sub");
    EXPECT_EQ(Real(F_FileRename, {S("second.txt"), S("sub/third.txt")}), 1);
    EXPECT_EQ(ReadFile(save + "sub/third.txt"), "saved");
    EXPECT_EQ(Real(F_FileDelete, {S("sub/third.txt")}), 1);
    EXPECT_FALSE(Exists(save + "sub/third.txt"));
    // The file went with the delete just before, so a second delete of the name finds nothing and
    // answers 0.
    EXPECT_EQ(Real(F_FileDelete, {S("sub/third.txt")}), 0);
    EXPECT_EQ(Real(F_FileCopy, {S("nothing.txt"), S("x.txt")}), -1);
    EXPECT_NE(debug.text.find("Unable to open source file nothing.txt\n"), std::string::npos);
    // The source exists here, so the -1 and the console line are due to the destination, an
    // absolute path outside the save area.
    EXPECT_EQ(Real(F_FileCopy, {S("shipped.txt"), S("/etc/cl_copy_test")}), -1);
    EXPECT_NE(debug.text.find("Unable to open destination file /etc/cl_copy_test\n"), std::string::npos);

    // A link in the save area that leads out is neither a file nor deletable, and nothing it points
    // at is touched.
    WriteFile(root + "/outside.txt", "outside");
    fs::create_symlink(root + "/outside.txt", save + "link.txt");
    EXPECT_EQ(Real(F_FileExists, {S("link.txt")}), 0);
    EXPECT_EQ(Real(F_FileDelete, {S("link.txt")}), 0);
    EXPECT_EQ(Real(F_FileRename, {S("link.txt"), S("l2.txt")}), 0);
    EXPECT_EQ(ReadFile(root + "/outside.txt"), "outside");
}

// A copy onto its own name (or the same file under a name that differs only by "./") keeps the
// contents: the source is read whole before the destination is replaced.
TEST_F(FileSystem, CopyOntoItselfKeepsTheFile) {
    WriteFile(save + "same.txt", "contents");
    // The second name differs as text but reaches the same file, so comparing the two names as
    // strings would not be enough to spot it.
    for (const char* target : {"same.txt", "./same.txt"}) {
        EXPECT_EQ(Real(F_FileCopy, {S("same.txt"), S(target)}), 0) << target;
        EXPECT_EQ(ReadFile(save + "same.txt"), "contents") << target;
    }
}

// A rename onto a name that is taken fails and both files stay; a copy replaces its destination.
TEST_F(FileSystem, RenameNeverReplacesAFileButCopyDoes) {
    WriteFile(save + "first.txt", "first");
    WriteFile(save + "second.txt", "second");
    EXPECT_EQ(Real(F_FileRename, {S("first.txt"), S("second.txt")}), 0);
    EXPECT_EQ(ReadFile(save + "first.txt"), "first");
    EXPECT_EQ(ReadFile(save + "second.txt"), "second");
    // The rule against taken names does not apply when both names lead to the same file: the
    // answer is 1 and the contents stay.
    EXPECT_EQ(Real(F_FileRename, {S("first.txt"), S("./first.txt")}), 1) << "its own name changes nothing";
    EXPECT_EQ(ReadFile(save + "first.txt"), "first");
    EXPECT_EQ(Real(F_FileCopy, {S("first.txt"), S("second.txt")}), 0);
    EXPECT_EQ(ReadFile(save + "second.txt"), "first");
    EXPECT_EQ(Real(F_FileRename, {S("second.txt"), S("third.txt")}), 1) << "a free name";
}

// The destination's folders are made before the source is read, so they are there after a copy whose
// source is missing; a name the sandbox refuses makes none.
TEST_F(FileSystem, CopyMakesTheDestinationFoldersFirst) {
    EXPECT_EQ(Real(F_FileCopy, {S("missing.txt"), S("made/deeper/copy.txt")}), -1);
    EXPECT_EQ(Real(F_DirectoryExists, {S("made/deeper")}), 1);
    EXPECT_TRUE(fs::is_directory(save + "made/deeper"));
    EXPECT_FALSE(Exists(save + "made/deeper/copy.txt"));
    // This folder would lie in the temporary root beside the game and save folders, so the name is
    // refused before any folder is made.
    EXPECT_EQ(Real(F_FileCopy, {S("missing.txt"), S((root + "/outside/copy.txt").c_str())}), -1);
    EXPECT_FALSE(Exists(root + "/outside"));
}

TEST_F(FileSystem, FindFirstAndNextWithAttributeMasks) {
    WriteFile(save + "a.txt", "");
    WriteFile(save + "ro.txt", "");
    // Taking away the write permission is what gives ro.txt the read-only attribute, 1. A leading
    // dot makes .hidden match mask 2, and folders carry 16.
    chmod((save + "ro.txt").c_str(), 0444);
    WriteFile(save + ".hidden", "");
    fs::create_directories(save + "sub");
    WriteFile(save + "sub/in.dat", "");
    // a.txt now exists in both folders. The listing merges the two and must name it once, while
    // g.txt and gdir come from the game folder alone.
    WriteFile(game + "a.txt", "");
    WriteFile(game + "g.txt", "");
    fs::create_directories(game + "gdir");

    auto list = [this](const char* mask, double attr) {
        // A multiset leaves the order out of the comparison but keeps duplicates, so a name listed
        // twice would fail the case.
        std::multiset<std::string> names;
        for (std::string name = Text(F_FileFindFirst, {S(mask), R(attr)}); !name.empty(); name = Text(F_FileFindNext))
            names.insert(name);
        return names;
    };
    using Names = std::multiset<std::string>;
    // Bit 16 adds folders without narrowing the files, while 1 and 2 keep only files with that
    // attribute. So 17 = 16 + 1 gives ro.txt plus both folders, and 0 gives every file and no
    // folder. Patterns ignore case, "?" stands for exactly one character (so ro.txt does not fit
    // "?.txt"), and a backslash separates folders. The names come back without their folder, and a
    // mask that climbs out with ".." lists nothing.
    const struct {
        const char* mask;
        double attr;
        Names expected;
    } cases[] = {
        {"*", 0, {"a.txt", "ro.txt", ".hidden", "g.txt"}},
        {"*.*", 0, {"a.txt", "ro.txt", ".hidden", "g.txt"}},
        {"*", 16, {"a.txt", "ro.txt", ".hidden", "g.txt", "sub", "gdir"}},
        {"*", 1, {"ro.txt"}},
        {"*", 17, {"ro.txt", "sub", "gdir"}},
        {"*", 2, {".hidden"}},
        {"*.TXT", 0, {"a.txt", "ro.txt", "g.txt"}},
        {"?.txt", 0, {"a.txt", "g.txt"}},
        {"sub\\*.dat", 0, {"in.dat"}},
        {"none*", 0, {}},
        {"../*", 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(list(c.mask, c.attr), c.expected) << c.mask << " " << c.attr;

    // The mask fits a.txt and g.txt, both five characters long, so the check holds whichever comes
    // first. The next call uses up the second name and the one after it answers with empty text.
    EXPECT_EQ(Text(F_FileFindFirst, {S("?.txt"), R(0)}).size(), 5u);
    Text(F_FileFindNext);
    EXPECT_EQ(Text(F_FileFindNext), "");
    // b.txt fits the mask too, so it would turn up here if find_next looked at the folder again.
    WriteFile(save + "b.txt", "");
    EXPECT_EQ(Text(F_FileFindNext), "") << "the listing was taken by find_first";
    Call(F_FileFindClose);
    EXPECT_EQ(Text(F_FileFindNext), "");
    EXPECT_EQ(Real(F_FileAttributes, {S("ro.txt"), R(0)}), 1);
    EXPECT_EQ(Real(F_FileAttributes, {S("sub"), R(0)}), 16);
    EXPECT_EQ(Real(F_FileAttributes, {S("gdir"), R(0)}), 16);
    EXPECT_EQ(Real(F_FileAttributes, {S("nothing"), R(0)}), 0);
    chmod((save + "ro.txt").c_str(), 0644);
}

// A folder's names come in name order, A-Z and a-z alike, whatever order the file system keeps them in.
TEST_F(FileSystem, FindListsAFolderInNameOrder) {
    for (const char* name : {"c.sav", "b.sav", "Zed.sav", "a2.sav", "A.sav", "_x.sav"}) WriteFile(save + name, "");
    std::vector<std::string> names;
    for (std::string name = Text(F_FileFindFirst, {S("*.sav"), R(0)}); !name.empty(); name = Text(F_FileFindNext))
        names.push_back(name);
    Call(F_FileFindClose);
    // The order matches comparing names in upper case: "_" (95) comes after "Z" (90), so _x.sav is
    // last, where lower case would put it before "a" (97). A.sav precedes a2.sav because "." (46)
    // is below "2" (50).
    EXPECT_EQ(names, (std::vector<std::string>{"A.sav", "a2.sav", "b.sav", "c.sav", "Zed.sav", "_x.sav"}));
}

TEST_F(FileSystem, FoldersAreMadeAndRemovedInTheSaveAreaOnly) {
    // One call makes all three levels, and both kinds of slash separate them.
    EXPECT_EQ(Real(F_DirectoryCreate, {S("one\\two/three")}), 1);
    EXPECT_TRUE(fs::is_directory(save + "one/two/three"));
    EXPECT_EQ(Real(F_DirectoryCreate, {S("one")}), 1) << "an existing folder counts";
    EXPECT_EQ(Real(F_DirectoryExists, {S("one/two")}), 1);
    fs::create_directories(game + "shipped/levels");
    EXPECT_EQ(Real(F_DirectoryExists, {S("shipped/levels")}), 1);
    EXPECT_EQ(Real(F_DirectoryExists, {S("nowhere")}), 0);
    // The ".." leads from /tmp to /etc, outside the save area, so the answer is 0.
    EXPECT_EQ(Real(F_DirectoryCreate, {S("/tmp/../etc/cl_folder_test")}), 0);

    // Deletion takes links away as links and never follows them.
    fs::create_directories(root + "/precious");
    WriteFile(root + "/precious/keep.txt", "keep");
    fs::create_directory_symlink(root + "/precious", save + "one/two/link");
    // A file beside the link makes the folder non-empty, so the destroy has to work through the
    // contents before it can remove "one".
    WriteFile(save + "one/two/file.txt", "x");
    Call(F_DirectoryDestroy, {S("one")});
    EXPECT_FALSE(Exists(save + "one"));
    EXPECT_EQ(ReadFile(root + "/precious/keep.txt"), "keep");

    // Neither the save area itself nor a shipped folder goes.
    WriteFile(save + "progress.sav", "p");
    // Each of these names comes down to the save area itself. The surviving progress.sav shows
    // that none of the calls emptied it.
    for (const char* name : {"", ".", "./", "sub/..", save.c_str()}) Call(F_DirectoryDestroy, {S(name)});
    EXPECT_EQ(ReadFile(save + "progress.sav"), "p");
    Call(F_DirectoryDestroy, {S("shipped")});
    EXPECT_TRUE(fs::is_directory(game + "shipped/levels"));
}

TEST_F(FileSystem, FileNames) {
    // The path and folder routines look a bare name up: saved.txt exists and gives the save area's
    // path, while nowhere.txt gives empty text.
    WriteFile(save + "saved.txt", "");
    // filename_path keeps the slashes inside the path but always ends it with a backslash.
    // filename_change_ext cuts at the last dot and appends the new extension as given, so
    // "save.dat" with "ini" becomes "saveini"; it adds a dot only when the name has none, as
    // "save" with "ini" gives "save.ini". That last dot may stand in a folder name, so
    // "my.folder/file" becomes "my.x", although filename_ext finds no extension there.
    const struct {
        BuiltinRoutine routine;
        std::vector<const char*> args;
        std::string expected;
    } cases[] = {
        {F_FilenameName, {"c:\\games\\save.dat"}, "save.dat"},
        {F_FilenameName, {"folder/file.txt"}, "file.txt"},
        {F_FilenameName, {"plain"}, "plain"},
        {F_FilenamePath, {"folder/file.txt"}, "folder\\"},
        {F_FilenamePath, {"a\\b/c\\d.txt"}, "a\\b/c\\"},
        {F_FilenamePath, {"nowhere.txt"}, ""},
        {F_FilenamePath, {"saved.txt"}, save.substr(0, save.size() - 1) + "\\"},
        {F_FilenameDir, {"folder/file.txt"}, "folder"},
        {F_FilenameDir, {"saved.txt"}, save.substr(0, save.size() - 1)},
        {F_FilenameDrive, {"X:\\y"}, "X:"},
        {F_FilenameDrive, {"/y"}, ""},
        {F_FilenameDrive, {"1:y"}, "1:"},  // whatever comes before the colon
        {F_FilenameDrive, {"ab:"}, ""},
        {F_FilenameExt, {"data.dat"}, ".dat"},
        {F_FilenameExt, {"my.folder/file"}, ""},
        {F_FilenameExt, {"a/b.c.d"}, ".d"},
        {F_FilenameChangeExt, {"save.dat", "ini"}, "saveini"},
        {F_FilenameChangeExt, {"save.dat", ".ini"}, "save.ini"},
        {F_FilenameChangeExt, {"save", "ini"}, "save.ini"},
        {F_FilenameChangeExt, {"save", ".ini"}, "save.ini"},
        {F_FilenameChangeExt, {"save", ""}, "save"},
        {F_FilenameChangeExt, {"my.folder/file", ".x"}, "my.x"},
        {F_FilenameChangeExt, {"\xc3\xa9t\xc3\xa9.txt", ".md"}, "\xc3\xa9t\xc3\xa9.md"},
    };
    for (const auto& c : cases) {
        std::vector<Val> args;
        for (const char* a : c.args) args.push_back(S(a));
        EXPECT_EQ(Text(c.routine, args), c.expected) << c.args[0];
    }
    EXPECT_EQ(Text(F_FilenameName), "");
    EXPECT_EQ(Text(F_FilenameChangeExt), "");
}

TEST_F(FileSystem, NameArgumentsThatAreNotTextAreFatal) {
    const struct {
        BuiltinRoutine routine;
        const char* message;
    } cases[] = {{F_FilenamePath, "null string passed to filename_path"}, {F_FilenameDir, "null string passed to filename_dir"}};
    for (const auto& c : cases) {
        // Clearing first makes the count of 1 belong to this routine alone.
        ClearErrors();
        // Call starts the result as the real 0, so this answer means the routine put no text in
        // it.
        EXPECT_EQ(Real(c.routine, {R(1)}), 0);
        EXPECT_EQ(Errors(c.message), 1);
        EXPECT_EQ(g_Script.run.PendingRoom, -400) << "the game ends";
    }
}

TEST_F(FileSystem, ProgramsStartWithAnArgumentListAndTheEnvironmentReads) {
    const std::string marker = root + "/ran";
    const std::string injected = root + "/injected";
    // The quoted part has to reach sh as one argument. Split at its space, "-c" would run touch
    // without a file name and the marker would not appear. The last argument, 1, makes the call
    // wait, so the marker can be checked at once.
    EXPECT_EQ(Real(F_ExecuteProgram, {S("/bin/sh"), S(("-c \"touch '" + marker + "'\"").c_str()), R(1)}), 0);
    EXPECT_TRUE(Exists(marker)) << "waited for";
    // echo receives "a;", "touch" and the path as plain words and prints them. A shell would have
    // ended the command at the semicolon and created the file.
    EXPECT_EQ(Real(F_ExecuteProgram, {S("/bin/echo"), S(("a; touch " + injected).c_str()), R(1)}), 0);
    EXPECT_FALSE(Exists(injected)) << "no shell between";
    EXPECT_EQ(Real(F_ExecuteProgram, {S("/no/such/program"), S(""), R(1)}), -1);
    EXPECT_NE(debug.text.find("Cannot execute /no/such/program\n"), std::string::npos);
    EXPECT_EQ(Real(F_ExecuteShell, {}), 0);

    // The variable is set for the rest of this test only, and its non-ASCII bytes have to come
    // back unchanged. An unset variable and a call without arguments both read as empty text.
    cltest::ScopedEnv env("CL_FILE_TEST_VARIABLE", "v\xc3\xa4lue");
    EXPECT_EQ(Text(F_EnvironmentGetVariable, {S("CL_FILE_TEST_VARIABLE")}), "v\xc3\xa4lue");
    EXPECT_EQ(Text(F_EnvironmentGetVariable, {S("CL_FILE_TEST_UNSET")}), "");
    EXPECT_EQ(Text(F_EnvironmentGetVariable, {}), "");
}

}  // namespace
