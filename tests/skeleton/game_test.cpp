// A whole game through the runner: an object adds a skeleton sprite from files at run time, drives its
// animation through image_index and the skeleton built-ins, and collision tests find it by its bounding
// polygon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/play_game.h"
#include "support/test_support.h"

namespace {

using gamedata::GameRecipe;
using gamedata::InstanceSpec;
using gamedata::Quote;

// Small games, written as lists of assembly instructions, are built into a data file and played by
// the runner in a process of its own, and the text they print is compared with expected values.
// WriteRig puts the skeleton files in the test's folder before the run, since the game loads them
// by name with sprite_add. The instruction helpers are joined in execution order: Show turns
// values into " name=value" pairs on one growing text, and Field picks them out again afterwards.
// A value therefore reaches a check only if the game gets as far as its show_debug_message call.
const char* kGameRig = R"({"bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "length": 5}],
 "slots": [{"name": "body", "bone": "root", "attachment": "hit"}, {"name": "hand", "bone": "arm", "attachment": "square"}],
 "skins": {"default": {"body": {"hit": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
                       "hand": {"square": {"width": 4, "height": 4}}}},
 "animations": {"idle": {}, "turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}}}})";

// The region has to be called "square", as that is the attachment the rig's "hand" slot shows, and
// the page has to be page.png, the name WriteRig writes. The "hit" attachment is a bounding box
// and needs no region.
const char* kGameAtlas = "page.png\nsize: 16,16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                     "square\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";

// Leaves one value on the game's stack. The conversion to a variable (v) is needed because the
// built-in calls and the add.v.v steps here work on variables, not on plain integers.
std::vector<std::string> Num(int value) { return {"push.i " + std::to_string(value), "conv.i.v"}; }
// The text goes between the quotes as it stands, with no escaping, so pass only text without
// quotes or backslashes.
std::vector<std::string> GameText(const std::string& text) { return {"push.s \"" + text + "\"", "conv.s.v"}; }
// Joins code so that reading order is execution order. A bare braced list cannot be an operand of
// +, which is why the callers spell out std::vector<std::string>{...} around their instructions.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// collision_point(x, y, object 0, precise, not self-excluding); arguments go on in reverse.
std::vector<std::string> CollisionPoint(int x, int y) {
    // CollisionPoint(109, 91) pushes 0, 1, 0, 91, 109, so x is on top when the call runs. The
    // count after the call's name must equal the number of values pushed; the result is left on
    // the stack.
    return Num(0) + Num(1) + Num(0) + Num(y) + Num(x) + std::vector<std::string>{"call.i collision_point, 5"};
}
// collision_ellipse(x1, y1, x2, y2, object 0, precise, not self-excluding).
std::vector<std::string> CollisionEllipse(int x1, int y1, int x2, int y2) {
    // The same reversed order with two corners: y2 and x2 go on before y1 and x1, which leaves x1
    // on top.
    return Num(0) + Num(1) + Num(0) + Num(y2) + Num(x2) + Num(y1) + Num(x1) +
           std::vector<std::string>{"call.i collision_ellipse, 7"};
}
// Appends " label=" and string(value) to the text being built.
std::vector<std::string> Show(const std::string& label, const std::vector<std::string>& value) {
    // Needs a text on the stack already, and value must leave exactly one value there. With "id=7"
    // on the stack and a value of 7, Show("hit", ...) leaves "id=7 hit=7", ready for the next
    // Show.
    return GameText(" " + label + "=") + std::vector<std::string>{"add.v.v"} + value +
           std::vector<std::string>{"call.i string, 1", "add.v.v"};
}

// The value shown after " name=" in the game's output, or "<none>".
std::string Field(const std::string& shown, const std::string& name) {
    // The leading space keeps a name from matching the tail of a longer one. It also means that a
    // pair at the very start of a text is found only if the caller puts a space before it.
    const size_t at = shown.find(" " + name + "=");
    if (at == std::string::npos) return "<none>";
    // The 2 covers the space and the equals sign. In " id=7 hit=7" the name "hit" is found at 5,
    // so its value starts at 5 + 3 + 2 = 10.
    const size_t start = at + name.size() + 2;
    // For the last value no space or line end may follow; the count is then huge and substr stops
    // at the end of the text. Values holding a space would be cut short.
    return shown.substr(start, shown.find_first_of(" \n", start) - start);
}

// The rig, its atlas and a 16 x 16 white page in the folder, as `json` and `atlas`.
void WriteRig(const cltest::TempDir& dir, const std::string& json = "rig.json", const std::string& atlas = "rig.atlas") {
    cltest::WriteFile(dir / json, kGameRig);
    cltest::WriteFile(dir / atlas, kGameAtlas);
    // Starts as a failure, so a status that is not filled in cannot pass the check below.
    int status = -1;
    // Builds the PNG by hand, so no image library is needed. Each row is a filter byte of 0 and 64
    // bytes of 0xff, which is 16 white, opaque pixels of 4 bytes. The backslashes are doubled so
    // that Python, not C++, reads the escapes. The page is page.png whatever the other two names
    // are, because the atlas text names it.
    const std::string png = cltest::RunPython(
        "import struct, sys, zlib\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "rows = b''.join(b'\\0' + b'\\xff' * 64 for _ in range(16))\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 16, 16, 8, 6, 0, 0, 0))"
        " + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))\n",
        {dir / "page.png"}, &status);
    // ASSERT macros return from the enclosing function without a value, so this helper has to
    // return void.
    ASSERT_EQ(status, 0) << png;
}

