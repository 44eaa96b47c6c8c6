// Timelines: the TMLN chunk written from its byte layout into built games, the table and its names, the
// moment searches and edits, performing a moment (event or script) with its context, and damaged chunks.
#include <gtest/gtest.h>

#include <cmath>

#include "chunk_writer.h"
#include "event_game_fixture.h"
#include "world/resource_lookup.h"

namespace {

using chunkwriter::TimeLineSpec;
using eventgame::Recording;
using eventgame::Records;

// Loads small games with a TMLN chunk built from TimeLineSpec values, then checks the timeline
// table, the moment lists and what performing a moment leaves in Records. The code entries record
// the tags 1 and 2 for event moments and 9 for the script s, so the order of tags shows which code
// ran. The fixture's LoadLines builds and loads the chunk, optionally spoiling its bytes first,
// and LoadStandard gives the table that the tests of undamaged data start from. The searches and
// edits of a bare CTimeLine are tested without a game.
const std::string kTimelineCodes = R"([{"name": "code_a", "asm": )" + Recording(1) + R"(},
                               {"name": "code_b", "asm": )" + Recording(2) + R"(},
                               {"name": "code_s", "asm": )" + Recording(9, R"("exit.i")") + "}]";
const std::string kScripts = R"(, "scripts": [{"name": "s", "code": "code_s"}])";

class TimeLineTest : public eventgame::EventGameTest {
protected:
    // Returns whether the load succeeded, so the same helper serves sound and damaged chunks. The
    // damage function gets the finished body and may change bytes or its length.
    bool LoadLines(const std::vector<std::optional<TimeLineSpec>>& lines,
                   std::function<void(std::vector<uint8_t>&)> damage = nullptr) {
        RawChunk tmln{"TMLN", [lines, damage](uint32_t base) {
                          std::vector<uint8_t> body = chunkwriter::Tmln(base, lines);
                          if (damage) damage(body);
                          return body;
                      }};
        return TryLoad(kTimelineCodes, kScripts, {tmln});
    }
    // Three timelines: t_a with moments at 0 and 5, an empty slot, t_b without moments.
    void LoadStandard() {
        // A spec holds a name, its moments as pairs of time and code index, and an optional moment
        // count to write in place of the true one. Moment {5, 1} therefore runs code_b at time 5.
        ASSERT_TRUE(LoadLines({TimeLineSpec{"t_a", {{0, 0}, {5, 1}}, {}}, std::nullopt, TimeLineSpec{"t_b", {}, {}}}))
            << LoadErrorText();
    }
};

// An empty slot counts towards the table's size but does not exist, so a valid index alone does
// not mean there is a timeline.
TEST_F(TimeLineTest, TableAndNamesFromTheChunk) {
    LoadStandard();
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_TRUE(TimeLine_Exists(0));
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_FALSE(TimeLine_Exists(3));
    EXPECT_FALSE(TimeLine_Exists(-1));
    EXPECT_STREQ(TimeLine_GetName(0), "t_a");
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_STREQ(TimeLine_GetName(9), "<undefined>");
    EXPECT_EQ(TimeLine_FindByName("t_b"), 2);
    EXPECT_EQ(TimeLine_FindByName("T_B"), -1);
    EXPECT_EQ(Resource_FindByKind(RESOURCE_TIMELINE, "t_a"), 0);
    EXPECT_STREQ(g_ScriptSlots.timeLineName(2), "t_b");

    CTimeLine* line = TimeLine_Get(0);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetCount(), 2);
    EXPECT_EQ(line->GetTime(1), 5);
    EXPECT_EQ(line->GetEvent(0).event->code->index, CodeIndex("code_a"));
    // An index past the last moment gives an empty event.
    EXPECT_TRUE(line->GetEvent(2).IsEmpty());
    EXPECT_EQ(TimeLine_Get(2)->GetCount(), 0);

    // A value that is no timeline index, so the 2 found afterwards must have been written by
    // TimeLine_Prepare.
    g_Script.run.eventObject = -5;
    EXPECT_TRUE(TimeLine_Prepare());
    EXPECT_EQ(g_Script.run.eventObject, 2) << "the last timeline prepared";
    EXPECT_EQ(g_Script.run.eventType, kEventTimeLineMoment);

    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    // Deleting moves the later slots down by one and leaves an empty one at the end: t_b goes from
    // 2 to 1 and the added timeline from 3 to 2, keeping the name made from its first index. An
    // index held across a delete may therefore mean another timeline.
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0)) << "slot 0 now holds the empty slot that was 1";
    EXPECT_EQ(TimeLine_Count(), 4) << "the table keeps its size";
    EXPECT_STREQ(TimeLine_GetName(1), "t_b");
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline3");
    EXPECT_FALSE(TimeLine_Exists(3));
}

