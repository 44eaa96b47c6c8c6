// Entry point of the runtime.
#include <cstdio>

#include "shell/composition_root.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    CompositionRoot_Start();
    fprintf(stderr, "craftloom: this build does not play games yet\n");
    CompositionRoot_Shutdown();
    return 1;
}