TEST(SkeletonGame, ASkeletonSpriteAddedAtRunTimeAnimatesAndCollides) {
    cltest::TempDir dir;
    WriteRig(dir);
    int status = -1;

    // sprite_add takes the file name first, so it is pushed last, after five zeros. The sprite
    // must be in sprite_index before skeleton_animation_set, which acts on the instance's own
    // skeleton. An image_speed of 0 leaves the step code as the only thing that moves image_index.
    // Here n counts steps and m holds the map for the bone's state.
    const std::vector<std::string> create =
        Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + GameText("rig.json") +
        std::vector<std::string>{"call.i sprite_add, 6", "pop.v.v self.sprite_index"} + GameText("turn") +
        std::vector<std::string>{"call.i skeleton_animation_set, 1", "popz.v"} + Num(0) +
        std::vector<std::string>{"pop.v.v self.image_speed"} + Num(0) + std::vector<std::string>{"pop.v.v self.n",
                                                                                               "call.i ds_map_create, 0",
                                                                                               "pop.v.v self.m"};
    // Frame 15 is set on the third step and everything is reported on the sixth, so the steps
    // between can pose the skeleton at the new frame. "bf" jumps when the comparison is false, so
    // other steps only count.
    std::vector<std::string> step = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
                                     "push.v self.n", "push.i 3", "set.i.v eq", "bf later"};
    // The bone state call fills the map that the "angle" pair reads further on, so it has to come
    // first. The rig's box reaches 10 pixels each way from the instance at 100, 100, so the point
    // 109, 91 lies one pixel inside its top right corner.
    step = step + Num(15) + std::vector<std::string>{"pop.v.v self.image_index", "later:", "push.v self.n", "push.i 6",
                                                     "set.i.v eq", "bf done", "push.v self.m"} +
           GameText("arm") + std::vector<std::string>{"call.i skeleton_bone_state_get, 2", "popz.v"} + GameText("id=") +
           std::vector<std::string>{"push.v self.id", "call.i string, 1", "add.v.v"} + Show("hit", CollisionPoint(100, 100)) +
           Show("edge", CollisionPoint(109, 91)) + Show("miss", CollisionPoint(200, 200)) +
           Show("oval", CollisionEllipse(96, 80, 104, 120)) + Show("thin", CollisionEllipse(100, 80, 101, 120)) +
           Show("flat", CollisionEllipse(100, 80, 100, 120)) +
           Show("angle", GameText("angle") + std::vector<std::string>{"push.v self.m", "call.i ds_map_find_value, 2"}) +
           Show("speed", {"push.v self.room_speed"}) + Show("frames", {"push.v self.image_number"}) +
           Show("anim", {"call.i skeleton_animation_get, 0"}) +
           Show("duration", GameText("turn") + std::vector<std::string>{"call.i skeleton_animation_get_duration, 1"}) +
           std::vector<std::string>{"call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v",
                                    "done:", "exit.i"};
    GameRecipe game;
    // builtin_vars lists the built-in variables this game's code uses, while its own n and m stay
    // out of it. The game's single object is the object 0 that the collision helpers ask for.
    game.Header("room_order", "[0]")
        .Header("name", Quote("skeletongame"))
        .Set("builtin_vars", R"(["sprite_index", "image_index", "image_speed", "image_number", "id", "room_speed"])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create)}, {"step", 0, gamedata::AsmLines(step)}})
        .Room("r0", {InstanceSpec(100, 100, "o")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    // XDG_DATA_HOME keeps the runner's saved data inside the temporary folder, and timeout ends a
    // game that does not reach game_end. The error stream is merged in so that the window message
    // tested below can be found in the output.
    const std::string output = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") +
                                                      " timeout 120 " + cltest::ShellQuote(CL_RUNNER) +
                                                      " -noaudio -game " + cltest::ShellQuote(path) + " -output " +
                                                      cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                                  &status);
    // This stands before the status check, so that a machine without a display skips the test
    // instead of failing it.
    if (output.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    EXPECT_EQ(status, 0) << output;
    // The game's text starts with "id=", without the space Field looks for, so one is put in
    // front.
    const std::string shown = " " + cltest::ReadFile(dir / "output.txt");
    // "id=I hit=H edge=E miss=M oval=O thin=T flat=F angle=A speed=S frames=F anim=N duration=D"
    auto field = [&](const std::string& name) { return Field(shown, name); };
    ASSERT_NE(field("id"), "<none>") << shown << output;
    EXPECT_EQ(field("hit"), field("id")) << shown;
    EXPECT_EQ(field("edge"), field("id")) << shown;
    // -4 is the language's noone, the result of a collision function that finds nothing.
    EXPECT_EQ(field("miss"), "-4") << shown;
    // An ellipse two pixels wide has a zero radius and holds no pixel; one a pixel wide is its rectangle.
    EXPECT_EQ(field("oval"), field("id")) << shown;
    EXPECT_EQ(field("thin"), "-4") << shown;
    // The skeleton's rectangle test needs a crossed edge, not mere containment. Rows 80 to 120
    // reach past the box's 90 to 110, so this one-column rectangle crosses its top and bottom
    // edges.
    EXPECT_EQ(field("flat"), field("id")) << shown;
    // The speed is read from the game so that the expected values follow it. At 30 steps a second,
    // frame 15 is half of the loop: the angle is 90 * 15 / 30 = 45 and the loop has 30 frames.
    const double speed = std::stod(field("speed"));
    // Frame 15 at the room speed, of a one-second loop turning the arm by 90 degrees.
    EXPECT_NEAR(std::stod(field("angle")), 90 * 15 / speed, 0.05) << shown;
    EXPECT_EQ(field("frames"), std::to_string(static_cast<int>(speed + 0.5))) << shown;
    EXPECT_EQ(field("anim"), "turn") << shown;
    EXPECT_EQ(field("duration"), "1") << shown;
}

// An object with a draw event of its own draws its skeleton sprite with draw_self: that poses the
// instance's own skeleton at its image_index, so the bones move, its animation update event runs and
// collisions find its bounding polygon.
TEST(SkeletonGame, DrawSelfPosesTheInstancesOwnSkeleton) {
    cltest::TempDir dir;
    WriteRig(dir);
    // The frame is fixed at 15 from the start, after the animation has been chosen. The updates
    // counter must exist before the update event first adds to it, since reading a variable that
    // was not set is an error in the game.
    const std::vector<std::string> create =
        Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + GameText("rig.json") +
        std::vector<std::string>{"call.i sprite_add, 6", "pop.v.v self.sprite_index"} + GameText("turn") +
        std::vector<std::string>{"call.i skeleton_animation_set, 1", "popz.v"} + Num(0) +
        std::vector<std::string>{"pop.v.v self.image_speed"} + Num(15) +
        std::vector<std::string>{"pop.v.v self.image_index"} + Num(0) +
        std::vector<std::string>{"pop.v.v self.n"} + Num(0) +
        std::vector<std::string>{"pop.v.v self.updates", "call.i ds_map_create, 0", "pop.v.v self.m"};
    // An object with its own draw event gets no default drawing, so this call is the only thing
    // that draws the sprite.
    const std::vector<std::string> draw = {"call.i draw_self, 0", "popz.v"};
    const std::vector<std::string> update = {"push.v self.updates", "push.i 1", "add.i.v", "pop.v.v self.updates"};
    // The report waits for the third step, so the draw events that follow the first two steps have
    // already run draw_self.
    const std::vector<std::string> step =
        std::vector<std::string>{"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n", "push.v self.n",
                                 "push.i 3", "set.i.v eq", "bf done", "push.v self.m"} +
        GameText("arm") + std::vector<std::string>{"call.i skeleton_bone_state_get, 2", "popz.v"} + GameText("id=") +
        std::vector<std::string>{"push.v self.id", "call.i string, 1", "add.v.v"} +
        Show("hit", CollisionPoint(100, 100)) + Show("left", {"push.v self.bbox_left"}) +
        Show("angle", GameText("angle") + std::vector<std::string>{"push.v self.m", "call.i ds_map_find_value, 2"}) +
        Show("updates", {"push.v self.updates"}) + Show("speed", {"push.v self.room_speed"}) +
        std::vector<std::string>{"call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v", "done:",
                                 "exit.i"};
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("skeletondrawself"))
        .Set("builtin_vars", R"(["sprite_index", "image_index", "image_speed", "id", "bbox_left", "room_speed"])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create)},
                      {"step", 0, gamedata::AsmLines(step)},
                      {"draw", 0, gamedata::AsmLines(draw)},
                      {"other", 58, gamedata::AsmLines(update)}})
        .Room("r0", {InstanceSpec(100, 100, "o")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    const std::string shown = " " + run.shown;
    ASSERT_NE(Field(shown, "id"), "<none>") << shown << run.console;
    EXPECT_EQ(Field(shown, "hit"), Field(shown, "id")) << shown;
    // The instance's x of 100 plus the polygon's leftmost vertex at -10.
    EXPECT_EQ(Field(shown, "left"), "90") << shown;
    // Frame 15 of a one-second loop that turns the arm by 90 degrees.
    EXPECT_NEAR(std::stod(Field(shown, "angle")), 90 * 15 / std::stod(Field(shown, "speed")), 0.05) << shown;
    // Only that the event ran is checked, as the count depends on how many times the skeleton was
    // posed before the report.
    EXPECT_NE(Field(shown, "updates"), "0") << shown;
}

// Hiding the only bounding box and posing again leaves bounds without a polygon: the box the collision takes
// from that pose is the empty bounds' corners, each side converted as x86 converts a value out of range. (The
// first collision poses the skeleton; the box is its polygon's from the next one on.)
TEST(SkeletonGame, APoseThatHidesTheLastPolygonGivesTheEmptyBoundsCorners) {
    cltest::TempDir dir;
    WriteRig(dir);
    // The collision comes before the bbox reads on purpose: its pose is what the reported bounds
    // are taken from.
    auto box = [](const std::string& label) {
        return GameText(label) + Show("hit", CollisionPoint(100, 100)) + Show("left", {"push.v self.bbox_left"}) +
               Show("top", {"push.v self.bbox_top"}) + Show("right", {"push.v self.bbox_right"}) +
               Show("bottom", {"push.v self.bbox_bottom"}) +
               std::vector<std::string>{"call.i show_debug_message, 1", "popz.v"};
    };
    // The first collision only poses the skeleton and its result is dropped. Passing -1 as the
    // attachment then empties the "body" slot, and the new image_index makes the next collision
    // pose again, without the polygon. All of it runs in the create event, so no step or draw
    // comes between.
    const std::vector<std::string> create =
        Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + GameText("rig.json") +
        std::vector<std::string>{"call.i sprite_add, 6", "pop.v.v self.sprite_index"} + Num(0) +
        std::vector<std::string>{"pop.v.v self.image_speed"} + CollisionPoint(100, 100) +
        std::vector<std::string>{"popz.v"} + box("shown") + Num(-1) + GameText("body") +
        std::vector<std::string>{"call.i skeleton_attachment_set, 2", "popz.v"} + Num(3) +
        std::vector<std::string>{"pop.v.v self.image_index"} + box("hidden") +
        std::vector<std::string>{"call.i game_end, 0", "popz.v"};
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("skeletonhidden"))
        .Set("builtin_vars",
             R"(["sprite_index", "image_index", "image_speed", "bbox_left", "bbox_top", "bbox_right", "bbox_bottom"])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create)}})
        .Room("r0", {InstanceSpec(100, 100, "o")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    // The shown box is 100 - 10 and 100 + 10 on both axes. In the hidden one, x86 turns a value
    // out of range into -2147483648, and the right and bottom sides come out one higher.
    EXPECT_EQ(run.shown, "shown hit=100001 left=90 top=90 right=110 bottom=110\n"
                         "hidden hit=-4 left=-2147483648 top=-2147483648 right=-2147483647 bottom=-2147483647\n")
        << run.console;
}

// A skeleton file is known by its extension in any case; the atlas beside it is found the way game files
// are, without regard to case.
TEST(SkeletonGame, SkeletonFilesAreKnownByTheirExtensionInAnyCase) {
    struct Case {
        const char* json;
        const char* atlas;
    };
    // The last pair differs in the case of both stem and extension, so the atlas cannot be found
    // by an exact match of names.
    for (const Case& c : {Case{"hero.json", "hero.atlas"}, Case{"HERO.JSON", "HERO.atlas"}, Case{"Hero.Json", "hero.ATLAS"}}) {
        // Each case has a folder of its own; in a shared one, a lookup that ignores case could
        // find the atlas of an earlier case.
        cltest::TempDir dir;
        WriteRig(dir, c.json, c.atlas);
        const std::vector<std::string> create =
            Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + GameText(c.json) +
            std::vector<std::string>{"call.i sprite_add, 6", "pop.v.v self.s"} + GameText("") +
            Show("frames", {"push.v self.s", "call.i sprite_get_number, 1"}) +
            std::vector<std::string>{"call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"};
        GameRecipe game;
        game.Header("room_order", "[0]")
            .Header("name", Quote("skeletoncase"))
            .Object("o", {{"create", 0, gamedata::AsmLines(create)}})
            .Room("r0", {InstanceSpec(0, 0, "o")});
        const std::string path = gamedata::Build(dir, game.Json(), "data.win");
        ASSERT_FALSE(path.empty());
        const cltest::GamePlay run = cltest::PlayGame(dir, path);
        EXPECT_EQ(run.status, 0) << c.json << run.console;
        // The largest 32-bit integer is what sprite_get_number gives for a skeleton sprite. It
        // differs from image_number, which counts the frames of the instance's current animation.
        EXPECT_EQ(Field(run.shown, "frames"), "2147483647") << c.json << ": " << run.shown << run.console;
    }
}

// A script deletes the skeleton sprite its own instance still shows, then asks the instance to collide, draw
// and copy itself: the instance has no skeleton any more, and nothing reads the freed rig.
TEST(SkeletonGame, AnInstanceWhoseSkeletonSpriteIsDeletedHoldsNoSkeleton) {
    cltest::TempDir dir;
    WriteRig(dir);
    // The text that Show adds to is pushed ahead of this code where the object is defined. It
    // stays on the stack beneath sprite_add's arguments until the first Show.
    const std::vector<std::string> create =
        Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + GameText("rig.json") +
        std::vector<std::string>{"call.i sprite_add, 6", "pop.v.v self.sprite_index"} + Show("before", CollisionPoint(100, 100)) +
        std::vector<std::string>{"call.i show_debug_message, 1", "popz.v"};
    // The sprite is deleted while sprite_index still names it, and each later call then meets an
    // instance without its rig. The 0 given to instance_copy keeps the copy from running the
    // create event, which would add the sprite again.
    const std::vector<std::string> step =
        std::vector<std::string>{"push.v self.sprite_index", "call.i sprite_delete, 1", "popz.v"} + GameText("") +
        Show("after", CollisionPoint(100, 100)) + Show("frames", {"push.v self.image_number"}) +
        std::vector<std::string>{"call.i show_debug_message, 1", "popz.v", "call.i draw_self, 0", "popz.v"} +
        Num(0) + std::vector<std::string>{"call.i instance_copy, 1", "popz.v", "call.i game_end, 0", "popz.v"};
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("skeletongone"))
        .Set("builtin_vars", R"(["sprite_index", "image_number"])")
        .Object("o", {{"create", 0, gamedata::AsmLines(GameText("") + create)}, {"step", 0, gamedata::AsmLines(step)}})
        .Room("r0", {InstanceSpec(100, 100, "o")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    int status = -1;
    const std::string output = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") +
                                                      " timeout 120 " + cltest::ShellQuote(CL_RUNNER) +
                                                      " -headless -noaudio -game " + cltest::ShellQuote(path) +
                                                      " -output " + cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                                  &status);
    EXPECT_EQ(status, 0) << output;
    // A runner built with AddressSanitizer reports a read of freed memory on its error stream,
    // which is merged into this output.
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    const std::string shown = cltest::ReadFile(dir / "output.txt");
    EXPECT_NE(shown.find(" before="), std::string::npos) << shown << output;
    // The id is not spelled out: the pair must have been printed, and must not be noone. Without
    // this, a skeleton that failed to load would also give the expected "after" result.
    EXPECT_EQ(shown.find(" before=-4"), std::string::npos) << "the skeleton's box held the point at first: " << shown;
    EXPECT_NE(shown.find(" after=-4 frames=0"), std::string::npos) << shown << output;
}

// A skeleton file whose numbers are long, or in a form the standard conversion takes, loads; and an
// animation with a deform timeline of a slot the skeleton does not have keeps the rest of itself, its
// duration counting that timeline's keys.
TEST(SkeletonGame, LongNumbersAndADeformOfAnUnknownSlotLeaveTheSkeletonAndItsAnimationsWhole) {
    cltest::TempDir dir;
    WriteRig(dir);
    // Replaces the rig that WriteRig just wrote, keeping its atlas and page. The 1 stands at the
    // 301st decimal place, so with e301 the long number is simply 1. "ghost" appears in the skin
    // and in the deform timeline but not among the slots.
    cltest::WriteFile(dir / "rig.json", R"({"bones": [{"name": "root", "x": 0.)" + std::string(300, '0') +
                                            R"(1e301, "y": -nan(1)}],
 "slots": [{"name": "body", "bone": "root", "attachment": "hit"}],
 "skins": {"default": {"body": {"hit": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}},
                       "ghost": {"shape": {"type": "boundingbox", "vertices": [0, 0, 1, 0, 1, 1]}}}},
 "animations": {"sway": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 10}]}},
                         "ffd": {"default": {"ghost": {"shape": [{"time": 0}, {"time": 2.5}]}}}}}})");
    const std::vector<std::string> create =
        Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + GameText("rig.json") +
        std::vector<std::string>{"call.i sprite_add, 6", "pop.v.v self.sprite_index"} + GameText("") +
        Show("frames", {"push.v self.sprite_index", "call.i sprite_get_number, 1"}) +
        Show("duration", GameText("sway") + std::vector<std::string>{"call.i skeleton_animation_get_duration, 1"}) +
        std::vector<std::string>{"call.i show_debug_message, 1", "popz.v", "call.i game_end, 0", "popz.v"};
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("skeletonnumbers"))
        .Set("builtin_vars", R"(["sprite_index"])")
        .Object("o", {{"create", 0, gamedata::AsmLines(create)}})
        .Room("r0", {InstanceSpec(0, 0, "o")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    // The bone's keys end at 1 second and the unknown slot's at 2.5, so the longer one sets the
    // duration. The game's string function writes fractions with two decimals and whole numbers
    // with none.
    EXPECT_EQ(run.shown, " frames=2147483647 duration=2.50\n") << run.console;
}

// Atlas texts whose header or region lines give fewer values than the usual ones: a value a line leaves
// out reads as empty, so a short line never reads what is not there. A one-value size line shifts the page
// header (the format line is read as the filter line and so on), so that atlas fails and the file is no
// skeleton; the others load.
TEST(SkeletonGame, AtlasLinesWithFewerValuesLoadOrFailWithoutReadingPastThem) {
    // Shared by the cases that vary only the page header; the last case spells out its region
    // because it changes lines inside it.
    const std::string region = "square\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n  orig: 8, 8\n  offset: 0, 0\n  index: -1\n";
    struct Case {
        const char* what;
        std::string atlas;
        bool skeleton;
    };
    const Case cases[] = {
        {"one-value size line", "page.png\nsize: 16\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n" + region, false},
        {"no size line and a one-value filter line", "page.png\nformat: RGBA8888\nfilter: Linear\nrepeat: none\n" + region, true},
        {"one-value filter line", "page.png\nsize: 16,16\nformat: RGBA8888\nfilter: Nearest\nrepeat: none\n" + region, true},
        {"one-value orig line and an offset line without a colon",
         "page.png\nformat: RGBA8888\nfilter: Linear\nrepeat: none\nsquare\n  rotate: false\n  xy: 0, 0\n  size: 8, 8\n"
         "  orig: 8\n  offset\n  index: -1\n",
         true},
    };
    // One folder and one run serve all the cases, as numbered file names keep them apart.
    cltest::TempDir dir;
    std::vector<std::string> create;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string name = "rig" + std::to_string(i);
        WriteRig(dir, name + ".json", name + ".atlas");
        // Must follow WriteRig, which has just written the usual atlas under this name.
        cltest::WriteFile(dir / (name + ".atlas"), cases[i].atlas);
        // Each case appends its own message, so line i of the output belongs to case i. The
        // variable s is reused, as its frame count is printed before the next sprite is added.
        create = create + Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + GameText(name + ".json") +
                 std::vector<std::string>{"call.i sprite_add, 6", "pop.v.v self.s"} + GameText("") +
                 Show("frames", {"push.v self.s", "call.i sprite_get_number, 1"}) +
                 std::vector<std::string>{"call.i show_debug_message, 1", "popz.v"};
    }
    create = create + std::vector<std::string>{"call.i game_end, 0", "popz.v"};
    GameRecipe game;
    game.Header("room_order", "[0]")
        .Header("name", Quote("skeletonatlas"))
        .Object("o", {{"create", 0, gamedata::AsmLines(create)}})
        .Room("r0", {InstanceSpec(0, 0, "o")});
    const std::string path = gamedata::Build(dir, game.Json(), "data.win");
    ASSERT_FALSE(path.empty());
    const cltest::GamePlay run = cltest::PlayGame(dir, path);
    EXPECT_EQ(run.status, 0) << run.console;
    std::vector<std::string> lines;
    // Splits the output at line ends and also keeps a last line that has none. For "a\nb", at goes
    // 0, 2, 4 and the loop ends, giving "a" and "b"; a closing line end adds no empty line.
    for (size_t at = 0, next; at < run.shown.size(); at = next + 1) {
        next = run.shown.find('\n', at);
        if (next == std::string::npos) next = run.shown.size();
        lines.push_back(run.shown.substr(at, next - at));
    }
    // The loop below indexes lines by case, so a game that stopped early has to end the test here.
    ASSERT_GE(lines.size(), std::size(cases)) << run.shown << run.console;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string frames = Field(lines[i], "frames");
        if (cases[i].skeleton) {
            EXPECT_EQ(frames, "2147483647") << run.shown;
        } else {
            // A missing value would also differ from the skeleton's number, so the next check
            // makes sure that a count was really printed.
            EXPECT_NE(frames, "2147483647") << run.shown;
            EXPECT_NE(frames, "<none>") << run.shown;
        }
    }
}

}  // namespace
