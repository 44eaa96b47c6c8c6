// The debugger's image view on a real device: a texture page's or a surface's pixels read back from the
// device in the view's layout; ids that name nothing, and a page made on demand that is not on the device
// yet, answer the missing image without being loaded for the view; so does every image asked for while a
// dialog holds the main thread, whose resume raises the window only once the dialog ends. The
// graphics-state view beside it carries every render state under its own id.
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/device_ops.h"
#include "graphics/draw_fixture.h"
#include "graphics/render_state.h"
#include "services/debugger_commands.h"
#include "services/debugger_link.h"
#include "services/debugger_packet.h"
#include "services/debugger_views.h"
#include "services/debugger_wire.h"
#include "services/slots.h"
#include "services/services_state.h"

namespace {

struct ImageView {
    int32_t texture = -1, surface = -1;
    uint32_t width = 0, height = 0;
    Picture pixels;
};

// The view of one request; texture -1 alone when the image is missing.
ImageView View(uint32_t id, bool isTexture) {
    DebugWriter out;
    Debug_WriteImage(out, id, isTexture);
    DebugReader in(out.Bytes().data(), out.Bytes().size());
    ImageView view;
    view.texture = in.I32();
    if (view.texture == -1) {
        EXPECT_EQ(in.Left(), 0u);
        return view;
    }
    view.surface = in.I32();
    view.width = in.U32();
    view.height = in.U32();
    uint32_t bytes = in.U32();
    EXPECT_EQ(bytes, view.width * view.height * 4);
    view.pixels = Picture(static_cast<int32_t>(view.width), static_cast<int32_t>(view.height));
    if (const uint8_t* p = in.Bytes(bytes)) memcpy(view.pixels.pixels.data(), p, bytes);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Left(), 0u);
    return view;
}

using DebuggerImageView = DrawTest;

TEST_F(DebuggerImageView, ATexturePageShowsItsPixelsAndIdsThatNameNothingAnswerMissing) {
    Picture image = Gradient(8, 4);
    int32_t id = MakeTexture(image);
    ImageView view = View(static_cast<uint32_t>(id), true);
    EXPECT_EQ(view.texture, id);
    EXPECT_EQ(view.surface, -1);
    ASSERT_EQ(view.width, 8u);
    ASSERT_EQ(view.height, 4u);
    EXPECT_EQ(PictureDiff(image, view.pixels, 1), "");

    Texture_Free(id);
    for (uint32_t missing : {static_cast<uint32_t>(id), 9999u, 0xFFFFFFFFu}) {
        EXPECT_EQ(View(missing, true).texture, -1) << missing;
    }
    EXPECT_EQ(View(0xFFFFFFFFu, false).texture, -1) << "no surface";
}

TEST_F(DebuggerImageView, ASurfaceShowsItselfAndItsTexture) {
    int32_t surface = Surface_Create(4, 2, -1);
    ASSERT_GE(surface, 0);
    ASSERT_TRUE(Surface_SetTarget(0, surface));
    Graphics_Clear(0xFF0000FFu, 1.0f, 0, 1);  // opaque red
    Surface_ResetTarget();
    ImageView view = View(static_cast<uint32_t>(surface), false);
    EXPECT_EQ(view.surface, surface);
    EXPECT_EQ(view.texture, Surface_GetTexture(surface));
    EXPECT_EQ(PictureDiff(Picture(4, 2, 0xFFFF0000u), view.pixels, 1), "");
}

TEST_F(DebuggerImageView, APageMadeOnDemandIsMissingUntilItIsOnTheDevice) {
    struct OnDemand {
        OnDemand() { g_Graphics.textureDevice.onDemand = true; }
        ~OnDemand() { g_Graphics.textureDevice.onDemand = false; }
    } onDemand;
    Picture image = Gradient(4, 4);
    // A "RAW " block as a data file holds it (pixels R, G, B, A); the record keeps pointing at it.
    std::vector<uint8_t> block = {'R', 'A', 'W', ' ', 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t argb : image.pixels) {
        block.insert(block.end(), {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                   static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)});
    }
    int32_t id = Texture_CreateFromFileData(block.data(), static_cast<int32_t>(block.size()));
    GRTexture* record = Texture_GetHandle(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(View(static_cast<uint32_t>(id), true).texture, -1);
    EXPECT_EQ(record->device, nullptr) << "the view loads nothing";
    ASSERT_NE(GRTexture_DeviceTexture(record), nullptr);  // as drawing makes it
    EXPECT_EQ(PictureDiff(image, View(static_cast<uint32_t>(id), true).pixels, 1), "");
    Texture_Free(id);
}

