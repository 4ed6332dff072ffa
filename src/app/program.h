#pragma once
// The body of the program, shared by the windowed program and the replay tool: opens the main
// window, builds the menus and runs the event loop until "Exit". Returns the exit code 0.
int cellvane_main();
