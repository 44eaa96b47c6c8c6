// The debug overlay on a real device: timing bars, the frame-rate text, the statistics, the marker
// limit, the panel and the clicks that switch views.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../graphics/graphics_fixture.h"
#include "../support/capture_console.h"
#include "graphics/overlay.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "graphics/surface.h"
#include "platform/overlay_switches.h"
#include "platform/platform_state.h"
#include "shell/composition_root.h"
#include "shell/input.h"
#include "shell/overlay_panel.h"
#include "platform/memory.h"
#include "world/room.h"
#include "world/world_state.h"
#include "shell/shell_state.h"

namespace {

// Pixel positions in the tests are worked out for this size: a quarter of the width is 80 columns,
// and a tenth of each side gives the panel's grid cells.
constexpr int kW = 320, kH = 120;
// Both colours read the same with red and blue exchanged, so they can be compared directly with
// what was drawn.
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

// Runs the overlay against a real window and reads the pixels back. The switches and overlay flags
// are saved in SetUp and put back in TearDown, because they are globals shared with other tests.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_switches = g_Platform.switches;
        m_flags = g_Platform.overlaySwitches;
        g_Platform.switches.headless = true;
        g_Platform.overlaySwitches = 0;
        g_Shell.overlay = ShellOverlayState{};
        // The bars scale with the windowed width, which an earlier window may have left set.
        ResetDeviceGlobals();
        CompositionRoot_Install();
        OpenTestDevice(window, kW, kH, 0);
        // A fatal assertion inside OpenTestDevice only returns from that helper, so without this
        // test the code below would go on with a device that was not opened.
        if (HasFatalFailure()) return;
        // The tests count pixels of one exact colour, which blended glyph edges would not match.
        Graphics_SetInterpolation(0);
    }
    // googletest calls this even when SetUp failed fatally. Device objects are released before the
    // window they were made for is destroyed, and the saved globals are restored last, after the
    // shutdown code has used them.
    void TearDown() override {
        // A fatal failure between the start and end of a frame leaves the scene open; it is closed
        // here before the device is shut down.
        if (g_Graphics.device.sceneDepth) Graphics_EndFrame(false);
        Graphics_Shutdown();
        Texture_FreeAll();
        Texture_ResetDeviceLayer();
        TPage_Clear();
        Surface_ResetAll();
        PortWindow_Destroy(window);
        window = nullptr;
        ResetDeviceGlobals();
        g_Shell.overlay = ShellOverlayState{};
        g_Platform.overlaySwitches = m_flags;
        g_Platform.switches = m_switches;
    }
    // Queued vertices are flushed first; otherwise drawing issued before the clear could reach the
    // target after it.
    static void Clear(uint32_t argb) {
        Graphics_FlushBatch();
        GLDevice_Clear(g_Graphics.device.device, gl_clear::kTarget | gl_clear::kZBuffer, argb, 1.0f, 0);
    }
    // The flush sends vertices still waiting in the batch, which would otherwise be missing from
    // the pixels. The result is row by row from the top, kW values to a row.
    static std::vector<uint32_t> ReadBack() {
        Graphics_FlushBatch();
        std::vector<uint32_t> pixels(static_cast<size_t>(kW * kH));
        EXPECT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, kW, kH, pixels.data()));
        return pixels;
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[static_cast<size_t>(y * kW + x)]; }
    // The right and bottom limits are exclusive, so neighbouring rectangles can be added up
    // without counting a pixel twice.
    static int Count(const std::vector<uint32_t>& p, uint32_t argb, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) n += At(p, x, y) == argb;
        return n;
    }
    // One whole frame through the device's begin and end of scene.
    static void Frame(const std::function<void()>& body) {
        // If the frame cannot start, the assertion leaves this helper only: the body is skipped
        // and the calling test carries on. The clear comes after the start, so whatever the end of
        // the frame draws lands on black.
        ASSERT_TRUE(Graphics_StartFrame());
        Clear(kBlack);
        body();
        Graphics_EndFrame(false);
    }
    static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    // Filled in by OpenTestDevice and owned by the fixture until TearDown destroys it.
    PortWindow* window = nullptr;
    RunnerSwitches m_switches;
    uint32_t m_flags = 0;
};

