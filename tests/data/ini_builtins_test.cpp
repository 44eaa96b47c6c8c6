// Ini built-ins: which ini is open, when its file is written, numbers as text and back, and errors.
#include <string>

#include "data/file_fixtures.h"

using namespace filetest;
using cltest::ReadFile;
using cltest::WriteFile;

namespace {

using IniBuiltins = FileTest;

TEST_F(IniBuiltins, NumbersAndDefaults) {
    cltest::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    Call(F_IniOpenFromString, {S("[n]\r\ncomma=\"3,5\"\r\nwords=\"abc\"\r\nexp=\" -2e2x\"\r\n")});
    Call(F_IniWriteReal, {S("n"), S("half"), R(1.5)});
    EXPECT_EQ(Text(F_IniReadString, {S("n"), S("half"), S("")}), "1.500000");
    const struct {
        const char* key;
        double fallback, expected;
    } reals[] = {{"half", 0, 1.5}, {"comma", 0, 3}, {"words", 9, 0}, {"exp", 0, -200}, {"missing", 9, 9}};
    for (const auto& r : reals) EXPECT_EQ(Real(F_IniReadReal, {S("n"), S(r.key), R(r.fallback)}), r.expected) << r.key;
    const struct {
        Val fallback;
        const char* expected;
    } strings[] = {{R(7), "7"}, {R(0.25), "0.25"}, {R(1.005), "1.00"}, {S("text"), "text"}};
    for (const auto& s : strings) EXPECT_EQ(Text(F_IniReadString, {S("n"), S("missing"), s.fallback}), s.expected);
    EXPECT_EQ(Real(F_IniKeyExists, {S("n"), S("comma")}), 1);
    EXPECT_EQ(Real(F_IniKeyExists, {S("n"), S("COMMA")}), 0) << "names are case-sensitive";
    EXPECT_EQ(Real(F_IniSectionExists, {S("n")}), 1);
    Call(F_IniKeyDelete, {S("n"), S("comma")});
    EXPECT_EQ(Real(F_IniKeyExists, {S("n"), S("comma")}), 0);
    Call(F_IniSectionDelete, {S("n")});
    EXPECT_EQ(Real(F_IniSectionExists, {S("n")}), 0);
    Call(F_IniWriteString, {S("s"), S("k"), S("v")});
    EXPECT_EQ(Text(F_IniClose), "[s]\r\nk=\"v\"\r\n");
}

TEST_F(IniBuiltins, FlushRules) {
    WriteFile(game + "settings.ini", "[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=3\r\ny=4\r\n");
    // Open, read and close: nothing is written.
    Call(F_IniOpen, {S("settings.ini")});
    EXPECT_EQ(Text(F_IniReadString, {S("B"), S("y"), S("")}), "4");
    EXPECT_FALSE(Text(F_IniClose).empty());
    EXPECT_FALSE(Exists(save + "settings.ini"));

    // One write: the next flush writes the save area's copy, newest sections and keys first.
    Call(F_IniOpen, {S("settings.ini")});
    Call(F_IniWriteString, {S("A"), S("z"), S("5")});
    const std::string text = Text(F_IniClose);
    EXPECT_EQ(text, "[B]\r\ny=\"4\"\r\nx=\"3\"\r\n[A]\r\nz=\"5\"\r\ny=\"2\"\r\nx=\"1\"\r\n");
    EXPECT_EQ(ReadFile(save + "settings.ini"), text);
    EXPECT_EQ(ReadFile(game + "settings.ini"), "[A]\r\nx=1\r\ny=2\r\n[B]\r\nx=3\r\ny=4\r\n");

    // The flush command writes at once and keeps the ini open; it stores nothing.
    Call(F_IniOpen, {S("cmd.ini")});
    Call(F_IniWriteString, {S("k"), S("v"), S("1")});
    Call(F_IniWriteString, {S("SYSTEM_COMMAND"), S("INI_FILE_FLUSH"), S("NOW")});
    EXPECT_EQ(ReadFile(save + "cmd.ini"), "[k]\r\nv=\"1\"\r\n");
    EXPECT_EQ(Real(F_IniSectionExists, {S("SYSTEM_COMMAND")}), 0);
    Call(F_IniWriteString, {S("k"), S("w"), S("2")});
    // Opening another ini flushes this one.
    Call(F_IniOpenFromString, {S("[m]\r\na=b\r\n")});
    EXPECT_EQ(ReadFile(save + "cmd.ini"), "[k]\r\nw=\"2\"\r\nv=\"1\"\r\n");
    Call(F_IniWriteString, {S("m"), S("c"), S("d")});
    EXPECT_EQ(Text(F_IniClose), "[m]\r\nc=\"d\"\r\na=\"b\"\r\n");
    EXPECT_EQ(Text(F_IniClose), "") << "nothing open";
    EXPECT_EQ(Errors("INI"), 0) << "and nothing reported";

    // A deletion alone also makes the next flush write.
    Call(F_IniOpen, {S("settings.ini")});
    Call(F_IniKeyDelete, {S("A"), S("z")});
    Call(F_IniClose);
    EXPECT_EQ(ReadFile(save + "settings.ini").find("z="), std::string::npos);
}

TEST_F(IniBuiltins, WorkingWithoutAnOpenIni) {
    EXPECT_EQ(Real(F_IniReadString, {S("a"), S("b"), S("c")}), 0);
    EXPECT_EQ(Real(F_IniReadReal, {S("a"), S("b"), R(4)}), 4);
    Call(F_IniKeyExists, {S("a"), S("b")});
    Call(F_IniSectionExists, {S("a")});
    Call(F_IniWriteString, {S("a"), S("b"), S("c")});
    Call(F_IniWriteReal, {S("a"), S("b"), R(1)});
    EXPECT_EQ(Errors("Trying to read from undefined INI file"), 6);
    Call(F_IniKeyDelete, {S("a"), S("b")});
    Call(F_IniSectionDelete, {S("a")});
    EXPECT_EQ(Errors("Trying to change undefined INI file"), 2);
    // A name that is not text leaves the open ini open.
    Call(F_IniOpenFromString, {S("[s]\r\nk=v\r\n")});
    Call(F_IniOpen, {});
    EXPECT_EQ(Text(F_IniReadString, {S("s"), S("k"), S("")}), "v");
}

}  // namespace
