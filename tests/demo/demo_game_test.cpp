// The demo game of examples/, as the build makes it: played by the runner from recorded input files written
// by tests/tools/input_record.py, headless and offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/image_png.h"
#include "support/test_support.h"

namespace {

constexpr int kVkEscape = 27, kVkLeft = 37, kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkF5 = 116, kVkF9 = 120,
              kVkF12 = 123;

// The game's own numbers (examples/demo/demo.json and code/player_step.asm).
constexpr int kRoomWidth = 640, kRoomHeight = 480;
constexpr int kPlayerSize = 32, kPlayerSpeed = 4, kPlayerStartX = 48, kPlayerStartY = 48;
constexpr int kCoinSize = 24;
constexpr uint32_t kFirstRoomColour = 0x182038;  // 0xRRGGBB

// A span of steps with the same keys held.
struct Span {
    int frames;
    std::vector<int> keys;
};

struct Point {
    int x, y;
};

bool Holds(const Span& span, int key) { return std::find(span.keys.begin(), span.keys.end(), key) != span.keys.end(); }

// Where the arrow keys of a plan leave the player, step by step as its step event moves it.
Point PlayerAfter(const std::vector<Span>& plan) {
    Point p{kPlayerStartX, kPlayerStartY};
    for (const Span& span : plan) {
        int dx = (Holds(span, kVkRight) - Holds(span, kVkLeft)) * kPlayerSpeed;
        int dy = (Holds(span, kVkDown) - Holds(span, kVkUp)) * kPlayerSpeed;
        for (int i = 0; i < span.frames; ++i) {
            p.x = std::clamp(p.x + dx, 0, kRoomWidth - kPlayerSize);
            p.y = std::clamp(p.y + dy, 0, kRoomHeight - kPlayerSize);
        }
    }
    return p;
}

int Frames(const std::vector<Span>& plan) {
    int total = 0;
    for (const Span& span : plan) total += span.frames;
    return total;
}

std::string PlanJson(const std::vector<Span>& plan) {
    std::string json = "[";
    for (const Span& span : plan) {
        if (json.size() > 1) json += ", ";
        json += R"({"frames": )" + std::to_string(span.frames) + R"(, "keys": [)";
        for (size_t i = 0; i < span.keys.size(); ++i) json += (i ? ", " : "") + std::to_string(span.keys[i]);
        json += "]}";
    }
    return json + "]";
}

struct DemoRun {
    int status = -1;
    std::string output;   // standard output and error
    std::string printed;  // what the game showed with show_debug_message
};

// Plays a copy of the demo from a recording of the plan; the save folder (screenshots) lies under the folder.
// Without sound unless an environment for the sound device is given.
DemoRun PlayDemo(const cltest::TempDir& dir, const std::vector<Span>& plan, const std::string& switches,
                 const std::string& soundEnvironment = "") {
    std::filesystem::copy_file(CL_DEMO_GAME, dir / "demo.win", std::filesystem::copy_options::overwrite_existing);
    cltest::WriteFile(dir / "plan.json", PlanJson(plan));
    int status = -1;
    std::string tool = cltest::RunCommand(cltest::ToolCommand("input_record") + cltest::ShellQuote(dir / "plan.json") + " " +
                                              cltest::ShellQuote(dir / "input.rec") + " 2>&1",
                                          &status);
    EXPECT_EQ(status, 0) << tool;
    DemoRun run;
    // A run the recording fails to end is stopped rather than left to hang the test.
    const std::string sound = soundEnvironment.empty() ? " -noaudio" : "";
    run.output = cltest::RunCommand("XDG_DATA_HOME=" + cltest::ShellQuote(dir / "data") + " " + soundEnvironment +
                                        " timeout 120 " + cltest::ShellQuote(CL_RUNNER) + " " + switches + sound +
                                        " -game " +
                                        cltest::ShellQuote(dir / "demo.win") + " -playback " +
                                        cltest::ShellQuote(dir / "input.rec") + " -output " +
                                        cltest::ShellQuote(dir / "output.txt") + " 2>&1",
                                    &run.status);
    run.printed = cltest::ReadFile(dir / "output.txt");
    return run;
}

// Pixels as 0xRRGGBB, alpha apart.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    std::vector<uint8_t> alpha;
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Image ReadPng(const std::string& path) {
    Image image;
    std::string bytes = cltest::ReadFile(path);
    int32_t width = -1, height = -1;
    const uint8_t* pixels = PNG_DecodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &width, &height, false);
    if (!pixels) return image;
    image.width = width;
    image.height = height;
    for (int32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = pixels + 4 * i;  // blue, green, red, alpha
        image.rgb.push_back(static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0]);
        image.alpha.push_back(p[3]);
    }
    PNG_FreeDecoded();
    return image;
}

std::string Hex(uint32_t colour) {
    char text[16];
    snprintf(text, sizeof text, "%06X", colour);
    return text;
}