TEST_F(TimeLineTest, MomentsRunWithTheirContextAndNoNesting) {
    LoadStandard();
    ASSERT_TRUE(Script_Find("s") >= 0);
    MakeRoom({});
    Object(0);
    CInstance* self = AddInstance(100001, 0);
    CInstance* other = AddInstance(100002, 0);
    CTimeLine* line = TimeLine_Get(0);
    // Time 3 falls between 0 and 5, so the script becomes moment 1 and the expected tags are 1, 9,
    // 2.
    EXPECT_EQ(line->AddMomentScript(3, Script_Find("s")), 1);
    // An event context set beforehand, to be found again once the moments have run.
    g_Script.run.eventType = 3;
    g_Script.run.eventNumber = 0;
    g_Script.run.eventObject = 0;

    // The last argument is the moment's place in the list, not its time.
    for (int32_t m = 0; m < 3; ++m) TimeLine_PerformMoment(self, other, 0, m);
    EXPECT_EQ(eventgame::Tags(), (std::vector<int32_t>{1, 9, 2}));
    const std::vector<int32_t> times = {0, 3, 5};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Records()[i].self, self);
        EXPECT_EQ(Records()[i].other, other);
        EXPECT_EQ(Records()[i].type, kEventTimeLineMoment);
        // While a moment runs, the event number is its time: 0, 3 and 5 for the places 0, 1 and 2.
        EXPECT_EQ(Records()[i].number, times[i]);
        EXPECT_EQ(Records()[i].object, 0);
        EXPECT_EQ(Records()[i].depth, 0) << "moments do not count towards the nesting depth";
    }
    EXPECT_EQ(g_Script.run.eventType, 3);
    EXPECT_EQ(g_Script.run.eventObject, 0);

    Records().clear();
    TimeLine_PerformMoment(self, other, 0, 3);   // no such moment
    TimeLine_PerformMoment(self, other, 1, 0);   // empty slot
    TimeLine_PerformMoment(self, other, 7, 0);   // no such timeline
    // Set just before the last call, which otherwise repeats one that recorded tag 1 above; the
    // pending room alone stops it.
    g_Script.run.PendingRoom = 4;
    TimeLine_PerformMoment(self, other, 0, 0);   // a room change is pending
    EXPECT_TRUE(Records().empty());
}

