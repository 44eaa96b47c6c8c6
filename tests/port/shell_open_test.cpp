// Handing web addresses and documents to the desktop's opener: what is refused, and what the opener gets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "port/children.h"
#include "port/shell_open.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the opener: records its folder and arguments into $CL_OPENER_RECORD.
class FakeOpener {
public:
    FakeOpener() {
        m_program = m_dir / "opener.sh";
        m_record = m_dir / "record.txt";
        cltest::WriteFile(m_program,
                          "#!/bin/sh\n"
                          "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$CL_OPENER_RECORD.tmp\"\n"
                          "mv \"$CL_OPENER_RECORD.tmp\" \"$CL_OPENER_RECORD\"\n");
        chmod(m_program.c_str(), 0755);
        setenv("CL_OPENER_RECORD", m_record.c_str(), 1);
        Shell_SetOpener(m_program.c_str());
    }
    ~FakeOpener() {
        Shell_SetOpener(nullptr);
        unsetenv("CL_OPENER_RECORD");
    }
    // What the opener received, once it has run; "<not run>" when it did not within the deadline.
    std::string TakeRecord() {
        if (!cltest::WaitUntil([&] { return fs::exists(m_record); })) return "<not run>";
        std::string record = cltest::ReadFile(m_record);
        fs::remove(m_record);
        return record;
    }
    bool Ran() const { return fs::exists(m_record); }

private:
    cltest::TempDir m_dir;
    std::string m_program;
    std::string m_record;
};

}  // namespace

TEST(ShellOpen, RefusesAnythingButWebAddressesAndExistingFiles) {
    FakeOpener opener;
    cltest::TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const char* refused[] = {
        "",
        "ftp://example.com/file",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "www.example.com",
        "http:/example.com",
        "http://example.com/\nsecond",
        "https://example.com/\x1b[0m",
        "-help",
        "no_such_document.txt",
        "fifo",
        "/dev/null",
    };
    for (const char* file : refused) EXPECT_FALSE(Shell_Execute(file, "", dir.path().c_str())) << file;
    EXPECT_FALSE(Shell_Execute(nullptr, "", dir.path().c_str()));
    EXPECT_FALSE(opener.Ran());
}

// The opener gets exactly one argument: the address, or the document's absolute path.
TEST(ShellOpen, PassesTheAddressOrTheDocumentsFullPath) {
    FakeOpener opener;
    cltest::TempDir dir;
    fs::create_directories(dir / "docs/sub");
    cltest::WriteFile(dir / "docs/sub/read me.txt", "r");
    cltest::WriteFile(dir / "docs/-rf", "x");
    const std::string docs = fs::canonical(dir / "docs").string();

    struct Case {
        const char* file;
        std::string folder;
        std::string argument;
    };
    const Case cases[] = {
        {"https://example.com/a b?c=d&e=$(f)", docs, "https://example.com/a b?c=d&e=$(f)"},
        {"HTTP://EXAMPLE.COM", docs, "HTTP://EXAMPLE.COM"},
        {"sub\\read me.txt", docs, docs + "/sub/read me.txt"},
        {"-rf", docs, docs + "/-rf"},  // never read as an option
        {"sub", docs, docs + "/sub"},  // a folder opens too
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Shell_Execute(c.file, "--ignored", c.folder.c_str())) << c.file;
        EXPECT_EQ(opener.TakeRecord(), c.folder + "\n" + c.argument + "\n") << c.file;
    }
    EXPECT_TRUE(cltest::WaitUntil([] { return cltest::Children() == 0; }));
}

TEST(ShellOpen, FailsWhenTheOpenerCannotStart) {
    Shell_SetOpener("/nonexistent/cl-opener");
    EXPECT_FALSE(Shell_Execute("https://example.com", nullptr, nullptr));
    Shell_SetOpener(nullptr);
}
