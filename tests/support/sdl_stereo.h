// What SDL's own conversion makes in stereo of frames laid in one of its layouts: the sound tests'
// reference for what the game hands SDL_AudioStream.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

// The stereo frames SDL_AudioStream makes at 44100 a second of `laid`, interleaved frames of SDL's
// layout of `layout` channels.
inline std::vector<float> SdlStereoOf(int layout, const std::vector<float>& laid) {
    SDL_AudioStream* stream =
        SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(layout), 44100, AUDIO_F32SYS, 2, 44100);
    EXPECT_TRUE(stream) << SDL_GetError();
    if (!stream) return {};
    SDL_AudioStreamPut(stream, laid.data(), static_cast<int>(laid.size() * sizeof(float)));
    SDL_AudioStreamFlush(stream);
    std::vector<float> stereo(static_cast<size_t>(SDL_AudioStreamAvailable(stream)) / sizeof(float));
    SDL_AudioStreamGet(stream, stereo.data(), static_cast<int>(stereo.size() * sizeof(float)));
    SDL_FreeAudioStream(stream);
    return stereo;
}
