// The profiler: the call tree and its stream as the debugger reads them (decoded by Python's struct), the
// node limit that keeps the stream's 16-bit links sound, suspension, and the report file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "services/debugger_packet.h"
#include "services/profiler.h"
#include "script/script_state.h"
#include "support/test_support.h"

namespace {

class Profiler : public ::testing::Test {
protected:
    void TearDown() override { Profiler_Free(); }

    // One profiled frame whose marks the body makes.
    template <typename Body>
    void Frame(Body body) {
        Profiler_FrameBegin();
        body();
        Profiler_FrameEnd();
    }

    std::vector<uint8_t> Answer() {
        DebugWriter out;
        Profiler_WriteToDebugger(out);
        return out.Bytes();
    }
};

// Decodes the debugger answer with Python's struct: frames, node count, each node "key calls child sibling",
// then the streamed frames "n: key/link ...".
std::string Decode(const std::vector<uint8_t>& bytes) {
    return cltest::RunPython(R"(
import struct, sys
b = bytes.fromhex(sys.argv[1]); o = 0
def take(f):
    global o
    v = struct.unpack_from('<' + f, b, o); o += struct.calcsize('<' + f); return v
frames, = take('i')
if frames == 0:
    print('none'); sys.exit()
take('fff'); n, = take('i')
print('frames', frames, 'nodes', n)
if n > 1:
    for i in range(n):
        key, calls, total, child, sibling = take('IIIii')
        print(key, calls, child, sibling)
streaming, = take('I')
while streaming and o < len(b):
    frame_time, step_time, count = take('iii')
    words = [take('iii') for _ in range(count)] if count > 1 else []
    print('frame', count, ' '.join('%d/%08x' % (w[0], w[2] & 0xffffffff) for w in words))
)",
                             {cltest::ToHex(bytes.data(), bytes.size())});
}

TEST_F(Profiler, TheTreeCountsCallsPerParentAndStreamsEachFrameRootFirst) {
    Profiler_Init(nullptr, 0, "game.win");
    Profiler_SetEnabled(true);
    Frame([] {
        Profiler_Begin(6, 4);  // HandleStep
        Profiler_Begin(0, 7);  // a built-in inside it
        Profiler_End();
        Profiler_End();
        Profiler_Begin(6, 4);
        Profiler_End();
        Profiler_Begin(1, 3);  // code at the root
        Profiler_Begin(0, 7);  // the same built-in under another parent: a node of its own
        Profiler_End();
        Profiler_End();
    });
    Frame([] {});  // the root alone
    EXPECT_EQ(Decode(Answer()),
              "frames 2 nodes 5\n"
              "0 0 1 -1\n"
              "600004 2 2 3\n"
              "7 1 -1 -1\n"
              "100003 1 4 -1\n"
              "7 1 -1 -1\n"
              "frame 5 0/ffff0001 600004/00030002 7/ffffffff 100003/ffff0004 7/ffffffff\n"
              "frame 5 0/ffff0001 600004/00030002 7/ffffffff 100003/ffff0004 7/ffffffff\n");
    // The answer reset the tree: the next has nothing until a frame is profiled.
    EXPECT_EQ(Decode(Answer()), "none\n");
    Frame([] {});
    EXPECT_EQ(Decode(Answer()), "frames 1 nodes 1\nframe 1 \n");
}

TEST_F(Profiler, SuspendedOrDisabledFramesAddNothingAndMarksCostNothing) {
    Profiler_Init(nullptr, 0, "game.win");
    Frame([] { Profiler_Begin(6, 4); Profiler_End(); });  // not enabled yet
    EXPECT_FALSE(g_Script.run.profilerOn);
    Profiler_SetEnabled(true);
    Profiler_SetSuspended(true);
    Frame([] { Profiler_Begin(6, 4); Profiler_End(); });
    EXPECT_EQ(Decode(Answer()), "none\n");
    Profiler_SetSuspended(false);
    Frame([] {
        EXPECT_TRUE(g_Script.run.profilerOn);
        Profiler_Begin(6, 4);
        // Suspending inside a frame stops the marks at once.
        Profiler_SetSuspended(true);
        EXPECT_FALSE(g_Script.run.profilerOn);
        Profiler_End();
    });
    EXPECT_EQ(Decode(Answer()), "none\n");
}

