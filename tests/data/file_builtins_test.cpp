// Whole-file handles and the numbered binary and text files, over real files in a game folder and a
// save area.
#include <cmath>
#include <cstring>
#include <string>

#include "data/file_fixtures.h"
#include "data/file_handle.h"

using namespace filetest;
using cltest::ReadFile;
using cltest::WriteFile;

namespace {

using FileHandles = FileTest;

TEST_F(FileHandles, OpenModesReadWriteAndReplace) {
    WriteFile(game + "shipped.bin", "abc");
    // "rb" of an empty file: size 0, at its end at once.
    WriteFile(save + "empty.bin", "");
    FileHandle* h = FileHandle_Open("empty.bin", "rb");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->size, 0);
    EXPECT_TRUE(FileHandle_AtEnd(h));
    FileHandle_Close(h);

    EXPECT_EQ(FileHandle_Open("missing.bin", "rb"), nullptr);
    EXPECT_EQ(FileHandle_Open("shipped.bin", "b"), nullptr) << "no letter asks for anything";

    // "a+" on a missing file: empty, created at close in the save area only.
    h = FileHandle_Open("made.txt", "a+");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->size, 0);
    // Seven characters go in and nine bytes are counted: the two bare line feeds gain a carriage
    // return, while the pair after b is kept as it is.
    EXPECT_EQ(FileHandle_WriteText(h, "a\nb\r\nc\n"), 9);
    EXPECT_FALSE(Exists(save + "made.txt")) << "nothing reaches the disk before the close";
    EXPECT_TRUE(FileHandle_Close(h));
    EXPECT_EQ(ReadFile(save + "made.txt"), "a\r\nb\r\nc\r\n");

    // "rw" of a shipped file writes the changed copy to the save area; the shipped one stays.
    h = FileHandle_Open("shipped.bin", "rw");
    ASSERT_TRUE(h);
    EXPECT_EQ(FileHandle_ReadChar(h), 'a');
    // The read moved the position to 1, and the write shares it, so the b is replaced.
    FileHandle_Write("Z", 1, 1, h);
    FileHandle_Close(h);
    EXPECT_EQ(ReadFile(game + "shipped.bin"), "abc");
    EXPECT_EQ(ReadFile(save + "shipped.bin"), "aZc");
    // The save area's copy now shadows the shipped file.
    h = FileHandle_Open("shipped.bin", "rb");
    ASSERT_TRUE(h);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h->data), 3), "aZc");
    FileHandle_Discard(h);
}

TEST_F(FileHandles, ByteOrderMarkSeekAndReads) {
    WriteFile(save + "bom.txt", "\xEF\xBB\xBF");
    // Text mode steps over the mark, which leaves nothing to read; binary mode below keeps all
    // three bytes.
    FileHandle* h = FileHandle_Open("bom.txt", "rt");
    EXPECT_TRUE(FileHandle_AtEnd(h));
    FileHandle_Discard(h);
    h = FileHandle_Open("bom.txt", "rb");
    EXPECT_EQ(h->size, 3);
    EXPECT_EQ(FileHandle_Tell(h), 0);
    // The cases run in order, as each starts where the last one left the cursor. The size is 3.
    // Origin 2 counts back from the end, so 1 gives 2, and the result is held within 0 to 3.
    // Origin 0 may pass the end, here to 10, but not go below 0. Origin 1 is relative: 10 minus 20
    // stops at 0. The unknown origin 7 leaves the 3 reached before it.
    struct {
        int32_t offset, origin, expected;
    } seeks[] = {{5, 2, 0}, {1, 2, 2}, {-4, 2, 3}, {2, 7, 3}, {-9, 0, 0}, {10, 0, 10}, {-20, 1, 0}, {2, 1, 2}};
    for (const auto& s : seeks) EXPECT_EQ(FileHandle_Seek(h, s.offset, s.origin), s.expected) << s.offset << "," << s.origin;
    FileHandle_Seek(h, 2, 0);
    EXPECT_EQ(FileHandle_ReadChar(h), 0xBF);
    EXPECT_EQ(FileHandle_ReadChar(h), -1);
    EXPECT_EQ(FileHandle_Tell(h), 4) << "the end marker still advances";
    uint8_t bytes[8];
    EXPECT_EQ(FileHandle_Read(bytes, 1, 8, h), 0);
    FileHandle_Seek(h, 0, 0);
    // The result counts bytes, not items: four items of 2 bytes are asked for, and the 3 bytes
    // there are come back as 3.
    EXPECT_EQ(FileHandle_Read(bytes, 2, 4, h), 3);
    FileHandle_Discard(h);
}

