// Loudness as broadcast meters measure it (ITU-R BS.1770 and EBU Tech 3342): the
// K-weighting filter (a high shelf and a high pass), the mean square of both
// channels in 400 ms blocks with the absolute and relative gates for the
// integrated loudness, and 3 s windows for the loudness range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace soundtest {

namespace detail {

struct Biquad {
  double B0, B1, B2, A1, A2;
  double Z1 = 0, Z2 = 0;
  double Step(double x) {
    const double y = B0 * x + Z1;
    Z1 = B1 * x - A1 * y + Z2;
    Z2 = B2 * x - A2 * y;
    return y;
  }
};

// The two stages of the K-weighting at any sample rate, from their analogue
// prototypes: a +4 dB shelf above about 1.5 kHz and a high pass at 38 Hz.
inline std::pair<Biquad, Biquad> KWeighting(double rate) {
  const double shelfGain = 4.0, shelfHz = 1681.974450955533, shelfQ = 0.7071752369554196;
  const double passHz = 38.13547087602444, passQ = 0.5003270373238773;
  const double k1 = std::tan(M_PI * shelfHz / rate);
  const double vh = std::pow(10.0, shelfGain / 20.0), vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k1 / shelfQ + k1 * k1;
  Biquad shelf{(vh + vb * k1 / shelfQ + k1 * k1) / a0, 2.0 * (k1 * k1 - vh) / a0,
               (vh - vb * k1 / shelfQ + k1 * k1) / a0, 2.0 * (k1 * k1 - 1.0) / a0,
               (1.0 - k1 / shelfQ + k1 * k1) / a0};
  const double k2 = std::tan(M_PI * passHz / rate);
  const double p0 = 1.0 + k2 / passQ + k2 * k2;
  Biquad pass{1.0, -2.0, 1.0, 2.0 * (k2 * k2 - 1.0) / p0, (1.0 - k2 / passQ + k2 * k2) / p0};
  return {shelf, pass};
}

}  // namespace detail

// One channel of interleaved audio of the given channels, K-weighted, in units of
// full scale.
inline std::vector<double> KWeighted(const std::vector<int16_t>& pcm, int channels, int channel,
                                     int rate) {
  auto [shelf, pass] = detail::KWeighting(rate);
  std::vector<double> out(pcm.size() / size_t(channels));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = pass.Step(shelf.Step(pcm[size_t(channels) * i + size_t(channel)] / 32768.0));
  }
  return out;
}

namespace detail {

// The K-weighted power of each sample frame (both channels summed).
inline std::vector<double> WeightedPower(const std::vector<int16_t>& stereo, int rate) {
  const auto left = KWeighted(stereo, 2, 0, rate), right = KWeighted(stereo, 2, 1, rate);
  std::vector<double> power(left.size());
  for (size_t i = 0; i < power.size(); ++i) power[i] = left[i] * left[i] + right[i] * right[i];
  return power;
}

inline double Lufs(double meanPower) {
  return meanPower > 0 ? -0.691 + 10.0 * std::log10(meanPower) : -200.0;
}

// The loudness of windows of the given length every hop frames.
inline std::vector<double> WindowLoudness(const std::vector<double>& power, size_t window,
                                          size_t hop) {
  std::vector<double> prefix(power.size() + 1, 0.0);
  for (size_t i = 0; i < power.size(); ++i) prefix[i + 1] = prefix[i] + power[i];
  std::vector<double> out;
  for (size_t at = 0; at + window <= power.size(); at += hop) {
    out.push_back(Lufs((prefix[at + window] - prefix[at]) / double(window)));
  }
  return out;
}

inline double MeanLoudness(const std::vector<double>& loudness) {
  double sum = 0;
  for (double l : loudness) sum += std::pow(10.0, (l + 0.691) / 10.0);
  return loudness.empty() ? -200.0 : Lufs(sum / double(loudness.size()));
}

}  // namespace detail

// Integrated loudness in LUFS of frames [from, to) of interleaved stereo.
inline double IntegratedLoudness(const std::vector<int16_t>& stereo, int rate, size_t from = 0,
                                 size_t to = SIZE_MAX) {
  to = std::min(to, stereo.size() / 2);
  const auto power = detail::WeightedPower(stereo, rate);
  const std::vector<double> part(power.begin() + long(from), power.begin() + long(to));
  auto blocks = detail::WindowLoudness(part, size_t(0.4 * rate), size_t(0.1 * rate));
  std::erase_if(blocks, [](double l) { return l <= -70.0; });
  const double relative = detail::MeanLoudness(blocks) - 10.0;
  std::erase_if(blocks, [relative](double l) { return l <= relative; });
  return detail::MeanLoudness(blocks);
}

// The loudness of a short sound over its whole length, without gates: what the
// ear takes in from an effect shorter than a meter's 400 ms block.
inline double WholeLoudness(const std::vector<int16_t>& stereo, int rate) {
  const auto power = detail::WeightedPower(stereo, rate);
  double sum = 0;
  for (double p : power) sum += p;
  return detail::Lufs(sum / double(std::max<size_t>(1, power.size())));
}

// Loudness range in LU: the spread from the 10th to the 95th percentile of the
// short-term (3 s) loudness, gated at -70 LUFS and 20 LU under their mean.
inline double LoudnessRange(const std::vector<int16_t>& stereo, int rate) {
  const auto power = detail::WeightedPower(stereo, rate);
  auto windows = detail::WindowLoudness(power, size_t(3 * rate), size_t(0.1 * rate));
  std::erase_if(windows, [](double l) { return l <= -70.0; });
  const double relative = detail::MeanLoudness(windows) - 20.0;
  std::erase_if(windows, [relative](double l) { return l <= relative; });
  if (windows.empty()) return 0;
  std::sort(windows.begin(), windows.end());
  const auto at = [&](double q) {
    return windows[size_t(std::lround(q * double(windows.size() - 1)))];
  };
  return at(0.95) - at(0.10);
}

}  // namespace soundtest