// The screenshot shows the sprite image at (x, y) wherever the image is opaque.
void ExpectSpriteAt(const Image& screen, const Image& sprite, Point at, const char* what) {
    int wrong = 0;
    std::string first;
    for (int y = 0; y < sprite.height; ++y) {
        for (int x = 0; x < sprite.width; ++x) {
            if (sprite.alpha[static_cast<size_t>(y) * sprite.width + x] != 255) continue;
            uint32_t want = sprite.At(x, y), got = screen.At(at.x + x, at.y + y);
            if (want != got && wrong++ == 0) {
                first = "(" + std::to_string(at.x + x) + ", " + std::to_string(at.y + y) + "): " + Hex(got) +
                        " instead of " + Hex(want);
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what << " at (" << at.x << ", " << at.y << "); first difference " << first;
}

// Every pixel of the square shows the room's colour.
void ExpectEmpty(const Image& screen, Point at, int size, uint32_t colour, const char* what) {
    int wrong = 0;
    for (int y = at.y; y < at.y + size; ++y) {
        for (int x = at.x; x < at.x + size; ++x) wrong += screen.At(x, y) != colour;
    }
    EXPECT_EQ(wrong, 0) << what << " at (" << at.x << ", " << at.y << ") is not empty";
}

// Lines of the game's output in order, others between them allowed.
void ExpectInOrder(const std::string& printed, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = printed.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << printed;
        at = found + line.size();
    }
}

TEST(DemoGame, HeadlessARecordedRunCollectsTheFirstRoomsCoinsAndMeetsASpikeInTheSecond) {
    cltest::TempDir dir;
    // Down a little and right past two coins, down and right onto the third, up and left onto the fourth, down
    // and left onto the last, clear of the spikes; in the second room right through a coin and down into a spike.
    std::vector<Span> plan = {{4, {kVkDown}},  {118, {kVkRight}}, {84, {kVkDown}}, {10, {kVkRight}},
                              {26, {kVkUp}},   {40, {kVkLeft}},   {26, {kVkDown}}, {76, {kVkLeft}},
                              {10, {}},        {63, {kVkRight}},  {45, {kVkDown}}, {1, {kVkEscape}}};
    DemoRun run = PlayDemo(dir, plan, "-headless");
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectInOrder(run.printed, {"coin, score 10", "coin, score 20", "coin, score 30", "coin, score 40",
                                "coin, score 50", "room cleared", "coin, score 60", "ouch, score 55"});
    EXPECT_EQ(run.printed.find("room cleared", run.printed.find("room cleared") + 1), std::string::npos)
        << "the second room is the last: " << run.printed;
    EXPECT_EQ((run.output + run.printed).find("ERROR"), std::string::npos) << run.output << run.printed;
}

// The strength of one frequency in a stretch of mono samples (a single-bin Fourier sum).
double Strength(const std::vector<double>& samples, size_t from, size_t count, double frequency, double rate) {
    double re = 0, im = 0;
    for (size_t i = 0; i < count; ++i) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / rate;
        re += samples[from + i] * std::cos(phase);
        im += samples[from + i] * std::sin(phase);
    }
    return std::sqrt(re * re + im * im) / static_cast<double>(count);
}

TEST(DemoGame, HeadlessTheSoundDeviceHearsTheTuneAndTheCoinsChime) {
    cltest::TempDir dir;
    // The device library's wave-file back end writes what it mixes, in real time, as 16-bit stereo.
    cltest::WriteFile(dir / "alsoft.conf", "[general]\ndrivers = wave\nchannels = stereo\nsample-type = int16\n"
                                          "frequency = 44100\n[wave]\nfile = " + dir / "heard.wav" + "\n");
    // Waiting a second, then right onto the first coin (at step 58), then on for a second.
    std::vector<Span> plan = {{60, {}}, {4, {kVkDown}}, {60, {kVkRight}}, {60, {}}, {1, {kVkEscape}}};
    DemoRun run = PlayDemo(dir, plan, "-headless", "ALSOFT_CONF=" + cltest::ShellQuote(dir / "alsoft.conf"));
    ASSERT_EQ(run.status, 0) << run.output;
    ExpectInOrder(run.printed, {"coin, score 10"});
    EXPECT_EQ((run.output + run.printed).find("ERROR"), std::string::npos) << run.output << run.printed;

    const std::string wav = cltest::ReadFile(dir / "heard.wav");
    ASSERT_GT(wav.size(), 44u) << run.output;
    ASSERT_EQ(wav.compare(0, 4, "RIFF"), 0);
    // The samples follow the "data" chunk's header; both channels are averaged.
    const size_t data = wav.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<double> mono;
    for (size_t at = data + 8; at + 4 <= wav.size(); at += 4) {
        auto sample = [&](size_t i) { return static_cast<int16_t>(static_cast<uint8_t>(wav[i]) | wav[i + 1] << 8); };
        mono.push_back((sample(at) + sample(at + 2)) / 65536.0);
    }
    constexpr double kRate = 44100;
    ASSERT_GT(mono.size(), kRate) << "less than a second was heard";
    // The tune plays from the room's start: the second after the first sound is not silence. (The device
    // writes from its own start, so a slow start of the game puts silence first.)
    const auto first = std::find_if(mono.begin(), mono.end(), [](double v) { return std::fabs(v) > 0.001; });
    ASSERT_NE(first, mono.end()) << "nothing was heard";
    const size_t from = static_cast<size_t>(first - mono.begin());
    ASSERT_GT(mono.size() - from, kRate) << "less than a second was heard after the first sound";
    double energy = 0;
    for (size_t i = from; i < from + static_cast<size_t>(kRate); ++i) energy += mono[i] * mono[i];
    EXPECT_GT(std::sqrt(energy / kRate), 0.01) << "the tune is not heard";
    // The chime's second note (1319 Hz) is in no note of the tune: somewhere it stands out of the mix.
    const size_t window = 2205;  // 50 ms
    double quietest = 1, loudest = 0;
    for (size_t at = 0; at + window <= mono.size(); at += window) {
        const double s = Strength(mono, at, window, 1319, kRate);
        quietest = std::min(quietest, s), loudest = std::max(loudest, s);
    }
    EXPECT_GT(loudest, 0.01) << "the coin's chime is not heard";
    EXPECT_GT(loudest, 10 * quietest);
}

TEST(DemoGame, HeadlessALoadedGameContinuesFromWhereItWasSaved) {
    cltest::TempDir dir;
    // F9 with nothing saved loads nothing; right onto the first coin and F5; on onto the second coin, then F9
    // brings back the saved room: the second coin is there again, and taking it again gives the same score.
    std::vector<Span> plan = {{1, {kVkF9}},     {3, {kVkDown}}, {40, {kVkRight}}, {1, {kVkF5}},
                              {10, {}},         {78, {kVkRight}}, {5, {}},        {1, {kVkF9}},
                              {5, {}},          {78, {kVkRight}}, {5, {}},        {1, {kVkEscape}}};
    DemoRun run = PlayDemo(dir, plan, "-headless");
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectInOrder(run.printed, {"no saved game", "coin, score 10", "game saved", "coin, score 20", "game loaded",
                                "coin, score 20"});
    EXPECT_EQ(run.printed.find("score 30"), std::string::npos) << "the load did not restore the score: " << run.printed;
    EXPECT_TRUE(std::filesystem::exists(dir / "data/craftloom/CraftloomDemo/demo.sav"));
    EXPECT_EQ((run.output + run.printed).find("ERROR"), std::string::npos) << run.output << run.printed;
}

TEST(DemoGame, OffscreenTheLastFrameShowsThePlayerWhereTheRecordingMovedIt) {
    cltest::TempDir dir;
    // Right past the first coin, down, then a screenshot (F12) and Escape: 300 steps.
    std::vector<Span> plan = {{10, {}}, {60, {kVkRight}}, {10, {}}, {40, {kVkDown}}, {178, {}},
                              {1, {kVkF12}}, {1, {kVkEscape}}};
    ASSERT_EQ(Frames(plan), 300);
    DemoRun run = PlayDemo(dir, plan, "");
    if (run.output.find("Failed to create mainwindow") != std::string::npos) GTEST_SKIP() << "no window here";
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.printed.find("coin, score 10\n"), std::string::npos) << run.printed;
    EXPECT_NE(run.printed.find("screenshot saved\n"), std::string::npos) << run.printed;

    Image screen = ReadPng(dir / "data/craftloom/CraftloomDemo/screenshot.png");
    ASSERT_EQ(screen.width, kRoomWidth);
    ASSERT_EQ(screen.height, kRoomHeight);
    Point player = PlayerAfter(plan);
    ASSERT_EQ(player.x, 288);
    ASSERT_EQ(player.y, 208);
    ExpectSpriteAt(screen, ReadPng(std::string(CL_DEMO_WORK) + "/spr_player.png"), player, "the player");
    ExpectSpriteAt(screen, ReadPng(std::string(CL_DEMO_WORK) + "/spr_spike.png"), {360, 200}, "a spike");
    ExpectEmpty(screen, {kPlayerStartX, kPlayerStartY}, kPlayerSize, kFirstRoomColour, "the player's start");
    ExpectEmpty(screen, {200, 52}, kCoinSize, kFirstRoomColour, "the coin the player took");
    // A coin left in place shows its middle in either frame of its spin.
    EXPECT_EQ(Hex(screen.At(520 + kCoinSize / 2, 80 + kCoinSize / 2)), Hex(0xFFEB78));
    // "Score: 10" in white, in the built-in font, from (8, 8): a line of text wide enough for nine characters.
    int left = kRoomWidth, top = kRoomHeight, right = -1, bottom = -1, white = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (screen.At(x, y) != 0xFFFFFF) continue;
            ++white;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    EXPECT_GT(white, 60) << "the score is not drawn";
    EXPECT_GE(left, 8);
    EXPECT_GE(top, 8);
    EXPECT_GT(right - left, 9 * 5) << "narrower than the score's nine characters";
    EXPECT_LT(bottom - top, 20) << "more than one line";
}

}  // namespace
