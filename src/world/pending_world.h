// Stand-ins for the world operations the frame calls whose real forms come with views and paths:
// each keeps the real operation's name and signature with the least body that lets the frame run.
#pragma once

// Fits the window to the room's views (views and the GUI layer): nothing to fit yet.
void Room_FitWindow();