TEST_F(FileHandles, ReadRealParsesInTheCLocale) {
    cltest::ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
    // A German locale has the comma as its decimal sign; here the comma has to end the number, so
    // -3,5 reads as -3, a comma and 5.
    const char* text = "  12.5e1\n-3,5 +.25 nan -inf x7";
    FileHandle* h = FileHandle_FromBytes(text, int32_t(strlen(text)));
    double v = 0;
    struct {
        // Includes the blanks before the number: two plus the six characters of 12.5e1 make 8, and
        // the line feed plus -3 make 3.
        int32_t consumed;
        double value;
    } reads[] = {{8, 125.0}, {3, -3.0}};
    for (const auto& r : reads) {
        EXPECT_EQ(FileHandle_ReadReal(h, &v), r.consumed);
        EXPECT_EQ(v, r.value);
    }
    EXPECT_EQ(FileHandle_ReadChar(h), ',');
    FileHandle_ReadReal(h, &v);
    EXPECT_EQ(v, 5.0);
    FileHandle_ReadReal(h, &v);
    EXPECT_EQ(v, 0.25);
    FileHandle_ReadReal(h, &v);
    EXPECT_TRUE(std::isnan(v));
    FileHandle_ReadReal(h, &v);
    EXPECT_EQ(v, -INFINITY);
    EXPECT_EQ(FileHandle_ReadReal(h, &v), 1) << "only the blank before x";
    // A failed read still sets the result: v held minus infinity before this call.
    EXPECT_EQ(v, 0.0);
    FileHandle_Discard(h);
}

TEST_F(FileHandles, ByteByByteWritesGrowGeometrically) {
    FileHandle* h = FileHandle_Open("big.bin", "wb");
    int grows = 0;
    int32_t capacity = h->capacity;
    for (int i = 0; i < 1 << 20; i++) {
        uint8_t b = uint8_t(i);
        ASSERT_EQ(FileHandle_Write(&b, 1, 1, h), 1);
        if (h->capacity != capacity) grows++, capacity = h->capacity;
    }
    EXPECT_EQ(h->size, 1 << 20);
    // Over a million one-byte writes may grow the buffer at most 20 times, a bound that growth by
    // a small fixed step could not meet.
    EXPECT_LE(grows, 20);
    // A seek past the end then a write leaves zeros in the gap.
    FileHandle_Seek(h, (1 << 20) + 4, 0);
    FileHandle_Write("x", 1, 1, h);
    EXPECT_EQ(h->size, (1 << 20) + 5);
    EXPECT_EQ(h->data[(1 << 20) + 1], 0);
    // 65536 times 65536 is 2 to the 32nd, which wraps to 0 in 32 bits, so the refusal cannot rest
    // on a 32-bit product.
    EXPECT_EQ(FileHandle_Write("x", 1 << 16, 1 << 16, h), 0) << "past the largest file";
    FileHandle_Discard(h);
}

// A file too large to be read whole is not opened to be extended or changed either: the copy written back at the
// close would hold only what the game wrote, and replace the file.
TEST_F(FileHandles, AFileTooLargeToReadIsNotOpenedToChange) {
    // 2 to the 31st is one more than an int32_t size can hold.
    const uintmax_t huge = uintmax_t(1) << 31;
    for (const std::string& path : {save + "huge.txt", game + "shipped_huge.txt"}) {
        WriteFile(path, "");
        std::filesystem::resize_file(path, huge);  // sparse: no disk space is taken
    }
    const struct {
        const char* name;
        const char* mode;
    } changes[] = {{"huge.txt", "a+"}, {"huge.txt", "rw"}, {"huge.txt", "rb+"}, {"shipped_huge.txt", "a+"}};
    for (const auto& c : changes) {
        FileHandle* h = FileHandle_Open(c.name, c.mode);
        EXPECT_EQ(h, nullptr) << c.name << " " << c.mode;
        // The check above does not end the test, so a handle that was opened after all is still
        // closed, and the size check below would then show a replaced file.
        FileHandle_Close(h);
    }
    EXPECT_EQ(Real(F_FileTextOpenAppend, {S("huge.txt")}), -1);
    EXPECT_EQ(Real(F_FileBinOpen, {S("huge.txt"), R(2)}), -1);
    // This interface hands back no slot, so the refusal shows in its effect: the write must find
    // no open file, and File_CloseAll must have nothing to put over the huge one.
    Call(F_FileOpenAppend, {S("huge.txt")});
    Call(F_FileWriteString, {S("lost?")});
    File_CloseAll();
    EXPECT_EQ(std::filesystem::file_size(save + "huge.txt"), huge);
    EXPECT_FALSE(Exists(save + "shipped_huge.txt"));
    // A file that is only missing is still made.
    const double made = Real(F_FileTextOpenAppend, {S("new.txt")});
    // Here the open has to tell a missing file from one that cannot be read whole: the first
    // starts empty, the second is refused.
    Call(F_FileTextWriteString, {R(made), S("new")});
    Call(F_FileTextClose, {R(made)});
    EXPECT_EQ(ReadFile(save + "new.txt"), "new");
}

