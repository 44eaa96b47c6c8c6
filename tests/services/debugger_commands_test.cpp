// The debugger's commands in-process: packets built here go through the same entry the debug server
// uses, and the answers are read back field by field (the game structure by Python's struct). Hostile
// packets are refused without harm, and breakpoints land only on instruction starts of loaded code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "data/ds_stack.h"
#include "services/debugger_commands.h"
#include "services/debugger_link.h"
#include "services/debugger_output.h"
#include "services/debugger_views.h"
#include "services/debugger_watch.h"
#include "services/debugger_wire.h"
#include "services/services_state.h"
#include "script/array.h"
#include "script/breakpoints.h"
#include "script/bytecode.h"
#include "script/code.h"
#include "script/disasm.h"
#include "script/instance.h"
#include "script/js_object.h"
#include "script/instance_map.h"
#include "script/script_state.h"
#include "script/script.h"
#include "script/slots.h"
#include "script/value.h"
#include "shell/game_data_fixture.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace {

using gamedata::GameRecipe;

// A request under construction: the header is filled in by Bytes().
class Packet {
public:
    explicit Packet(uint32_t command) { U32(kDebugPacketMagic).U32(kDebugPacketMarker).U32(0).U32(command); }
    Packet& U32(uint32_t v) { return Put(&v, 4); }
    Packet& U64(uint64_t v) { return Put(&v, 8); }
    Packet& F64(double v) { return Put(&v, 8); }
    Packet& Text(const std::string& text, bool withZero = true) {
        U32(static_cast<uint32_t>(text.size() + (withZero ? 1 : 0)));
        Put(text.data(), text.size());
        if (withZero) Put("", 1);
        return *this;
    }
    Packet& Put(const void* data, size_t n) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> bytes = m_bytes;
        uint32_t n = static_cast<uint32_t>(bytes.size());
        memcpy(bytes.data() + 8, &n, 4);
        return bytes;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// An answer's fields after its 12-byte header; the reader keeps the bytes it reads alive.
class AnswerFields : public DebugReader {
public:
    explicit AnswerFields(std::shared_ptr<const std::vector<uint8_t>> bytes)
        : DebugReader(bytes->size() >= 12 ? bytes->data() + 12 : nullptr, bytes->size() >= 12 ? bytes->size() - 12 : 0),
          m_bytes(std::move(bytes)) {}

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
};

struct Answer {
    bool answered = false;
    std::vector<uint8_t> bytes;
    AnswerFields Fields() const {
        EXPECT_TRUE(answered);
        return AnswerFields(std::make_shared<const std::vector<uint8_t>>(bytes));
    }
};

Answer Send(const std::vector<uint8_t>& packet) {
    DebugWriter out;
    Answer answer;
    answer.answered = Debug_ProcessPacket(packet.data(), packet.size(), out);
    answer.bytes = out.Bytes();
    if (answer.answered) {
        uint32_t magic, length;
        memcpy(&magic, answer.bytes.data(), 4);
        memcpy(&length, answer.bytes.data() + 4, 4);
        EXPECT_EQ(magic, kDebugPacketMagic);
        EXPECT_EQ(length, answer.bytes.size());
    }
    return answer;
}
Answer Send(const Packet& packet) { return Send(packet.Bytes()); }

// The answer a debugger on a real connection read (empty bytes: none came).
Answer WireAnswer(debuggerwire::Client& client) {
    Answer answer;
    answer.bytes = client.Answer();
    answer.answered = !answer.bytes.empty();
    return answer;
}

std::string ReadString(DebugReader& in) {
    uint32_t n = in.U32();
    const uint8_t* p = in.Bytes(n);
    if (!p || n == 0) return "<bad>";
    EXPECT_EQ(p[n - 1], 0) << "a string keeps its zero";
    return std::string(reinterpret_cast<const char*>(p), n - 1);
}

// A value as "kind:payload".
std::string ReadValue(DebugReader& in) {
    uint32_t kind = in.U32();
    switch (kind & 0x0FFFFFFF) {
    case VALUE_REAL: {
        char text[40];
        snprintf(text, sizeof text, "%g", in.F64());
        return std::string("real:") + text;
    }
    case VALUE_STRING:
        return "string:" + ReadString(in);
    case VALUE_ARRAY:
        return "array:" + std::to_string(in.U64() != 0);
    default:
        return "kind" + std::to_string(kind);
    }
}

// The step code: push.s (8 bytes), conv (4), call (8), popz (4), exit (4).
const char* kStepAsm = R"(["push.s \"hello\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v", "exit.i"])";

// A loaded game of the test's own recipe, prepared, with the services' state fresh; no breakpoint outlives a test.
class DebuggerGame : public gamedata::LoadTest {
protected:
    void LoadAndPrepare(GameRecipe& game) {
        ASSERT_TRUE(BuildAndLoad(game.Json())) << LoadErrorText();
        ASSERT_TRUE(Script_Prepare());
        Services_ResetState();
    }
    void TearDown() override {
        VM_ClearBreakpoints();
        Services_ResetState();
        LoadTest::TearDown();
    }
};

