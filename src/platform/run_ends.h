// The run's ends that come from anywhere: what the run holds and has not yet written (the games a
// failed save kept from a player's file), which every end writes, or says lost, once, before anything
// else; an end with an alert; and the end of a run whose display went away, with what the game
// started that is to end with it. Apart from the rest of the runtime so that the window systems'
// code, whose headers take some of its names, can reach it.
#pragma once

#include <functional>
#include <string>

// End() runs it first, EndWithAlert before its alert, and the loss of the display before the
// program goes; only the process that set it runs it, never a copy forked from it. Setting it
// again replaces it.
void SetHeldWrites(std::function<void()> write);
void WriteWhatIsHeld();
// Whether what is held is set in this process and not yet written to its end, by any thread: for the
// load watchdog's end, which says it lost where it could not wait for it (load_watchdog.h).
bool WhatIsHeldStandsUnwritten();
// An end that the player must be told of: what is held is written first (an alert can stand for
// long, and a kill meanwhile would lose it), then the alert, then End(status).
[[noreturn]] void EndWithAlert(const std::string& text, bool serious, int status);
// The end of a run whose display went away (the X server, the Wayland compositor): the line on
// standard error, what is held written, and status 1 at once, with no shutdown step, exit handler or static destructor,
// any of which may wait on a lock that a thread of the game holds. A copy forked from the game (SDL's
// message box) leaves the game's output and files alone: it ends at once with status 1, saying
// nothing. Before any watch of a display began (OwnTheDisplay), the process is taken for the game, and
// what is held is still written only by the process that set it.
[[noreturn]] void EndAsTheDisplayWentAway(const char* line);
// What the game started that is to end with it where its display goes (Help's xdg-open, with what it
// started, while it is waited for): EndAsTheDisplayWentAway runs it once what is held is written,
// only in the process that set it. It may run from inside Xlib, so it calls nothing of the window
// system's. Setting it again replaces it; null takes it back.
void SetEndedWithTheDisplay(std::function<void()> end);
// Makes this process the game, as against a copy forked from it, for the end above: each window
// system's watch of its display calls it as it begins, before anything is forked; the first call
// holds.
void OwnTheDisplay();
