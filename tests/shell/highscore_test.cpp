// The high-score table: insertion order, "hiscore.dat" against Python's struct, damaged files that
// change nothing, the save through the save folder and the record encoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/game_paths.h"
#include "shell/highscore.h"
#include "shell/shell_state.h"
#include "support/test_support.h"

namespace {

// Each test fills the one shared score table through HighScore_Add, HighScore_FromBytes or
// HighScore_Init and reads it back by place, counted from 1. That table and the shell state
// outlive a test, so SetUp resets both, and TearDown also drops the save folder a test may have
// set. Where bytes matter, the expected ones come from a Python script, so a mistake shared by the
// table's own writer and reader still shows.
class HighScore : public ::testing::Test {
protected:
    void SetUp() override {
        Shell_ResetState();
        HighScore_Reset();
    }
    void TearDown() override {
        GamePaths_Reset();
        Shell_ResetState();
    }
    // Names are copied into strings, so a snapshot stays usable after HighScore_Clear.
    static std::vector<std::pair<std::string, int32_t>> Table() {
        std::vector<std::pair<std::string, int32_t>> out;
        for (int32_t place = 1; place <= kHighScorePlaces; ++place)
            out.emplace_back(HighScore_Name(place), HighScore_Value(place));
        return out;
    }
    static std::vector<int32_t> Scores() {
        std::vector<int32_t> out;
        for (int32_t place = 1; place <= kHighScorePlaces; ++place) out.push_back(HighScore_Value(place));
        return out;
    }
};

TEST_F(HighScore, ScoresGoBelowEveryEqualOneAndOnlyAboveALowerOne) {
    // b goes above a, c equals b and lands below it, and d fits between c and a, which gives b, c,
    // d, a.
    for (auto [name, score] : std::vector<std::pair<const char*, int32_t>>{{"a", 50}, {"b", 70}, {"c", 70}, {"d", 60}})
        HighScore_Add(name, score);
    EXPECT_EQ(Scores(), (std::vector<int32_t>{70, 70, 60, 50, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::string(HighScore_Name(1)) + HighScore_Name(2) + HighScore_Name(3) + HighScore_Name(4), "bcda");
    EXPECT_STREQ(HighScore_Name(5), "<nobody>");
    EXPECT_TRUE(HighScore_Changed());

    HighScore_Clear();
    // An empty table already holds ten zeros, so a new 0 would belong below all of them and drops
    // out, as does -5.
    HighScore_Add("zero", 0);
    HighScore_Add("minus", -5);
    EXPECT_EQ(Scores(), std::vector<int32_t>(10, 0)) << "no place holds a score strictly below 0";
    // Each score beats all before it and enters at place 1, so after eleven adds 11 down to 2
    // remain.
    for (int32_t i = 1; i <= 11; ++i) HighScore_Add("n", i);
    EXPECT_EQ(HighScore_Value(1), 11);
    EXPECT_EQ(HighScore_Value(10), 2) << "the eleventh drops out";
    // Places outside 1 to 10 give an empty name and a score of 0.
    EXPECT_STREQ(HighScore_Name(0), "");
    EXPECT_EQ(HighScore_Value(11), 0);
}

// The file for a table as Python's struct writes it: "HISC", the length, then each entry's name length,
// name, 0xF0 padding to 4 bytes and score.
constexpr const char* kWriter = R"PY(
import struct, sys
entries = [e.split(':') for e in sys.argv[1].split(',')]
body = b''
for name, score in entries:
    raw = name.encode()
    body += struct.pack('<I', len(raw)) + raw + b'\xf0' * ((4 - len(raw) % 4) % 4) + struct.pack('<i', int(score))
data = b'HISC' + struct.pack('<I', 8 + len(body)) + body
sys.stdout.write(data.hex())
)PY";

// Two digits make one byte; empty text gives no bytes, and an odd last digit is ignored.
std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST_F(HighScore, TheFileMatchesPythonsStructAndReadsBack) {
    HighScore_Add("fiver", 300);    // 5 bytes: 3 of padding
    HighScore_Add("eightchr", 200);  // 8 bytes: none
    HighScore_Add("", 100);
    int status = -1;
    // The blank places must be listed too, because the file holds all ten entries.
    const std::vector<uint8_t> expected = FromHex(cltest::RunPython(
        kWriter, {"fiver:300,eightchr:200,:100,<nobody>:0,<nobody>:0,<nobody>:0,<nobody>:0,<nobody>:0,<nobody>:0,<nobody>:0"},
        &status));
    ASSERT_EQ(status, 0);
    EXPECT_EQ(HighScore_ToBytes(), expected);

    const auto written = Table();
    HighScore_Clear();
    ASSERT_TRUE(HighScore_FromBytes(expected.data(), expected.size()));
    EXPECT_EQ(Table(), written);
    // A table just read counts as unchanged, so HighScore_SaveIfChanged has nothing to write.
    EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScore, DamagedFilesChangeNothingOrStopAtTheDamage) {
    int status = -1;
    auto python = [&](const std::string& entries) { return FromHex(cltest::RunPython(kWriter, {entries}, &status)); };
    const std::vector<uint8_t> good = python("a:9,b:8,c:7,d:6,e:5,f:4,g:3,h:2,i:1,j:0");
    // 257 is one byte over the longest accepted name; the writer still pads it and stores a
    // matching length, so the name is the only damage.
    std::vector<uint8_t> longName = python("a:9,b:8," + std::string(257, 'x') + ":7,d:6,e:5,f:4,g:3,h:2,i:1,j:0");
    std::vector<uint8_t> wrongMagic = good, longerThanFile = good;
    wrongMagic[0] = 'h';
    // Byte 4 is the lowest byte of the little-endian length: ten entries of 12 bytes plus 8 make
    // 128, which becomes 129.
    longerThanFile[4] += 1;
    // Only three entries, but the stored length matches: the reading ends at the file's end.
    std::vector<uint8_t> cut = python("a:9,b:8,c:7");

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // Also true when reading stops partway: the entries before the damage are kept.
        bool read;
        std::vector<int32_t> scores;
    };
    const std::vector<int32_t> untouched = {50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"a good file", good, true, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"a name over 256 bytes ends the reading", longName, true, {9, 8, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"three entries", cut, true, {9, 8, 7, 0, 0, 0, 0, 0, 0, 0}},
        {"a wrong magic", wrongMagic, false, untouched},
        {"a stored length beyond the file", longerThanFile, false, untouched},
        {"four bytes", std::vector<uint8_t>(good.begin(), good.begin() + 4), false, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HighScore_Clear();
        // The 50 tells the outcomes apart: a refused file leaves it on top, while an accepted one
        // replaces the whole table, even if only three entries were read.
        HighScore_Add("first", 50);
        EXPECT_EQ(HighScore_FromBytes(c.bytes.data(), c.bytes.size()), c.read);
        EXPECT_EQ(Scores(), c.scores);
    }
}

TEST_F(HighScore, ChangesAreSavedInTheSaveFolderAndLoadedAtStart) {
    cltest::TempDir dir;
    GamePaths_SetSavePrePend((dir.path() + "/").c_str());
    HighScore_SaveIfChanged();
    EXPECT_FALSE(std::filesystem::exists(dir / "hiscore.dat")) << "an unchanged table is not written";
    HighScore_Add("winner", 1234);
    HighScore_SaveIfChanged();
    ASSERT_TRUE(std::filesystem::exists(dir / "hiscore.dat"));
    EXPECT_FALSE(HighScore_Changed());

    // Emptying the table first means the winner can only come from the file.
    HighScore_Reset();
    HighScore_Init();
    EXPECT_STREQ(HighScore_Name(1), "winner");
    EXPECT_EQ(HighScore_Value(1), 1234);

    // A damaged file in the save folder leaves the table as it was.
    cltest::WriteFile(dir / "hiscore.dat", "HISC\xFF\xFF\xFF\xFF");
    // The stored length is 0xFFFFFFFF in a file of 8 bytes, so loading refuses it.
    HighScore_Reset();
    HighScore_Init();
    EXPECT_STREQ(HighScore_Name(1), "<nobody>");
}

TEST_F(HighScore, RecordsEncodeAsLetterPairsKeyedByTheGameId) {
    // Byte i (1-based) plus (game id + i), each as 'A' + high nibble, 'A' + low nibble.
    int status = -1;
    // The score's 4 bytes and 12 zeros come before the text. The first byte of -2 is 254; 254 +
    // 300 + 1 is 43 modulo 256, or 0x2B, written "CL".
    const std::string expected = cltest::RunPython(R"PY(
import struct, sys
gid, value, text = 300, -2, b'Hi'
raw = struct.pack('<i', value) + bytes(12) + text
sys.stdout.write(''.join(chr(65 + (((b + gid + i + 1) % 256) >> 4)) + chr(65 + ((b + gid + i + 1) % 16)) for i, b in enumerate(raw)))
)PY",
                                                   {}, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(HighScore_EncodeRecord(300, -2, "Hi"), expected);
    int32_t value = 0;
    std::string text;
    ASSERT_TRUE(HighScore_DecodeRecord(300, expected.c_str(), &value, &text));
    EXPECT_EQ(value, -2);
    EXPECT_EQ(text, "Hi");
    // The first is too short for the 16 bytes before the text, the second has an odd letter, and Z
    // lies beyond P, the highest letter a nibble can give.
    for (const char* bad : {"AB", "ABC", "ZZAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})
        EXPECT_FALSE(HighScore_DecodeRecord(300, bad, &value, &text)) << bad;
}

}  // namespace