class DebuggerCommands : public DebuggerGame {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        GameRecipe game;
        // The create event calls a script, so code can be held one call deep.
        game.Header("room_order", "[0]")
            .Code("csl_Script_inner", R"(["push.i 5", "conv.i.v", "ret.v"])")
            .Set("scripts", R"([{"name": "inner", "code": "csl_Script_inner"}])")
            .Object("o_player", {{"create", 0, R"(["call.i inner, 0", "popz.v", "exit.i"])"}, {"step", 0, kStepAsm}})
            .Room("r0");
        LoadAndPrepare(game);
    }

    // The code index of the object's step event and its block.
    int32_t StepCodeIndex() { return CodeIndex("Step"); }
    int32_t CodeIndex(const char* part) {
        for (const CCode* code = g_Script.code.firstCode; code; code = code->next) {
            if (code->name && std::string(code->name).find(part) != std::string::npos) return code->index;
        }
        return -1;
    }
    CCode* Code(int32_t index) {
        for (CCode* code = g_Script.code.firstCode; code; code = code->next) {
            if (code->index == index) return code;
        }
        return nullptr;
    }
    const uint8_t* Block(int32_t index) { return Script_CodeEntry(index)->bytecode; }

    // Runs the code as an event of a fresh instance with id `id` while a debugger on the wire holds it at the
    // breakpoint: the debugger asks for an update with the given flags once, then lets the game go on.
    // The update is the answer; `shown` holds what the held code wrote to the console.
    Answer RunHeld(CCode* code, uint32_t id, uint64_t breakpoint, uint32_t updateFlags, std::string* shown = nullptr) {
        Answer update;
        auto* self = new CInstance(0, 0, static_cast<int32_t>(id), 0, false);
        InstanceIdMap_Add(self);
        const int port = debuggerwire::StartServer();
        EXPECT_GT(port, 0);
        debuggerwire::Client client(port);
        EXPECT_TRUE(client.Connected());
        std::thread debugger([&] {
            if (!client.Handshake()) return;
            client.Send(Packet(11).U32(updateFlags).Bytes());
            update = WireAnswer(client);
            client.Send(Packet(4).Bytes());
        });
        EXPECT_TRUE(debuggerwire::PollUntilConnected());
        Send(Packet(9).U32(1).U64(breakpoint).U32(1));
        VM_ArmBreakpoints();
        cltest::CaptureConsole console;
        tagIConsole* saved = OutputConsole;
        OutputConsole = &console;
        RValue result{};
        Code_ExecuteEvent(self, self, code, &result, 0);
        OutputConsole = saved;
        RValue_Free(&result);
        debugger.join();
        if (shown) *shown = console.text;
        Debugger_SetConnected(false);
        InstanceIdMap_Remove(self);
        delete self;
        return update;
    }
};

TEST_F(DebuggerCommands, BreakpointsLandOnlyOnInstructionStartsAndLeaveNoBreakWordBehind) {
    int32_t index = StepCodeIndex();
    ASSERT_GE(index, 0);
    uint64_t code = VM_CodeAddress(index);
    const uint8_t* block = Block(index);
    uint32_t original = VM_ReadU32(block + 8);

    struct Case {
        const char* name;
        uint64_t address;
        bool accepted;
    } cases[] = {
        {"first instruction", code + 0, true},
        {"inside push.s's operand", code + 4, false},
        {"the conversion after it", code + 8, true},
        {"a misaligned byte", code + 13, false},
        {"the exit", code + 24, true},
        {"past the end", code + 28, false},
        {"far past the end", code + 0x7FFFFFF0, false},
        {"a code index the game lacks", VM_CodeAddress(999) + 0, false},
        {"a raw pointer", reinterpret_cast<uint64_t>(block), false},
        {"zero", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VM_ClearBreakpoints();
        Send(Packet(9).U32(1).U64(c.address).U32(1));
        EXPECT_EQ(VM_BreakpointCount(), c.accepted ? 1 : 0);
    }

    // Twice at one place is one breakpoint; removing it once leaves none.
    VM_ClearBreakpoints();
    Send(Packet(9).U32(2).U64(code + 8).U32(1).U64(code + 8).U32(1));
    EXPECT_EQ(VM_BreakpointCount(), 1);
    VM_ArmBreakpoints();
    EXPECT_EQ(VM_ReadU32(block + 8), kBreakpointWord);
    // Added while armed: it keeps the code's own word, not the break word.
    Send(Packet(9).U32(1).U64(code + 12).U32(1));
    VM_ArmBreakpoints();
    VM_DisarmBreakpoints();
    EXPECT_EQ(VM_ReadU32(block + 8), original);
    EXPECT_NE(VM_ReadU32(block + 12), kBreakpointWord);
    VM_ArmBreakpoints();
    // Removing one while armed puts its word back at once; a disconnection clears the rest.
    Send(Packet(9).U32(1).U64(code + 8).U32(0));
    EXPECT_EQ(VM_ReadU32(block + 8), original);
    Debugger_SetConnected(true);
    Debugger_SetConnected(false);
    EXPECT_EQ(VM_BreakpointCount(), 0);
    for (uint32_t at = 0; at < 28; at += 4) EXPECT_NE(VM_ReadU32(block + at), kBreakpointWord) << at;
}

// The table holds 255 breakpoints: one more does nothing, removing one makes room for it, and a
// disconnection takes every one out of the code.
class DebuggerBreakpointTable : public DebuggerGame {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        std::string lines;
        for (int i = 0; i < 300; ++i) lines += std::string(i ? ", " : "") + "\"popz.v\"";
        GameRecipe game;
        game.Header("room_order", "[0]")
            .Code("csl_Script_long", "[" + lines + ", \"exit.i\"]")
            .Set("scripts", R"([{"name": "long", "code": "csl_Script_long"}])")
            .Room("r0");
        LoadAndPrepare(game);
    }
};

TEST_F(DebuggerBreakpointTable, A256thBreakpointWaitsForAFreeEntry) {
    const CCode* code = g_Script.code.firstCode;
    while (code && std::string(code->name) != "csl_Script_long") code = code->next;
    ASSERT_NE(code, nullptr);
    const uint64_t address = VM_CodeAddress(code->index);
    uint8_t* block = Script_CodeEntry(code->index)->bytecode;
    const uint32_t popz = VM_ReadU32(block);
    Packet fill(9);
    fill.U32(256);
    for (uint32_t i = 0; i < 256; ++i) fill.U64(address + 4 * i).U32(1);
    Send(fill);
    EXPECT_EQ(VM_BreakpointCount(), 255);
    VM_ArmBreakpoints();
    EXPECT_EQ(VM_ReadU32(block + 4 * 254), kBreakpointWord);
    EXPECT_EQ(VM_ReadU32(block + 4 * 255), popz) << "the 256th found no entry";

    VM_DisarmBreakpoints();
    Send(Packet(9).U32(2).U64(address).U32(0).U64(address + 4 * 255).U32(1));
    EXPECT_EQ(VM_BreakpointCount(), 255);
    VM_ArmBreakpoints();
    EXPECT_EQ(VM_ReadU32(block), popz);
    EXPECT_EQ(VM_ReadU32(block + 4 * 255), kBreakpointWord);

    Debugger_SetConnected(true);
    Debugger_SetConnected(false);
    EXPECT_EQ(VM_BreakpointCount(), 0);
    for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(VM_ReadU32(block + 4 * i), popz) << i;
}