// Texture id 0 is the device's 1 x 1 white texture from its start, before anything drew with it; a device
// made on demand has it as soon as its context exists.
TEST_F(DebuggerImageView, TextureZeroIsTheWhiteTextureFromTheDevicesStart) {
    auto expectWhite = [](const char* what) {
        SCOPED_TRACE(what);
        ImageView view = View(0, true);
        EXPECT_EQ(view.texture, 0);
        EXPECT_EQ(view.surface, -1);
        ASSERT_EQ(view.width, 1u);
        ASSERT_EQ(view.height, 1u);
        EXPECT_EQ(view.pixels.pixels, std::vector<uint32_t>{0xFFFFFFFFu}) << "opaque white";
    };
    expectWhite("a device made at once");

    Graphics_EndFrame(false);
    Graphics_Shutdown();
    PortWindow_Destroy(window);
    Graphics_SetDeviceOnDemand(true);
    OpenTestDevice(window, kW, kH, 0);
    Graphics_SetDeviceOnDemand(false);
    ASSERT_FALSE(GLDevice_IsAwake(g_Graphics.device.device));
    EXPECT_EQ(View(0, true).texture, -1) << "no context yet, no pixels";
    ASSERT_TRUE(Graphics_WakeDevice());
    expectWhite("a device made on demand");
}

TEST_F(DebuggerImageView, TheGraphicsStateShowsRenderStatesOneToThirtyTwoInOrder) {
    RenderState_Save();
    // A value per id that tells the ids apart: a view one slot off, or one that stops at 31, shows it.
    for (int id = 1; id <= 32; ++id) RenderState_Set(id, 0x100 + id);
    DebugWriter out;
    Debug_WriteGraphicsState(out, true);
    RenderState_Restore();
    DebugReader in(out.Bytes().data(), out.Bytes().size());
    EXPECT_EQ(in.U32(), 35u);
    for (int id = 1; id <= 32; ++id) EXPECT_EQ(in.U32(), 0x100u + static_cast<uint32_t>(id)) << "render state " << id;
    in.Bytes(12);  // draw colour, alpha and the 3-D flag
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Left(), 0u);
}

// A debugger request: the 16-byte header and the fields.
std::vector<uint8_t> Request(uint32_t command, std::vector<uint32_t> fields) {
    fields.insert(fields.begin(), {kDebugPacketMagic, kDebugPacketMarker, 0, command});
    fields[2] = static_cast<uint32_t>(fields.size() * 4);
    std::vector<uint8_t> bytes(fields.size() * 4);
    memcpy(bytes.data(), fields.data(), bytes.size());
    return bytes;
}

// The threads the window was raised on.
std::mutex g_RaisedLock;
std::vector<std::thread::id> g_RaisedOn;

TEST_F(DebuggerImageView, DuringADialogImagesAnswerMissingAndAResumeRaisesTheWindowOnceItEnds) {
    int32_t id = MakeTexture(Gradient(4, 4));
    g_RaisedOn.clear();
    auto savedRaise = g_ServicesSlots.bringToFront;
    g_ServicesSlots.bringToFront = [] {
        std::lock_guard<std::mutex> hold(g_RaisedLock);
        g_RaisedOn.push_back(std::this_thread::get_id());
    };
    int port = debuggerwire::StartServer();
    ASSERT_GT(port, 0);
    debuggerwire::Client client(port);
    ASSERT_TRUE(client.Connected());
    std::thread login([&] { client.Handshake(); });
    ASSERT_TRUE(debuggerwire::PollUntilConnected());
    login.join();
    Debugger_SetPaused(true);
    // A square drawn before the dialog, still in the open batch: only the main thread may send it.
    Draw_SetColor(0x0000FF);
    Draw_Rectangle(5, 5, 14, 14, false);
    ASSERT_GT(g_Graphics.batch.fillCount, 0);

    // The debugger resumes the game (no answer) and asks for the texture page while the dialog is up.
    Debugger_StartKeepAlive();
    ASSERT_TRUE(client.Send(Request(4, {})));
    ASSERT_TRUE(client.Send(Request(18, {1, static_cast<uint32_t>(id), 1})));
    std::vector<uint8_t> imageAnswer = client.Answer();
    {
        std::lock_guard<std::mutex> hold(g_RaisedLock);
        EXPECT_TRUE(g_RaisedOn.empty()) << "the window was raised while the dialog was up";
    }
    Debugger_StopKeepAlive();
    ASSERT_FALSE(imageAnswer.empty());
    EXPECT_FALSE(Debugger_IsPaused());
    EXPECT_EQ(g_RaisedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
    // The answer: header, one entry, the missing image.
    DebugReader in(imageAnswer.data(), imageAnswer.size());
    in.Bytes(12);
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.I32(), -1);
    EXPECT_FALSE(in.Failed());
    EXPECT_EQ(in.Left(), 0u);
    Picture square(kW, kH, 0);
    square.Fill(5, 5, 15, 15, 0xFFFF0000);
    EXPECT_EQ(Diff(square, ReadBack()), "") << "the open batch was lost on the keep-alive thread";
    // Once the dialog is gone the same request shows the page.
    EXPECT_EQ(View(static_cast<uint32_t>(id), true).width, 4u);

    g_ServicesSlots.bringToFront = savedRaise;
    Debugger_SetConnected(false);
    Services_ResetState();
    Texture_Free(id);
}

}  // namespace