using BinaryFiles = FileTest;

TEST_F(BinaryFiles, SlotsModesAndErrors) {
    WriteFile(game + "data.bin", "\x01\x02");
    // Modes are 0 to read, 1 to write and 2 for both.
    EXPECT_EQ(Real(F_FileBinOpen, {S("missing.bin"), R(0)}), -1);
    EXPECT_NE(debug.text.find("Error opening binary file missing.bin\n"), std::string::npos);

    const double reader = Real(F_FileBinOpen, {S("data.bin"), R(0)});
    EXPECT_EQ(reader, 1) << "the first slot handed out is 1";
    EXPECT_EQ(Real(F_FileBinSize, {R(reader)}), 2);
    EXPECT_EQ(Real(F_FileBinReadByte, {R(reader)}), 1);
    EXPECT_EQ(Real(F_FileBinReadByte, {R(reader)}), 2);
    // Past the end the byte reads as 0, the same as a stored zero byte, and the reported error
    // tells them apart. Errors adds up over the test, which is why the same message is later
    // counted as 2.
    EXPECT_EQ(Real(F_FileBinReadByte, {R(reader)}), 0);
    EXPECT_EQ(Errors("Error reading byte."), 1);
    Call(F_FileBinWriteByte, {R(reader), R(7)});
    EXPECT_EQ(Real(F_FileBinSize, {R(reader)}), 2) << "mode 0 writes nothing";
    Call(F_FileBinClose, {R(reader)});
    EXPECT_FALSE(Exists(save + "data.bin"));

    const double writer = Real(F_FileBinOpen, {S("sub/out.bin"), R(1)});
    EXPECT_EQ(writer, 1);
    // Seeking past the end of an empty file is allowed. The write then leaves zeros in bytes 0 to
    // 2, and 0x141 is cut to its low byte 0x41, the letter A, so the size is 4.
    Call(F_FileBinSeek, {R(writer), R(3)});
    Call(F_FileBinWriteByte, {R(writer), R(0x141)});
    EXPECT_EQ(Real(F_FileBinSize, {R(writer)}), 4);
    EXPECT_EQ(Real(F_FileBinPosition, {R(writer)}), 4);
    EXPECT_EQ(Real(F_FileBinReadByte, {R(writer)}), 0);
    EXPECT_EQ(Errors("Error reading byte."), 2) << "mode 1 reads nothing";
    EXPECT_FALSE(Exists(save + "sub/out.bin"));
    Call(F_FileBinClose, {R(writer)});
    // The length is given because the expected content starts with zero bytes, which would end a C
    // string.
    EXPECT_EQ(ReadFile(save + "sub/out.bin"), std::string("\0\0\0A", 4));

    // Rewrite empties the file and makes it write-only.
    const double both = Real(F_FileBinOpen, {S("sub/out.bin"), R(2)});
    Call(F_FileBinRewrite, {R(both)});
    Call(F_FileBinWriteByte, {R(both), R('z')});
    Call(F_FileBinClose, {R(both)});
    EXPECT_EQ(ReadFile(save + "sub/out.bin"), "z");

    // Slot 40 lies above the 31 slots, and the -3 and 0 used below lie under the first one. These
    // calls must report the error of their own operation and go no further.
    for (BuiltinRoutine routine : {F_FileBinPosition, F_FileBinSize, F_FileBinReadByte}) Call(routine, {R(40)});
    EXPECT_EQ(Errors("File is not opened."), 3);
    Call(F_FileBinClose, {R(-3)});
    Call(F_FileBinRewrite, {R(0)});
    EXPECT_EQ(Errors("Trying to close unopened file."), 1);
    EXPECT_EQ(Errors("Trying to rewrite unopened file."), 1);
}

