// Building game data files with the project's builder (tests/tools/datafile.py) and loading them through
// the real chunk readers, for the shell and script-runtime tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/builtin_variables.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/globals.h"
#include "script/object.h"
#include "script/variable_names.h"
#include "script/slots.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/value.h"
#include "script/vm.h"
#include "shell/chunk_code.h"
#include "shell/composition_root.h"
#include "shell/datafile.h"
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
    int status = -1;
    std::string layoutOption = layout.empty() ? "" : " --layout " + cltest::ShellQuote(layout);
    std::string text = cltest::RunCommand(cltest::PythonCommand() + cltest::ShellQuote(std::string(CL_TOOLS_DIR) + "/datafile.py") +
                                              " " + cltest::ShellQuote(recipePath) + " " +
                                              cltest::ShellQuote(output) + layoutOption + " 2>&1",
                                          &status);
    if (error) *error = text;
    if (status != 0) {
        if (!error) ADD_FAILURE() << "the data-file builder refused the recipe: " << text;
        return "";
    }
    return output;
}

// Builds many recipes in one run of the builder, as file name and recipe; the paths in order, "" for each
// the builder refused (its message in (*errors)[i], else a failure naming the file).
inline std::vector<std::string> BuildAll(const cltest::TempDir& dir,
                                         const std::vector<std::pair<std::string, std::string>>& recipes,
                                         std::vector<std::string>* errors = nullptr) {
    std::string jobs = "[";
    for (const auto& [name, recipe] : recipes) {
        cltest::WriteFile(dir / (name + ".json"), recipe);
        jobs += std::string(jobs.size() > 1 ? ", " : "") + "{\"recipe\": \"" + dir / (name + ".json") +
                "\", \"output\": \"" + dir / name + "\"}";
    }
    cltest::WriteFile(dir / "jobs.json", jobs + "]");
    int status = -1;
    std::string text = cltest::RunCommand(cltest::PythonCommand() +
                                              cltest::ShellQuote(std::string(CL_TOOLS_DIR) + "/datafile.py") +
                                              " --batch " + cltest::ShellQuote(dir / "jobs.json") + " 2>&1",
                                          &status);
    EXPECT_EQ(status, 0) << text;
    std::vector<std::string> paths, messages;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        messages.push_back(text.substr(at, end - at));
    EXPECT_EQ(messages.size(), recipes.size()) << text;
    messages.resize(recipes.size(), "no result from the builder");
    for (size_t i = 0; i < recipes.size(); ++i) {
        const bool built = messages[i] == "ok";
        if (!built && !errors) ADD_FAILURE() << "the data-file builder refused " << recipes[i].first << ": " << messages[i];
        paths.push_back(built ? dir / recipes[i].first : "");
    }
    if (errors) *errors = messages;
    return paths;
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

// Forgets everything a load made: the image, scripts, codes, built-ins and the error state.
inline void Reset() {
    if (g_Script.globals.GlobalObject) KXObjectBase_Free(g_Script.globals.GlobalObject);
    Code_FreeAll();
    Script_Free();
    GameFile_Free();
    DebugInfo_Free();
    Code_Function_Clear();
    Variable_BuiltIn_Free();
    Script_ResetState();
    g_Script.run.PendingRoom = -1;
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
    std::string LastError() const {
        return g_Script.errors.Code_ErrorLast && g_Script.errors.Code_ErrorLast->text ? g_Script.errors.Code_ErrorLast->text : "";
    }

    cltest::TempDir m_dir;

private:
    RunnerSwitches m_saved;
};

}  // namespace gamedata
