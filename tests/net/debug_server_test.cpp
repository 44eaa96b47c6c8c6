// The debug server of a game started with -debug: it pings the debugger address options.ini names and
// waits, paused, for a debugger on the loopback interface. The test's debugger client reads the game's
// structure (with the instance names of the debug symbols), holds the step event at a breakpoint and, there, reads locals, the instance, a ds_map, a buffer,
// a surface's and a texture page's pixels and a watch; then it steps over, into a script and out of it, lets
// the game go with the profiler on and reads its frames, and ends the game through a ds_map value. Every answer is decoded field by field with struct and must be used up exactly.
#include <gtest/gtest.h>

#include <thread>

#include "shell/game_data_fixture.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace {

using gamedata::AsmLines;
using gamedata::GameRecipe;
using gamedata::InstanceSpec;

// The texture page's pixels, bytes R, G, B, A, rows from the top.
const char kPagePixels[] = "ff000080" "00ff0040" "0000ffff" "10203040" "50607080" "90a0b0c0" "d0e0f000" "01020304";

// The step event's source as the debug symbols give it, one line per label of its assembly.
const char kStepSource[] = "v = 5\\nr = 21\\nr = scr_seven()\\nshow_debug_message(\\\"stepped\\\")\\ngame_end()";
const char kScriptSource[] = "t = 7\\nreturn t";

// Prints its findings line by line for the test to compare. A failed assert ends the script, and
// stderr joins stdout so that the traceback reaches the test's message. The ping port is bound
// first; then the connection is retried for up to 20 seconds while the runner starts. A label's
// place in the layout minus its code's block start is its position in that code, and adding the
// code's address gives the breakpoint. The breakpoint is switched off before the game is let go,
// or the step event would stop there again in the next frame.
const char kDebugger[] = R"(
import json, runpy, socket, struct, sys, time
sys.stderr = sys.stdout
client_module = runpy.run_path(sys.argv[1])
port, ping_port, layout = int(sys.argv[2]), int(sys.argv[3]), json.load(open(sys.argv[4]))
page = bytes.fromhex(sys.argv[5])
ping = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
ping.bind(('127.0.0.1', ping_port))
ping.settimeout(20)
print('ping', ping.recv(100).hex())
end = time.time() + 20
while True:
    try:
        c = client_module['DebuggerClient'](port)
        break
    except OSError:
        if time.time() > end: raise
        time.sleep(0.05)
print('waiting paused', c.status()['paused'])

structure = c.structure()
step = [e for e in structure['objects']['o_held']['events'] if e['kind'] == 3][0]
script = structure['scripts']['scr_seven']
print('placed', [(p['name'], p['id']) for p in structure['rooms']['r0']])
def offset(label):
    code = layout['codes'][step['name']]
    return code['labels'][label] - code['block']
held = step['address'] + offset('held')
c.breakpoints([(held, 1)])
c.resume()
c.wait_for(lambda s: s['paused'] == 1)

# Held at the breakpoint: the position, the locals by their names, self.
u = c.update(0x7F)
assert (u['code'], u['position']) == (step['address'], offset('held')), (hex(u['code']), u['position'])
assert u['self'] == 100001 and u['other'] == 100001, u
local_names = structure['local_names'][step['name']]
print('locals', {local_names[k]: v for k, v in u['locals'].items()})
names = structure['instance_vars']
fields = {names[k]: v for k, v in u['self_view']['variables'].items()}
print('self', u['self_view']['id'], u['self_view']['x'], u['self_view']['y'], 'r', fields['r'])
assert u['frames'][0]['code'] == step['address'] and u['frames'][0]['self'] == 100001, u['frames']
print('instance', (lambda v: (v['id'], v['x'], v['y']))(c.instances([100001])[100001]))
print('map', c.ds(1, int(fields['m'])))

print('watch', c.watch([(1, 'push.v self.r\nret.v'),
                        (2, 'push.i -4\nconv.i.v\ncall.i abs, 1\npush.v self.r\nadd.v.v\nret.v')]))