TEST_F(BinaryFiles, ThirtyOneSlotsAtMost) {
    // Nothing is closed in the loop, so each open takes the next slot and the table is full after
    // 31.
    for (int i = 1; i <= 31; i++) EXPECT_EQ(Real(F_FileBinOpen, {S(("f" + std::to_string(i)).c_str()), R(1)}), i);
    EXPECT_EQ(Real(F_FileBinOpen, {S("f32"), R(1)}), -1);
    EXPECT_EQ(Errors("Cannot open another file (maximum exceeded)."), 1);
    EXPECT_EQ(Real(F_FileTextOpenWrite, {S("t")}), 1) << "the text table is its own";
}

using TextFiles = FileTest;

TEST_F(TextFiles, ReadStringsLinesNumbersAndEnds) {
    WriteFile(game + "lines.txt", "\xEF\xBB\xBF" "ab\r\ncd");
    const double f = Real(F_FileTextOpenRead, {S("lines.txt")});
    ASSERT_EQ(f, 1);
    // ReadString stops in front of the line end and leaves it for Readln, which returns the rest
    // of the line with its CR LF. At the end of the file Readln gives an empty string.
    EXPECT_EQ(Text(F_FileTextReadString, {R(f)}), "ab");
    EXPECT_EQ(Real(F_FileTextEoln, {R(f)}), 1);
    EXPECT_EQ(Text(F_FileTextReadln, {R(f)}), "\r\n");
    EXPECT_EQ(Text(F_FileTextReadString, {R(f)}), "cd");
    EXPECT_EQ(Real(F_FileTextEof, {R(f)}), 1);
    EXPECT_EQ(Text(F_FileTextReadln, {R(f)}), "");
    Call(F_FileTextClose, {R(f)});
    Call(F_FileTextReadString, {R(f)});
    EXPECT_EQ(Errors("File is not opened for reading."), 1);

    // The same file through a binary slot keeps its byte-order mark.
    const double b = Real(F_FileBinOpen, {S("lines.txt"), R(0)});
    EXPECT_EQ(Real(F_FileBinReadByte, {R(b)}), 0xEF);

    const double s = Real(F_FileTextOpenFromString, {S("  4.5 7\nnext\xFFline")});
    EXPECT_EQ(Real(F_FileTextReadReal, {R(s)}), 4.5);
    // Skips the blank before the 7 and stops at the line feed, so the next Readln returns just
    // that.
    EXPECT_EQ(Real(F_FileTextReadReal, {R(s)}), 7);
    EXPECT_EQ(Text(F_FileTextReadln, {R(s)}), "\n");
    EXPECT_EQ(Text(F_FileTextReadString, {R(s)}), "nextline") << "0xFF is never part of the text";
    EXPECT_EQ(Real(F_FileTextOpenFromString, {R(3)}), -1);
    EXPECT_NE(debug.text.find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
    EXPECT_EQ(Real(F_FileTextOpenRead, {S("nothere.txt")}), -1);
    EXPECT_NE(debug.text.find("ERROR!!! :: Failed to open file: nothere.txt\n"), std::string::npos);
}

TEST_F(TextFiles, WritesAppendAndCrLf) {
    const double f = Real(F_FileTextOpenWrite, {S("notes/out.txt")});
    Call(F_FileTextWriteString, {R(f), S("one\ntwo")});
    Call(F_FileTextWriteln, {R(f)});
    Call(F_FileTextWriteReal, {R(f), R(0.5)});
    Call(F_FileTextWriteReal, {R(f), R(1234567.0)});
    Call(F_FileTextReadString, {R(f)});
    EXPECT_EQ(Errors("File is not opened for reading."), 1);
    Call(F_FileTextClose, {R(f)});
    // A real is written with six significant digits and a blank after it: 1234567 becomes 1.23457
    // with a three-digit exponent.
    EXPECT_EQ(ReadFile(save + "notes/out.txt"), "one\r\ntwo\r\n0.5 1.23457e+006 ");
    Call(F_FileTextWriteString, {R(f), S("late")});
    EXPECT_EQ(Errors("File not opened for writing."), 1);

    // Appending to a shipped file writes the extended copy into the save area.
    WriteFile(game + "log.txt", "start\r\n");
    const double a = Real(F_FileTextOpenAppend, {S("log.txt")});
    Call(F_FileTextWriteString, {R(a), S("more")});
    Call(F_FileTextClose, {R(a)});
    EXPECT_EQ(ReadFile(game + "log.txt"), "start\r\n");
    EXPECT_EQ(ReadFile(save + "log.txt"), "start\r\nmore");
    Call(F_FileTextClose, {R(32)});
    EXPECT_EQ(Errors("Trying to close text file that has not been opened."), 1);
}

TEST_F(TextFiles, FilesStillOpenAtShutDownAreWritten) {
    const double t = Real(F_FileTextOpenWrite, {S("t.txt")});
    Call(F_FileTextWriteString, {R(t), S("text")});
    const double b = Real(F_FileBinOpen, {S("b.bin"), R(1)});
    Call(F_FileBinWriteByte, {R(b), R('b')});
    Call(F_FileOpenWrite, {S("single.txt")});
    Call(F_FileWriteString, {S("single\n")});
    Call(F_IniOpen, {S("open.ini")});
    Call(F_IniWriteString, {S("s"), S("k"), S("v")});
    // None of the four was closed, so this call has to write them out: a text slot, a binary slot,
    // the single file and the open ini.
    File_CloseAll();
    EXPECT_EQ(ReadFile(save + "t.txt"), "text");
    EXPECT_EQ(ReadFile(save + "b.bin"), "b");
    EXPECT_EQ(ReadFile(save + "single.txt"), "single\r\n");
    EXPECT_EQ(ReadFile(save + "open.ini"), "[s]\r\nk=\"v\"\r\n");
    EXPECT_EQ(Real(F_FileTextOpenWrite, {S("again.txt")}), 1) << "every slot is free again";
}

using SingleFile = FileTest;

TEST_F(SingleFile, LinesPiecesEndAndTextMode) {
    WriteFile(game + "two.txt", "first\r\nsecond\nlast");
    Call(F_FileOpenRead, {S("two.txt")});
    // Here ReadString takes the line end along and drops it, so the next Readln starts at
    // "second"; the numbered text files leave it in place.
    EXPECT_EQ(Text(F_FileReadString), "first");
    EXPECT_EQ(Text(F_FileReadln), "second\n") << "CR LF reads as LF";
    EXPECT_EQ(Real(F_FileEof), 0);
    EXPECT_EQ(Text(F_FileReadString), "last");
    EXPECT_EQ(Real(F_FileEof), 1);
    EXPECT_EQ(Text(F_FileReadString), "");
    Call(F_FileClose);

    WriteFile(game + "long.txt", std::string(2000, 'x') + "\n");
    Call(F_FileOpenRead, {S("long.txt")});
    // One read returns at most 1024 characters, and the next goes on in the same line with the 976
    // left of 2000.
    EXPECT_EQ(Text(F_FileReadString).size(), 1024u);
    EXPECT_EQ(Text(F_FileReadString).size(), 976u);

    WriteFile(game + "n.txt", "\r\n  2.5\n");
    // The long file was not closed: a new open takes its place. The real is found behind an empty
    // line and blanks.
    Call(F_FileOpenRead, {S("n.txt")});
    EXPECT_EQ(Real(F_FileReadReal), 2.5);

    Call(F_FileOpenRead, {S("missing.txt")});
    // After the failed open no file is current, not even the one opened before. The two calls word
    // their errors differently, so each message is counted once.
    Call(F_FileEof);
    EXPECT_EQ(Errors("File is not opened for reading."), 1);
    Call(F_FileReadString);
    EXPECT_EQ(Errors("File not opened for reading."), 1);

    Call(F_FileOpenWrite, {S("w.txt")});
    Call(F_FileWriteReal, {R(3.14159)});
    Call(F_FileWriteln);
    Call(F_FileWriteString, {S("a\r\nb")});
    Call(F_FileClose);
    // The real is padded to ten places with four decimals. A line feed gains a carriage return
    // even where it has one, so CR LF becomes CR CR LF, while FileHandle_WriteText keeps such a
    // pair.
    EXPECT_EQ(ReadFile(save + "w.txt"), "    3.1416\r\na\r\r\nb");
    Call(F_FileOpenAppend, {S("w.txt")});
    Call(F_FileWriteString, {S("!")});
    Call(F_FileClose);
    EXPECT_EQ(ReadFile(save + "w.txt"), "    3.1416\r\na\r\r\nb!");

    // Through the sandbox: a name that climbs out is refused, and nothing is written there.
    Call(F_FileOpenWrite, {S("/etc/cl_single_test.txt")});
    EXPECT_EQ(Errors("Error opening file for writing."), 1);
    Call(F_FileWriteString, {S("x")});
    EXPECT_EQ(Errors("File not opened for writing."), 1);
    Call(F_FileOpenAppend, {S("")});
    EXPECT_EQ(Errors("Error opening file for appending."), 1);
}

}  // namespace
