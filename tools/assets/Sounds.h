// The five sounds as samples, and their encoding as Ogg Vorbis.
#pragma once
#include <cstdint>
#include <vector>

namespace assets {

// Mono samples at 44.1 kHz, peaking at -3 dBFS.
std::vector<float> shipShot();
std::vector<float> defenderShot();
std::vector<float> shieldHit();
std::vector<float> explosionSound();
std::vector<float> hullHit();

// Mono Ogg Vorbis whose decoded peak lies as near -3 dBFS as the encoder
// allows; the same samples always give the same bytes.
bool encodeSound(const std::vector<float> &samples,
                 std::vector<std::uint8_t> &out);

}  // namespace assets