b = c.buffer(int(fields['b']))
print('buffer', b['size'], b['type'], b['alignment'], b['position'], b['offset'], b['bytes'])
print('no buffer', c.buffer(9999))

# The surface was cleared to opaque red; pixels come as B, G, R, A.
surface = c.image(int(fields['s']))
print('surface', surface['surface'] == int(fields['s']), surface['texture'] >= 0, surface['width'],
      surface['height'], set(surface['pixels'][i:i + 8] for i in range(0, len(surface['pixels']), 8)))
bgra = b''.join(page[i:i + 4][2::-1] + page[i + 3:i + 4] for i in range(0, len(page), 4))
textures = c.images([(i, 1) for i in range(8)] + [(9999, 1), (0xFFFFFFFF, 0)])
found = [t for t in textures[:8] if t and t['width'] == 4 and t['height'] == 2 and t['texture'] != surface['texture']]
print('page', len(found), found and found[0]['surface'], found and found[0]['pixels'] == bgra.hex())
print('missing', textures[8:])

# Over the rest of the line, then onto the line that calls the script.
c.step(1)
c.wait_for(lambda s: s['paused'] == 1)
u = c.update(0x7F)
print('over', u['code'] == step['address'], u['position'] == offset('calls'))
# Into the script: held at its first instruction, one frame deeper.
c.step(0)
c.wait_for(lambda s: s['paused'] == 1)
u = c.update(0x7F)
print('into', u['code'] == script, u['position'], len(u['frames']), u['frames'][1]['code'] == step['address'])
# Out of it: back in the event, past the call.
c.step(2)
c.wait_for(lambda s: s['paused'] == 1)
u = c.update(0x7F)
print('out', u['code'] == step['address'], offset('calls') < u['position'] < offset('after'), len(u['frames']))

# Let go with the profiler on and no sleep between frames: the frames come back as a call tree and a stream.
c.breakpoints([(held, 0)])
c.status(flags=3)
c.resume()
profile = c.wait_for(lambda s: s['profile'] and s['profile']['frames'] >= 3, flags=3)['profile']
nodes = profile['nodes']
assert nodes[0]['key'] == 0 and all(-1 <= n['child'] < len(nodes) and -1 <= n['sibling'] < len(nodes)
                                    for n in nodes), nodes
keys = set(n['key'] for n in nodes)
print('sections', [k in keys for k in (600021, 600004, 600008, 600009, 600005, 600010, 600000, 600007)])
words, frames, streamed = profile['stream'], 0, set()
while words:
    frame_time, step_time, count = words[:3]
    entries = words[3:3 + 3 * count] if count > 1 else []
    streamed |= set(entries[0::3])
    words = words[3 + len(entries):]
    frames += 1
print('stream', frames == profile['frames'], 600004 in streamed)
# The step ends the game once the map's entry says so.
r = c.ask(17, struct.pack('<IIIII', 1, int(fields['m']), 0, 0, 1) + client_module['text_field']('stop'))
print('stored', r.take('I'))
c.close()
)";

