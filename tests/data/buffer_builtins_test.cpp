// The buffer built-ins called through the function table: registration, the registry's slots, the
// argument checks and the messages scripts see.
#include <gmock/gmock.h>

#include <functional>

#include "data/buffer_fixture.h"

using namespace buffertest;

namespace {

using BufferBuiltins = BufferTest;

// The position of a row is part of the check: ids have to follow one another in this order, so a
// built-in added, dropped or moved in the registration needs the same change in the table.
TEST_F(BufferBuiltins, RegisterInOrderWithTheirArgumentCounts) {
    const std::pair<const char*, int32_t> rows[] = {
        {"buffer_create", 3}, {"buffer_delete", 1}, {"buffer_write", 3}, {"buffer_read", 2}, {"buffer_poke", 4},
        {"buffer_peek", 3}, {"buffer_seek", 3}, {"buffer_save", 2}, {"buffer_save_ext", 4}, {"buffer_load", 1},
        {"buffer_load_ext", 3}, {"buffer_load_partial", 5}, {"buffer_save_async", 4}, {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1}, {"buffer_async_group_end", 0}, {"buffer_async_group_option", 2},
        {"buffer_copy", 5}, {"buffer_fill", 5}, {"buffer_get_size", 1}, {"buffer_tell", 1}, {"buffer_resize", 2},
        {"buffer_md5", 3}, {"buffer_sha1", 3}, {"buffer_base64_encode", 3}, {"buffer_base64_decode", 1},
        {"buffer_base64_decode_ext", 3}, {"buffer_sizeof", 1}, {"buffer_get_address", 1},
        {"buffer_get_surface", 5}, {"buffer_set_surface", 5},
    };
    // Ids are compared relative to that of buffer_create, so the test holds whatever number the
    // family starts at. For example, buffer_write in row 2 must have the id first + 2.
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("buffer_create", &first));
    for (size_t i = 0; i < std::size(rows); ++i) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(rows[i].first, &id)) << rows[i].first;
        EXPECT_EQ(id, first + int32_t(i)) << rows[i].first;
        EXPECT_EQ(Code_Function_Get(id)->argCount, rows[i].second) << rows[i].first;
    }
}

// Create goes through buffer_create and returns the index a script would get, so the expected
// numbers are slot numbers.
TEST_F(BufferBuiltins, SlotsAreReusedLowestFirstAndTheRegistryDoubles) {
    EXPECT_EQ(Create(4, buffer_fixed), 0);
    EXPECT_EQ(Create(4, buffer_grow), 1);
    EXPECT_EQ(Create(4, buffer_fast), 2);
    Call("buffer_delete", {R(1)});
    // Slot 1 was freed while 0 and 2 stayed taken, so the new buffer goes into the gap and not
    // into slot 3.
    EXPECT_EQ(Create(4, buffer_vbuffer), 1);
    EXPECT_EQ(g_Data.buffers.capacity, 32);
    // Slots 0 to 2 are live, so 29 more buffers fill the registry up to index 31. The next one
    // finds no free slot and doubles the capacity from 32 to 64.
    for (int32_t i = 3; i < 32; ++i) ASSERT_EQ(Create(1, buffer_fixed), i);
    EXPECT_EQ(Create(1, buffer_fixed), 32);
    EXPECT_EQ(g_Data.buffers.capacity, 64);
    // With a capacity of 64 the last slot is 63, so 64 is the first index past the end. Both
    // bounds give null.
    EXPECT_EQ(Buffer_Get(64), nullptr);
    EXPECT_EQ(Buffer_Get(-1), nullptr);
    // Slot 2 was filled before the registry grew, so this also shows that the object and its class
    // outlast the doubling.
    EXPECT_NE(dynamic_cast<Buffer_Fast*>(Buffer_Get(2)), nullptr);
    // A never-used index is ignored silently; a buffer in use is kept.
    Call("buffer_delete", {R(50)});
    // A count above zero makes buffer_delete refuse with one error and leave the slot filled.
    Buffer_Get(0)->inUseCount = 1;
    Call("buffer_delete", {R(0)});
    EXPECT_EQ(Errors("Cannot delete buffer, it's in use"), 1);
    EXPECT_NE(Buffer_Get(0), nullptr);
    // The count goes back to zero so that the buffer is not still marked as in use at teardown.
    Buffer_Get(0)->inUseCount = 0;
    // The captured text still holds the output of the delete of index 50, which must not have
    // reported an illegal index.
    EXPECT_EQ(output.text.find("Illegal"), std::string::npos);
}