TEST_F(Profiler, TheTreeStopsGrowingWhereTheStreamsLinksWouldOverflow) {
    Profiler_Init(nullptr, 0, "game.win");
    Profiler_SetEnabled(true);
    Frame([] {
        // Marks two deep, 300 under each of 300: each makes a node until the table is full (its last ones
        // linked as children and as siblings); those past it still nest and return to their parents.
        for (int32_t outer = 0; outer < 300; ++outer) {
            Profiler_Begin(0, outer);
            for (int32_t inner = 0; inner < 300; ++inner) {
                Profiler_Begin(1, inner);
                Profiler_End();
            }
            Profiler_End();
        }
        Profiler_Begin(6, 4);
        Profiler_End();
    });
    DebugWriter out;
    Profiler_WriteToDebugger(out);
    DebugReader in(out.Bytes().data(), out.Bytes().size());
    EXPECT_EQ(in.I32(), 1);
    in.Bytes(12);
    int32_t nodes = in.I32();
    EXPECT_EQ(nodes, kProfilerMaxNodes);
    for (int32_t i = 0; i < nodes; ++i) {
        in.U32();
        in.U32();
        in.U32();
        int32_t child = in.I32(), sibling = in.I32();
        ASSERT_TRUE(child >= -1 && child < 0xFFFF && sibling >= -1 && sibling < 0xFFFF) << i;
    }
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.I32() >= 0, true);
    in.I32();
    EXPECT_EQ(in.I32(), nodes);
    EXPECT_FALSE(in.Failed());
}

TEST_F(Profiler, TheReportMergesASectionReachedFromTwoParentsIntoOneLine) {
    cltest::TempDir dir;
    std::string file = dir / "profile.txt";
    Profiler_Init(file.c_str(), 0, "/games/demo.win");
    for (int frame = 0; frame < 4; ++frame) {
        Frame([] {
            Profiler_StepBegin();
            Profiler_Begin(6, 4);
            Profiler_Begin(6, 15);  // SpriteDraw under HandleStep
            Profiler_End();
            Profiler_End();
            Profiler_StepEnd();
            Profiler_Begin(6, 15);  // and at the root
            Profiler_End();
            Profiler_Begin(6, 99);  // a label the table does not have
            Profiler_End();
        });
    }
    Profiler_DumpIfDue();
    std::string report = cltest::ReadFile(file);
    char head[160];
    snprintf(head, sizeof head, "/games/demo.win (Linux)\n\n%-30s %d\n", "Frame Count:", 4);
    EXPECT_EQ(report.rfind(head, 0), 0u) << report;
    snprintf(head, sizeof head, "\n%-50s %-12s %-12s %s\n", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_NE(report.find(head), std::string::npos) << report;
    // Per line: name, ms/frame, ms/call, calls/frame; SpriteDraw's two nodes make one line of 8 calls.
    std::string counts = cltest::RunPython(R"(
import sys
for line in open(sys.argv[1]).read().split('\n')[8:]:
    if line: print(line.split()[0], line.split()[3])
)",
                                           {file});
    EXPECT_NE(counts.find("[SpriteDraw] 2.000\n"), std::string::npos) << report;
    EXPECT_NE(counts.find("[DoAStep] 1.000\n"), std::string::npos) << report;
    EXPECT_NE(counts.find("[HandleStep] 1.000\n"), std::string::npos) << report;
    EXPECT_NE(counts.find("<?> 1.000\n"), std::string::npos) << report;
    EXPECT_EQ(counts.find("[SpriteDraw]", counts.find("[SpriteDraw]") + 1), std::string::npos) << report;
}

TEST_F(Profiler, AReportBeforeAnyFrameHasZeroAveragesAndAnUnwritableFileIsLogged) {
    cltest::TempDir dir;
    std::string file = dir / "profile.txt";
    Profiler_Init(file.c_str(), 0, "g.win");
    Profiler_Dump();
    char line[80];
    snprintf(line, sizeof line, "%-30s %.2f\n", "Average frame time(ms):", 0.0);
    EXPECT_NE(cltest::ReadFile(file).find(line), std::string::npos);
    Profiler_Init((dir / "missing/folder/profile.txt").c_str(), 0, "g.win");
    Profiler_Dump();  // logged, nothing else
}

}  // namespace
