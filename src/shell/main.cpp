// Entry point of the runtime: `craftloom -game path/game.win`.
#include "shell/startup.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }
