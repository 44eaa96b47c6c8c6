// Ini files: parsing, the exact text a flush writes, lookups, number reads and damaged text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/permitted_paths.h"
#include "platform/console.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/game_paths.h"
#include "platform/platform_state.h"
#include "platform/switches.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using cltest::ReadFile;
using cltest::WriteFile;

using cltest::CaptureConsole;

namespace {

// Flush hands back a block that the caller owns. The text is copied into a std::string and the
// block goes back through CL_FREE, so the tests can compare results without tracking memory.
// Calling this also has the flush's side effect: a changed object opened by name writes its file.
std::string FlushText(IniFile& ini) {
    char* text = ini.Flush();
    std::string out = text;
    CL_FREE(text);
    return out;
}

// Reads the text and flushes it straight back. The object is filled from a string and has no file
// name, so the result is the returned text and no file is touched.
std::string Parsed(const std::string& source) {
    IniFile ini;
    ini.OpenFromString(source.c_str());
    return FlushText(ini);
}

// One text to read and the exact bytes expected from a flush. The what label names the failing
// case in the test output.
struct TextCase {
    const char* what;
    std::string source;
    std::string flushed;
};

// A new section or key goes in front of the older ones, so a flush lists them in reverse. Values
// come back in double quotes with nothing escaped, which is why say "hi" is written with its inner
// quotes bare. Lines end in CR LF whatever the source used.
TEST(Ini, ParsesAndFlushesExactly) {
    const TextCase cases[] = {
        {"sections and keys come back newest first", "[A]\nx=1\ny=2\n[B]\nx=3\ny=4\n",
         "[B]\r\ny=\"4\"\r\nx=\"3\"\r\n[A]\r\ny=\"2\"\r\nx=\"1\"\r\n"},
        {"quotes and trailing blanks",
         "[s]\nq=\"ab  \"\nu=abc ;c\nsq='say \"hi\"'\ndq=\"it's\" rest\nt=  x\t \n",
         "[s]\r\nt=\"x\"\r\ndq=\"it's\"\r\nsq=\"say \"hi\"\"\r\nu=\"abc\"\r\nq=\"ab\"\r\n"},
        {"byte-order mark and CR LF", "\xEF\xBB\xBF[s]\r\nk=v\r\nk2 = \"w\" \r\n",
         "[s]\r\nk2=\"w\"\r\nk=\"v\"\r\n"},
        {"a key whose value would start on a later line is dropped",
         "[s]\na=\nb = ;c\nc=3\nd =\r\ne=5", "[s]\r\ne=\"5\"\r\nc=\"3\"\r\n"},
        {"keys before the first section are not read", "x=1\n[s]\ny=2", "[s]\r\ny=\"2\"\r\n"},
        {"comments", "# top\n[s] ; c\n; k=1\nk=2 # c\nj=\"3\" ; c\n", "[s]\r\nj=\"3\"\r\nk=\"2\"\r\n"},
        {"a line without '=' joins the next key", "[s]\nbad\nk=v\n", "[s]\r\nbad\nk=\"v\"\r\n"},
        {"a header inside such a name is swallowed", "[s]\nbad\n[t]\nk=v\n", "[s]\r\nbad\n[t]\nk=\"v\"\r\n"},
        {"trailing blanks, '#' and ';' leave the key", "[s]\nkey #;\t=v", "[s]\r\nkey=\"v\"\r\n"},
        {"section names are kept as written", "[ a b ]\nk=v", "[ a b ]\r\nk=\"v\"\r\n"},
        {"an unterminated quote ends at the line end", "[s]\nk=\"abc\nj=1\n", "[s]\r\nj=\"1\"\r\nk=\"abc\"\r\n"},
        {"a value that ends the text", "[s]\nk=", "[s]\r\nk=\"\"\r\n"},
        {"empty sections and text", "[a][b]\n[c]", "[c]\r\n[b]\r\n[a]\r\n"},
        {"nothing", "", ""},
        {"UTF-8 is kept byte for byte", "[\xC3\xA9t\xC3\xA9]\nk\xC3\xA9=\xE2\x82\xAC 5\n",
         "[\xC3\xA9t\xC3\xA9]\r\nk\xC3\xA9=\"\xE2\x82\xAC 5\"\r\n"},
    };
    // An empty value depends on what follows it. In "a=\nb = ;c\nc=3" the keys a and b vanish
    // because a line end or a comment comes before any value, while "k=" at the very end of the
    // text is kept with an empty value.
    for (const TextCase& c : cases) EXPECT_EQ(Parsed(c.source), c.flushed) << c.what;
}

// Names match by exact case, so [Sec] and [sec] are two sections and k and K are two keys. When a
// section name is repeated, the search meets the later one first because newer entries sit in
// front: dup/x gives "second".
TEST(Ini, LookupsAreExactAndFindTheLastRead) {
    IniFile ini;
    ini.OpenFromString("[Sec]\nk=1\n[sec]\nk=2\nK=3\n[dup]\nx=old\nx=new\n[dup]\nx=second\n");
    EXPECT_STREQ(ini.ReadString("Sec", "k", nullptr), "1");
    EXPECT_STREQ(ini.ReadString("sec", "k", nullptr), "2");
    EXPECT_STREQ(ini.ReadString("sec", "K", nullptr), "3");
    EXPECT_EQ(ini.FindSection("SEC"), nullptr);
    EXPECT_EQ(ini.FindKey("Sec", "K"), nullptr);
    EXPECT_STREQ(ini.ReadString("dup", "x", nullptr), "second");
    const char* fallback = "fallback";
    // This compares addresses, not text: for a missing section the caller gets back the very
    // pointer it passed as the default. Code that frees or keeps the result has to allow for that.
    EXPECT_EQ(ini.ReadString("none", "k", fallback), fallback);
    EXPECT_EQ(ini.ReadString("Sec", "none", nullptr), nullptr);
    // A null section or key name counts as not found rather than being followed.
    EXPECT_EQ(ini.FindKey(nullptr, "k"), nullptr);
    EXPECT_EQ(ini.FindKey("Sec", nullptr), nullptr);
}

TEST(Ini, NumbersReadAsTheCRuntimeReadsThem) {
    IniFile ini;
    ini.OpenFromString(
        "[n]\na=42abc\nb=  -7\nc=+8\nd=abc\ne=99999999999\nf=-99999999999\ng=0x1A\nh=1.9\n"
        "r1=1.5\nr2=3,5\nr3=  -2.5x\nr4=0x10\nr5=1e3\nr6=nope\n");
    // Reading stops at the first character that does not fit a decimal integer: "42abc" gives 42,
    // "1.9" gives 1 and "0x1A" gives 0 because the x ends it. Values out of range are clamped to
    // the int32_t limits instead of wrapping. A key that exists but holds no number, such as d,
    // gives 0 and not the default 123.
    const std::pair<const char*, int32_t> ints[] = {{"a", 42},        {"b", -7},        {"c", 8}, {"d", 0},
                                                     {"e", INT32_MAX}, {"f", INT32_MIN}, {"g", 0}, {"h", 1}};
    for (const auto& [key, expected] : ints) EXPECT_EQ(ini.ReadInt("n", key, 123), expected) << key;
    // The default is for a key that is absent, not for one whose text is unreadable.
    EXPECT_EQ(ini.ReadInt("n", "missing", 123), 123);

    // The same rules hold for reals: "3,5" stops at the comma and gives 3, "0x10" is not taken as
    // hexadecimal and gives 0, and "nope" gives 0 rather than the default 9. The expected values
    // are exact in single precision, so plain equality is enough.
    const std::pair<const char*, float> reals[] = {{"r1", 1.5f}, {"r2", 3.0f},    {"r3", -2.5f},
                                                    {"r4", 0.0f}, {"r5", 1000.0f}, {"r6", 0.0f}};
    for (const auto& [key, expected] : reals) EXPECT_EQ(ini.ReadFloat("n", key, 9.0f), expected) << key;
    EXPECT_EQ(ini.ReadFloat("n", "missing", 9.25f), 9.25f);

    // The user's locale has no say: a comma locale still reads '.' as the decimal point.
    if (setlocale(LC_ALL, "de_DE.UTF-8") || setlocale(LC_ALL, "de_DE.utf8")) {
        // Under a comma locale, a read that followed the locale would stop at the '.' and give 1
        // here, and would turn "3,5" below into 3.5. Where neither locale is installed this block
        // is skipped.
        EXPECT_EQ(ini.ReadFloat("n", "r1", 9.0f), 1.5f);
        EXPECT_EQ(ini.ReadFloat("n", "r2", 9.0f), 3.0f);
        // The locale belongs to the whole process, so it is put back for the tests that run later.
        setlocale(LC_ALL, "C");
    }
}

TEST(Ini, RealsRoundToSinglePrecisionLikePython) {
    // The texts include hard rounding cases. 16777217 is 2^24 + 1, halfway between two floats, and
    // goes to the even one, 16777216. 1e-45 lands on the smallest subnormal float instead of 0.
    const char* texts[] = {"0.1", "3.14159265358979", "-2.5e-3", "16777217", "1e-45", "123456.789", "0.3333333333"};
    std::string source = "[r]\n";
    for (size_t i = 0; i < std::size(texts); i++) source += "k" + std::to_string(i) + "=" + texts[i] + "\n";
    std::vector<std::string> list(std::begin(texts), std::end(texts));
    // The reference: Python's float() then packing to IEEE single precision.
    std::string reference = cltest::RunPython(
        "import struct,sys\n"
        "print(' '.join(struct.pack('<f', float(t)).hex() for t in sys.argv[1:]))\n",
        list);
    IniFile ini;
    ini.OpenFromString(source.c_str());
    std::string ours;
    for (size_t i = 0; i < std::size(texts); i++) {
        float value = ini.ReadFloat("r", ("k" + std::to_string(i)).c_str(), 0.0f);
        if (i) ours += ' ';
        // The raw bytes are compared, so a difference in the last bit shows. Python packs with
        // '<f', low byte first, so the match relies on this machine storing floats the same way.
        ours += cltest::ToHex(&value, sizeof value);
    }
    // Python's print ends its line with a newline, which is added here to match.
    EXPECT_EQ(ours + "\n", reference);
}

// Covers which calls mark the object as changed and where new entries land.
TEST(Ini, WritesAndDeletes) {
    IniFile ini;
    ini.OpenFromString("[a]\nx=1\n");
    EXPECT_FALSE(ini.IsDirty());
    EXPECT_TRUE(ini.WriteString("a", "x", "2"));
    // A null value is stored as an empty string: the flush below shows y="" and the key is not
    // removed.
    EXPECT_TRUE(ini.WriteString("a", "y", nullptr));
    EXPECT_TRUE(ini.WriteString("b", "z", "3"));
    // A write without a section or key name is refused and reports false.
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_FALSE(ini.WriteString("a", nullptr, "v"));
    EXPECT_TRUE(ini.IsDirty());
    // Overwriting x keeps its place, while the new key y goes in front of it and the new section b
    // in front of a.
    EXPECT_EQ(FlushText(ini), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"\"\r\nx=\"2\"\r\n");
    // No name: the flush wrote nothing and the object stays dirty.
    EXPECT_TRUE(ini.IsDirty());

    IniFile clean;
    clean.OpenFromString("[a]\nx=1\n[b]\ny=2\n");
    // A delete that finds nothing returns false and must not mark the object as changed, or the
    // next flush would write a file for no reason.
    EXPECT_FALSE(clean.DeleteKey("a", "nope"));
    EXPECT_FALSE(clean.DeleteSection("c"));
    EXPECT_FALSE(clean.DeleteKey(nullptr, "x"));
    EXPECT_FALSE(clean.IsDirty());
    EXPECT_TRUE(clean.DeleteKey("a", "x"));
    EXPECT_TRUE(clean.IsDirty());
    EXPECT_TRUE(clean.DeleteSection("b"));
    // Section a lost its last key but keeps its header; only DeleteSection removes a section
    // itself.
    EXPECT_EQ(FlushText(clean), "[a]\r\n");
}

TEST(Ini, TextTrim) {
    struct Case {
        const char* text;
        const char* trimmed;  // Text_Trim: UTF-8 bytes are never blanks
        const char* name;     // Text_TrimName: every byte up to a space and from 0x80 up is
    };
    // The two trims differ at the ends for bytes from 0x80 up. With "caf\xC3\xA9", Text_Trim keeps
    // the whole word, while Text_TrimName strips both bytes of the last letter and leaves "caf".
    // Bytes inside the text stay in both.
    const Case cases[] = {
        {"  abc\t", "abc", "abc"},
        {"\r\n\x01 x y \x1f", "x y", "x y"},
        {"   ", "", ""},
        {"\xC3\xA9 mot \xC2\xA0", "\xC3\xA9 mot \xC2\xA0", "mot"},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf"},
        {"a\xC3\xA9" "b", "a\xC3\xA9" "b", "a\xC3\xA9" "b"},  // only the ends
        {"\xFF\x80", "\xFF\x80", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const auto& [trim, expected] : {std::pair{&Text_Trim, c.trimmed}, std::pair{&Text_TrimName, c.name}}) {
            // The variable already holds a block, so each call has to replace an earlier value.
            // The result is released with CL_FREE and so must come from the matching allocator.
            char* variable = static_cast<char*>(CL_ALLOC(4));
            strcpy(variable, "old");
            trim(&variable, c.text);
            ASSERT_NE(variable, nullptr);
            EXPECT_STREQ(variable, expected);
            CL_FREE(variable);
        }
    }
    for (auto trim : {&Text_Trim, &Text_TrimName}) {
        // A null text leaves a null variable null; it does not become an empty string.
        char* variable = nullptr;
        trim(&variable, nullptr);
        EXPECT_EQ(variable, nullptr);
    }

    // Positions count from 1, which leaves 0 free to mean not found: "lo" starts at index 3 of
    // "hello" and gives 4. A null search text also gives 0.
    EXPECT_EQ(Text_Pos("lo", "hello"), 4);
    EXPECT_EQ(Text_Pos("x", "hello"), 0);
    EXPECT_EQ(Text_Pos(nullptr, "hello"), 0);
}

TEST(Ini, TextFromUtf16) {
    struct Case {
        const char* what;
        // The bytes contain zeros, so they are held as std::string with the s suffix; a plain C
        // string would end at the first one.
        std::string bytes;
        const char* text;  // null: not UTF-16
    };
    using namespace std::string_literals;
    // The literals are split so that a hex escape does not swallow a following letter such as the
    // a after \xFE. In the pair case the units D83D and DE00 combine as 0x10000 + 0x3D * 0x400 +
    // 0x200 = 0x1F600, which takes four UTF-8 bytes. A unit without its partner becomes U+FFFD,
    // written EF BF BD.
    const Case cases[] = {
        {"little-endian", "\xFF\xFE" "a\0=\0\xE9\0\xAC\x20"s, "a=\xC3\xA9\xE2\x82\xAC"},
        {"big-endian", "\xFE\xFF" "\0a\0=\0\xE9\x20\xAC"s, "a=\xC3\xA9\xE2\x82\xAC"},
        {"a pair", "\xFF\xFE" "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
        {"a lone high and a lone low unit", "\xFF\xFE" "\x3D\xD8" "x\0" "\x00\xDE"s, "\xEF\xBF\xBDx\xEF\xBF\xBD"},
        {"a high unit last", "\xFF\xFE" "x\0\x3D\xD8"s, "x\xEF\xBF\xBD"},
        {"an odd last byte", "\xFF\xFE" "x\0y"s, "x"},
        {"the mark alone", "\xFF\xFE"s, ""},
        {"no mark", "a\0b\0"s, nullptr},
        {"UTF-8's mark", "\xEF\xBB\xBF" "a"s, nullptr},
        {"one byte", "\xFF"s, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts at a value that no case expects, so a call that fails to set the length is
        // noticed, even for the mark alone, where 0 is due.
        size_t length = 99;
        char* text = Text_FromUtf16(c.bytes.data(), c.bytes.size(), &length);
        if (!c.text) {
            EXPECT_EQ(text, nullptr);
            continue;
        }
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text, length), c.text);
        // The returned length leaves out the terminator, which must still be there for callers
        // that treat the text as a C string.
        EXPECT_EQ(text[length], '\0');
        CL_FREE(text);
    }
}

// Ini files on disk: a game folder with a bundled ini, a save folder, and a working folder apart
// from both so that nothing may appear relative to it.
class IniFiles : public ::testing::Test {
protected:
    // Builds a fresh tree for each test and points the global paths and console at it. The working
    // folder and console are saved first so that TearDown can restore them.
    void SetUp() override {
        m_oldCwd = fs::current_path();
        m_oldConsole = DebugConsole;
        DebugConsole = &log;
        // Links in the temporary path are resolved here because the tests compare full paths with
        // logged ones.
        R = fs::canonical(tmp.path()).string();
        G = R + "/game/";
        V = R + "/data/craftloom/Game/";
        W = R + "/work/";
        fs::create_directories(G);
        fs::create_directories(W);
        m_data = std::make_unique<cltest::ScopedEnv>("XDG_DATA_HOME", (R + "/data").c_str());
        cltest::PointAtGame(G, "Game");
        ASSERT_EQ(chdir(W.c_str()), 0);
        // Drops whatever the set-up itself logged, since some tests compare the whole log.
        log.text.clear();
    }
    // Runs before the members are destroyed, so the process has left the temporary folder and the
    // global console no longer points at log by the time both go away. The debug switch is cleared
    // here so that a test which sets it cannot affect the next one.
    void TearDown() override {
        fs::current_path(m_oldCwd);
        DebugConsole = m_oldConsole;
        m_data.reset();
        GamePaths_Reset();
        g_Platform.switches.debugServerRunning = false;
    }

