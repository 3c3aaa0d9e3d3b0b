#pragma once
// WaveSpectrum: the water's animated wave field on a 16 x 16 grid. Build draws random amplitudes for the waves
// of every wave vector from a spectrum that favours waves along the wind (the engine's random generator, so a
// seed gives the same sea); Advance turns each wave by its own frequency and transforms the field back with an
// unnormalised inverse 2D FFT, whose real parts are the wave table. Rows run along z, columns along x; the table
// repeats every 16 entries, i.e. every 1024 world units at 64 units an entry. Game thread only.
#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace world {

// An in-place radix-2 FFT of N complex values (N a power of two).
class ComplexFft {
public:
    void Init(uint32_t n);
    // The transform of the work buffer, in place.
    void Transform();
    // Rows first, then columns, of an N x N table stored row by row.
    void Inverse2D(std::vector<std::complex<float>>& a);

    std::vector<std::complex<float>> work;

private:
    std::vector<uint16_t> reversed_;
    std::vector<std::complex<float>> twiddles_; // (cos, sin) of pi / 2^s per stage s
    uint16_t stages_ = 0;
    uint16_t n_ = 0;
};

class WaveSpectrum {
public:
    static constexpr uint32_t Size = 16;

    // The tables of an N x N field with random amplitudes from the wind and the amplitude factor.
    void Build(uint32_t n);
    // t += dt x speed; the table for the new time.
    void Advance(float dt);
    // The wave value at row r, column c (both wrapped into the table).
    float Value(int64_t r, int64_t c) const;

    // The Phillips spectrum of a wave vector; 0 for the longest waves (k^2 < 0.1).
    float Phillips(float kx, float kz) const;
    // A normal deviate from two draws per try (rejection sampling), scaled as the spectrum expects.
    float Gaussian() const;

    float amplitude = 1.0f;
    float gravity = 30.0f;
    float time = 0.0f;
    float speed = 0.5f;
    float windX = 1.0f, windZ = 1.0f;
    uint32_t n = 0;
    float randomScale = 1.0f / 32767.0f;
    std::vector<std::complex<float>> h;  // n x n; real parts are the wave table
    std::vector<std::complex<float>> h0; // rows 0..n/2 filled
    std::vector<float> omega;            // n x n angular frequencies
    ComplexFft fft;
};

// The table entry of a world coordinate: coordinate / 64 rounded to the nearest integer (ties to even), wrapped
// into 0..15; 0 for a value that is no number.
int WaveTableIndex(float coordinate);

} // namespace world
