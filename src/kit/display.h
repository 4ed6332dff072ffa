#pragma once
// Keeps the windows alive while a command computes on the thread that runs them. The program
// reads no events until a command returns, so without this an exposed window stays blank and
// a new status text waits for the end. Serving the display repaints what changed or was
// uncovered and shows the latest status text, but takes no user input: presses, keys and menu
// picks stay queued until the program reads events again.
namespace kit {

// Lets the display catch up. Cheap enough for every iteration of a long loop: it only reads a
// clock until the display is due again. Does nothing without a display, and nothing on any
// thread but the one that runs the windows (worker threads may call it freely).
void serve_display();

// Installed by a backend with a display, from the thread that runs its windows (null removes
// it). serve_display calls `server` only on that thread.
void install_display_server(void (*server)());

}  // namespace kit