// Marker colours reach the vertices with red and blue exchanged.
constexpr uint32_t kTotalOnScreen = 0xFF800000u;  // "Total", 0xFF000080

// Replaces measured times with chosen ones so that each bar edge falls on a known column.
TEST_F(OverlayTest, BarsCoverEachMarkerFromItsStartToItsEndOverTheirParent) {
    Overlay_BeginFrame();
    OverlayState& s = g_Graphics.overlay;
    // Exact times: a quarter of the bar scale is a quarter of the width.
    const float q = s.barScale / 4;
    // With q worth 80 columns, "Total" covers 0 to 240, "a" 80 to 160 and "b" about 80 to 120. So
    // x 100 lies in all three, x 140 in the first two and x 200 in "Total" alone. These entries
    // overwrite the "Total" that Overlay_BeginFrame recorded.
    s.frameStart = 1000;
    s.markerCount = 3;
    s.markers[0] = {1000, 1000 + static_cast<int64_t>(3 * q), 0xFF000080u, "Total"};
    s.markers[1] = {1000 + static_cast<int64_t>(q), 1000 + static_cast<int64_t>(2 * q), 0xFF00FF00u, "a"};
    s.markers[2] = {1000 + static_cast<int64_t>(q) + 1, 1000 + static_cast<int64_t>(q * 1.5f), 0xFFFF0000u, "b"};
    Clear(kBlack);
    Overlay_BeginDraw();
    Overlay_DrawTimingBars();
    Overlay_EndDraw();
    auto p = ReadBack();
    struct Case {
        int x, y;
        uint32_t argb;
        const char* what;
    } cases[] = {
        {2, 15, kTotalOnScreen, "Total where nothing covers it"},
        {100, 15, 0xFF0000FFu, "the inner marker over its parent"},
        {140, 15, 0xFF00FF00u, "the middle marker after the inner one ends"},
        {200, 15, kTotalOnScreen, "Total after the middle one ends"},
        {260, 15, kBlack, "past the end of Total"},
        {100, 5, kBlack, "above the bars"},
        {100, 25, kBlack, "below the bars"},
    };
    for (const Case& c : cases) EXPECT_EQ(At(p, c.x, c.y), c.argb) << c.what;
    // The three colours differ, so no pixel is counted twice, and a sum of exactly 240 * 10 leaves
    // no room for a gap or a blended pixel inside the bars.
    EXPECT_EQ(Count(p, kTotalOnScreen, 0, 10, kW, 20) + Count(p, 0xFF00FF00u, 0, 10, kW, 20) +
                  Count(p, 0xFF0000FFu, 0, 10, kW, 20),
              240 * 10)
        << "the bars fill rows 10 to 19 from x 0 to 240";
    Overlay_FinishFrame();
}

TEST_F(OverlayTest, AFrameShowsPushedMarkersAndTheFrameRateTextWhenSwitchedOn) {
    g_Platform.overlaySwitches = kOverlayShowDebug;
    // Real time has to pass here: the pauses give the pushed marker a visible width and leave some
    // of "Total" free on either side of it.
    Frame([] {
        Sleep(3);
        Overlay_PushMarker(0xFF00FF00u, "work");
        Sleep(3);
        Overlay_PopMarker();
        Sleep(1);
    });
    auto p = ReadBack();
    // The frame-rate text covers the bars' upper rows.
    EXPECT_EQ(At(p, 1, 19), kTotalOnScreen) << "Total starts with the frame";
    // Two rows are counted, so more than 20 green pixels means a bar over 10 columns wide.
    EXPECT_GT(Count(p, 0xFF00FF00u, 0, 18, kW, 20), 2 * 10) << "the pushed marker's bar";
    EXPECT_EQ(Count(p, 0xFF00FF00u, 0, 0, kW, 10) + Count(p, 0xFF00FF00u, 0, 20, kW, kH), 0);
    // Rows 0 to 9 lie above the bars, so white found there can only be text.
    EXPECT_GT(Count(p, kWhite, 0, 0, 200, 10), 0) << "the frame-rate text at the top left";
    EXPECT_EQ(Count(p, kWhite, 0, 20, kW, kH), 0);

    // The same frame path with the flags clear must leave the black of the clear untouched in the
    // whole picture.
    g_Platform.overlaySwitches = 0;
    Frame([] {});
    p = ReadBack();
    EXPECT_EQ(Count(p, kBlack, 0, 0, kW, kH), kW * kH) << "nothing drawn with the flags clear";
}

