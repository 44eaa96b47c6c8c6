// Asynchronous buffer saves and loads: files written and read in the pass after the call, groups, the
// save/load event with its map, and the misuse that ends the game.
#include <gmock/gmock.h>

#include <filesystem>

#include "data/async_requests.h"
#include "data/buffer_fixture.h"
#include "data/ds_map.h"
#include "data/ds_services.h"
#include "net/buffer_async.h"
#include "net/net_state.h"
#include "world/world_state.h"

using namespace buffertest;
namespace fs = std::filesystem;

namespace {

// One save/load event, with its map turned to text while the map still exists.
struct BufferFired {
    int32_t subtype;
    std::string map;
};
std::vector<BufferFired> s_bufferFired;

// Gives "no map" for a dead index and "absent" for a missing key, so neither can pass for a value.
std::string BufferLookup(int32_t map, const char* key) {
    CDS_Map* m = DsMap_FromIndex(map);
    if (!m) return "no map";
    Val k = S(key);
    SDsMapEntry* e = m->Find(&k);
    return e ? Show(&e->value) : "absent";
}

// Works only inside a pass: Pass hands the address of this same asyncLoad to the list, which sets
// it just for the length of each event.
void BufferRecord(int32_t subtype) {
    const int32_t map = g_World.variables.asyncLoad;
    s_bufferFired.push_back({subtype, "id=" + BufferLookup(map, "id") + " status=" + BufferLookup(map, "status") +
                                    " error=" + BufferLookup(map, "error")});
}

class BufferAsync : public BufferFileTest {
protected:
    // The net state holds the open group, its options and the queued items. It is reset on both
    // sides of a test so that a group left open cannot swallow the next test's requests.
    void SetUp() override {
        BufferFileTest::SetUp();
        Net_ResetState();
        g_World.variables.asyncLoad = -1;
        s_bufferFired.clear();
    }
    void TearDown() override {
        Net_ResetState();
        BufferFileTest::TearDown();
    }
    // Stands for the one pass the game makes after a step; files are read and written in here, not
    // in the calls.
    static void Pass() { Async_ProcessRequests(BufferRecord, &g_World.variables.asyncLoad); }
    // The expected map text. The error stays 0 even for a failed load, which shows only as status
    // 0.
    static std::string Event(int32_t id, int32_t status) {
        return "id=" + std::to_string(id) + " status=" + std::to_string(status) + " error=0";
    }
    // A fixed buffer holding text.
    static int32_t Holding(const std::string& text) {
        // The size is exactly that of the text, with no terminator, so a region can be checked
        // against the last character.
        const int32_t b = Create(int32_t(text.size()), buffer_fixed);
        Buffer_Get(b)->WriteBytes(text.data(), 1, int32_t(text.size()));
        return b;
    }
    // Reads the real number directly, so it is meant just for calls that return a number.
    static int32_t Id(const Val& v) { return static_cast<int32_t>(v.v.val.real); }
};

TEST_F(BufferAsync, ASaveOutsideAGroupWritesIntoDefaultInTheNextPass) {
    const int32_t b = Holding("abcdef");
    // Offset 1 and size 3 of "abcdef" select "bcd". The byte changed below lies at index 1, inside
    // that region, so a late copy would show up in the file.
    const int32_t id = Id(Call("buffer_save_async", {R(b), S("slot.bin"), R(1), R(3)}));
    EXPECT_GE(id, 0);
    // The bytes were taken at the call: later changes do not reach the file.
    Buffer_Get(b)->data[1] = 'X';
    EXPECT_FALSE(fs::exists(V + "default/slot.bin"));
    Pass();
    EXPECT_EQ(cltest::ReadFile(V + "default/slot.bin"), "bcd");
    ASSERT_EQ(s_bufferFired.size(), 1u);
    EXPECT_EQ(s_bufferFired[0].subtype, 72);
    EXPECT_EQ(s_bufferFired[0].map, Event(id, 1));
    EXPECT_EQ(Async_ListHead(), nullptr);
    // The finished request has left the list, so a further pass must not repeat its event.
    Pass();
    EXPECT_EQ(s_bufferFired.size(), 1u);
}

// Outside a group each call makes a request of its own, put at the head of the list, so the second
// call's event comes first.
TEST_F(BufferAsync, RequestsMadeInOneStepFireNewestFirst) {
    const int32_t b = Holding("ab");
    const int32_t first = Id(Call("buffer_save_async", {R(b), S("one.bin"), R(0), R(2)}));
    const int32_t second = Id(Call("buffer_save_async", {R(b), S("two.bin"), R(0), R(1)}));
    Pass();
    ASSERT_EQ(s_bufferFired.size(), 2u);
    EXPECT_EQ(s_bufferFired[0].map, Event(second, 1));
    EXPECT_EQ(s_bufferFired[1].map, Event(first, 1));
}

TEST_F(BufferAsync, LoadsLookInTheFolderFirstThenTheNameAloneAndGrowTheBuffer) {
    std::string twoHundred;
    for (int i = 0; i < 200; ++i) twoHundred += char('A' + i % 26);
    fs::create_directories(V + "default");
    cltest::WriteFile(V + "default/level.bin", twoHundred);
    cltest::WriteFile(G + "bundle.bin", "from the game");
    const int32_t fixed = Create(16, buffer_fixed);
    // Offset 10 plus 100 bytes needs 110, more than the 16 the buffer has; a load enlarges even a
    // fixed buffer.
    const int32_t id = Id(Call("buffer_load_async", {R(fixed), S("level.bin"), R(10), R(100)}));
    Pass();
    EXPECT_EQ(s_bufferFired.back().map, Event(id, 1));
    // Looked up after the pass, since growing the buffer can move its data.
    IBuffer* b = Buffer_Get(fixed);
    EXPECT_EQ(b->size, 110);
    EXPECT_EQ(std::string(b->data + 10, b->data + 110), twoHundred.substr(0, 100));
    // No "default/bundle.bin" anywhere: the name alone, from the game folder.
    const int32_t wrap = Create(4, buffer_wrap);
    // A size of -1 loads the whole file. Its 13 bytes do not fit in 4, and the wrap buffer grows
    // instead of wrapping round.
    const int32_t id2 = Id(Call("buffer_load_async", {R(wrap), S("bundle.bin"), R(0), R(-1)}));
    Pass();
    EXPECT_EQ(s_bufferFired.back().map, Event(id2, 1));
    EXPECT_EQ(std::string(Buffer_Get(wrap)->data, Buffer_Get(wrap)->data + 13), "from the game");
}

TEST_F(BufferAsync, GroupsCompleteAsOneRequestUnderTheirName) {
    Call("buffer_async_group_begin", {S("slot1")});
    EXPECT_EQ(Run("buffer_async_group_option", {S("subtitle"), S("Saving")}), "1");
    EXPECT_EQ(Run("buffer_async_group_option", {S("showdialog"), R(1)}), "1");
    // The answer 0 does not mean refused: the value is stored all the same, cut from 2.9 to 2, as
    // the checks below show.
    EXPECT_EQ(Run("buffer_async_group_option", {S("savepadindex"), R(2.9)}), "0");
    EXPECT_EQ(Run("buffer_async_group_option", {S("saveslotsize"), S("big")}), "0");  // a text's number is 0
    dstest::StringConsole log;
    tagIConsole* saved = DebugConsole;
    // The console is swapped only around this call, so the log holds just its message, and it is
    // put back because log is a local object.
    DebugConsole = &log;
    EXPECT_EQ(Run("buffer_async_group_option", {S("nonsense"), R(2)}), "0");
    DebugConsole = saved;
    EXPECT_THAT(log.text, testing::HasSubstr("unknown option nonsense passed to F_BUFFER_Async_Group_Option\n"));
    EXPECT_EQ(g_Net.bufferAsync.savePadIndex, 2);
    EXPECT_EQ(g_Net.bufferAsync.saveSlotSize, 0);
    EXPECT_STREQ(g_Net.bufferAsync.subtitle, "Saving");
    const int32_t first = Holding("first");
    const int32_t second = Holding("second");
    // Inside a group -1 is the normal answer: the item is queued, and the id comes from the call
    // that ends the group.
    EXPECT_EQ(Run("buffer_save_async", {R(first), S("same.bin"), R(0), R(5)}), "-1");
    EXPECT_EQ(Run("buffer_save_async", {R(second), S("same.bin"), R(0), R(6)}), "-1");
    EXPECT_EQ(Run("buffer_save_async", {R(second), S("other.bin"), R(0), R(3)}), "-1");
    // A pass while the group is still open fires nothing.
    Pass();
    EXPECT_TRUE(s_bufferFired.empty());
    const int32_t id = Id(Call("buffer_async_group_end"));
    EXPECT_GE(id, 0);
    Pass();
    ASSERT_EQ(s_bufferFired.size(), 1u);
    EXPECT_EQ(s_bufferFired[0].map, Event(id, 1));
    // Items run most recent first, so the one queued first is written last.
    EXPECT_EQ(cltest::ReadFile(V + "slot1/same.bin"), "first");
    EXPECT_EQ(cltest::ReadFile(V + "slot1/other.bin"), "sec");
    // With the name cleared, the next group can begin.
    EXPECT_EQ(g_Net.bufferAsync.groupName, nullptr);

    // A group whose load names a missing file still fires, with status 0; the other item is done.
    cltest::WriteFile(G + "present.bin", "here");
    const int32_t target = Create(8, buffer_fixed);
    Call("buffer_async_group_begin", {S("slot2")});
    Call("buffer_load_async", {R(target), S("present.bin"), R(0), R(-1)});
    // Queued last, so it is tried first; its failure must not keep present.bin from loading.
    Call("buffer_load_async", {R(target), S("absent.bin"), R(0), R(-1)});
    const int32_t loadId = Id(Call("buffer_async_group_end"));
    Pass();
    EXPECT_EQ(s_bufferFired.back().map, Event(loadId, 0));
    EXPECT_EQ(std::string(Buffer_Get(target)->data, Buffer_Get(target)->data + 4), "here");
}

TEST_F(BufferAsync, ABufferDeletedBeforeThePassIsNotWritten) {
    cltest::WriteFile(G + "data.bin", "payload");
    const int32_t b = Create(8, buffer_fixed);
    // The request has to remember the buffer itself and not just its index, because the index is
    // taken again below.
    const int32_t id = Id(Call("buffer_load_async", {R(b), S("data.bin"), R(0), R(-1)}));
    Call("buffer_delete", {R(b)});
    // A new buffer in the same slot is another buffer.
    const int32_t again = Create(8, buffer_fixed);
    ASSERT_EQ(again, b);
    Pass();
    EXPECT_EQ(s_bufferFired.back().map, Event(id, 0));
    // All eight bytes are still zero, so nothing of "payload" reached the newcomer.
    EXPECT_EQ(Hex(*Buffer_Get(again)), "0000000000000000");
}

TEST_F(BufferAsync, BadIndicesAndRegionsAreRefusedWithoutARequest) {
    const int32_t b = Holding("abc");
    struct Case {
        const char* name;
        std::vector<Val> args;
        const char* message;
    };
    // The buffer holds 3 bytes, so offset 2 with size 2 would end at 4, one past the end. A size
    // of -1 is refused for a save, though a load takes it as the whole file.
    const Case cases[] = {
        {"buffer_save_async", {R(9), S("x.bin"), R(0), R(1)}, "Illegal Buffer Index"},
        {"buffer_load_async", {R(9), S("x.bin"), R(0), R(1)}, "Illegal Buffer Index"},
        {"buffer_save_async", {R(b), S("x.bin"), R(2), R(2)}, "region outside the buffer"},
        {"buffer_save_async", {R(b), S("x.bin"), R(-1), R(1)}, "region outside the buffer"},
        {"buffer_save_async", {R(b), S("x.bin"), R(0), R(-1)}, "region outside the buffer"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so that exactly one message is counted.
        output.text.clear();
        EXPECT_EQ(Run(c.name, c.args), "-1") << c.message;
        EXPECT_EQ(Errors(c.message), 1) << c.message;
    }
    EXPECT_EQ(Async_ListHead(), nullptr);
    EXPECT_EQ(g_Net.bufferAsync.pendingSaves, nullptr);
}

TEST_F(BufferAsync, TheTemporaryLocationOptionMakesNoFolderWritable) {
    // The folder is made first; otherwise the save could fail just because the folder is missing.
    fs::create_directories(root + "/elsewhere");
    EXPECT_EQ(Run("buffer_async_group_option", {S("temprloc"), S((root + "/elsewhere/").c_str())}), "0");
    const int32_t b = Holding("abc");
    Call("buffer_save", {R(b), S((root + "/elsewhere/f.bin").c_str())});
    EXPECT_FALSE(fs::exists(root + "/elsewhere/f.bin"));
}

TEST_F(BufferAsync, MisusedGroupsAreFatal) {
    const int32_t b = Holding("abc");
    struct Case {
        std::function<void()> run;
        const char* message;
    };
    // The cases do not share state: the third leaves a group open, yet the fourth must still find
    // none.
    const Case cases[] = {
        {[] { Call("buffer_async_group_begin", {S("has space")}); }, "Group name should not contain whitespace or slash characters."},
        {[] { Call("buffer_async_group_begin", {S("a/b")}); }, "Group name should not contain whitespace or slash characters."},
        {[] { Call("buffer_async_group_begin", {S("g")}); Call("buffer_async_group_begin", {S("h")}); }, "only one buffer group at a time"},
        {[] { Call("buffer_async_group_end"); }, "no matching buffer_group_begin"},
        {[] { Call("buffer_async_group_begin", {S("g")}); Call("buffer_async_group_end"); }, "no content in group to save"},
        {[b] {
             Call("buffer_async_group_begin", {S("g")});
             Call("buffer_save_async", {R(b), S("x"), R(0), R(1)});
             Call("buffer_load_async", {R(b), S("x"), R(0), R(1)});
         },
         "mixing async save and loads in the same group"},
    };
    // The runs keep the order of the cases, so outcome i belongs to case i.
    std::vector<std::function<void()>> runs;
    for (const Case& c : cases) runs.push_back(c.run);
    const std::vector<cltest::FatalOutcome> outcomes = cltest::RunFatalCases(runs);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(outcomes[i].returned) << cases[i].message;
        EXPECT_EQ(outcomes[i].exitCode, 1) << cases[i].message;
        EXPECT_THAT(outcomes[i].err, testing::HasSubstr(cases[i].message));
    }
}

TEST_F(BufferAsync, APostedEventDeletesTheBufferThatWentWithIt) {
    const int32_t b = Create(4, buffer_fixed);
    // The buffer travels with the event and is deleted along with it, so a caller must not use b
    // after the pass.
    Async_PostEventMapBuffer(DsMap_CreateFromPairs(0), b, 70);
    Pass();
    EXPECT_EQ(Buffer_Get(b), nullptr);
}

}  // namespace
