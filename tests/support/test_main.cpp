// The entry point of every test program: runs the tests, then closes what the platform's libraries still
// hold open (the sound device, the video subsystem and the GL driver's display), so that none of their
// threads is still running, or still ending, when the leak check at exit stops the process's threads.
#include <gmock/gmock.h>

#include "port/port_state.h"

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    int result = RUN_ALL_TESTS();
    Port_CloseDevices();
    return result;
}