TEST_F(OverlayTest, TheFrameRateLineNamesTheRateAndTheFramesCounts) {
    // "%dfps\t\t(%d)(%d)": the tabs move the pen to multiples of 64.
    EXPECT_EQ(Overlay_TextWidth("60fps", 5), 5 * 12);
    Overlay_BeginFrame();
    Overlay_BeginDraw();
    // In the first case "60fps" ends at 60, the first tab moves the pen to 64 and the second
    // leaves it there, being already on a multiple; six more characters make 64 + 72. The advance
    // is measured from the starting x, so a tab from 1 gives 63.
    struct Case {
        const char* text;
        float x;
        float advance;
    } cases[] = {
        {"60fps\t\t(1)(2)", 0, 64 + 6 * 12},
        {"\t", 1, 63},
        {"A B", 3.7f, 36},
        {"", 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Overlay_DrawText(c.x, 40, 1, 1, kWhite, c.text, 100), c.advance) << c.text;
    // One character of 12 pixels at twice the width makes 24; the "B" is cut off by the count.
    EXPECT_EQ(Overlay_DrawText(0, 40, 2, 1, kWhite, "AB", 1), 24) << "at most n characters, at the x scale";
    Overlay_EndDraw();
    Overlay_FinishFrame();
}

TEST_F(OverlayTest, TextDrawsGlyphsInsideTheirCellsAndSpacesDrawNothing) {
    Overlay_BeginFrame();
    Clear(kBlack);
    Overlay_BeginDraw();
    // Three cells of 12 by 16 pixels start at x 20, 32 and 44, all on rows 30 to 45.
    Overlay_DrawText(20, 30, 1, 1, kWhite, "H H", 3);
    Overlay_EndDraw();
    auto p = ReadBack();
    EXPECT_GT(Count(p, kWhite, 20, 30, 32, 46), 10) << "the first H";
    EXPECT_EQ(Count(p, kWhite, 32, 30, 44, 46), 0) << "the space";
    EXPECT_GT(Count(p, kWhite, 44, 30, 56, 46), 10) << "the second H";
    EXPECT_EQ(Count(p, kWhite, 0, 0, kW, kH), Count(p, kWhite, 20, 30, 56, 46)) << "nothing outside the cells";
    // Equal counts rely on both glyphs falling on whole pixels with no filtering.
    EXPECT_EQ(Count(p, kWhite, 20, 30, 32, 46), Count(p, kWhite, 44, 30, 56, 46)) << "one glyph, twice";
    // Codes past the font's table draw nothing and do not advance.
    EXPECT_EQ(Overlay_TextWidth("\x80\xC3", 2), 0);
    Overlay_FinishFrame();
}

// The leftmost and rightmost columns holding white in rows y1..y2 (-1 when none).
std::pair<int, int> WhiteSpan(const std::vector<uint32_t>& p, int y1, int y2) {
    int left = -1, right = -1;
    for (int y = y1; y < y2; ++y)
        for (int x = 0; x < kW; ++x)
            if (p[static_cast<size_t>(y * kW + x)] == kWhite) {
                // The -1 start is smaller than any column, so the left side needs its own test for
                // "nothing found yet", while the maximum below takes care of the right side by
                // itself.
                if (left < 0 || x < left) left = x;
                right = std::max(right, x);
            }
    return {left, right};
}

// A line holds 312 pixels, or 26 characters of 12. The first text is therefore broken after 21
// characters, since a third word would need 32, and the long word is cut into 26 and 4.
TEST_F(OverlayTest, WrappedTextBreaksAtSpacesOrCutsLongWordsAndCentresEachLine) {
    struct Case {
        const char* text;
        int line1Chars, line2Chars;
    } cases[] = {
        {"HHHHHHHHHH HHHHHHHHHH HHHHHHHHHH", 21, 10},  // 384 px: broken at the last space that fits
        {"  HHHHHHHHHHHHHHHHHHHHHHHHHHHHHH", 26, 4},   // one 360 px word: cut at 312 px
        {"HHH\n\n  HH", 3, 2},  // newlines end lines; leading ones are skipped
    };
    for (const Case& c : cases) {
        Overlay_BeginFrame();
        Clear(kBlack);
        Overlay_BeginDraw();
        // The text is passed as an argument to "%s", so it is not itself read as a format.
        Overlay_DrawTextWrapped(kOverlayCentreX, 40, 0, kWhite, "%s", c.text);
        Overlay_EndDraw();
        Overlay_FinishFrame();
        auto p = ReadBack();
        for (int line = 0; line < 2; ++line) {
            int chars = line == 0 ? c.line1Chars : c.line2Chars;
            // For 21 characters the line is 252 pixels wide and starts at (320 - 252 + 1) / 2 =
            // 34.
            int x = (kW - chars * 12 + 1) / 2;
            // Glyphs are 16 rows high and lines are 18 apart, so the second line is looked for on
            // rows 58 to 73.
            auto [left, right] = WhiteSpan(p, 40 + 18 * line, 56 + 18 * line);
            // An H does not fill its cell, so up to three empty columns are allowed at each end.
            // For the 21-character line the left edge must be in 34 to 37 and the right edge in
            // 282 to 285.
            EXPECT_GE(left, x) << c.text << " line " << line;
            EXPECT_LT(left, x + 4) << c.text << " line " << line;
            EXPECT_LT(right, x + chars * 12) << c.text << " line " << line;
            EXPECT_GE(right, x + chars * 12 - 4) << c.text << " line " << line;
        }
        // A third line would begin at row 40 + 2 * 18 = 76.
        EXPECT_EQ(WhiteSpan(p, 76, kH).first, -1) << c.text << ": two lines only";
    }
}

// Covers both ends of the marker stack: a push when the table is full and a pop when nothing is
// open.
TEST_F(OverlayTest, MarkersPastTheLimitAreIgnoredAndTheirPopsCloseEarlierOnes) {
    Overlay_BeginFrame();  // "Total" is the first marker
    OverlayState& s = g_Graphics.overlay;
    // Counting starts at 1 because "Total" already takes slot 0.
    for (int i = 1; i < kOverlayMaxMarkers; ++i) Overlay_PushMarker(0xFF00FF00u, "m");
    ASSERT_EQ(s.markerCount, kOverlayMaxMarkers);
    Overlay_PushMarker(0xFFFF0000u, "one too many");
    EXPECT_EQ(s.markerCount, kOverlayMaxMarkers);
    // The refused push does not raise the depth either, which is why its matching pop acts on the
    // last marker that was recorded.
    EXPECT_EQ(s.depth, kOverlayMaxMarkers);
    EXPECT_STREQ(s.markers[kOverlayMaxMarkers - 1].name, "m");
    // A value below any start time, so a pop that failed to write the end would be noticed.
    s.markers[kOverlayMaxMarkers - 1].end = -1;
    Overlay_PopMarker();
    EXPECT_GE(s.markers[kOverlayMaxMarkers - 1].end, s.markers[kOverlayMaxMarkers - 1].start)
        << "the extra pop closes the innermost recorded marker";
    // Twice as many pops as there can be open markers, to show that the depth stops at 0 and does
    // not turn negative.
    for (int i = 0; i < 2 * kOverlayMaxMarkers; ++i) Overlay_PopMarker();
    EXPECT_EQ(s.depth, 0) << "pops with nothing open do nothing";
    Overlay_FinishFrame();
}

// Feeds chosen present times through whole overlay frames, so the rates do not depend on how fast
// the machine is.
TEST_F(OverlayTest, StatisticsStartAfterAHundredFramesAndAreLogged) {
    OverlayState& s = g_Graphics.overlay;
    s = OverlayState{};
    Overlay_Init();
    g_Graphics.lastPresentTime = 0;
    // The frame time is the last present's duration plus the "Total" marker, closed here at once.
    auto frame = [&] {
        Overlay_BeginFrame();
        Overlay_PopMarker();
        // Setting both times to 0 removes the marker's share of the frame time, leaving only
        // lastPresentTime. With 20000 microseconds the rate is 1000000 / 20000 = 50.
        s.markers[0].start = s.markers[0].end = 0;
        return Overlay_CloseFrame();
    };
    g_Graphics.lastPresentTime = 20000;
    for (int i = 0; i < 101; ++i) EXPECT_EQ(frame(), 50);
    EXPECT_EQ(s.frameCounter, 101);
    // The extremes start at the opposite ends of the range, so the first timed frame replaces
    // both.
    EXPECT_EQ(s.minFps, INT32_MAX);
    EXPECT_EQ(s.maxFps, INT32_MIN);
    EXPECT_EQ(s.avgFps, 30) << "unchanged for the first 101 frames";
    const std::string rule = "---------------------------------------------------------------\n";
    {
        // The braces end this capture before the second one is made further down.
        cltest::DebugConsoleCapture log;
        Overlay_LogFpsStats();
        EXPECT_EQ(log.text, rule + "minFPS, maxFPS, avgFPS\n" + "no frame was timed (the first 101 frames are not)\n" + rule);
    }

    // Each frame's rate comes from the present time the previous frame measured.
    struct Step {
        int64_t nextPresent;
        int32_t min, max, avg;
    } steps[] = {{10000, 50, 50, 40}, {40000, 50, 100, 70}, {40000, 25, 100, 47}};
    // The average is the mean of the old average and the new rate, in whole numbers. At 50 it goes
    // from 30 to 40; a present of 10000 gives 100 and (40 + 100) / 2 = 70; 40000 gives 25 and (70
    // + 25) / 2 = 47.
    for (const Step& st : steps) {
        frame();
        // Set after the frame has closed, so it counts towards the next step; the last step's
        // value is not used.
        g_Graphics.lastPresentTime = st.nextPresent;
        EXPECT_EQ(s.minFps, st.min);
        EXPECT_EQ(s.maxFps, st.max);
        EXPECT_EQ(s.avgFps, st.avg);
    }
    cltest::DebugConsoleCapture log;
    Overlay_LogFpsStats();
    EXPECT_EQ(log.text, rule + "minFPS, maxFPS, avgFPS\n" + "25, 100, 47\n" + rule);
    Overlay_FinishFrame();
}

TEST_F(OverlayTest, ThePanelDrawsATranslucentBandWithItsLines) {
    g_Platform.overlaySwitches = kOverlayFlagPanel;
    ASSERT_TRUE(Graphics_StartFrame());
    // A white background makes the band's opacity measurable, which a black one would hide.
    Clear(kWhite);
    Graphics_EndFrame(false);
    auto p = ReadBack();
    // Taken near the top right corner, away from the text, so it shows the bare band.
    uint32_t band = At(p, kW - 4, 4);
    EXPECT_NE(band, kWhite);
    // The low byte is one colour channel: a quarter of 255 is about 63, or 0x3F, with 2 allowed
    // for rounding.
    EXPECT_NEAR(static_cast<int>(band & 0xFF), 0x3F, 2) << "a quarter of the white shows through";
    EXPECT_EQ(At(p, kW - 4, 110), kWhite) << "below the band";
    EXPECT_GT(Count(p, kWhite, kW - 80, 80, kW - 16, 96), 0) << "CLOSE";
    EXPECT_GT(Count(p, kWhite, 0, 40, kW, 56), 0) << "the runner line";
    EXPECT_EQ(Count(p, kWhite, 0, 10, 90, 26), 0) << "no menu while it is closed";
}

// The runner line ends with '*' when the object loader recorded its mark, else with a space: in a window wide
// enough for the whole line, the marked line lights more pixels, some right of the plain line's last one.
class OverlayWideTest : public OverlayTest {
protected:
    static constexpr int kWide = 480;
    // The base class has already opened a window of the usual size, so it is taken down in the
    // same order as in TearDown and a wider one is opened in the same member. The base TearDown
    // then cleans up the second window. ReadBack, At and Count are built on kW and do not fit this
    // window.
    void SetUp() override {
        OverlayTest::SetUp();
        if (HasFatalFailure()) return;
        Graphics_Shutdown();
        Texture_FreeAll();
        Texture_ResetDeviceLayer();
        PortWindow_Destroy(window);
        ResetDeviceGlobals();
        CompositionRoot_Install();
        OpenTestDevice(window, kWide, kH, 0);
        if (HasFatalFailure()) return;
        Graphics_SetInterpolation(0);
    }
    // The white pixels of the runner line's band, per column.
    static std::vector<int> LineColumns(uint32_t flags) {
        g_Platform.overlaySwitches = flags;
        std::vector<int> columns(kWide, 0);
        // ASSERT macros cannot be used in a function that returns a value. The zero columns
        // returned here make the caller's check that the line is drawn fail instead.
        if (!Graphics_StartFrame()) return columns;
        Clear(kBlack);
        Graphics_EndFrame(false);
        Graphics_FlushBatch();
        std::vector<uint32_t> pixels(static_cast<size_t>(kWide * kH));
        EXPECT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, kWide, kH, pixels.data()));
        for (int y = 40; y < 56; ++y)
            for (int x = 0; x < kWide; ++x) columns[x] += pixels[static_cast<size_t>(y * kWide + x)] == kWhite;
        return columns;
    }
};

