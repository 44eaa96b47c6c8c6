// zip_unzip over archives made here by the zip tool and by Python's zipfile: what unzip extracts, we
// extract the same; hostile, encrypted, damaged and oversized entries are refused while the rest go on.
#include <filesystem>
#include <map>
#include <string>

#include "data/file_fixtures.h"
#include "data/zip.h"

using namespace filetest;
using cltest::ReadFile;
using cltest::RunCommand;
using cltest::ShellQuote;
using cltest::WriteFile;
namespace fs = std::filesystem;

namespace {

// Every regular file and folder below a folder, by relative path, with the file contents.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = fs::relative(entry.path(), folder).string();
        out[relative] = entry.is_directory() ? "<folder>" : ReadFile(entry.path().string());
    }
    return out;
}

class Unzip : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        int status = 0;
        RunCommand("command -v zip unzip", &status);
        if (status != 0) GTEST_SKIP() << "zip and unzip are needed";
        src = root + "/src/";
        fs::create_directories(src + "folder/inner");
        fs::create_directories(src + "emptyfolder");
        WriteFile(src + "folder/a.txt", "alpha");
        WriteFile(src + "folder/inner/b.bin", std::string(100000, 'b') + "tail");
        WriteFile(src + "empty.txt", "");
        WriteFile(src + "top.txt", "top");
    }
    // Runs zip in the source folder, writing the archive into the game folder.
    void Zip(const std::string& archive, const std::string& options) {
        int status = 0;
        RunCommand("cd " + ShellQuote(src) + " && zip -q -r " + options + " " + ShellQuote(game + archive) +
                       " folder emptyfolder empty.txt top.txt",
                   &status);
        ASSERT_EQ(status, 0);
    }
    std::map<std::string, std::string> Reference(const std::string& archive) {
        const std::string out = root + "/reference-" + archive;
        RunCommand("unzip -qq -o " + ShellQuote(game + archive) + " -d " + ShellQuote(out) + " 2>/dev/null");
        return Tree(out);
    }
    double Run(const std::string& archive, const std::string& folder) {
        return Real(F_ZipUnzip, {S(archive.c_str()), S(folder.c_str())});
    }
    std::string src;
};

TEST_F(Unzip, ArchivesOfTheZipToolExtractAsUnzipDoes) {
    const struct {
        const char* archive;
        const char* options;
    } cases[] = {{"stored.zip", "-0"}, {"deflated.zip", "-9"}, {"zip64.zip", "-fz"}};
    for (const auto& c : cases) {
        Zip(c.archive, c.options);
        const std::string folder = std::string("out-") + c.archive;
        EXPECT_EQ(Run(c.archive, folder), 7) << c.archive;
        const auto ours = Tree(save + folder);
        EXPECT_EQ(ours, Reference(c.archive)) << c.archive;
        EXPECT_EQ(ours.at("folder/inner/b.bin").size(), 100004u);
        EXPECT_EQ(ours.at("empty.txt"), "");
        EXPECT_EQ(ours.at("emptyfolder"), "<folder>");
    }
    // From the save area too, and the same archive again over what is there.
    fs::copy_file(game + "stored.zip", save + "again.zip");
    EXPECT_EQ(Run("again.zip", "out-stored.zip"), 7);
    EXPECT_EQ(Tree(save + "out-stored.zip"), Reference("stored.zip"));
}

TEST_F(Unzip, EncryptedEntriesFailCleanly) {
    Zip("secret.zip", "-P password");
    EXPECT_EQ(Run("secret.zip", "secret"), 7);
    const auto ours = Tree(save + "secret");
    EXPECT_EQ(ours.count("top.txt"), 0u);
    EXPECT_EQ(ours.count("folder/a.txt"), 0u);
    EXPECT_NE(debug.text.find("UNZIP: top.txt: encrypted\nUNZIP: Failed to write compressed file entry :o"),
              std::string::npos)
        << debug.text;
}

TEST_F(Unzip, MissingArchiveAndNoFolder) {
    EXPECT_EQ(Run("nothere.zip", "x"), 0);
    EXPECT_NE(debug.text.find("Unable to open "), std::string::npos);
    // A missing archive is named by its path in the save area; one that does not open, by where it was.
    EXPECT_NE(debug.text.find("Unable to open " + save + "nothere.zip for decompression\n"), std::string::npos)
        << debug.text;
    WriteFile(game + "junk.zip", "not a zip at all");
    EXPECT_EQ(Run("junk.zip", "x"), 0);
    EXPECT_NE(debug.text.find("Unable to open " + game + "junk.zip for decompression\n"), std::string::npos)
        << debug.text;
}

