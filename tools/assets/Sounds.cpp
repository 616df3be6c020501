// The five sounds: oscillators, noise and filters, encoded as Ogg Vorbis.
#include "tools/assets/Sounds.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/assets/Maths.h"

namespace assets {

namespace {

constexpr int SAMPLE_RATE = 44100;

std::vector<float> silence(float seconds) {
  return std::vector<float>(static_cast<std::size_t>(seconds * SAMPLE_RATE));
}

// One-pole low-pass; cheap and gentle, enough to take the edge off.
class LowPass {
 public:
  float step(float in, float cutoffHz) {
    const float k = 1 - std::exp(-2 * PI * cutoffHz / SAMPLE_RATE);
    state_ += k * (in - state_);
    return state_;
  }

 private:
  float state_ = 0;
};

// RBJ band-pass biquad (constant peak gain); coefficients may change per
// sample for sweeps.
class BandPass {
 public:
  float step(float in, float centreHz, float q) {
    const float w = 2 * PI * centreHz / SAMPLE_RATE;
    const float alpha = std::sin(w) / (2 * q);
    const float a0 = 1 + alpha;
    const float b0 = alpha / a0, b2 = -alpha / a0;
    const float a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
    const float out = b0 * in + b2 * x2_ - a1 * y1_ - a2 * y2_;
    x2_ = x1_;
    x1_ = in;
    y2_ = y1_;
    y1_ = out;
    return out;
  }

 private:
  float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

float noise(Rng &rng) { return rng.uniform() * 2 - 1; }

// Raised-cosine fades at both ends (no clicks), then scales the peak to
// -3 dBFS.
void finish(std::vector<float> &s, float fadeIn, float fadeOut) {
  const std::size_t in = static_cast<std::size_t>(fadeIn * SAMPLE_RATE);
  const std::size_t out = static_cast<std::size_t>(fadeOut * SAMPLE_RATE);
  for (std::size_t i = 0; i < in && i < s.size(); ++i) {
    s[i] *= 0.5f - 0.5f * std::cos(PI * i / in);
  }
  for (std::size_t i = 0; i < out && i < s.size(); ++i) {
    s[s.size() - 1 - i] *= 0.5f - 0.5f * std::cos(PI * i / out);
  }
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  const float target = std::pow(10.0f, -3.0f / 20);
  if (peak > 0) {
    for (float &v : s) v *= target / peak;
  }
}

}  // namespace

// Ship shot: a lower zap, buzzy at first, sliding down.
std::vector<float> shipShot() {
  auto s = silence(0.2f);
  LowPass soften;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float freq = 190 + 720 * std::exp(-t / 0.055f);
    phase += 2 * PI * freq / SAMPLE_RATE;
    const float buzz = 1.6f * std::exp(-t / 0.06f);
    const float v = std::sin(phase + buzz * std::sin(2 * phase)) +
                    0.25f * std::sin(3 * phase);
    s[i] = soften.step(v, 4500) * std::exp(-t / 0.085f);
  }
  finish(s, 0.003f, 0.03f);
  return s;
}

// Defender's shot: a higher, quicker "pew".
std::vector<float> defenderShot() {
  auto s = silence(0.15f);
  LowPass soften;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float freq = 650 + 1900 * std::exp(-t / 0.028f);
    phase += 2 * PI * freq / SAMPLE_RATE;
    const float v = std::sin(phase) + 0.3f * std::sin(2 * phase + 0.5f);
    s[i] = soften.step(v, 7000) * std::exp(-t / 0.05f);
  }
  finish(s, 0.002f, 0.025f);
  return s;
}

// Shield hit: inharmonic ringing partials beating against detuned twins
// (the shimmer) over a short falling whoosh of band-passed noise.
std::vector<float> shieldHit() {
  auto s = silence(0.3f);
  Rng rng(0x5111ull);
  BandPass whoosh;
  struct Partial {
    float freq, amp, decay;
  };
  const Partial partials[] = {{1318, 1.0f, 0.13f},
                              {1977, 0.7f, 0.10f},
                              {2637, 0.5f, 0.08f},
                              {3520, 0.35f, 0.06f},
                              {4186, 0.25f, 0.05f}};
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    float ring = 0;
    for (const Partial &p : partials) {
      const float env = p.amp * std::exp(-t / p.decay);
      ring += env * (std::sin(2 * PI * p.freq * t) +
                     0.8f * std::sin(2 * PI * p.freq * 1.0071f * t + 1.3f));
    }
    const float centre = 1200 + 3300 * std::exp(-t / 0.07f);
    const float air = whoosh.step(noise(rng), centre, 1.6f) *
                      (1 - std::exp(-t / 0.012f)) * std::exp(-t / 0.09f);
    s[i] = 0.35f * ring + 0.8f * air;
  }
  finish(s, 0.003f, 0.06f);
  return s;
}

// Explosion: noise through a closing low-pass over a falling low rumble.
std::vector<float> explosionSound() {
  auto s = silence(0.8f);
  Rng rng(0xEB00ull);
  LowPass boomA, boomB, rumbleA, rumbleB, dcBlock, mellow;
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float cutoff = 160 + 2600 * std::exp(-t / 0.11f);
    const float n = noise(rng);
    const float boom = boomB.step(boomA.step(n, cutoff), cutoff) *
                       (1 - std::exp(-t / 0.004f)) * std::exp(-t / 0.22f);
    phase += 2 * PI * (36 + 40 * std::exp(-t / 0.2f)) / SAMPLE_RATE;
    const float low = rumbleB.step(rumbleA.step(n, 110), 110);
    const float rumble = (0.5f * std::sin(phase) + 6 * low) *
                         (1 - std::exp(-t / 0.01f)) * std::exp(-t / 0.32f);
    // Saturation adds weight; the low-pass then removes its hiss.
    const float v = mellow.step(std::tanh(2.2f * (1.6f * boom + rumble)), 5000);
    s[i] = v - dcBlock.step(v, 25);  // keeps the rumble centred
  }
  finish(s, 0.002f, 0.15f);
  return s;
}