TEST_F(OverlayWideTest, TheRunnerLineEndsWithTheObjectLoadersMark) {
    const std::vector<int> plain = LineColumns(kOverlayFlagPanel);
    const std::vector<int> marked = LineColumns(kOverlayFlagPanel | kOverlayFlagObjectMark);
    int lastPlain = -1, plainTotal = 0, markedTotal = 0, markedPastPlain = 0;
    for (int x = 0; x < kWide; ++x) {
        if (plain[x] > 0) lastPlain = x;
        plainTotal += plain[x];
        markedTotal += marked[x];
    }
    ASSERT_GT(lastPlain, 0) << "the runner line is drawn";
    // A line cut off at the right edge would hide the mark, and the comparison below would then
    // prove nothing.
    ASSERT_LT(lastPlain, kWide - 1) << "the whole line fits";
    for (int x = lastPlain + 1; x < kWide; ++x) markedPastPlain += marked[x];
    EXPECT_GT(markedPastPlain, 0) << "the mark follows the line";
    EXPECT_GT(markedTotal, plainTotal);
}

// The centre of a grid cell in pixels (the window is 320 x 120: cells of 32 x 12).
void ClickCell(int column, int row) { OverlayPanel_Click(column * 32 + 16.0f, row * 12 + 6.0f); }

