// Entry point of the runtime: `craftloom -game path/game.win`.
#include "port/port_state.h"
#include "script/vm_coverage.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    int exitCode = Runner_Main(argc, argv);
#if CL_VM_COVERAGE
    VMCover_Report();
#endif
    Port_CloseDevices();
    return exitCode;
}
