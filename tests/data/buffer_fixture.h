// What the buffer tests share: a fresh data runtime with the buffer family registered, the built-in
// caller, and the bytes of a buffer as hex.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_registry.h"
#include "data/ds_fixtures.h"
#include "net/builtins_buffer.h"
#include "script/function_table.h"
#include "platform/game_paths.h"
#include "platform/permitted_paths.h"
#include "support/game_folders.h"
#include "support/test_support.h"
#include "support/builtin_family.h"

namespace buffertest {

using dstest::B;
using dstest::I32;
using dstest::R;
using dstest::S;
using dstest::Show;
using dstest::Val;

// The bytes from offset on as lower-case hex.
inline std::string Hex(const IBuffer& b, int32_t offset, int32_t count) {
    return cltest::ToHex(b.data + offset, static_cast<size_t>(count));
}
inline std::string Hex(const IBuffer& b) { return Hex(b, 0, b.size); }

class BufferTest : public dstest::DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        int32_t id;
        if (!Code_Function_Find("buffer_create", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kBuffers);
    }
    void TearDown() override {
        g_Script.builtins.CurrentBuiltin = nullptr;
        DsTest::TearDown();
    }

    static Val Call(const char* name, std::vector<Val> args = {}) { return CallBuiltin(name, std::move(args)); }
    static std::string Run(const char* name, std::vector<Val> args = {}) { return Show(Call(name, std::move(args))); }
    // A buffer made through buffer_create; its index.
    static int32_t Create(int32_t size, int32_t type, int32_t alignment = 1) {
        return static_cast<int32_t>(Call("buffer_create", {R(size), R(type), R(alignment)}).v.val.real);
    }
};

// The same with a game folder G and its save folder V (both ending in '/') under a temporary root, the
// game folder current.
class BufferFileTest : public BufferTest {
protected:
    void SetUp() override {
        BufferTest::SetUp();
        m_oldCwd = std::filesystem::current_path();
        root = std::filesystem::canonical(m_tmp.path()).string();
        G = root + "/game/";
        V = root + "/xdg/craftloom/BufGame/";
        std::filesystem::create_directories(G);
        std::filesystem::create_directories(V);
        cltest::WriteFile(G + "data.win", "FORM");
        ASSERT_EQ(chdir(G.c_str()), 0);
        m_home = std::make_unique<cltest::ScopedEnv>("HOME", (root + "/home").c_str());
        m_data = std::make_unique<cltest::ScopedEnv>("XDG_DATA_HOME", (root + "/xdg").c_str());
        m_config = std::make_unique<cltest::ScopedEnv>("XDG_CONFIG_HOME", nullptr);
        cltest::PointAtGame(G, "BufGame");
    }
    void TearDown() override {
        std::filesystem::current_path(m_oldCwd);
        GamePaths_Reset();
        PermittedPaths_Reset();
        m_home.reset();
        m_data.reset();
        m_config.reset();
        BufferTest::TearDown();
    }
    std::string root, G, V;

private:
    cltest::TempDir m_tmp;
    std::filesystem::path m_oldCwd;
    std::unique_ptr<cltest::ScopedEnv> m_home, m_data, m_config;
};

}  // namespace buffertest