TEST_F(BufferBuiltins, ArgumentChecksReportNonFatallyAndKeepTheInitialResult) {
    // This buffer takes slot 0 and stays the sole one, so indexes 7 and 9 in the table name no
    // buffer.
    const int32_t b = Create(8, buffer_fixed);
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* message;
        // The result as Show prints it. It is what the script receives after the error, and it
        // differs by built-in: -1, 0, a null string or a pointer.
        const char* result;
    };
    // The checks look at the kind of a value as well as its number: buffer_get_size refuses I32(b)
    // although it holds a valid index, because indexes are expected as reals.
    const Case cases[] = {
        {"buffer_create", {R(0.5), R(0), R(1)}, "buffer_create: Illegal size", "-1"},
        {"buffer_create", {R(NAN), R(0), R(1)}, "buffer_create: Illegal size", "-1"},
        {"buffer_create", {R(4), R(0), R(1024.5)}, "buffer_create: Illegal alignment size", "-1"},
        {"buffer_create", {R(4), R(0), R(0)}, "buffer_create: Illegal alignment size", "-1"},
        {"buffer_create", {R(4), R(0)}, "buffer_create: Illegal argument count", "-1"},
        {"buffer_create", {R(4), I32(0), R(1)}, "buffer_create: Illegal argument type", "-1"},
        {"buffer_get_size", {I32(b)}, "Illegal argument type", "-1"},
        {"buffer_get_size", {B(true)}, "Illegal argument type", "-1"},
        {"buffer_get_size", {R(9)}, "Illegal Buffer Index", "-1"},
        {"buffer_tell", {R(b), R(1)}, "Illegal argument count", "-1"},
        {"buffer_write", {R(b), R(buffer_string), R(5)}, "Wrong csl type for buffer type", "-1"},
        {"buffer_write", {R(b), R(buffer_u8), S("x")}, "Wrong csl type for buffer type", "-1"},
        {"buffer_write", {R(b), R(buffer_u8), I32(1)}, "Wrong csl type for buffer type", "-1"},
        {"buffer_save", {R(b), R(1)}, "Illegal argument type", "0"},
        {"buffer_load", {R(1)}, "Illegal argument type", "-1"},
        {"buffer_load", {S("missing.bin")}, "Cannot load buffer file", "-1"},
        {"buffer_copy", {R(b), R(0), R(1), R(b), R(0)}, "Source and Destination buffers can't be the same", "0"},
        {"buffer_copy", {R(b), R(0), R(1), R(7), R(0)}, "Illegal Source Buffer Index", "0"},
        {"buffer_md5", {R(9), R(0), R(1)}, "Illegal Buffer Index", "string(null)"},
        {"buffer_sha1", {R(b), R(0)}, "Illegal argument count", "string(null)"},
        {"buffer_base64_encode", {R(9), R(0), R(1)}, "Illegal Buffer Index", "-1"},
        {"buffer_sizeof", {S("u8")}, "Illegal argument type", "-1"},
        {"buffer_get_address", {R(9)}, "buffer_get_address: Illegal Buffer Index", "ptr"},
        {"buffer_get_surface", {R(b), R(0), R(0), R(0), R(0)}, "Error in buffer_get_surface(): surface does not exist", "-1"},
        {"buffer_set_surface", {R(9), R(0), R(0), R(0), R(0)}, "Error in buffer_set_surface(): Illegal Buffer Index", "-1"},
        {"buffer_set_surface", {R(b), R(0), R(0), R(0)}, "Error in buffer_set_surface(): Illegal argument count", "-1"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count of exactly one below cannot include a message
        // from an earlier row.
        output.text.clear();
        EXPECT_EQ(Run(c.name, c.args), c.result) << c.name << " " << c.message;
        EXPECT_EQ(Errors(c.message), 1) << c.name << " " << c.message << "\n" << output.text;
        EXPECT_FALSE(g_Script.errors.errorsFinal);
    }
    // A failed load took no slot.
    EXPECT_EQ(Create(1, buffer_fixed), 1);
}