    cltest::TempDir tmp;
    CaptureConsole log;
    std::string R, G, V, W;

private:
    fs::path m_oldCwd;
    tagIConsole* m_oldConsole = nullptr;
    std::unique_ptr<cltest::ScopedEnv> m_data;
};

// Each read and flush reverses the order once. The first pass reads the bundled file and writes a
// reversed save copy; the second reads that copy and gets back to A before B.
TEST_F(IniFiles, FlushNowWritesTheSaveCopyInReversedOrder) {
    const std::string original = "[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=3\r\ny=4\r\n";
    const std::string reversed = "[B]\r\ny=\"4\"\r\nx=\"3\"\r\n[A]\r\ny=\"2\"\r\nx=\"1\"\r\n";
    const std::string again = "[A]\r\nx=\"1\"\r\ny=\"2\"\r\n[B]\r\nx=\"3\"\r\ny=\"4\"\r\n";
    WriteFile(G + "order.ini", original);

    IniFile ini;
    ini.Open("order.ini", false);
    EXPECT_STREQ(ini.ReadString("B", "y", nullptr), "4");
    // Nothing changed, yet the reserved key writes the file now; nothing is stored for it.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ReadFile(V + "order.ini"), reversed);
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_FALSE(ini.IsDirty());
    ini.Close();

    // The save copy now shadows the bundled one; flushing it again restores the first order.
    ini.Open("order.ini", false);
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(ReadFile(V + "order.ini"), again);
    // The bundled file still has its unquoted values, which shows that neither flush went to the
    // game folder.
    EXPECT_EQ(ReadFile(G + "order.ini"), original);
}

TEST_F(IniFiles, OtherSystemCommandsOnlyMarkTheFileChanged) {
    IniFile ini;
    ini.Open("cmd.ini", false);
    // Here the key is right and the value is not; the next call has them the other way round. Both
    // report success and store nothing.
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "LATER"));
    EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "OTHER", "NOW"));
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_FALSE(fs::exists(V + "cmd.ini"));
    // The flushed text is empty, yet a file is created, because the changed mark decides on
    // writing and not whether there is any content.
    EXPECT_EQ(FlushText(ini), "");
    EXPECT_TRUE(fs::exists(V + "cmd.ini"));  // the ignored writes still made the object dirty
}

