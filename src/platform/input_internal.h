// Input internals the tests reach directly: SDL's keys and events in the game's terms.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/input.h"

union SDL_Event;

// The game's key code for an SDL keycode; 0 for keys the game does not know.
int KeyCodeFromSdl(int32_t sdlKeycode);
// Appends the InputEvents one SDL event stands for (none for events the game ignores).
void TranslateSdlEvent(const SDL_Event& event, std::vector<InputEvent>& out);
// Called as the game, away, stands still showing its last frame (WaitShowingLastFrame): the system's
// pointer shows over the window until the game comes back, whatever HideMouse asked. Nothing while
// the game is not away.
void ShowSystemPointerUntilBack();
// The window opened, or became a new screen, where the system's pointer does not stand over it: the
// game's pointer is off (MouseOffWindow) until a motion over the window, or a MoveMouse.
void SystemPointerOffWindow();
// A window opened where the window system may tell of the pointer at a place it is not (XWayland,
// see Graphics): the game's pointer is off, and a motion that goes nowhere (the motion SDL tells of
// with the pointer's entry into the window) counts for nothing, until a motion that moves.
void PointerOffUntilAMotionThatMoves();
