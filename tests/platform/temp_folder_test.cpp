// The program's temporary folder and the file names reserved in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/memory.h"
#include "platform/temp_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using cltest::TakeText;

// Runs the TempDirectory_ functions against real directories and checks the outcome with stat and
// std::filesystem. The functions share one current folder: a create call sets it,
// TempDirectory_Get names it, TempDirectory_NewFileName reserves files in it, and
// TempDirectory_Delete removes it and leaves the name empty. The tests delete the folder they made
// before they end, so the next one starts without a current folder. Scratch bases come from
// cltest::TempDir, except where the fallback to /tmp is itself under test.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Sets TMPDIR for one test and puts the old value back.
class TmpDirVariable {
public:
    explicit TmpDirVariable(const char* value) {
        const char* old = getenv("TMPDIR");
        m_had = old != nullptr;
        // The text is copied before the variable changes, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        if (old) m_old = old;
        if (value) setenv("TMPDIR", value, 1);
        else unsetenv("TMPDIR");
    }
    ~TmpDirVariable() {
        if (m_had) setenv("TMPDIR", m_old.c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    // Tells an unset variable from an empty one, which m_old alone could not, so the destructor
    // restores the right one.
    bool m_had = false;
    std::string m_old;
};

}  // namespace

TEST(TempFolder, MadePrivateUnderTheBaseAndReplacedWhenMadeAgain) {
    cltest::TempDir base;
    // The base ends in a slash here and has none in the second call; both must give a single slash
    // before the folder's name.
    ASSERT_TRUE(TempDirectory_CreateUnder((base.path() + "/").c_str()));
    const std::string first = TempDirectory_Get();
    EXPECT_TRUE(StartsWith(first, base.path() + "/cl_ttt_")) << first;
    // The name adds 14 characters to the base: 8 for "/cl_ttt_" and 6 that vary.
    EXPECT_EQ(first.size(), base.path().size() + std::string("/cl_ttt_XXXXXX").size());
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(TempDirectory_CreateUnder(base.path().c_str()));
    EXPECT_NE(TempDirectory_Get(), first);
    EXPECT_TRUE(StartsWith(TempDirectory_Get(), base.path() + "/cl_ttt_"));
    EXPECT_TRUE(TempDirectory_Delete());
    EXPECT_STREQ(TempDirectory_Get(), "");

    EXPECT_FALSE(TempDirectory_CreateUnder((base.path() + "/missing").c_str()));
    EXPECT_FALSE(TempDirectory_CreateUnder(""));
    EXPECT_FALSE(TempDirectory_CreateUnder(nullptr));
}

// A base named through a link is made with its own path, so removal (which never passes a link) works.
TEST(TempFolder, BaseThroughALinkIsStillRemoved) {
    cltest::TempDir base;
    fs::create_directory(base.path() + "/real");
    fs::create_directory_symlink(base.path() + "/real", base.path() + "/link");
    ASSERT_TRUE(TempDirectory_CreateUnder((base.path() + "/link").c_str()));
    const std::string made = TempDirectory_Get();
    // The base goes through canonical too, so a link higher up in the scratch path does not upset
    // the comparison.
    EXPECT_TRUE(StartsWith(made, fs::canonical(base.path()).string() + "/real/cl_ttt_")) << made;
    EXPECT_TRUE(TempDirectory_Delete());
    EXPECT_TRUE(fs::is_empty(base.path() + "/real"));
}

TEST(TempFolder, BaseComesFromTmpdirElseTmp) {
    cltest::TempDir base;
    {
        TmpDirVariable tmpdir(base.path().c_str());
        ASSERT_TRUE(TempDirectory_Create());
        EXPECT_TRUE(StartsWith(TempDirectory_Get(), base.path() + "/cl_ttt_"));
        EXPECT_TRUE(TempDirectory_Delete());
    }
    // The null entry makes TmpDirVariable unset the variable; the others are an empty value and a
    // folder that does not exist.
    const char* unusable[] = {nullptr, "", "/nonexistent-cl-base"};
    for (const char* value : unusable) {
        TmpDirVariable tmpdir(value);
        ASSERT_TRUE(TempDirectory_Create()) << (value ? value : "<unset>");
        EXPECT_TRUE(StartsWith(TempDirectory_Get(), "/tmp/cl_ttt_")) << (value ? value : "<unset>");
        EXPECT_TRUE(TempDirectory_Delete());
    }
}

TEST(TempFolder, FileNamesAreReservedAndDistinct) {
    cltest::TempDir base;
    ASSERT_TRUE(TempDirectory_CreateUnder(base.path().c_str()));
    const std::string folder = TempDirectory_Get();

    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        std::string path = TakeText(TempDirectory_NewFileName(".png"));
        ASSERT_TRUE(StartsWith(path, folder + "/a")) << path;
        ASSERT_EQ(path.substr(path.size() - 4), ".png");
        // The name is taken at once: an empty file nobody else can claim.
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        ASSERT_EQ(fs::file_size(path), 0u);
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 200u);

    std::string plain = TakeText(TempDirectory_NewFileName(nullptr));
    EXPECT_TRUE(StartsWith(plain, folder + "/a"));
    // The search starts behind the folder's own path, where a dot would be no extension.
    EXPECT_EQ(plain.find('.', folder.size()), std::string::npos);

    // An extension must not lead out of the folder.
    const char* escaping[] = {"/../../x", "\\..\\x", "x/y"};
    for (const char* extension : escaping) EXPECT_EQ(TempDirectory_NewFileName(extension), nullptr) << extension;

    // The reserved files are still inside, so the removal has to take the folder's contents with
    // it.
    EXPECT_TRUE(TempDirectory_Delete());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(TempDirectory_NewFileName(".txt"), nullptr);
    EXPECT_FALSE(TempDirectory_Delete());
}