TEST_F(BufferBuiltins, TypedAccessThroughTheBuiltIns) {
    // With four bytes aligned to 2, the u8 lands at offset 0 and the u16 skips byte 1 to land at
    // 2, which leaves the position at 4.
    const int32_t b = Create(4, buffer_fixed, 2);
    EXPECT_EQ(Run("buffer_write", {R(b), R(buffer_text), B(true)}), "-1");  // a bool has no text
    EXPECT_EQ(Run("buffer_write", {R(b), R(buffer_u8), R(1)}), "0");
    EXPECT_EQ(Run("buffer_write", {R(b), R(buffer_u16), B(true)}), "0");
    EXPECT_EQ(Run("buffer_tell", {R(b)}), "4");
    // The position is already at the end of a fixed buffer, so the write has no room and returns
    // -2, distinct from the -1 of a value of the wrong kind.
    EXPECT_EQ(Run("buffer_write", {R(b), R(buffer_u8), R(1)}), "-2");
    EXPECT_EQ(Run("buffer_seek", {R(b), R(0), R(0)}), "0");
    EXPECT_EQ(Run("buffer_read", {R(b), R(buffer_u8)}), "1");
    // Reads align as writes do: after the u8 the position is 1, and the u16 is taken from offset
    // 2.
    EXPECT_EQ(Run("buffer_read", {R(b), R(buffer_u16)}), "1");
    output.text.clear();
    EXPECT_EQ(Run("buffer_read", {R(b), R(buffer_u8)}), "0");
    EXPECT_EQ(Errors("Attempting to read from outside the buffer, returning 0"), 1);
    EXPECT_EQ(Run("buffer_seek", {R(b), R(0), R(0)}), "0");
    output.text.clear();
    // Unlike the read past the end above, this one gives 0 without a message, hence the clearing
    // just before it.
    EXPECT_EQ(Run("buffer_read", {R(b), R(buffer_f16)}), "0");
    EXPECT_EQ(output.text, "");
    EXPECT_EQ(Run("buffer_poke", {R(b), R(3), R(buffer_u8), R(9)}), "0");
    EXPECT_EQ(Run("buffer_peek", {R(b), R(3), R(buffer_u8)}), "9");
    EXPECT_EQ(Run("buffer_sizeof", {R(buffer_f16)}), "2");
    EXPECT_EQ(Run("buffer_get_size", {R(b)}), "4");
    Call("buffer_resize", {R(b), R(6)});
    EXPECT_EQ(Run("buffer_get_size", {R(b)}), "6");
    // A negative size is refused, and the buffer keeps its six bytes.
    Call("buffer_resize", {R(b), R(-3)});
    EXPECT_EQ(Run("buffer_get_size", {R(b)}), "6");
    // A length of -1 means the whole buffer. The value goes to offsets 0, 2 and 4, and the gaps
    // are written as zeros, which also wipes the 9 poked at offset 3.
    Call("buffer_fill", {R(b), R(0), R(buffer_u8), R(5), R(-1)});
    EXPECT_EQ(Hex(*Buffer_Get(b)), "050005000500");
    EXPECT_EQ(Call("buffer_get_address", {R(b)}).v.val.pointer, Buffer_Get(b)->data);
    EXPECT_EQ(Run("buffer_md5", {R(b), R(0), R(-1)}), "\"" + cltest::RunPython(
        "import hashlib; print(hashlib.md5(bytes.fromhex('050005000500')).hexdigest(), end='')") + "\"");
    // Base64: four characters decode into seven bytes.
    const int32_t decoded = static_cast<int32_t>(Call("buffer_base64_decode", {S("YWJj")}).v.val.real);
    ASSERT_NE(Buffer_Get(decoded), nullptr);
    // The size is the text length * 3 / 4 + 4, here 4 * 3 / 4 + 4 = 7: the three bytes of "abc"
    // and four zeros.
    EXPECT_EQ(Hex(*Buffer_Get(decoded)), "61626300000000");
    EXPECT_EQ(Run("buffer_base64_encode", {R(decoded), R(0), R(3)}), "\"YWJj\"");
    // The text decodes to the single byte ff, which goes into the last byte of the six. The buffer
    // is fixed, so its size stays the same.
    Call("buffer_base64_decode_ext", {R(b), S("/w=="), R(5)});
    EXPECT_EQ(Hex(*Buffer_Get(b)), "0500050005ff");
    // Copies between buffers.
    const int32_t grow = Create(1, buffer_grow);
    // The grow buffer starts at one byte and ends at exactly offset plus count, 2 + 3 = 5, with
    // zeros before the copied bytes.
    Call("buffer_copy", {R(decoded), R(0), R(3), R(grow), R(2)});
    EXPECT_EQ(Hex(*Buffer_Get(grow)), "0000616263");
}

