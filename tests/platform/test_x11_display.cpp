// Whether something other than the game places its window: on a window system other than X, that
// system's compositor always does, so the game never moves or sizes the window itself for full
// screen.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "platform/x11_display.h"

namespace {

TEST(WindowIsManaged, OnAWindowSystemOtherThanXAlways) {
    // SDL's window system that draws nowhere stands for any that is not X.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* const window = SDL_CreateWindow("managed", 0, 0, 640, 480, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_TRUE(WindowIsManaged(window));
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