// Names that climb out of the destination are refused and logged; the other entries are still extracted,
// those whose ".." steps back only out of their own folders and those that begin with a separator among
// them, inside the destination. Of two names
// that differ only in case both are written: names match without regard to case in the save area, so
// the second lands on the first one's file.
TEST_F(Unzip, HostileNamesFromZipfile) {
    const std::string outside = root + "/escaped";
    cltest::RunPython(
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('../x', 'climb')\n"
        "    z.writestr('a/../../../escaped', 'climb2')\n"
        "    z.writestr('/abs.txt', 'absolute')\n"
        "    z.writestr('in/../kept.txt', 'kept')\n"
        "    z.writestr('C:/drive.txt', 'drive')\n"
        "    z.writestr('..\\\\back.txt', 'back')\n"
        "    z.writestr('Twin.txt', 'upper')\n"
        "    z.writestr('twin.txt', 'lower')\n"
        "    z.writestr('ok/fine.txt', 'fine')\n",
        {game + "hostile.zip"});
    EXPECT_EQ(Run("hostile.zip", "deep/dest"), 9);
    const auto ours = Tree(save + "deep/dest");
    EXPECT_EQ(ours.at("ok/fine.txt"), "fine");
    EXPECT_EQ(ours.at("Twin.txt"), "lower");
    EXPECT_EQ(ours.count("twin.txt"), 0u);
    EXPECT_EQ(debug.text.find("twin.txt"), std::string::npos) << debug.text;
    EXPECT_EQ(ours.at("abs.txt"), "absolute");
    EXPECT_EQ(ours.at("kept.txt"), "kept");
    EXPECT_EQ(ours.size(), 5u) << "ok, ok/fine.txt, abs.txt, kept.txt and the twins' one file";
    EXPECT_FALSE(fs::exists(save + "deep/x"));
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(root + "/abs.txt"));
    size_t refused = 0;
    for (size_t at = debug.text.find("outside the folder"); at != std::string::npos;
         at = debug.text.find("outside the folder", at + 1))
        refused++;
    EXPECT_EQ(refused, 4u);
    // Each refusal: its reason on a line of its own, then the failure line, which has no line end; the
    // next reason starts a new line.
    EXPECT_NE(debug.text.find("UNZIP: ../x: outside the folder\nUNZIP: Failed to write compressed file entry :o\n"
                              "UNZIP: a/../../../escaped: outside the folder\n"),
              std::string::npos)
        << debug.text;
    EXPECT_EQ(debug.text.find(":o ("), std::string::npos) << debug.text;
}

// An entry that declares more than the limit is refused before anything is allocated; an entry
// whose data is damaged writes nothing.
TEST_F(Unzip, OversizedAndDamagedEntries) {
    cltest::RunPython(
        "import sys, zipfile, struct\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.writestr('bomb.bin', b'\\0' * 1000)\n"
        "    z.writestr('good.txt', 'good')\n"
        "    z.writestr('bad.txt', 'x' * 5000)\n"
        "data = bytearray(open(sys.argv[1], 'rb').read())\n"
        "cd = data.find(b'PK\\x01\\x02')\n"
        "struct.pack_into('<I', data, cd + 24, 0xFFFFFF00)\n"
        "lh = data.find(b'PK\\x03\\x04')\n"
        "struct.pack_into('<I', data, lh + 22, 0xFFFFFF00)\n"
        "bad = data.find(b'bad.txt', 0, data.find(b'PK\\x01\\x02')) + 7\n"
        "data[bad + 10] ^= 0x55\n"
        "open(sys.argv[1], 'wb').write(data)\n",
        {game + "bomb.zip"});
    EXPECT_EQ(Run("bomb.zip", "b"), 3);
    const auto ours = Tree(save + "b");
    EXPECT_EQ(ours.at("good.txt"), "good");
    EXPECT_EQ(ours.count("bomb.bin"), 0u);
    EXPECT_EQ(ours.count("bad.txt"), 0u);
    EXPECT_NE(debug.text.find("UNZIP: bomb.bin: too large\n"), std::string::npos) << debug.text;
    EXPECT_NE(debug.text.find("UNZIP: bad.txt: damaged\n"), std::string::npos) << debug.text;
}

}  // namespace