// Hull hit: a low thump with a short gritty crunch on top.
std::vector<float> hullHit() {
  auto s = silence(0.2f);
  Rng rng(0x4011ull);
  LowPass crunchFilter, dcBlock, dullA, dullB;
  float phase = 0, grit = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    phase += 2 * PI * (58 + 95 * std::exp(-t / 0.03f)) / SAMPLE_RATE;
    const float thump = std::sin(phase) * std::exp(-t / 0.055f);
    if (i % 90 == 0)
      grit = rng.uniform() < 0.55f ? 1.0f : 0.25f;  // uneven crackle
    const float crunch =
        crunchFilter.step(noise(rng) * grit, 1600) * std::exp(-t / 0.022f);
    const float v = dullB.step(
        dullA.step(std::tanh(1.8f * (thump + 2.5f * crunch)), 3000), 3000);
    s[i] = v - dcBlock.step(v, 25);
  }
  finish(s, 0.002f, 0.04f);
  return s;
}

namespace {

void appendPage(const ogg_page &page, std::vector<std::uint8_t> &out) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// Mono Ogg Vorbis at VBR quality 0.4. The stream serial is fixed so the
// bytes repeat from run to run.
bool encodeOgg(const std::vector<float> &samples,
               std::vector<std::uint8_t> &out) {
  out.clear();
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, SAMPLE_RATE, 0.4f) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x566F5254);

  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader,
                            &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(page, out);

  constexpr std::size_t CHUNK = 1024;
  std::size_t pos = 0;
  bool done = false;
  while (!done) {
    const std::size_t n = std::min(CHUNK, samples.size() - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);  // end of stream
    } else {
      float **buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(pos), n,
                  buffer[0]);
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          appendPage(page, out);
          if (ogg_page_eos(&page)) done = true;
        }
      }
    }
    if (n == 0) done = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) appendPage(page, out);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return !out.empty();
}

// Peak of the decoded stream: lossy coding moves peaks by a dB or so, and
// this also proves the stream decodes.
bool decodedPeak(const std::vector<std::uint8_t> &bytes, float &peak) {
  peak = 0;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char *in = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(in, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  bool streamReady = false, decoderReady = false, ok = true;
  int headers = 0;
  long samples = 0;
  ogg_page page;
  ogg_packet packet;
  while (ok && ogg_sync_pageout(&sync, &page) == 1) {
    if (!streamReady) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      streamReady = true;
    }
    ogg_stream_pagein(&stream, &page);
    while (ok && ogg_stream_packetout(&stream, &packet) == 1) {
      if (headers < 3) {
        ok = vorbis_synthesis_headerin(&info, &comment, &packet) == 0;
        if (ok && ++headers == 3) {
          vorbis_synthesis_init(&dsp, &info);
          vorbis_block_init(&dsp, &block);
          decoderReady = true;
        }
        continue;
      }
      if (vorbis_synthesis(&block, &packet) == 0) {
        vorbis_synthesis_blockin(&dsp, &block);
      }
      float **pcm;
      int n;
      while ((n = vorbis_synthesis_pcmout(&dsp, &pcm)) > 0) {
        for (int i = 0; i < n; ++i) peak = std::max(peak, std::fabs(pcm[0][i]));
        samples += n;
        vorbis_synthesis_read(&dsp, n);
      }
    }
  }
  if (decoderReady) {
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
  }
  if (streamReady) ogg_stream_clear(&stream);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  ogg_sync_clear(&sync);
  return ok && decoderReady && samples > 0;
}

}  // namespace

// Vorbis moves peaks by up to a dB or so, and not smoothly with the input
// gain, so a few gains near the first estimate are tried and the one whose
// decoded peak lands closest to -3 dBFS is kept.
bool encodeSound(const std::vector<float> &samples,
                 std::vector<std::uint8_t> &out) {
  constexpr float TARGET_DB = -3.0f;
  std::vector<float> scaled(samples.size());
  std::vector<std::uint8_t> candidate;
  float bestError = 1e9f, firstDb = 0;
  for (int attempt = 0; attempt < 16 && bestError > 0.05f; ++attempt) {
    // Attempt 0 as given, then offsets of +-0.1, +-0.2, ... dB round the
    // correction suggested by attempt 0.
    const int step = (attempt + 1) / 2 * (attempt % 2 == 1 ? 1 : -1);
    const float gainDb = attempt == 0 ? 0 : TARGET_DB - firstDb + 0.1f * step;
    const float gain = std::pow(10.0f, gainDb / 20);
    for (std::size_t i = 0; i < samples.size(); ++i)
      scaled[i] = samples[i] * gain;
    float peak = 0;
    if (!encodeOgg(scaled, candidate) || !decodedPeak(candidate, peak) ||
        peak <= 0) {
      return false;
    }
    const float peakDb = 20 * std::log10(peak);
    if (attempt == 0) firstDb = peakDb;
    if (std::fabs(peakDb - TARGET_DB) < bestError) {
      bestError = std::fabs(peakDb - TARGET_DB);
      out = candidate;
    }
  }
  return true;
}

}  // namespace assets