// The runner plays the game in a second thread while this one runs the debugger client. The steps
// that can end the test early, the build and the symbols, are asserted before that thread starts:
// leaving the function with a thread not yet joined would terminate the whole test program.
TEST(DebugServer, ADebuggerHoldsStepsAndReadsAGameOverTheSocket) {
    cltest::TempDir dir;
    const int port = cltest::FreePort();
    // The client binds this port for the ping datagram, and options.ini carries it to the runner.
    // The other port is where the client connects to the game; it travels in the game's header.
    const int pingPort = cltest::FreePort();
    GameRecipe game;
    // The create event leaves r at 3; the step event sets it to 21 at label held, then to the
    // script's 7 at label calls. The map's "key" starts as "seen", and the step event calls
    // game_end only when it finds "stop" there, so frames keep coming for the profiler until the
    // client stores that value.
    game.Header("name", gamedata::Quote("debugged"))
        .Header("debugger_port", std::to_string(port))
        .Code("scr_seven", AsmLines({"push.i 7", "pop.v.i local.t", "back:", "push.v local.t", "ret.v"}))
        .Set("scripts", R"([{"name": "scr_seven", "code": "scr_seven"}])")
        .Set("textures", std::string(R"([{"png": {"width": 4, "height": 2, "rgba": ")") + kPagePixels + "\"}}]")
        .Object("o_held",
                {{"create", 0,
                  AsmLines({"call.i ds_map_create, 0", "pop.v.v self.m", "push.s \"seen\"", "conv.s.v",
                            "push.s \"key\"", "conv.s.v", "push.v self.m", "call.i ds_map_add, 3", "popz.v",
                            "push.i 3", "pop.v.i self.r",
                            // b = buffer_create(8, buffer_fixed, 1), then u16 0xBEEF, u16 0x1234, u8 0x7F
                            "push.i 1", "conv.i.v", "push.i 0", "conv.i.v", "push.i 8", "conv.i.v",
                            "call.i buffer_create, 3", "pop.v.v self.b",
                            "push.i 48879", "conv.i.v", "push.i 3", "conv.i.v", "push.v self.b",
                            "call.i buffer_write, 3", "popz.v",
                            "push.i 4660", "conv.i.v", "push.i 3", "conv.i.v", "push.v self.b",
                            "call.i buffer_write, 3", "popz.v",
                            "push.i 127", "conv.i.v", "push.i 1", "conv.i.v", "push.v self.b",
                            "call.i buffer_write, 3", "popz.v",
                            // s = surface_create(4, 2), cleared to opaque red
                            "push.i 2", "conv.i.v", "push.i 4", "conv.i.v", "call.i surface_create, 2",
                            "pop.v.v self.s", "push.v self.s", "call.i surface_set_target, 1", "popz.v",
                            "push.i 1", "conv.i.v", "push.i 255", "conv.i.v", "call.i draw_clear_alpha, 2",
                            "popz.v", "call.i surface_reset_target, 0", "popz.v"})},
                 {"step", 0,
                  AsmLines({"push.i 5", "pop.v.i local.v", "held:", "push.i 21", "pop.v.i self.r", "calls:",
                            "call.i scr_seven, 0", "pop.v.v self.r", "after:", "push.s \"stepped\"", "conv.s.v",
                            "call.i show_debug_message, 1", "popz.v", "ended:", "push.s \"key\"", "conv.s.v",
                            "push.v self.m", "call.i ds_map_find_value, 2", "push.s \"stop\"", "conv.s.v",
                            "set.v.v eq", "bf done", "call.i game_end, 0", "popz.v", "done:", "exit.i"})}})
        .Room("r0", {InstanceSpec(12, 34, "o_held", AsmLines({"exit.i"}))});
    // The build leaves the labels' places here; the symbol script below and the debugger client
    // both read them.
    const std::string layout = dir / "layout.json";
    const std::string path = gamedata::Build(dir, game.Json(), "debugged.win", nullptr, layout);
    ASSERT_FALSE(path.empty());
    // The debug symbols beside the game give each code its source lines, which stepping goes by.
    int status = -1;
    cltest::RunPython(std::string(R"(
import json, runpy, sys
client = runpy.run_path(sys.argv[1])
layout = json.load(open(sys.argv[2]))
codes = {"csl_Object_o_held_Step_0": (")") + kStepSource +
                          R"(", {"held": 2, "calls": 3, "after": 4, "ended": 5}),
         "scr_seven": (")" + kScriptSource + R"(", {"back": 2})}
open(sys.argv[3], "wb").write(client["debug_symbols"](layout, codes, ["inst_first"]))
)",
                      {std::string(CL_TOOLS_DIR) + "/debugger_client.py", layout, dir / "debugged.kxdebug"},
                      &status);
    ASSERT_EQ(status, 0);
    cltest::WriteFile(dir / "options.ini", "[DEFAULT]\ndebugIP=127.0.0.1:" + std::to_string(pingPort) + "\n");

    // Declared before the thread, which writes both by reference, and not to be read until it is
    // joined. The status starts at -1 so that a run that never sets it can't pass for a success.
    std::string runOutput;
    int runStatus = -1;
    std::thread run([&] {
        // The time limit also bounds the join below: if the client fails and nobody resumes the
        // paused game, the runner is still ended after 60 seconds. The data directory is
        // redirected so that the run leaves nothing in the user's own.
        runOutput = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " timeout 60 " +
                                           cltest::ShellQuote(CL_RUNNER) + " -debug -noaudio -game " +
                                           cltest::ShellQuote(path) + " -output " +
                                           cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                       &runStatus);
    });
    // The arguments are in the order in which the script reads sys.argv[1] to sys.argv[5]. Its
    // exit status isn't asked for; a script that ends early shows up as missing lines.
    const std::string debugger =
        cltest::RunPython(kDebugger, {std::string(CL_TOOLS_DIR) + "/debugger_client.py", std::to_string(port),
                                      std::to_string(pingPort), layout, kPagePixels});
    run.join();
    // The runner is started without -headless, so it needs a window. This comes before the checks
    // because none of them could hold without one, and after the join because skipping returns
    // from the test.
    if (runOutput.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    // Status 0 means the game ended by itself, through the value stored in the map; timeout
    // reports 124 when it has to step in.
    EXPECT_EQ(runStatus, 0) << runOutput;
    // A framed datagram: the 12-byte header, then "CLA:Ping" without its zero.
    EXPECT_NE(debugger.find("ping dec0adde0c00000008000000434c413a50696e67\n"), std::string::npos) << debugger;
    EXPECT_NE(runOutput.find("DebuggerDestroyIPSocket"), std::string::npos) << runOutput;
    // The first stop is before r = 21 runs, so v is 5 and r still 3; the second watch is abs(-4) +
    // 3 = 7. The buffer has 0xBEEF and 0x1234 low byte first, then 7f, and three bytes still zero.
    // Opaque red in the order B, G, R, A is 0000ffff. Stepping out lands between calls and after,
    // since the script's value has yet to be stored in r, and leaves one frame where stepping in
    // gave two.
    for (const char* line : {
             "waiting paused 1\n",
             "placed [('inst_first', 100001)]\n",
             "locals {'v': 5.0}\n",
             "self 100001 12.0 34.0 r 3.0\n",
             "instance (100001, 12.0, 34.0)\n",
             "map {'total': 1, 'entries': [('key', 'seen')]}\n",
             "watch [(1, 3.0), (2, 7.0)]\n",
             // size 8, buffer_fixed, alignment 1, written up to 5, page 0
             "buffer 8 0 1 5 0 efbe34127f000000\n",
             "no buffer None\n",
             "surface True True 4 2 {'0000ffff'}\n",
             "page 1 -1 True\n",
             "missing [None, None]\n",
             "over True True\n",
             "into True 0 2 True\n",
             "out True True 1\n",
             "sections [True, True, True, True, True, True, True, True]\n",
             "stream True True\n",
             "stored 1\n",
         }) {
        // The line break at the end of each expected line keeps a longer value from matching, such
        // as r 3.05 for r 3.0.
        EXPECT_NE(debugger.find(line), std::string::npos) << line << "\n" << debugger << runOutput;
    }
    const std::string shown = cltest::ReadFile(dir / "output.txt");
    // Searched for, not compared whole: the step event shows it once per frame, and how many
    // frames pass before the client stores "stop" varies.
    EXPECT_NE(shown.find("stepped"), std::string::npos) << shown << runOutput;
    // The wait names the port a debugger has to connect to.
    EXPECT_NE(shown.find("...Waiting for debugger to connect... (port " + std::to_string(port) + " on 127.0.0.1)\n"),
              std::string::npos)
        << shown;
}

}  // namespace
