// Video started and stopped again, as every game change does: the driver libraries loaded for the first
// run serve every later run. A library loaded afresh each run takes a thread key of the process each time
// and never gives it back, so after about a thousand game changes the keys run out and such a library,
// handed none, writes its data under another's key (the runner's own memory caches among them).
#include <SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <vector>

#include "port/gl_device.h"
#include "port/port_state.h"
#include "port/window.h"

namespace {

// The key the process would hand out next: the lowest one free.
pthread_key_t NextFreeKey() {
    pthread_key_t key{};
    EXPECT_EQ(pthread_key_create(&key, nullptr), 0);
    pthread_key_delete(key);
    return key;
}

TEST(PortVideoRestart, GameChangesTakeNoThreadKeysOfTheProcess) {
    // Each run starts from stopped video, as a game change does (a test before may have left it on).
    if (SDL_WasInit(SDL_INIT_VIDEO)) Port_CloseDevices();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::vector<pthread_key_t> freeKeys;
    for (int run = 0; run < 4; ++run) {
        ASSERT_TRUE(PortVideo_Start()) << run;
        PortWindowDesc desc;
        desc.clientWidth = 32;
        desc.clientHeight = 24;
        PortWindow* window = PortWindow_Create(desc);
        ASSERT_NE(window, nullptr) << run;
        GLDeviceParams params;
        params.backBufferWidth = 32;
        params.backBufferHeight = 24;
        GLDevice* device = GLDevice_Create(window, params);
        ASSERT_NE(device, nullptr) << run;
        EXPECT_TRUE(GLDevice_Present(device)) << run;
        GLDevice_Release(device);
        PortWindow_Destroy(window);
        Port_CloseDevices();
        freeKeys.push_back(NextFreeKey());
    }
    // The first run may keep what a library makes once for the whole process; the later runs add nothing.
    EXPECT_EQ(freeKeys[1], freeKeys[2]);
    EXPECT_EQ(freeKeys[1], freeKeys[3]);
}

}  // namespace
