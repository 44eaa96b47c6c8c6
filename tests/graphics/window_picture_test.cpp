// What an X window shows of a game's frame: the runner plays a game in a window of an X server of our own,
// and the window's pixels, read from the server, are the game's picture the right way up and in its own
// colours, however the frame reaches the window (at the back buffer's size without a wait for the vertical
// blank, with that wait, and after the window changed size).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/game_data_fixture.h"
#include "support/test_support.h"

extern char** environ;

namespace {

bool WindowPictureHasTool(const std::string& name) {
    int status = -1;
    cltest::RunCommand("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// An Xvfb on a display number no other server holds, stopped (by its own process id) when the test ends.
class WindowPictureServer {
public:
    WindowPictureServer() {
        for (int number = 160; number < 260 && m_pid <= 0; ++number) {
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
            const std::string display = ":" + std::to_string(number);
            std::vector<std::string> args = {"Xvfb", display, "-screen", "0", "800x600x24", "-nolisten", "tcp"};
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            pid_t pid = -1;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&actions);
            if (spawned != 0) return;
            // Ready once its socket is there; a server that ended (the number was taken) gives way to the next.
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            for (int i = 0; i < 2000; ++i) {
                if (std::filesystem::exists(socket)) {
                    m_pid = pid;
                    m_display = display;
                    break;
                }
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (m_pid <= 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~WindowPictureServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    WindowPictureServer(const WindowPictureServer&) = delete;
    WindowPictureServer& operator=(const WindowPictureServer&) = delete;
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

struct WindowPictureShot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows top-down, bytes R, G, B
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};

// The pixels of the window with the title, read from the server; empty when there is no such window.
WindowPictureShot WindowPictureCapture(const std::string& display, const std::string& title, const std::string& file) {
    WindowPictureShot shot;
    const std::string env = "env DISPLAY=" + display + " ";
    std::string id = cltest::RunCommand(env + "xdotool search --name " + cltest::ShellQuote("^" + title + "$") +
                                        " 2>/dev/null | head -n 1");
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    if (id.empty()) return shot;
    int status = -1;
    cltest::RunCommand(env + "import -window " + id + " -depth 8 ppm:" + cltest::ShellQuote(file) + " 2>&1", &status);
    if (status != 0) return shot;
    const std::string bytes = cltest::ReadFile(file);
    // P6, width, height, 255, one blank, then the rows.
    size_t at = 0;
    auto word = [&]() {
        while (at < bytes.size() && isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        const size_t start = at;
        while (at < bytes.size() && !isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        return bytes.substr(start, at - start);
    };
    if (word() != "P6") return shot;
    const int width = std::stoi(word()), height = std::stoi(word());
    if (word() != "255") return shot;
    ++at;
    if (bytes.size() - at != static_cast<size_t>(width) * height * 3) return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    return shot;
}

// A 96 x 64 room in four coloured quarters (colours in the game's blue-green-red words); the game writes
// "ready" after its fifth step and ends at the first step that finds "stop". `early` runs at the second step.
std::string WindowPictureRecipe(const std::vector<std::string>& create, const std::vector<std::string>& early) {
    std::vector<std::string> draw;
    const char* quarters[4][5] = {{"0", "0", "47", "31", "255"},           // red
                                  {"48", "0", "95", "31", "65280"},        // green
                                  {"0", "32", "47", "63", "16711680"},     // blue
                                  {"48", "32", "95", "63", "3368601"}};    // 0x336699: red 0x99, blue 0x33
    for (const auto& q : quarters) {
        draw.insert(draw.end(), {"push.d 0", "conv.d.v"});
        for (int corner = 0; corner < 4; ++corner) draw.insert(draw.end(), {std::string("push.d ") + q[4], "conv.d.v"});
        for (int i = 3; i >= 0; --i) draw.insert(draw.end(), {std::string("push.d ") + q[i], "conv.d.v"});
        draw.insert(draw.end(), {"call.i draw_rectangle_colour, 9", "popz.v"});
    }
    draw.push_back("exit.i");
    std::vector<std::string> step = {"push.v self.n", "push.i 1", "add.i.v", "pop.v.v self.n",
                                     "push.v self.n", "push.i 2", "set.i.v eq", "bf ready"};
    step.insert(step.end(), early.begin(), early.end());
    step.insert(step.end(), {"ready:", "push.v self.n", "push.i 5", "set.i.v eq", "bf stop",
                             "push.s \"ready\"", "conv.s.v", "call.i file_text_open_write, 1",
                             "call.i file_text_close, 1", "popz.v",
                             "stop:", "push.s \"stop\"", "conv.s.v", "call.i file_exists, 1", "conv.v.b", "bf done",
                             "call.i game_end, 0", "popz.v", "done:", "exit.i"});
    std::vector<std::string> created = {"push.i 0", "conv.i.v", "pop.v.v self.n"};
    created.insert(created.end(), create.begin(), create.end());
    created.push_back("exit.i");
    gamedata::GameRecipe game;
    game.Header("name", gamedata::Quote("WindowPicture"))
        .Header("display_name", gamedata::Quote("window picture"))
        .Header("width", "96")
        .Header("height", "64")
        .Header("room_order", "[0]")
        .Set("instance_vars", R"(["n"])")
        .Object("painter", {{"create", 0, gamedata::AsmLines(created)},
                            {"step", 0, gamedata::AsmLines(step)},
                            {"draw", 0, gamedata::AsmLines(draw)}})
        .Room("only", {{0, 0, "painter"}},
              R"("width": 96, "height": 64, "speed": 1000, "colour": 8421504, "show_colour": true)");
    return game.Json();
}

struct WindowPictureCase {
    const char* name;
    std::vector<std::string> create;
    std::vector<std::string> early;
};

TEST(WindowPicture, TheWindowShowsTheFrameUprightInItsColoursWhicheverWayItGetsThere) {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
        if (!WindowPictureHasTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    WindowPictureServer server;
    ASSERT_FALSE(server.Display().empty()) << "no X server could be started";
    const std::vector<WindowPictureCase> cases = {
        {"at the back buffer's size", {}, {}},
        {"waiting for the vertical blank", {"push.i 1", "conv.i.v", "push.i 0", "conv.i.v",
                                             "call.i display_reset, 2", "popz.v"}, {}},
        {"after the window grew", {}, {"push.i 128", "conv.i.v", "push.i 192", "conv.i.v",
                                        "call.i window_set_size, 2", "popz.v"}},
    };
    std::vector<WindowPictureShot> shots;
    for (const WindowPictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        cltest::TempDir dir;
        const std::string path = gamedata::Build(dir, WindowPictureRecipe(c.create, c.early));
        ASSERT_FALSE(path.empty());
        const std::string saves = dir / "data/craftloom/WindowPicture/";
        int status = -1;
        std::string console;
        std::thread game([&] {
            console = cltest::RunCommand("timeout -s KILL 120 env DISPLAY=" + server.Display() +
                                             " XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " +
                                             cltest::ShellQuote(CL_RUNNER) + " -noaudio -game " +
                                             cltest::ShellQuote(path) + " 2>&1",
                                         &status);
        });
        // The game shows its frames until told to stop; a game that never gets ready has ended on its own.
        for (int i = 0; i < 12000 && !std::filesystem::exists(saves + "ready"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const bool ready = std::filesystem::exists(saves + "ready");
        WindowPictureShot shot;
        if (ready) shot = WindowPictureCapture(server.Display(), "window picture", dir / "shot.ppm");
        std::filesystem::create_directories(saves);
        cltest::WriteFile(saves + "stop", "");
        game.join();
        ASSERT_TRUE(ready) << console;
        ASSERT_EQ(status, 0) << console;
        ASSERT_GT(shot.width, 0) << "the window could not be read";
        // The middle of each quarter, wherever the window's size put the picture's corners.
        const int w = shot.width, h = shot.height;
        EXPECT_EQ(shot.At(w / 4, h / 4), 0xFF0000u);
        EXPECT_EQ(shot.At(3 * w / 4, h / 4), 0x00FF00u);
        EXPECT_EQ(shot.At(w / 4, 3 * h / 4), 0x0000FFu);
        EXPECT_EQ(shot.At(3 * w / 4, 3 * h / 4), 0x996633u);
        shots.push_back(shot);
    }
    ASSERT_EQ(shots.size(), cases.size());
    // Shared memory and OpenGL's swap put the same bytes into a window of the same size.
    EXPECT_EQ(shots[0].width, 96);
    EXPECT_EQ(shots[0].height, 64);
    EXPECT_TRUE(shots[0].rgb == shots[1].rgb);
    EXPECT_EQ(shots[2].width, 192);
}

}  // namespace