TEST_F(OverlayTest, ThePatternsOpenThePanelThenTheMenuAndCloseHidesBoth) {
    // References to the globals, so each check sees what the last click left there.
    uint32_t& flags = g_Platform.overlaySwitches;
    int32_t& progress = g_Shell.overlay.clickProgress;
    flags = kOverlayShowDebug;
    // Stops one cell short of the full pattern, so the clicks outside the grid can be tried while
    // progress is at stake.
    for (int i = 0; i < kOverlayPanelPatternLength - 1; ++i) {
        ClickCell(kOverlayPanelPattern[i].column, kOverlayPanelPattern[i].row);
        EXPECT_EQ(progress, i + 1);
    }
    // Divided by the cell size and truncated, -40 gives column -1, 500 gives row 41 and -13 gives
    // row -1, all outside the grid.
    OverlayPanel_Click(-40, 6);
    OverlayPanel_Click(20, 500);
    OverlayPanel_Click(20, -13);
    EXPECT_EQ(progress, kOverlayPanelPatternLength - 1) << "releases outside the grid change nothing";
    EXPECT_EQ(flags & kOverlayFlagPanel, 0u);
    const OverlayPatternCell& last = kOverlayPanelPattern[kOverlayPanelPatternLength - 1];
    ClickCell(last.column, last.row);
    EXPECT_EQ(flags, kOverlayShowDebug | kOverlayFlagPanel);

    // Cells are truncated toward zero: just left of or above the window is the first column or row.
    flags = kOverlayShowDebug;
    progress = 0;
    OverlayPanel_Click(-5, -3);
    EXPECT_EQ(progress, 1) << "the first cell of the pattern";
    // Starts at the second cell because the click at (-5, -3) already counted as the first.
    for (int i = 1; i < kOverlayPanelPatternLength; ++i) ClickCell(kOverlayPanelPattern[i].column, kOverlayPanelPattern[i].row);
    EXPECT_EQ(flags, kOverlayShowDebug | kOverlayFlagPanel);

    // A wrong cell sets the menu pattern back to its start.
    ClickCell(kOverlayMenuPattern[0].column, kOverlayMenuPattern[0].row);
    // Both patterns share one counter. A value of 1 after a single menu cell shows that completing
    // the panel pattern had set it back to 0.
    EXPECT_EQ(progress, 1);
    ClickCell(5, 5);
    EXPECT_EQ(progress, 0);
    for (const OverlayPatternCell& c : kOverlayMenuPattern) ClickCell(c.column, c.row);
    EXPECT_EQ(flags, kOverlayShowDebug | kOverlayFlagPanel | kOverlayFlagMenu);

    // The menu's two switches; other releases do nothing while it is open.
    struct Case {
        float x, y;
        uint32_t after;
    } cases[] = {
        {20, 15, kOverlayFlagPanel | kOverlayFlagMenu},
        {73, 25, kOverlayShowDebug | kOverlayFlagPanel | kOverlayFlagMenu},
        {40, 38, kOverlayShowDebug | kOverlayFlagPanel | kOverlayFlagMenu | kOverlayFlagAudio},
        {74, 38, kOverlayShowDebug | kOverlayFlagPanel | kOverlayFlagMenu | kOverlayFlagAudio},
        {200, 60, kOverlayShowDebug | kOverlayFlagPanel | kOverlayFlagMenu | kOverlayFlagAudio},
        {40, 38, kOverlayShowDebug | kOverlayFlagPanel | kOverlayFlagMenu},
    };
    // The rows build on each other: the flags are not reset between them. The first two turn the
    // debug display off and on again, and the two clicks at (40, 38) turn the audio flag on and
    // later off.
    for (const Case& c : cases) {
        OverlayPanel_Click(c.x, c.y);
        EXPECT_EQ(flags, c.after) << c.x << ", " << c.y;
    }
    // Clicks made while the menu is open do not feed a pattern.
    EXPECT_EQ(progress, 0);
    // One click on CLOSE clears the panel and the menu flags together.
    OverlayPanel_Click(kW - 50, 88);
    EXPECT_EQ(flags, kOverlayShowDebug) << "CLOSE leaves the frame-rate bars as they were";
}

