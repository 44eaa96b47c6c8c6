// Entry point of the runtime.
#include <cstdio>

#include "platform/globals.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    Globals_Init();
    fprintf(stderr, "craftloom: this build does not play games yet\n");
    Globals_Shutdown();
    return 1;
}
