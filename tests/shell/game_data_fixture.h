// Building game data files with the project's builder (tests/tools/datafile.py) and loading them through
// the real chunk readers, for the shell and script-runtime tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "assets/assets_state.h"
#include "data/debug_info.h"
#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/constants.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/instance_map.h"
#include "script/object.h"
#include "script/variable_names.h"
#include "support/play_game.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/script_shutdown.h"
#include "script/string_handles.h"
#include "script/value.h"
#include "script/vm.h"
#include "services/steam.h"
#include "script/script_state.h"
#include "shell/composition_root.h"
#include "shell/datafile.h"
#include "shell/gamepad.h"
#include "shell/shell_state.h"
#include "world/room.h"
#include "world/world_state.h"
#include "graphics/texture_table.h"
#include "platform/switches.h"
#include "support/test_support.h"
#include "platform/platform_state.h"

namespace gamedata {

// Runs the builder on a recipe; the file's path, or "" when the builder refused (its message in *error).
// With a layout path the builder also writes where everything landed (JSON, see LayoutInt).
inline std::string Build(const cltest::TempDir& dir, const std::string& recipe, const std::string& name = "game.win",
                         std::string* error = nullptr, const std::string& layout = "") {
    std::string recipePath = dir / (name + ".json");
    cltest::WriteFile(recipePath, recipe);
    std::string output = dir / name;
    if (layout.empty() && cltest::TakeBuiltGame(recipe, output)) {
        if (error) error->clear();
        return output;
    }
    int status = -1;
    std::string layoutOption = layout.empty() ? "" : " --layout " + cltest::ShellQuote(layout);
    std::string text = cltest::RunCommand(cltest::ToolCommand("datafile") + cltest::ShellQuote(recipePath) + " " +
                                              cltest::ShellQuote(output) + layoutOption + " 2>&1",
                                          &status);
    if (error) *error = text;
    if (status != 0) {
        if (!error) ADD_FAILURE() << "the data-file builder refused the recipe: " << text;
        return "";
    }
    if (layout.empty()) cltest::KeepBuiltGame(recipe, output);
    return output;
}

// Builds many recipes in one run of the builder, as file name and recipe; the paths in order, "" for each
// the builder refused (its message in (*errors)[i], else a failure naming the file).
inline std::vector<std::string> BuildAll(const cltest::TempDir& dir,
                                         const std::vector<std::pair<std::string, std::string>>& recipes,
                                         std::vector<std::string>* errors = nullptr) {
    // The builder runs once for the recipes no earlier run built.
    std::string jobs = "[";
    std::vector<std::string> messages(recipes.size(), "ok");
    std::vector<size_t> building;
    for (size_t i = 0; i < recipes.size(); ++i) {
        const auto& [name, recipe] = recipes[i];
        cltest::WriteFile(dir / (name + ".json"), recipe);
        if (cltest::TakeBuiltGame(recipe, dir / name)) continue;
        building.push_back(i);
        jobs += std::string(jobs.size() > 1 ? ", " : "") + "{\"recipe\": \"" + dir / (name + ".json") +
                "\", \"output\": \"" + dir / name + "\"}";
    }
    if (!building.empty()) {
        cltest::WriteFile(dir / "jobs.json", jobs + "]");
        int status = -1;
        std::string text = cltest::RunCommand(
            cltest::ToolCommand("datafile") + "--batch " + cltest::ShellQuote(dir / "jobs.json") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << text;
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        EXPECT_EQ(lines.size(), building.size()) << text;
        lines.resize(building.size(), "no result from the builder");
        for (size_t j = 0; j < building.size(); ++j) {
            messages[building[j]] = lines[j];
            if (lines[j] == "ok") cltest::KeepBuiltGame(recipes[building[j]].second, dir / recipes[building[j]].first);
        }
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < recipes.size(); ++i) {
        const bool built = messages[i] == "ok";
        if (!built && !errors) ADD_FAILURE() << "the data-file builder refused " << recipes[i].first << ": " << messages[i];
        paths.push_back(built ? dir / recipes[i].first : "");
    }
    if (errors) *errors = messages;
    return paths;
}

// A game a test plays: what it shows of the runtime, its recipe, and the text it must show.
struct ShownGame {
    std::string what;
    std::string recipe;
    std::string shown;
};

// Builds the games in one run of the builder and plays each: every one must end with status 0 having shown
// its text.
inline void ExpectGamesShow(const std::vector<ShownGame>& games) {
    cltest::TempDir builds;
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < games.size(); ++i) recipes.emplace_back("game" + std::to_string(i) + ".win", games[i].recipe);
    const std::vector<std::string> paths = BuildAll(builds, recipes);
    ASSERT_EQ(paths.size(), games.size());
    for (size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(games[i].what);
        cltest::TempDir dir;
        const cltest::GamePlay played = cltest::PlayGame(dir, paths[i]);
        EXPECT_EQ(played.status, 0) << played.console;
        EXPECT_EQ(played.shown, games[i].shown) << played.console;
    }
}

// A number from a layout file, by a Python expression over it (named `layout`), such as
// "layout['codes']['csl_a']['block']".
inline int64_t LayoutInt(const std::string& layoutPath, const std::string& expression) {
    int status = -1;
    std::string text = cltest::RunPython("import json, sys\nlayout = json.load(open(sys.argv[1]))\nprint(" + expression + ")",
                                         {layoutPath}, &status);
    EXPECT_EQ(status, 0) << text;
    return status == 0 ? std::stoll(text) : -1;
}

// Several numbers from one layout file in one Python run, in the order of the expressions.
inline std::vector<int64_t> LayoutInts(const std::string& layoutPath, const std::vector<std::string>& expressions) {
    std::string program = "import json, sys\nlayout = json.load(open(sys.argv[1]))\n";
    for (const std::string& e : expressions) program += "print(" + e + ")\n";
    int status = -1;
    std::string text = cltest::RunPython(program, {layoutPath}, &status);
    EXPECT_EQ(status, 0) << text;
    std::vector<int64_t> values;
    size_t at = 0;
    for (size_t end; status == 0 && (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        values.push_back(std::stoll(text.substr(at, end - at)));
    EXPECT_EQ(values.size(), expressions.size()) << text;
    values.resize(expressions.size(), -1);
    return values;
}

// ---- Recipes of whole games ---------------------------------------------------------------------------
// A JSON string literal of a text (UTF-8 passes through; quotes, backslashes and control bytes escaped).
// A damage step of a recipe: the 32-bit word at the byte offset of a laid-out record set to the value.
inline std::string SetRecordWord(const char* record, int at, long long value) {
    return std::string(R"({"op": "set_record_word", "record": ")") + record + R"(", "at": )" + std::to_string(at) +
           R"(, "value": )" + std::to_string(value) + "}";
}

inline std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Assembly lines as a JSON array, one text per line.
inline std::string AsmLines(const std::vector<std::string>& lines) {
    std::string out = "[";
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + Quote(lines[i]);
    return out + "]";
}

// Runs of assembly lines laid one after another.
inline std::vector<std::string> JoinLines(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Assembly lines that write one line of text to the debug output (show_debug_message).
inline std::vector<std::string> PrintLines(const std::string& text) {
    std::string literal;  // the assembler's string syntax: the text with quotes and backslashes escaped
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            literal += "\\x";
            literal += kHex[c >> 4];
            literal += kHex[c & 15];
        } else {
            literal += static_cast<char>(c);
        }
    }
    return {"push.s \"" + literal + "\"", "conv.s.v", "call.i show_debug_message, 1", "popz.v"};
}
inline std::string PrintAsm(const std::string& text) { return AsmLines(PrintLines(text)); }

// An event of an object: kind by name ("create", "step", ...) or number as text, the event number (or its
// name: "begin", "room_start", "user0", an object's name for a collision), and its code as a JSON value:
// assembly lines (AsmLines, PrintAsm) or, with `named` set, a code reference (Quote(name), an index).
struct EventSpec {
    EventSpec(std::string kind_, int number_, std::string code_, bool named_ = false)
        : kind(std::move(kind_)), number(std::to_string(number_)), code(std::move(code_)), named(named_) {}
    EventSpec(std::string kind_, const std::string& numberName, std::string code_, bool named_ = false)
        : kind(std::move(kind_)), number(Quote(numberName)), code(std::move(code_)), named(named_) {}
    std::string kind;
    std::string number;  // JSON
    std::string code;
    bool named;
};
// An instance a room places: position, object by name, and optional creation code (JSON assembly lines)
// and extra members (raw JSON such as "\"id\": 100050, \"scale_x\": 2").
struct InstanceSpec {
    InstanceSpec(int x_, int y_, std::string object_, std::string creationAsm_ = "", std::string extra_ = "")
        : x(x_), y(y_), object(std::move(object_)), creationAsm(std::move(creationAsm_)), extra(std::move(extra_)) {}
    int x;
    int y;
    std::string object;
    std::string creationAsm;
    std::string extra;
};

// Builds the JSON recipe of a game for the data-file builder: header, codes, objects, rooms, timelines and
// options, each item with optional raw JSON members in `extra` (the keys of tests/tools/README.md).
class GameRecipe {
public:
    explicit GameRecipe(int version = 16) : m_version(version) {}

    // A header member, such as Header("room_order", "[1, 0]").
    GameRecipe& Header(const std::string& key, const std::string& json) {
        m_header.push_back(Quote(key) + ": " + json);
        return *this;
    }
    // Any other top-level recipe member, such as Set("globals", "[\"score\"]").
    GameRecipe& Set(const std::string& key, const std::string& json) {
        m_members.push_back(Quote(key) + ": " + json);
        return *this;
    }
    GameRecipe& Code(const std::string& name, const std::string& asmJson, const std::string& extra = "") {
        m_codes.push_back("{\"name\": " + Quote(name) + ", \"asm\": " + asmJson + Tail(extra) + "}");
        return *this;
    }
    GameRecipe& Object(const std::string& name, const std::vector<EventSpec>& events = {},
                       const std::string& extra = "") {
        std::string list;
        for (const EventSpec& e : events) {
            bool numeric = !e.kind.empty() && e.kind.find_first_not_of("0123456789") == std::string::npos;
            list += std::string(list.empty() ? "" : ", ") + "{\"kind\": " + (numeric ? e.kind : Quote(e.kind)) +
                    ", \"number\": " + e.number + (e.named ? ", \"code\": " : ", \"asm\": ") +
                    e.code + "}";
        }
        m_objects.push_back("{\"name\": " + Quote(name) + ", \"events\": [" + list + "]" + Tail(extra) + "}");
        return *this;
    }
    // An empty object or room index.
    GameRecipe& NoObject() {
        m_objects.push_back("null");
        return *this;
    }
    GameRecipe& NoRoom() {
        m_rooms.push_back("null");
        return *this;
    }
    GameRecipe& Room(const std::string& name, const std::vector<InstanceSpec>& instances = {},
                     const std::string& extra = "") {
        std::string list;
        for (const InstanceSpec& i : instances) {
            list += std::string(list.empty() ? "" : ", ") + "{\"x\": " + std::to_string(i.x) +
                    ", \"y\": " + std::to_string(i.y) + ", \"object\": " + Quote(i.object) +
                    (i.creationAsm.empty() ? "" : ", \"creation_code\": {\"asm\": " + i.creationAsm + "}") +
                    Tail(i.extra) + "}";
        }
        m_rooms.push_back("{\"name\": " + Quote(name) + ", \"instances\": [" + list + "]" + Tail(extra) + "}");
        return *this;
    }
    // A timeline of (time, JSON assembly lines) moments.
    GameRecipe& Timeline(const std::string& name, const std::vector<std::pair<int, std::string>>& moments) {
        std::string list;
        for (const auto& [time, code] : moments)
            list += std::string(list.empty() ? "" : ", ") + "{\"time\": " + std::to_string(time) +
                    ", \"asm\": " + code + "}";
        m_timelines.push_back("{\"name\": " + Quote(name) + ", \"moments\": [" + list + "]}");
        return *this;
    }
    // The options chunk as a JSON object, such as Options("{\"flags\": [\"show_cursor\"]}").
    GameRecipe& Options(const std::string& json) { return Set("options", json); }

    std::string Json() const {
        std::string out = "{\"bytecode_version\": " + std::to_string(m_version);
        out += ", \"header\": {" + Join(m_header) + "}";
        for (const auto& [key, items] : {std::pair<const char*, const std::vector<std::string>*>{"codes", &m_codes},
                                         {"objects", &m_objects}, {"rooms", &m_rooms},
                                         {"timelines", &m_timelines}})
            if (!items->empty()) out += std::string(", \"") + key + "\": [" + Join(*items) + "]";
        for (const std::string& m : m_members) out += ", " + m;
        return out + "}";
    }

private:
    static std::string Tail(const std::string& extra) { return extra.empty() ? "" : ", " + extra; }
    static std::string Join(const std::vector<std::string>& items) {
        std::string out;
        for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
        return out;
    }
    int m_version;
    std::vector<std::string> m_header, m_members, m_codes, m_objects, m_rooms, m_timelines;
};

// Forgets everything a load made: the image, scripts, codes, built-ins and the error state.
inline void Reset() {
    // Rooms own their instances; the id map then holds only instances no room has.
    Room_FreeAll();
    Script_FreeObjects();
    InstanceIdMap_DeleteAll();
    // The objects, rooms, paths, time-lines and assets a load made.
    World_ResetState();
    Assets_ResetState();
    GameFile_Free();
    DebugInfo_Free();
    Script_FreeTables();
    Variable_BuiltIn_Free();
    // The pads and textures a load made live in records that outlast the test.
    Gamepad_Shutdown();
    Texture_FreeAll();
    // A game with a Steam application id leaves the Steam layer started, or failed, for the next load.
    Steam_ResetState();
    Script_ResetState();
    g_Script.run.PendingRoom = -1;
    // A file without an options chunk keeps the options read before it (the audio engine among them).
    g_Shell.options = SGameOptions{};
}

// A fresh state in which load errors end the game instead of the process and show no dialog.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_saved = g_Platform.switches;
        g_Platform.switches.headless = true;
        g_Platform.switches.relaunched = true;
        // The script layer reads the loaded file through the slots the root fills.
        CompositionRoot_Install();
        Reset();
    }
    void TearDown() override {
        Reset();
        g_Platform.switches = m_saved;
    }

    // Reads a file and runs both passes; false when one failed (see LoadErrorText).
    bool Load(const std::string& path) {
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
        if (!image) {
            ADD_FAILURE() << "cannot read " << path;
            return false;
        }
        GameFile_SetImage(image, size);
        return GameFile_ReadHeaderChunks(image, size) && GameFile_ProcessChunks(image, size);
    }
    // Builds and loads; the built file must exist.
    bool BuildAndLoad(const std::string& recipe) {
        std::string path = Build(m_dir, recipe);
        return !path.empty() && Load(path);
    }
    std::string LoadErrorText() const { return GameFile_LoadErrorText(); }
    std::string LastError() const { return cltest::LastErrorText(); }

    cltest::TempDir m_dir;

private:
    RunnerSwitches m_saved;
};

}  // namespace gamedata