// Goes through the real input path instead of calling OverlayPanel_Click, to check that the end of
// a frame picks up the release and scales its position.
TEST_F(OverlayTest, AReleaseAtTheFrameEndIsTakenInTheRoomsPixels) {
    // Recording and playback are switched off so that the mouse events sent below are the input
    // the frame sees.
    g_Platform.switches.recordInput = g_Platform.switches.playbackInput = false;
    IO_Init();
    IO_StartFrame();
    // A room twice the back buffer's size: the window position (135, 44) is (270, 88), on "CLOSE".
    CRoom room;
    room.width = 2 * kW;
    room.height = 2 * kH;
    // The global points at a local object, so it has to be cleared before the test returns.
    g_World.room.current = &room;
    g_Platform.overlaySwitches = kOverlayFlagPanel | kOverlayShowDebug;
    IO_OnMouseDown(1, 135, 44);
    // Starting the next input frame turns the queued event into the button state that the overlay
    // then looks at.
    IO_StartFrame();
    Frame([] {});
    EXPECT_EQ(g_Platform.overlaySwitches, kOverlayFlagPanel | kOverlayShowDebug) << "a press is not a release";
    IO_OnMouseUp(1, 135, 44);
    IO_StartFrame();
    // Checked before the frame so that a failure in the input code is told apart from one in the
    // overlay.
    ASSERT_TRUE(IO_MouseButtonReleased(1, 0));
    Frame([] {});
    g_World.room.current = nullptr;
    EXPECT_EQ(g_Platform.overlaySwitches, kOverlayShowDebug);
    IO_End();
    g_Shell.input = ShellInputState{};
    // The pointer is set to null after the free, so later code does not use or free the old
    // string.
    if (g_World.variables.keyboardString) CL_FREE(g_World.variables.keyboardString);
    g_World.variables.keyboardString = nullptr;
}

}  // namespace
