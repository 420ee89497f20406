// Why a file the game read is refused: what is said after its name, on standard error or in the
// log. A refusal is never empty, whoever makes it: its words are written in the code, or are a
// bound's said as every bound is, or are what another reader said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/data_bounds.h"

// What a sound of its own says of a file it cannot read: an Ogg Vorbis file's headers that do not
// read to their end, no Vorbis stream, or headers vorbisfile refuses; a WAV's chunks or samples.
inline const char* const kDamagedSound = "damaged";

class Refusal {
public:
    // Words written in the code ("damaged", "no frames"): a literal of one character at least.
    template <size_t N>
    requires(N > 1) explicit Refusal(const char (&words)[N]) : said_(words) {}

    // A bound passed, said as every bound is (BeyondBound): "larger than the 16777216 bytes a file
    // of its kind may hold".
    static Refusal Beyond(const std::string& measure, int64_t bound, const std::string& unitsOf) {
        return Refusal(BeyondBound(measure, bound, unitsOf));
    }
    // What a reader said in words of its own, where saying nothing means it took the file.
    static std::optional<Refusal> FromSaid(std::string said) {
        if (said.empty()) return std::nullopt;
        return Refusal(std::move(said));
    }

    // What was measured, then why it is refused: "9 channels, more than the 8 ...".
    Refusal After(const std::string& measured) const { return Refusal(measured + ", " + said_); }
    // The same, with a library's or the file's own words: "damaged (libvorbis: ...)".
    Refusal With(const std::string& detail) const { return Refusal(said_ + " (" + detail + ")"); }

    const std::string& Said() const { return said_; }
    bool operator==(const Refusal&) const = default;

private:
    explicit Refusal(std::string said) : said_(std::move(said)) {}

    std::string said_;
};

// What a reader gives: what it read, or why it is refused; never neither.
template <class T>
using OrRefusal = std::variant<T, Refusal>;