// Moments stay sorted by time and the edits return the moment's place. A search that finds nothing
// gives the count when looking forward and -1 when looking back, so a loop over the moments
// between two positions needs no special case.
TEST(TimeLineMoments, SearchesAndEdits) {
    CTimeLine empty;
    EXPECT_EQ(empty.GetTime(-1), 0);
    EXPECT_EQ(empty.FindFirstAtOrAfter(3), 0);
    EXPECT_EQ(empty.FindLastAtOrBefore(3), -1);

    CTimeLine line;
    EXPECT_EQ(line.AddMomentScript(5, 1), 0);
    // The earlier time goes in front, so the moment at 5 moves from place 0 to 1.
    EXPECT_EQ(line.AddMomentScript(0, 2), 0);
    EXPECT_EQ(line.FindLastAtOrBefore(4.5), 0);
    EXPECT_EQ(line.FindFirstAtOrAfter(4.5), 1);
    EXPECT_EQ(line.FindFirstAtOrAfter(5), 1);
    EXPECT_EQ(line.FindFirstAtOrAfter(5.5), 2);
    EXPECT_EQ(line.FindLastAtOrBefore(-0.5), -1);
    EXPECT_EQ(line.FindFirstAtOrAfter(std::nan("")), 2) << "no moment is at or after NaN";
    EXPECT_EQ(line.FindLastAtOrBefore(std::nan("")), -1) << "nor at or before it";
    EXPECT_EQ(line.AddMomentScript(20, 3), 2);
    EXPECT_EQ(line.AddMomentScript(10, 4), 2) << "between 5 and 20";
    EXPECT_EQ(line.AddMomentScript(10, 9), 2) << "an existing moment is returned unchanged";
    EXPECT_EQ(line.GetEvent(2).script, 4);
    EXPECT_EQ(line.FindMoment(20), 3);
    EXPECT_EQ(line.FindMoment(7), -1);

    // The list is now 0, 5, 7, 10, 20, and the new moment carries an event of its own instead of a
    // script.
    EXPECT_EQ(line.AddMoment(7), 2);
    EXPECT_NE(line.GetEvent(2).event, nullptr);
    EXPECT_EQ(line.SetMomentScript(7, 6), 2);
    EXPECT_EQ(line.GetEvent(2).event, nullptr) << "the event made way for the script";
    EXPECT_EQ(line.GetEvent(2).script, 6);
    EXPECT_EQ(line.SetMomentScript(30, 8), 5) << "a moment made when absent";

    // DeleteMoment takes a time, not a place; an absent time changes nothing.
    line.DeleteMoment(11);
    EXPECT_EQ(line.GetCount(), 6) << "no moment at 11";
    line.DeleteMoment(5);
    EXPECT_EQ(line.GetCount(), 5);
    std::vector<int32_t> times;
    for (int32_t i = 0; i < line.GetCount(); ++i) times.push_back(line.GetTime(i));
    EXPECT_EQ(times, (std::vector<int32_t>{0, 7, 10, 20, 30}));
    line.Clear();
    EXPECT_EQ(line.GetCount(), 0);
}

TEST_F(TimeLineTest, DamagedChunksAreRefusedWithAMessage) {
    // Writes v as four bytes, lowest first, at an offset into the body. With one timeline the
    // count is at 0, its entry's offset at 4 and the entry at 8, which starts with the name; the
    // first moment is at 16 and its action list's offset at 20.
    auto patch = [](size_t at, uint32_t v) {
        return [at, v](std::vector<uint8_t>& body) {
            for (int i = 0; i < 4; ++i) body[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        };
    };
    const TimeLineSpec plain{"t", {{0, 0}, {4, 1}}, {}};
    struct Case {
        const char* what;
        std::vector<std::optional<TimeLineSpec>> lines;
        // Null where the writer can produce the bad data itself from the spec, as with times 5 and
        // 4 in that order.
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The large counts also try the size arithmetic: 0x20000000 moments of eight bytes come to
    // 2^32 bytes, which a 32-bit product would wrap to 0.
    const std::vector<Case> cases = {
        {"a body shorter than its count", {}, [](std::vector<uint8_t>& b) { b.resize(2); }, "the TMLN chunk is too short"},
        {"more timelines than offsets", {plain}, patch(0, 0x10000000u), "the TMLN chunk lists 268435456 timelines"},
        {"an entry past the end", {plain}, patch(4, 0xFFFFFF00u), "timeline 0's entry lies outside the file"},
        {"a name past the end", {plain}, patch(8, 0xFFFFFF00u), "timeline 0's entry lies outside the file"},
        {"more moments than the file holds", {TimeLineSpec{"t", {{0, 0}}, 0x20000000u}}, nullptr,
         "a timeline's 536870912 moments do not fit in the file"},
        {"a moment record past the end", {plain}, patch(8 + 8 + 4, 0xFFFFFF00u), "an event's action list at"},
        {"times out of order", {TimeLineSpec{"t", {{5, 0}, {4, 1}}, {}}}, nullptr, "moment times are not ascending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        EXPECT_FALSE(LoadLines(c.lines, c.damage));
        std::string error = LoadErrorText();
        // The shared opening shows that the load was refused as damage, and the case's own text
        // that the intended check refused it.
        EXPECT_NE(error.find("The game file is damaged: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

}  // namespace
