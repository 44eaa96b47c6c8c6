// Entry point of the runtime: `craftloom -game path/game.win`.
#include "port/port_state.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    int exitCode = Runner_Main(argc, argv);
    Port_CloseDevices();
    return exitCode;
}
