// What the file built-in tests share: a game folder and a save folder in a temporary folder, the
// consoles captured, and a caller that runs a routine as the interpreter does.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/builtins_file.h"
#include "data/data_state.h"
#include "data/ds_fixtures.h"
#include "data/file_slots.h"
#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "support/capture_console.h"
#include "support/game_folders.h"
#include "support/test_support.h"

namespace filetest {

using dstest::R;
using dstest::S;
using dstest::Val;

//   root/game/   the game folder and the working folder
//   root/xdg/craftloom/FileTest/   the save area
class FileTest : public dstest::DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        m_oldCwd = std::filesystem::current_path();
        root = std::filesystem::canonical(tmp.path()).string();
        game = root + "/game/";
        save = root + "/xdg/craftloom/FileTest/";
        std::filesystem::create_directories(game);
        std::filesystem::create_directories(save);
        m_home = std::make_unique<cltest::ScopedEnv>("HOME", (root + "/home").c_str());
        m_data = std::make_unique<cltest::ScopedEnv>("XDG_DATA_HOME", (root + "/xdg").c_str());
        m_config = std::make_unique<cltest::ScopedEnv>("XDG_CONFIG_HOME", nullptr);
        cltest::PointAtGame(game, "FileTest");
        ASSERT_EQ(chdir(game.c_str()), 0);
        File_ResetBinarySlots();
        File_ResetTextSlots();
    }
    void TearDown() override {
        File_DiscardAll();
        std::filesystem::current_path(m_oldCwd);
        GamePaths_Reset();
        PermittedPaths_Reset();
        DsTest::TearDown();
    }

    // Runs a routine: the result starts as the real 0.
    static Val Call(BuiltinRoutine routine, std::vector<Val> args = {}) {
        Val result = R(0);
        std::vector<RValue> raw;
        for (Val& a : args) raw.push_back(a.v);
        routine(result.v, nullptr, nullptr, int32_t(raw.size()), raw.data());
        return result;
    }
    static double Real(BuiltinRoutine routine, std::vector<Val> args = {}) {
        Val v = Call(routine, std::move(args));
        EXPECT_EQ(RValue_Kind(&v.v), VALUE_REAL);
        return v.v.val.real;
    }
    static std::string Text(BuiltinRoutine routine, std::vector<Val> args = {}) {
        Val v = Call(routine, std::move(args));
        EXPECT_EQ(RValue_Kind(&v.v), VALUE_STRING);
        const char* t = RValue_GetCString(&v.v);
        return t ? t : "";
    }

    bool Exists(const std::string& path) const { return std::filesystem::exists(path); }

    cltest::TempDir tmp;
    std::string root, game, save;
    cltest::DebugConsoleCapture debug;

private:
    std::filesystem::path m_oldCwd;
    std::unique_ptr<cltest::ScopedEnv> m_home, m_data, m_config;
};

}  // namespace filetest
