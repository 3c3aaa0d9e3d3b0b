#include "water/wavefield.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/random.h"

namespace world {

namespace wavefield {

constexpr float Pi = 3.14159265358979f;

float WaveNumber(uint32_t index, uint32_t n) {
    float k = 2.0f * Pi * static_cast<float>(index) / static_cast<float>(n);
    if (k > Pi)
        k -= 2.0f * Pi;
    return k;
}

} // namespace wavefield

void ComplexFft::Init(uint32_t size) {
    n_ = static_cast<uint16_t>(size);
    stages_ = 0;
    while ((1u << stages_) < size)
        ++stages_;
    reversed_.assign(size, 0);
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t r = 0;
        for (uint16_t b = 0; b < stages_; ++b)
            r |= ((i >> b) & 1u) << (stages_ - 1 - b);
        reversed_[i] = static_cast<uint16_t>(r);
    }
    // sin and cos of pi / 2^s by the half-angle recurrence from (sin, cos) of pi = (0, -1).
    twiddles_.assign(stages_, {});
    float a = 0.0f, b = -1.0f;
    for (uint16_t s = 0; s < stages_; ++s) {
        twiddles_[s] = {b, a};
        const float nextA = std::sqrt((1.0f - b) / 2.0f);
        const float nextB = std::sqrt((1.0f + b) / 2.0f);
        a = nextA;
        b = nextB;
    }
    work.assign(size, {});
}

void ComplexFft::Transform() {
    for (uint16_t s = 0; s < stages_; ++s) {
        const uint32_t half = 1u << s;
        std::complex<float> w{1.0f, 0.0f};
        for (uint32_t j = 0; j < half; ++j) {
            for (uint32_t k = j; k < n_; k += 2 * half) {
                const std::complex<float> t = w * work[k + half];
                work[k + half] = work[k] - t;
                work[k] = work[k] + t;
            }
            w = w * twiddles_[s];
        }
    }
}

void ComplexFft::Inverse2D(std::vector<std::complex<float>>& a) {
    for (uint32_t row = 0; row < n_; ++row) {
        for (uint32_t j = 0; j < n_; ++j)
            work[reversed_[j]] = a[row * n_ + j];
        Transform();
        for (uint32_t j = 0; j < n_; ++j)
            a[row * n_ + j] = work[j];
    }
    for (uint32_t column = 0; column < n_; ++column) {
        for (uint32_t j = 0; j < n_; ++j)
            work[reversed_[j]] = a[j * n_ + column];
        Transform();
        for (uint32_t j = 0; j < n_; ++j)
            a[j * n_ + column] = work[j];
    }
}

float WaveSpectrum::Phillips(float kx, float kz) const {
    const float k2 = kx * kx + kz * kz;
    if (k2 < 0.1f)
        return 0.0f;
    const float v2 = windX * windX + windZ * windZ;
    const float l = v2 / gravity;
    const float along = kx * windX + kz * windZ;
    // The exponent is positive: the field's long waves are damped by the cut-off at k^2 < 0.1 alone.
    const float value = amplitude * std::exp(0.0001f / (k2 * l * l)) * along * along / (k2 * v2) / (k2 * k2);
    if (std::isfinite(value))
        return value;
    // A wind so strong that its square leaves the float range: along^2 / (k^2 V^2) is the square of the cosine
    // between wave and wind, taken with the wind's direction instead, and L^2 beyond the range leaves exp(0) = 1.
    const double v = std::hypot(double{windX}, double{windZ});
    const auto cosine = static_cast<float>((kx * (windX / v) + kz * (windZ / v)) / std::sqrt(double{k2}));
    const float held = amplitude * std::exp(0.0001f / (k2 * l * l)) * cosine * cosine / (k2 * k2);
    // A wind so light that the exponent leaves the float range: a wave across the wind gets none (0 x infinity), any
    // other is held at the largest float, as the spectrum grows without end towards no wind.
    if (std::isnan(held))
        return 0.0f;
    return std::clamp(held, -FLT_MAX, FLT_MAX);
}

float WaveSpectrum::Gaussian() const {
    for (;;) {
        const float x = 10.0f * (static_cast<float>(core::Rand()) * randomScale) - 5.0f;
        const float y = static_cast<float>(core::Rand()) * randomScale;
        if (0.3989423f * std::exp(-x * x / 2.0f) >= y)
            return x;
    }
}

void WaveSpectrum::Build(uint32_t size) {
    n = size;
    h0.assign(static_cast<size_t>(n) * n, {});
    h.assign(static_cast<size_t>(n) * n, {});
    omega.assign(static_cast<size_t>(n) * n, 0.0f);
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 0; c < n; ++c) {
            const float kx = wavefield::WaveNumber(c, n), kz = wavefield::WaveNumber(r, n);
            omega[r * n + c] = std::sqrt(gravity * std::sqrt(kx * kx + kz * kz));
        }
    for (uint32_t r = 0; r <= n / 2; ++r)
        for (uint32_t c = 0; c < n; ++c) {
            const float kx = wavefield::WaveNumber(c, n), kz = wavefield::WaveNumber(r, n);
            const float a = std::sqrt(Phillips(kx, kz) * 0.5f);
            const float g1 = Gaussian();
            const float g2 = Gaussian();
            h0[r * n + c] = {g2 * a, g1 * a};
        }
    fft.Init(n);
}

void WaveSpectrum::Advance(float dt) {
    if (n == 0)
        return;
    time += dt * speed;
    for (uint32_t r = 0; r <= n / 2; ++r) {
        const uint32_t last = r == 0 ? n / 2 : n - 1;
        for (uint32_t c = 0; c <= last; ++c) {
            const float theta = time * omega[r * n + c];
            const std::complex<float> v = h0[r * n + c] * std::complex<float>(std::cos(theta), std::sin(theta));
            h[r * n + c] = v;
            h[((n - r) % n) * n + (n - c) % n] = std::conj(v);
        }
    }
    fft.Inverse2D(h);
}

float WaveSpectrum::Value(int64_t r, int64_t c) const {
    if (n == 0)
        return 0.0f;
    const int64_t size = n;
    const int64_t row = ((r % size) + size) % size, column = ((c % size) + size) % size;
    return h[static_cast<size_t>(row * size + column)].real();
}

int WaveTableIndex(float coordinate) {
    const double q = static_cast<double>(coordinate) / 64.0;
    if (!std::isfinite(q))
        return 0;
    // Ties to even, whatever the caller's rounding mode.
    double r = std::floor(q);
    const double rest = q - r;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    const double wrapped = std::fmod(r, 16.0);
    return (static_cast<int>(wrapped) + 16) & 15;
}

} // namespace world