TEST_F(DebuggerCommands, TheGameStructureSendsItsSectionsInOrderAndNamesCodesAndEventsByCodeReference) {
    Answer answer = Send(Packet(2));
    ASSERT_TRUE(answer.answered);
    int32_t index = StepCodeIndex();
    std::string decoded = cltest::RunPython(R"(
import struct, sys
b = bytes.fromhex(sys.argv[1]); o = 12
def take(f):
    global o
    v = struct.unpack_from('<' + f, b, o); o += struct.calcsize('<' + f); return v
def string():
    n, = take('I'); s = b[o:o + n]; take('%ds' % n); assert s[-1] == 0; return s[:-1].decode()
def blob():
    n, = take('I'); d = b[o:o + n]; take('%ds' % ((n + 3) // 4 * 4)); return d
def names(count_format='I', each=lambda: string()):
    return [each() for _ in range(take(count_format)[0])]
sections = []
while o < len(b):
    tag, = take('I'); sections.append(tag.to_bytes(4, 'big').decode())
    if sections[-1] == 'VER_':
        print('version', *take('II'))
    elif sections[-1] == 'CODE':
        n, = take('I')
        for _ in range(n):
            index, = take('I'); name = string(); code = blob()
            print('code', index, name, len(code), code[:4].hex())
    elif sections[-1] == 'OBJ_':
        n, = take('I')
        for _ in range(n):
            index, flags, sprite, mask, depth, parent = take('IIIIII'); name = string()
            print('object', index, name)
            for kind in range(11):
                count, = take('I')
                for _ in range(count):
                    number, code, address = take('IIQ'); print(' event', kind, number, code, hex(address), string())
    elif sections[-1] == 'SCRT':
        for _ in range(take('I')[0]):
            index, = take('i')
            if index >= 0: take('Q')
            print('script', string())
    elif sections[-1] == 'FUNC':
        names(); names()
        names(each=lambda: (take('i'), string())); names(each=lambda: (take('i'), string()))
        names(each=lambda: (string(), names(each=lambda: (take('i'), string()))))
        take('Q'); names()
    elif sections[-1] == 'CCOD':
        for _ in range(take('I')[0]):
            string()
            if take('I')[0] != 0xFFFFFFFF: take('Q')
            names(each=lambda: (take('IQ'), string(), take('I')))
    elif sections[-1] == 'TMLN':
        names(each=lambda: (string(), [take('IIQ') for _ in range(take('I')[0])]))
    else:
        raise SystemExit('unknown section %r' % sections[-1])
print('sections', *sections)
)",
                                             {cltest::ToHex(answer.bytes.data(), answer.bytes.size())});
    EXPECT_NE(decoded.find("sections VER_ CODE OBJ_ SCRT FUNC CCOD TMLN\n"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("script inner\n"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find("version 4 6\n"), std::string::npos) << decoded;
    char expected[160];
    snprintf(expected, sizeof expected, " event 3 0 %d 0x%llx ", index,
             static_cast<unsigned long long>(VM_CodeAddress(index)));
    EXPECT_NE(decoded.find("object 0 o_player\n"), std::string::npos) << decoded;
    EXPECT_NE(decoded.find(expected), std::string::npos) << decoded;
    EXPECT_NE(decoded.find(" 28 "), std::string::npos) << "the step code's 28 bytes: " << decoded;
}

TEST_F(DebuggerCommands, ListAndGridViewsFollowTheRangeRules) {
    int32_t list = DsList_Create();
    for (int i = 0; i < 120; ++i) {
        RValue v{{static_cast<double>(i)}, 0, VALUE_REAL};
        DsList_FromIndex(list)->Add(&v);
    }
    int32_t small = DsGrid_Create(20, 20), wide = DsGrid_Create(21, 20);
    struct Case {
        uint32_t kind;
        int32_t index;
        int32_t start;
        uint32_t total, count;  // grids: width, columns
    } cases[] = {{0, list, -1, 120, 0}, {0, list, 100, 120, 20}, {0, list, 0, 120, 50}, {0, list, 130, 120, 0},
                 {5, small, -1, 20, 20}, {5, wide, -1, 21, 0},  {5, small, 3, 20, 1},   {5, small, 20, 20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " start " + std::to_string(c.start));
        Answer answer = Send(Packet(13).U32(1).U32(c.kind).U32(static_cast<uint32_t>(c.index)).U32(static_cast<uint32_t>(c.start)));
        auto in = answer.Fields();
        EXPECT_EQ(in.U32(), 1u);
        EXPECT_EQ(in.U32(), c.kind);
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(c.index));
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(c.start < 0 ? 0 : c.start));
        EXPECT_EQ(in.U32(), c.total);
        if (c.kind == 5) {
            EXPECT_EQ(in.U32(), 20u);
        }
        uint32_t count = in.U32();
        EXPECT_EQ(count, c.count);
        if (c.kind == 0 && count) {
            EXPECT_EQ(ReadValue(in), "real:" + std::to_string(c.start));
            in.Bytes(static_cast<size_t>(count - 1) * 12);
        }
        if (c.kind == 5) in.Bytes(static_cast<size_t>(count) * 20 * 12);
        EXPECT_FALSE(in.Failed());
        EXPECT_EQ(in.Left(), 0u);
    }
    // A container that does not exist answers 0xFFFFFFFF alone.
    auto missing = Send(Packet(13).U32(1).U32(2).U32(77).U32(0)).Fields();
    missing.Bytes(16);
    EXPECT_EQ(missing.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(missing.Left(), 0u);
}

TEST_F(DebuggerCommands, SettingADsValueStoresTextWithOrWithoutItsZeroAndRefusesMissingEntries) {
    int32_t map = DsMap_Create();
    DsMap_AddReal(map, "hp", 10);
    int32_t stack = DsStack_Create();
    for (int i = 0; i < 3; ++i) {
        RValue v{{static_cast<double>(i)}, 0, VALUE_REAL};
        DsStack_FromIndex(stack)->Push(&v);
    }
    EXPECT_EQ(Send(Packet(17).U32(1).U32(map).U32(0).U32(0).U32(1).Text("full", false)).Fields().U32(), 1u);
    auto view = Send(Packet(13).U32(1).U32(1).U32(map).U32(0xFFFFFFFF)).Fields();
    view.Bytes(16);
    EXPECT_EQ(view.U32(), 1u);
    EXPECT_EQ(view.U32(), 1u);
    EXPECT_EQ(ReadValue(view), "string:hp");
    EXPECT_EQ(ReadValue(view), "string:full");
    // Stack positions count from the top.
    EXPECT_EQ(Send(Packet(17).U32(2).U32(stack).U32(0).U32(0).U32(0).F64(9)).Fields().U32(), 1u);
    EXPECT_EQ(DsStack_FromIndex(stack)->Top()->val.real, 9);
    struct Case {
        const char* name;
        Packet packet;
    } refused[] = {
        {"position past the stack", Packet(17).U32(2).U32(stack).U32(3).U32(0).U32(0).F64(1)},
        {"a map without that entry", Packet(17).U32(1).U32(map).U32(1).U32(0).U32(0).F64(1)},
        {"an unknown kind", Packet(17).U32(9).U32(0).U32(0).U32(0).U32(0).F64(1)},
        {"a container that is not there", Packet(17).U32(0).U32(1234).U32(0).U32(0).U32(0).F64(1)},
    };
    for (const Case& c : refused) EXPECT_EQ(Send(c.packet).Fields().U32(), 0u) << c.name;
    EXPECT_EQ(DsStack_FromIndex(stack)->Size(), 3);
}

TEST_F(DebuggerCommands, ABufferPagePastItsEndShowsTheLastPage) {
    int32_t buffer = Buffer_Create(3000, 1, 1);
    for (int i = 0; i < 3000; ++i) Buffer_Get(buffer)->data[i] = static_cast<uint8_t>(i * 7);
    auto in = Send(Packet(16).U32(2).U32(buffer).U32(5).U32(static_cast<uint32_t>(-5)).U32(0)).Fields();
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.U32(), static_cast<uint32_t>(buffer));
    EXPECT_EQ(in.U32(), 3000u);
    in.Bytes(12);  // type, alignment, position
    EXPECT_EQ(in.U32(), 2048u);
    EXPECT_EQ(in.U32(), 952u);
    const uint8_t* bytes = in.Bytes(952);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(2048 * 7));
    EXPECT_EQ(bytes[951], static_cast<uint8_t>(2999 * 7));
    EXPECT_EQ(in.U32(), static_cast<uint32_t>(-5));
    EXPECT_EQ(in.U32(), 0xFFFFFFFFu);
    EXPECT_EQ(in.Left(), 0u);
    Buffer_Delete(buffer);
}