TEST_F(BufferBuiltins, AnUnknownBufferTypeIsFatal) {
    // Each case ends its process with exit code 1, so they run apart from the test, whose own
    // registry is still empty at the end.
    const std::vector<cltest::FatalOutcome> outcomes = cltest::RunFatalCases({
        [] { Call("buffer_create", {R(4), R(7), R(1)}); },
        [] { Call("buffer_create", {R(4), R(-1), R(1)}); },
    });
    for (const cltest::FatalOutcome& o : outcomes) {
        EXPECT_FALSE(o.returned);
        EXPECT_EQ(o.exitCode, 1) << o.err;
        EXPECT_THAT(o.err, testing::HasSubstr("Unknown buffer type, should be one of buffer_fixed, buffer_grow, "
                                              "buffer_wrap, buffer_fast, buffer_vbuffer"));
    }
    EXPECT_EQ(Buffer_Get(0), nullptr);
}

using BufferBuiltinFiles = BufferFileTest;

TEST_F(BufferBuiltinFiles, SaveAndLoadWholeAndPartialFiles) {
    const int32_t b = Create(6, buffer_fixed);
    Buffer_Get(b)->WriteBytes("abcdef", 1, 6);
    Call("buffer_save", {R(b), S("all.bin")});
    // Offset 2 and length 3 select "cde" out of "abcdef".
    Call("buffer_save_ext", {R(b), S("part.bin"), R(2), R(3)});
    EXPECT_EQ(cltest::ReadFile(V + "all.bin"), "abcdef");
    EXPECT_EQ(cltest::ReadFile(V + "part.bin"), "cde");
    const int32_t loaded = static_cast<int32_t>(Call("buffer_load", {S("all.bin")}).v.val.real);
    // The source buffer holds slot 0, so the loaded one must be 1. The calls below depend on this
    // index.
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(Hex(*Buffer_Get(loaded)), cltest::ToHex("abcdef", 6));
    EXPECT_EQ(Buffer_Get(loaded)->type, buffer_grow);
    // A loaded buffer is a grow buffer, so three bytes at offset 4 overwrite "ef" and extend the
    // size from 6 to 7.
    Call("buffer_load_ext", {R(loaded), S("part.bin"), R(4)});
    EXPECT_EQ(Hex(*Buffer_Get(loaded)), cltest::ToHex("abcdcde", 7));
    // The arguments after the name are the file offset, the length and the buffer offset: the one
    // byte at 4, "e", replaces the first "a".
    Call("buffer_load_partial", {R(loaded), S("all.bin"), R(4), R(1), R(0)});
    EXPECT_EQ(Hex(*Buffer_Get(loaded)), cltest::ToHex("ebcdcde", 7));
    // An empty file loads as an empty buffer.
    cltest::WriteFile(G + "empty.bin", "");
    const int32_t empty = static_cast<int32_t>(Call("buffer_load", {S("empty.bin")}).v.val.real);
    // An empty file still takes a slot and gives a valid index, unlike a missing one, which
    // returns -1.
    ASSERT_NE(Buffer_Get(empty), nullptr);
    EXPECT_EQ(Buffer_Get(empty)->size, 0);
    EXPECT_EQ(output.text.find("Cannot load"), std::string::npos);
}

}  // namespace
