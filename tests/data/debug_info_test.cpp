// The debug-information file: its chunk walk, the code table the interpreter reads line tables and sources
// from, the instance names, and the tables it leaves out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "data/data_state.h"
#include "data/debug_info.h"
#include "data/game_file.h"
#include "script/disasm.h"
#include "script/script_state.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace {

class DebugInfoFile : public ::testing::Test {
protected:
    void SetUp() override { DebugInfo_Free(); }
    void TearDown() override { DebugInfo_Free(); }

    // Builds a file with a Python program (its one argument the path) and hands it to the reader.
    void BuildAndRead(const char* builder, const char* name = "game.kxdebug") {
        std::string path = m_dir / name;
        int status = -1;
        std::string output = cltest::RunPython(builder, {path}, &status);
        ASSERT_EQ(status, 0) << output;
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
        ASSERT_NE(image, nullptr);
        DebugInfo_ReadChunks(image, size);
    }

    cltest::TempDir m_dir;
};

// A debug-information file: code 0 has a line table and a source text, code 1 offsets outside the file,
// code 2 a line table at an odd offset.
const char* const kDebugInfoCodes = R"PY(
import struct, sys
source = b"x = 1;\r\ny = 2;\r\n\0"
table = struct.pack("<i", 4) + struct.pack("<4i", 0, 0, 8, 8)
body = bytearray(struct.pack("<I", 3) + bytes(24))
image = bytearray(b"FORM" + bytes(4))
def place(data, align=4):
    while (len(image) + 8 + len(body)) % align:
        body.extend(b"\0")
    at = 8 + 8 + len(body) + 0
    body.extend(data)
    return at
table_at = place(table)
text_at = place(source)
pointer_at = place(struct.pack("<I", text_at))
odd_at = place(b"\0" + table) + 1
struct.pack_into("<II", body, 4, table_at, pointer_at)
struct.pack_into("<II", body, 12, 0xFFFFFF00, 0x7FFFFFFF)
struct.pack_into("<II", body, 20, odd_at, 0)
image += b"DBGI" + struct.pack("<I", len(body)) + body
struct.pack_into("<I", image, 4, len(image) - 8)
open(sys.argv[1], "wb").write(image)
)PY";

// Instance names: 0 a name, 1 the offset 0, 2 an offset past the file, 3 a name that runs to the end of the
// file without its terminating zero (the INST chunk is the file's last).
const char* const kDebugInfoNames = R"PY(
import struct, sys
body = bytearray(struct.pack("<I", 4) + bytes(16))
first = 8 + 8 + len(body)
body += b"inst_1A2B\0"
last = 8 + 8 + len(body)
body += b"unterminated"
struct.pack_into("<4I", body, 4, first, 0, 0xFFFFFF00, last)
image = b"FORM" + struct.pack("<I", 8 + len(body)) + b"INST" + struct.pack("<I", len(body)) + bytes(body)
open(sys.argv[1], "wb").write(image)
)PY";

// Both tables count more entries than their chunks hold; a chunk too short for a count comes between.
const char* const kDebugInfoOverlong = R"PY(
import struct, sys
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body
chunks = (chunk(b"INST", struct.pack("<I", 1)) + chunk(b"SHRT", b"\1\0") +
          chunk(b"DBGI", struct.pack("<III", 2, 0, 0)))
image = b"FORM" + struct.pack("<I", len(chunks)) + chunks
open(sys.argv[1], "wb").write(image)
)PY";

}  // namespace

TEST_F(DebugInfoFile, GivesLineTablesAndSources) {
    BuildAndRead(kDebugInfoCodes);

    uint8_t* lines = nullptr;
    int32_t bytes = 0;
    const char* source = nullptr;
    ASSERT_TRUE(Script_CodeDebugInfo(0, &lines, &bytes, &source));
    EXPECT_EQ(bytes, 16);
    EXPECT_STREQ(source, "x = 1;\r\ny = 2;\r\n");
    VMLineEntry entries[2];
    memcpy(entries, lines, sizeof entries);
    EXPECT_EQ(entries[1].codeOffset, 8);
    EXPECT_EQ(entries[1].sourcePosition, 8);

    EXPECT_FALSE(Script_CodeDebugInfo(1, &lines, &bytes, &source)) << "offsets outside the file are no information";
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(source, nullptr);
    EXPECT_FALSE(Script_CodeDebugInfo(2, &lines, &bytes, &source)) << "a misaligned table is not used";
    EXPECT_FALSE(Script_CodeDebugInfo(3, &lines, &bytes, &source));
    EXPECT_FALSE(Script_CodeDebugInfo(-1, &lines, &bytes, &source));

    // Freed, the file gives the interpreter nothing more.
    DebugInfo_Free();
    EXPECT_FALSE(Script_CodeDebugInfo(0, &lines, &bytes, &source));
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(source, nullptr);
}

TEST_F(DebugInfoFile, NamesInstancesThatEndInsideTheFile) {
    BuildAndRead(kDebugInfoNames);
    EXPECT_STREQ(DebugInfo_InstanceName(0), "inst_1A2B");
    EXPECT_EQ(DebugInfo_InstanceName(1), nullptr) << "offset 0 names nothing";
    EXPECT_EQ(DebugInfo_InstanceName(2), nullptr) << "past the file";
    EXPECT_EQ(DebugInfo_InstanceName(3), nullptr) << "no terminating zero before the file ends";
    EXPECT_EQ(DebugInfo_InstanceName(4), nullptr);
    EXPECT_EQ(DebugInfo_InstanceName(-1), nullptr);

    // A second file takes the first one's place; it has no instance names.
    BuildAndRead(kDebugInfoCodes, "other.kxdebug");
    EXPECT_EQ(DebugInfo_InstanceName(0), nullptr);
}

TEST_F(DebugInfoFile, TablesThatRunPastTheirChunksAreIgnored) {
    cltest::DebugConsoleCapture log;
    BuildAndRead(kDebugInfoOverlong);
    EXPECT_EQ(log.text,
              "Process Chunk: INST   4\n"
              "The debug information's instance names run past their chunk; they are ignored\n"
              "Process Chunk: SHRT   2\n"
              "Process Chunk: DBGI   12\n"
              "The debug information's code table runs past its chunk; it is ignored\n");
    EXPECT_EQ(DebugInfo_InstanceName(0), nullptr);
    uint8_t* lines = nullptr;
    int32_t bytes = 0;
    const char* source = nullptr;
    EXPECT_FALSE(Script_CodeDebugInfo(0, &lines, &bytes, &source));
    EXPECT_EQ(g_Data.debugInfo.image, g_Script.loaded.debugImage) << "the file itself is still kept";
    EXPECT_NE(g_Data.debugInfo.image, nullptr);
}