TEST_F(DebuggerCommands, InstancesAnswerTheirViewAndUnknownIdsAZero) {
    auto* instance = new CInstance(12.5f, 7, 100321, 0, false);
    InstanceIdMap_Add(instance);
    RValue hp{{42.0}, 0, VALUE_REAL};
    RValue_Copy(instance->GetSlot(3), &hp);
    auto in = Send(Packet(7).U32(2).U32(100321).U32(100999)).Fields();
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(in.U32(), 100321u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 100321u);
    EXPECT_EQ(in.U32(), 0u);
    float x = 0;
    memcpy(&x, in.Bytes(4), 4);
    EXPECT_EQ(x, 12.5f);
    // Past the fields to the variables: 78 fields of four bytes follow the two read.
    in.Bytes(4 * 76);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.I32(), 100003);
    EXPECT_EQ(ReadValue(in), "real:42");
    EXPECT_EQ(in.U32(), 100999u);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.Left(), 0u);
    InstanceIdMap_Remove(instance);
    delete instance;
}

TEST_F(DebuggerCommands, ABatchAnswersEachEntryAndTheConsoleTextGoesOutOnce) {
    Debugger_AppendConsoleOutput("line one\n");
    Answer answer = Send(Packet(19).U32(3).U32(1).U32(77).U32(0).U32(5).U32(11).U32(0));
    ASSERT_TRUE(answer.answered);
    auto in = answer.Fields();
    EXPECT_EQ(in.U32(), 3u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U32(), 0u);   // not paused
    EXPECT_EQ(in.U32(), 77u);  // the echo
    in.Bytes(16);              // frame rate, memory, 0
    EXPECT_EQ(ReadString(in), "line one\n");
    EXPECT_EQ(in.I32(), 0);    // no profiled frame
    EXPECT_EQ(in.U32(), 5u);   // a command with no answer fields: its number alone
    EXPECT_EQ(in.U32(), 11u);
    EXPECT_EQ(in.U32(), 0u);   // not paused: globals (off), ds counts, instance list (off)
    EXPECT_EQ(in.U32(), 0u);
    in.Bytes(24);
    EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.Left(), 0u);
    // Paused without code: the console text has gone out already.
    Send(Packet(3));
    auto paused = Send(Packet(11).U32(0)).Fields();
    EXPECT_EQ(paused.U32(), 1u);
    paused.Bytes(12);
    EXPECT_EQ(paused.U64(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(paused.U32(), 0u);  // globals off
    EXPECT_EQ(ReadString(paused), "");
    Send(Packet(4));
    EXPECT_FALSE(Debugger_IsPaused());
}

TEST_F(DebuggerCommands, HostilePacketsAreRefusedAndChangeNothing) {
    int32_t list = DsList_Create();
    RValue one{{1.0}, 0, VALUE_REAL};
    DsList_FromIndex(list)->Add(&one);
    std::vector<uint8_t> wrongLength = Packet(1).U32(0).U32(0).Bytes();
    wrongLength[8] += 4;
    std::vector<uint8_t> wrongMarker = Packet(1).U32(0).U32(0).Bytes();
    wrongMarker[4] = 45;
    std::vector<uint8_t> shortHeader = {0xDE, 0xC0, 0x11, 0xBE, 44, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
    } cases[] = {
        {"a length that disagrees", wrongLength},
        {"not a debugger packet", wrongMarker},
        {"a short header", shortHeader},
        {"status without its fields", Packet(1).U32(5).Bytes()},
        {"more instance ids than bytes", Packet(7).U32(1000000).U32(1).Bytes()},
        {"a text longer than the packet", Packet(17).U32(0).U32(list).U32(0).U32(0).U32(1).U32(5000).U32(0).Bytes()},
        {"a batch count past the packet", Packet(19).U32(0x7FFFFFFF).U32(1).Bytes()},
        {"more buffer requests than bytes", Packet(16).U32(2).U32(0).U32(0).Bytes()},
        {"more image requests than bytes", Packet(18).U32(0x7FFFFFFF).U32(0).U32(0).Bytes()},
        {"a batch entry cut short", Packet(19).U32(2).U32(13).U32(1).U32(0).Bytes()},
        {"breakpoints without their records", Packet(9).U32(3).U64(0).Bytes()},
        {"step without a mode", Packet(6).Bytes()},
        {"an unknown command", Packet(55).Bytes()},
        {"command 5", Packet(5).Bytes()},
    };
    cltest::DebugConsoleCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Send(c.packet);
        EXPECT_FALSE(answer.answered);
        EXPECT_TRUE(answer.bytes.empty());
        EXPECT_EQ(DsList_FromIndex(list)->Size(), 1);
        EXPECT_EQ(DsList_FromIndex(list)->GetItem(0)->val.real, 1.0);
        EXPECT_EQ(VM_BreakpointCount(), 0);
        EXPECT_FALSE(Debugger_IsPaused());
    }
    // Handles that name nothing: a forged array reference, a script object reference, a buffer index.
    auto arrays = Send(Packet(12).U32(1).U64(0x00007FFF12345678ull).U32(0)).Fields();
    EXPECT_EQ(arrays.U32(), 1u);
    EXPECT_EQ(arrays.U64(), 0x00007FFF12345678ull);
    EXPECT_EQ(arrays.U32(), 0u);
    auto objects = Send(Packet(8).U32(1).U64(reinterpret_cast<uint64_t>(&list))).Fields();
    EXPECT_EQ(objects.U32(), 1u);
    objects.U64();
    EXPECT_EQ(objects.U32(), 0u);
}

