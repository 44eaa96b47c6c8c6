// The whole built-in table, row by row, against the committed list: compiled code and the debugger name
// built-ins by their index, so no row may move, appear or vanish whichever module registers it.
// CL_WRITE_BUILTIN_ORDER=1 writes the lists from the table as it is instead of comparing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "script/function_table.h"
#include "services/services_state.h"
#include "services/steam.h"
#include "shell/function_families.h"
#include "shell/gamepad.h"
#include "support/capture_console.h"

namespace {

// One line a row: index, name, argument count and flag.
std::vector<std::string> TableLines() {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        const BuiltinFunction* row = Code_Function_Get(i);
        std::ostringstream line;
        line << i << ' ' << row->name << ' ' << row->argCount << ' ' << int{row->flag};
        lines.push_back(line.str());
    }
    return lines;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(BuiltinOrder, WholeTableMatchesTheCommittedList) {
    bool& disabled = g_Services.external.Runner_ExternalCallsDisabled;
    const bool wasDisabled = disabled;
    const bool write = std::getenv("CL_WRITE_BUILTIN_ORDER") != nullptr;
    struct Case {
        bool externalCallsOff;
        const char* file;
    };
    const Case cases[] = {{false, "builtin_order.txt"}, {true, "builtin_order_no_external.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(CL_FIXTURES_DIR) + "/" + c.file;
        Code_Function_Clear();
        // The store service logs whether it was set up before: start as a fresh runner does.
        Steam_ResetState();
        disabled = c.externalCallsOff;
        std::string log;
        {
            cltest::DebugConsoleCapture console;
            InitCSLFunctions();
            log = console.text;
        }
        std::vector<std::string> actual = TableLines();
        // The start-up log (the family labels, what a family's first registration logs, "Fini") comes first, its line
        // breaks written as '|'. What loading the high-score table logs names this machine's folders: it is
        // left out.
        const size_t labels = log.find("Game..");
        ASSERT_EQ(log.rfind("HighScore..", 0), 0u) << log;
        ASSERT_NE(labels, std::string::npos) << log;
        actual.insert(actual.begin(), "log HighScore.." + log.substr(labels));
        for (size_t at; (at = actual.front().find('\n')) != std::string::npos;) actual.front().replace(at, 1, "|");
        // Where the pad slots keep their values changes from run to run.
        actual.front() = std::regex_replace(actual.front(), std::regex("at 0x[0-9a-f]+"), "at 0x...");
        if (write) {
            std::ofstream out(path);
            for (const std::string& line : actual) out << line << '\n';
            continue;
        }
        const std::vector<std::string> expected = ReadLines(path);
        ASSERT_GT(expected.size(), 1000u) << "missing list " << path;
        const size_t common = std::min(expected.size(), actual.size());
        for (size_t i = 0; i < common; ++i) {
            ASSERT_EQ(actual[i], expected[i]) << "first difference at row " << i;
        }
        EXPECT_EQ(actual.size(), expected.size());
    }
    disabled = wasDisabled;
    Code_Function_Clear();
    Gamepad_Shutdown();  // registering the pad family starts the pads
}