TEST_F(IniFiles, FlushWritesOnlyChangesAndOnlyIntoTheSaveFolder) {
    IniFile ini;
    // The name is kept as given, with its mixed separators, while on disk the backslash acts as a
    // folder separator: the file ends up at cfg/sub/opts.ini under the save folder. The missing
    // folders are made by the flush that first has something to write.
    ini.Open("cfg\\sub/opts.ini", false);
    EXPECT_STREQ(ini.FileName(), "cfg\\sub/opts.ini");
    EXPECT_EQ(ini.Sections(), nullptr);
    EXPECT_EQ(FlushText(ini), "");
    EXPECT_FALSE(fs::exists(V + "cfg"));

    ini.WriteString("s", "k", "v");
    EXPECT_EQ(FlushText(ini), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(ReadFile(V + "cfg/sub/opts.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(fs::exists(W + "cfg"));
    EXPECT_FALSE(fs::exists(G + "cfg"));

    // A second flush without changes leaves the file alone.
    WriteFile(V + "cfg/sub/opts.ini", "edited");
    FlushText(ini);
    EXPECT_EQ(ReadFile(V + "cfg/sub/opts.ini"), "edited");

    // A name the sandbox refuses writes nowhere.
    IniFile outside;
    outside.Open("../escape.ini", false);
    outside.WriteString("s", "k", "v");
    FlushText(outside);
    EXPECT_FALSE(fs::exists(R + "/escape.ini"));
    // The logged path has its ".." resolved against the game folder: game/../escape.ini under the
    // root becomes escape.ini directly in it.
    EXPECT_NE(log.text.find("Error! not allowing save with filename '" + R + "/escape.ini'"), std::string::npos);
}

// Text that ends too early keeps what was complete. A header without ']' or a key without '=' is
// dropped, while a quote left open still yields its value.
TEST_F(IniFiles, DamagedTextGivesWhatWasRead) {
    // Read from files so that each text sits in a block of exactly its size, with nothing after it.
    const TextCase cases[] = {
        {"unterminated header", "[abc", ""},
        {"bare bracket", "[", ""},
        {"header then nothing", "[s]", "[s]\r\n"},
        {"key without '='", "[s]\nk", "[s]\r\n"},
        {"unterminated double quote", "[s]\nk=\"abc", "[s]\r\nk=\"abc\"\r\n"},
        {"unterminated single quote", "[s]\nk='abc", "[s]\r\nk=\"abc\"\r\n"},
        {"second header cut", "[s]\nk=v\n[t", "[s]\r\nk=\"v\"\r\n"},
        {"comment to the end", "[s]\nk=v;", "[s]\r\nk=\"v\"\r\n"},
        {"half a byte-order mark", "\xEF\xBB", ""},
        {"byte-order mark only", "\xEF\xBB\xBF", ""},
        {"blank after '='", "[s]\nk= ", "[s]\r\nk=\"\"\r\n"},
        {"quote opened at the end", "[s]\nk=\"", "[s]\r\nk=\"\"\r\n"},
    };
    for (const TextCase& c : cases) {
        WriteFile(G + "damaged.ini", c.source);
        IniFile ini;
        ini.Open("damaged.ini", false);
        // The object is unchanged, so this flush writes no file. A save copy would shadow the game
        // folder's file, and later cases would then read the wrong text.
        EXPECT_EQ(FlushText(ini), c.flushed) << c.what;
    }
}

TEST_F(IniFiles, OpenLogsContentsUnlessADebuggerListens) {
    WriteFile(G + "options.ini", "[Windows]\nSleepMargin=5\n");
    IniFile ini;
    ini.Open("options.ini", true);
    // The log holds the raw file text followed by one newline; the file ends in a newline of its
    // own, hence two at the end.
    EXPECT_EQ(log.text, "options.ini file contents: [Windows]\nSleepMargin=5\n\n");
    EXPECT_EQ(ini.ReadInt("Windows", "SleepMargin", 10), 5);

    log.text.clear();
    ini.Open("options.ini", false);
    EXPECT_EQ(log.text, "");

    // With this switch on, the contents stay out of the log even though logging is asked for, but
    // the file is still read, as the last check shows.
    g_Platform.switches.debugServerRunning = true;
    ini.Open("options.ini", true);
    EXPECT_EQ(log.text, "");
    EXPECT_EQ(ini.ReadInt("Windows", "SleepMargin", 10), 5);
}

}  // namespace