// The batch, buffers and images take a signed count: a negative one names no entries and comes back as it
// was sent, whatever follows it in the packet.
TEST_F(DebuggerCommands, ANegativeSignedCountIsAnsweredWithNoEntries) {
    struct Case {
        const char* name;
        Packet packet;
        std::vector<uint32_t> fields;
    } cases[] = {
        {"a batch of -1", Packet(19).U32(0xFFFFFFFF), {0xFFFFFFFF}},
        {"a batch of -2 with bytes after it", Packet(19).U32(0xFFFFFFFE).U32(1).U32(7), {0xFFFFFFFE}},
        {"buffers -1", Packet(16).U32(0xFFFFFFFF), {0xFFFFFFFF}},
        {"images of the lowest count", Packet(18).U32(0x80000000), {0x80000000}},
        {"buffers -3 inside a batch", Packet(19).U32(2).U32(16).U32(0xFFFFFFFD).U32(5),
         {2, 16, 0xFFFFFFFD, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Send(c.packet);
        ASSERT_TRUE(answer.answered);
        auto in = answer.Fields();
        for (uint32_t field : c.fields) EXPECT_EQ(in.U32(), field);
        EXPECT_EQ(in.Left(), 0u);
    }
    // The same over a real connection: the debugger gets its answer.
    int port = debuggerwire::StartServer();
    ASSERT_GT(port, 0);
    debuggerwire::Client client(port);
    ASSERT_TRUE(client.Connected());
    std::thread login([&] { client.Handshake(); });
    ASSERT_TRUE(debuggerwire::PollUntilConnected());
    login.join();
    Debugger_StartKeepAlive();
    ASSERT_TRUE(client.Send(Packet(19).U32(0xFFFFFFFF).Bytes()));
    Answer wire = WireAnswer(client);
    Debugger_StopKeepAlive();
    Debugger_SetConnected(false);
    ASSERT_TRUE(wire.answered);
    ASSERT_EQ(wire.bytes.size(), 16u);
    auto fields = wire.Fields();
    EXPECT_EQ(fields.U32(), 0xFFFFFFFFu);
}

TEST_F(DebuggerCommands, ArraysAreShownThroughHandlesThatLapseWhenTheGameGoesOn) {
    RValue array{{0.0}, 0, VALUE_REAL};
    for (int row = 0; row < 15; ++row) {
        RValue v{{static_cast<double>(row)}, 0, VALUE_REAL};
        Array_SetElement(&array, &v, Array_PackIndex(row, 0));
    }
    int32_t list = DsList_Create();
    DsList_FromIndex(list)->Add(&array);
    RValue_Free(&array);
    auto view = Send(Packet(13).U32(1).U32(0).U32(list).U32(0)).Fields();
    view.Bytes(24);
    EXPECT_EQ(view.U32(), static_cast<uint32_t>(VALUE_ARRAY));
    uint64_t handle = view.U64();
    ASSERT_NE(handle, 0u);
    struct Case {
        int32_t first;
        uint32_t sent;
    } cases[] = {{-1, 0}, {12, 3}, {0, 10}, {20, 0}};
    for (const Case& c : cases) {
        auto in = Send(Packet(12).U32(1).U64(handle).U32(static_cast<uint32_t>(c.first))).Fields();
        in.U32();
        EXPECT_EQ(in.U64(), handle);
        EXPECT_EQ(in.U32(), 15u);
        EXPECT_EQ(in.U32(), static_cast<uint32_t>(c.first < 0 ? 0 : c.first));
        EXPECT_EQ(in.U32(), c.sent) << c.first;
        if (c.sent) {
            EXPECT_EQ(in.U32(), 1u);
            EXPECT_EQ(ReadValue(in), "real:" + std::to_string(c.first));
        }
    }
    // Resuming the game drops every handle.
    Send(Packet(3));
    Send(Packet(4));
    auto stale = Send(Packet(12).U32(1).U64(handle).U32(0)).Fields();
    stale.Bytes(12);
    EXPECT_EQ(stale.U32(), 0u);
}

TEST_F(DebuggerCommands, ABreakpointHoldsTheRunningCodeUntilTheDebuggerResumes) {
    const int32_t index = StepCodeIndex();
    ASSERT_NE(Code(index), nullptr);
    std::string shown;
    const Answer update = RunHeld(Code(index), 100400, VM_CodeAddress(index) + 12, 0, &shown);
    auto fields = update.Fields();
    EXPECT_EQ(fields.U32(), 1u) << "paused";
    fields.Bytes(12);
    EXPECT_EQ(fields.U64(), VM_CodeAddress(index));
    EXPECT_EQ(fields.U32(), 12u);
    EXPECT_EQ(fields.U32(), 100400u);
    // The held instruction ran once the game went on: the message was shown.
    EXPECT_NE(shown.find("hello"), std::string::npos) << shown;
    EXPECT_FALSE(Debugger_IsPaused());
}

// The call stack while a script called from an event is held: the script's frame, then the event's.
TEST_F(DebuggerCommands, TheCallStackOfHeldCodeListsTheScriptAndTheCodeThatCalledIt) {
    const int32_t inner = CodeIndex("inner"), create = CodeIndex("Create");
    ASSERT_GE(inner, 0);
    ASSERT_GE(create, 0);
    const Answer update = RunHeld(Code(create), 100401, VM_CodeAddress(inner), 64);
    auto fields = update.Fields();
    fields.Bytes(16);             // paused, memory, 0
    fields.Bytes(20);             // code, position, self, other
    EXPECT_EQ(fields.U32(), 0u);  // locals off
    EXPECT_EQ(fields.U32(), 0u);  // no self view
    EXPECT_EQ(fields.U32(), 0u);  // the running script's arguments
    std::vector<uint64_t> frames;
    uint32_t count = fields.U32();
    for (uint32_t i = 0; i < count && !fields.Failed(); ++i) {
        frames.push_back(fields.U64());
        fields.Bytes(12);             // position, self, other
        EXPECT_EQ(fields.U32(), 0u);  // arguments
        EXPECT_EQ(fields.U32(), 0u);  // locals
    }
    EXPECT_FALSE(fields.Failed());
    EXPECT_EQ(frames, (std::vector<uint64_t>{VM_CodeAddress(inner), VM_CodeAddress(create)}));
}

TEST_F(DebuggerCommands, ADialogKeepsTheDebuggerAnsweredFromAThreadThatEndsWithIt) {
    Debugger_StartKeepAlive();  // no debugger: no thread
    EXPECT_EQ(g_Services.debugger.keepAlive, nullptr);
    Debugger_StopKeepAlive();
    int port = debuggerwire::StartServer();
    ASSERT_GT(port, 0);
    debuggerwire::Client client(port);
    ASSERT_TRUE(client.Connected());
    std::thread login([&] { client.Handshake(); });
    ASSERT_TRUE(debuggerwire::PollUntilConnected());
    login.join();
    // While the dialog holds this thread, nothing here polls: the answer comes from the keep-alive thread.
    Debugger_StartKeepAlive();
    ASSERT_TRUE(client.Send(Packet(11).U32(0).Bytes()));
    Answer during = WireAnswer(client);
    Debugger_StopKeepAlive();
    EXPECT_TRUE(during.answered);
    EXPECT_EQ(g_Services.debugger.keepAlive, nullptr) << "the thread ended with the dialog";
    Debugger_SetConnected(false);
}

// The test client's decoders read the runtime's answers: the client is handed recorded answers in place
// of a connection, and its view of them must match what the game holds.
TEST_F(DebuggerCommands, TheTestClientDecodesTheAnswersOfTheRuntime) {
    auto* instance = new CInstance(3, 4, 100500, 0, false);
    InstanceIdMap_Add(instance);
    int32_t map = DsMap_Create();
    DsMap_AddString(map, "name", "kay");
    int32_t buffer = Buffer_Create(16, 1, 1);
    Buffer_Get(buffer)->data[0] = 0xAB;
    Send(Packet(3));
    std::vector<uint8_t> recorded;
    for (const Packet& packet : {Packet(2), Packet(11).U32(0x7F), Packet(7).U32(1).U32(100500),
                                 Packet(13).U32(1).U32(1).U32(map).U32(0xFFFFFFFF),
                                 Packet(16).U32(1).U32(buffer).U32(0)}) {
        Answer answer = Send(packet);
        ASSERT_TRUE(answer.answered);
        recorded.insert(recorded.end(), answer.bytes.begin(), answer.bytes.end());
    }
    std::string out = cltest::RunPython(R"(
import io, runpy, sys
client = runpy.run_path(sys.argv[1])
class Recorded:
    def __init__(self, data): self.data = io.BytesIO(data)
    def recv(self, n): return self.data.read(n)
    def sendall(self, data): pass
c = client['DebuggerClient'].__new__(client['DebuggerClient'])
c.sock = Recorded(bytes.fromhex(sys.argv[2]))
structure = c.structure()
print('object', sorted(structure['objects']), 'codes', len(structure['codes']))
update = c.update()
print('paused', update['paused'], 'instances', update['instances'], 'ds', update['ds_counts'])
view = c.instances([100500])[100500]
print('instance', view['id'], view['x'], view['y'], view['alarm'][0])
print('map', c.ds(1, int(sys.argv[3])))
print('buffer', c.buffer(int(sys.argv[4]))['bytes'][:4])
)",
                                       {std::string(CL_TOOLS_DIR) + "/debugger_client.py",
                                        cltest::ToHex(recorded.data(), recorded.size()), std::to_string(map),
                                        std::to_string(buffer)});
    EXPECT_NE(out.find("object ['o_player'] codes 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("paused 1 instances []"), std::string::npos) << out;
    EXPECT_NE(out.find("instance 100500 3.0 4.0 -1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("map {'total': 1, 'entries': [('name', 'kay')]}\n"), std::string::npos) << out;
    EXPECT_NE(out.find("buffer ab00\n"), std::string::npos) << out;
    Send(Packet(4));
    Buffer_Delete(buffer);
    InstanceIdMap_Remove(instance);
    delete instance;
}

// A watch request: the expressions (a JSON list of [id, assembly]) are assembled by the test client, which
// lists their references for the patches.
Packet WatchRequest(const char* expressions) {
    std::string hex = cltest::RunPython(
        "import runpy, sys; sys.argv = [sys.argv[1], '--watch-fields', sys.argv[2]]; "
        "runpy.run_path(sys.argv[0], run_name='__main__')",
        {std::string(CL_TOOLS_DIR) + "/debugger_client.py", expressions});
    EXPECT_FALSE(hex.empty());
    Packet packet(10);
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        uint8_t byte = static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
        packet.Put(&byte, 1);
    }
    return packet;
}

TEST_F(DebuggerCommands, WatchesRunTheirCodeWithPatchedReferencesAndErrorsAnswerUnableToEvaluate) {
    Packet packet = WatchRequest(
        R"([[1, "push.i -5\nconv.i.v\ncall.i abs, 1\nret.v"], [2, "push.s \"watched\"\nconv.s.v\nret.v"],
            [3, "push.i 1\npush.i 0\ndiv.i.i\nconv.i.v\nret.v"], [4, "push.i 7\nconv.i.v\nret.v"]])");
    auto in = Send(packet).Fields();
    EXPECT_EQ(in.U32(), 4u);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(ReadValue(in), "real:5");
    EXPECT_EQ(in.U32(), 2u);
    EXPECT_EQ(ReadValue(in), "string:watched");
    EXPECT_EQ(in.U32(), 3u);
    EXPECT_EQ(ReadValue(in), "string:Unable to evaluate");
    EXPECT_EQ(in.U32(), 4u);
    EXPECT_NE(ReadValue(in), "string:Unable to evaluate");
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_FALSE(Debug_EvaluatingWatch());

    // A patch offset outside the code, and code whose last instruction runs past its end.
    Packet outside(10);
    outside.U32(1).U32(9).Text("x").U32(4).U32(0x84 << 24 | 0xF << 16 | 1);
    outside.U32(1).Text("hp").U32(1).U32(400).U32(0).U32(0).U32(0);
    auto refused = Send(outside).Fields();
    EXPECT_EQ(refused.U32(), 1u);
    EXPECT_EQ(refused.U32(), 9u);
    EXPECT_EQ(ReadValue(refused), "string:Unable to evaluate");
    Packet cut(10);
    cut.U32(1).U32(8).Text("x").U32(4).U32(0xC0u << 24 | 0x0u << 16).U32(0).U32(0).U32(0).U32(0);
    auto cutAnswer = Send(cut).Fields();
    cutAnswer.Bytes(8);
    EXPECT_EQ(ReadValue(cutAnswer), "string:Unable to evaluate");
}

// A watch of hand-laid code: one expression with no references and no strings.
Packet RawWatch(uint32_t id, const std::vector<uint32_t>& words) {
    Packet packet(10);
    packet.U32(1).U32(id).Text("x").U32(static_cast<uint32_t>(words.size() * 4));
    for (uint32_t word : words) packet.U32(word);
    packet.U32(0).U32(0).U32(0).U32(0);
    return packet;
}

// A watch's code is held to the rule game code is loaded by: an instruction whose handler reads operand
// bytes its form does not carry is refused, as the code's last (the operand would lie past the code) and
// before other instructions (it would take theirs), and the same instructions run in their operand form.
TEST_F(DebuggerCommands, AWatchInstructionThatReadsAnOperandItDoesNotCarryIsRefused) {
    constexpr uint32_t kPushI7 = 0x840F0007u, kConvIV = 0x07520000u, kConvDV = 0x07500000u, kRetV = 0x9C050000u;
    const struct {
        const char* name;
        uint32_t word;
    } cases[] = {
        {"opcode 0, a double push without the operand bit", 0x00000000u},
        {"push.d without the operand bit", 0x80000000u},
        {"push.e without the operand bit", 0x80030000u},
        {"push.i without the operand bit", 0x80020000u},
        {"push.s without the operand bit", 0x80060000u},
        {"pushloc without the operand bit", 0x81050000u},
        {"pushglb without the operand bit", 0x82050000u},
        {"pushbltn without the operand bit", 0x83050000u},
        {"call.i without the operand bit", 0x99020000u},
        {"pushloc of a type that carries no operand", 0xC10F0000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::vector<uint32_t>& code : {std::vector<uint32_t>{c.word}, {c.word, kPushI7, kConvIV, kRetV}}) {
            auto in = Send(RawWatch(6, code)).Fields();
            EXPECT_EQ(in.U32(), 1u);
            EXPECT_EQ(in.U32(), 6u);
            EXPECT_EQ(ReadValue(in), "string:Unable to evaluate") << code.size() << " words";
        }
    }
    uint32_t half[2];
    const double real = 2.5;
    memcpy(half, &real, 8);
    auto pushD = Send(RawWatch(7, {0xC0000000u, half[0], half[1], kConvDV, kRetV})).Fields();
    pushD.Bytes(8);
    EXPECT_EQ(ReadValue(pushD), "real:2.5");
    auto pushI = Send(RawWatch(8, {0xC0020000u, 9, kConvIV, kRetV})).Fields();
    pushI.Bytes(8);
    EXPECT_EQ(ReadValue(pushI), "real:9");
}

// A watch whose code would take more from the stack than it pushed on some path is refused before it runs
// (the loop does not test the stack's bottom); code that keeps to its entries on every path runs.
TEST_F(DebuggerCommands, AWatchThatTakesMoreFromTheStackThanItPushedIsRefused) {
    constexpr uint32_t kPushI7 = 0x840F0007u, kConvIV = 0x07520000u, kRetV = 0x9C050000u, kPopZV = 0x9E050000u;
    constexpr uint32_t kAddVV = 0x0C550000u, kSetIILess = 0x15220100u, kBf = 0xB8000000u, kB = 0xB6000000u;
    const struct {
        const char* name;
        std::vector<uint32_t> code;
        bool runs;
    } cases[] = {
        {"a dup of 249 int64 entries on an empty stack", {0x266300F8u}, false},
        {"discards of nothing", {kPopZV, kPopZV, kPopZV}, false},
        {"an addition with one operand", {kPushI7, kConvIV, kAddVV, kRetV}, false},
        {"a return of nothing", {kRetV}, false},
        {"a value returned", {kPushI7, kConvIV, kRetV}, true},
        // 7 < 7 ? a value : nothing, then the paths meet and return what they hold
        {"paths that meet holding different entries", {kPushI7, kPushI7, kSetIILess, kBf | 4, kPushI7, kConvIV, kB | 1, kRetV}, false},
        {"paths that meet holding the same entries",
         {kPushI7, kPushI7, kSetIILess, kBf | 4, kPushI7, kConvIV, kB | 3, kPushI7, kConvIV, kRetV}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = Send(RawWatch(11, c.code)).Fields();
        in.Bytes(8);
        if (c.runs) EXPECT_EQ(ReadValue(in), "real:7");
        else EXPECT_EQ(ReadValue(in), "string:Unable to evaluate");
    }
}

// An expression never loops or pauses: a watch whose code branches back, or to itself, or holds a break word is
// refused rather than holding the game for ever; forward branches run (the paths-meet case above).
TEST_F(DebuggerCommands, AWatchThatBranchesBackOrBreaksIsRefused) {
    constexpr uint32_t kPushI7 = 0x840F0007u, kConvIV = 0x07520000u, kRetV = 0x9C050000u, kPopZV = 0x9E050000u;
    constexpr uint32_t kB = 0xB6000000u, kBack3 = 0x7FFFFDu;
    const struct {
        const char* name;
        std::vector<uint32_t> code;
    } cases[] = {
        {"a branch to itself", {kB, kPushI7, kConvIV, kRetV}},
        {"a loop that keeps its stack", {kPushI7, kConvIV, kPopZV, kB | kBack3, kPushI7, kConvIV, kRetV}},
        {"a break word, which would pause for the debugger awaiting the answer", {0xFFFF0000u, kPushI7, kConvIV, kRetV}},
        // a branch form with an operand, whose forward branch lands in its own operand: a branch to itself there
        {"a branch into an operand", {0xF6000001u, 0x36000000u, 0u, kPushI7, kConvIV, kRetV}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = Send(RawWatch(12, c.code)).Fields();
        in.Bytes(8);
        EXPECT_EQ(ReadValue(in), "string:Unable to evaluate");
    }
}

// Game code runs on the main thread only: while a dialog holds it, the thread that answers the debugger
// answers a watch as unavailable, and the same watch is evaluated once the dialog has ended.
TEST_F(DebuggerCommands, DuringADialogAWatchAnswersUnableToEvaluate) {
    Packet packet = WatchRequest(R"([[4, "push.i 8\nconv.i.v\nret.v"]])");
    int port = debuggerwire::StartServer();
    ASSERT_GT(port, 0);
    debuggerwire::Client client(port);
    ASSERT_TRUE(client.Connected());
    std::thread login([&] { client.Handshake(); });
    ASSERT_TRUE(debuggerwire::PollUntilConnected());
    login.join();
    Debugger_StartKeepAlive();
    ASSERT_TRUE(client.Send(packet.Bytes()));
    Answer answer = WireAnswer(client);
    Debugger_StopKeepAlive();
    ASSERT_TRUE(answer.answered);
    auto during = answer.Fields();
    EXPECT_EQ(during.U32(), 1u);
    EXPECT_EQ(during.U32(), 4u);
    EXPECT_EQ(ReadValue(during), "string:Unable to evaluate");
    auto after = Send(packet).Fields();
    after.Bytes(8);
    EXPECT_EQ(ReadValue(after), "real:8");
    Debugger_SetConnected(false);
}

}  // namespace

namespace {

// A game with eight global variables and nothing else.
class DebuggerGlobals : public DebuggerGame {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        GameRecipe game;
        game.Header("room_order", "[0]")
            .Set("globals", R"(["g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7"])")
            .Room("r0");
        LoadAndPrepare(game);
    }
};

// The globals view lists the set global variables by slot number from 0 up, whatever order they were set in.
TEST_F(DebuggerGlobals, TheGlobalsViewListsSetSlotsInSlotOrder) {
    KXObjectBase* globals = g_Script.globals.GlobalObject;
    ASSERT_NE(globals, nullptr);
    for (int32_t slot : {7, 3, 0}) RValue_InitReal(globals->GetSlot(slot), 10.0 + slot);
    auto in = Send(Packet(11).U32(8)).Fields();
    EXPECT_EQ(in.U32(), 0u);  // not paused
    ASSERT_EQ(in.U32(), 3u);
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        const int32_t slot = in.I32();
        shown.push_back(std::to_string(slot) + "=" + ReadValue(in));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0=real:10", "3=real:13", "7=real:17"}));
}

// A script object's view walks its prototypes too: each name once, the nearest one winning, with the value
// the object itself owns under it (a name only a prototype holds reads unset); internal names are left out.
TEST_F(DebuggerCommands, AnObjectShowsTheNamesOfItsPrototypesWithTheValuesItOwns) {
    KXObjectBase* prototype = JS_NewObject();
    KXObjectBase* object = JS_NewObjectWithPrototype(prototype, "Object");
    struct Property {
        KXObjectBase* holder;
        const char* name;
        double value;
    };
    for (const Property& p : {Property{prototype, "inherited", 7}, Property{prototype, "shadowed", 8},
                              Property{object, "own", 1}, Property{object, "shadowed", 2}}) {
        RValue v{{p.value}, 0, VALUE_REAL};
        JS_PutByName(p.holder, &v, p.name);
    }
    RValue holder{};
    RValue_InitObject(&holder, object);
    const int32_t list = DsList_Create();
    DsList_FromIndex(list)->Add(&holder);
    auto view = Send(Packet(13).U32(1).U32(0).U32(static_cast<uint32_t>(list)).U32(0)).Fields();
    view.Bytes(24);
    ASSERT_EQ(view.U32() & 0x0FFFFFFFu, static_cast<uint32_t>(VALUE_OBJECT));
    const uint64_t handle = view.U64();

    auto in = Send(Packet(8).U32(1).U64(handle)).Fields();
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U64(), handle);
    EXPECT_EQ(in.U32(), 1u) << "the object is there";
    const uint32_t count = in.U32();
    std::vector<std::string> shown;
    for (uint32_t i = 0; i < count && !in.Failed(); ++i) {
        const std::string name = ReadString(in);
        shown.push_back(name + "=" + ReadValue(in));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"own=real:1", "shadowed=real:2",
                                               "inherited=kind" + std::to_string(VALUE_UNSET)}));
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Left(), 0u);
}

}  // namespace
