// videogen intro <out file>: the demo's intro cutscene, painted and synthesised here and encoded with FFmpeg's
// own encoders through the platform's clip writer: a ship crossing a starfield towards a ringed planet, over a
// slow drone that swells, six seconds at 15 frames per second.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/video/clipwriter.h"

namespace {

// Paints each frame from its index alone and computes the whole soundtrack up front, then passes
// both to the clip writer: the painter as a callback, the sound as finished samples. Picture and
// sound take their length from the same frame count and rate, so they end together. Within a frame
// the order of painting is the depth order, since a later pixel replaces an earlier one: sky,
// stars, planet, ship, engine glow. The file is opened only once encoding has succeeded.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kFps = 15;
constexpr uint32_t kFrames = 90;
constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.141592653589793;

// A view of one frame's memory, which it does not own. The pitch is the number of bytes from one
// row to the next.
struct Painter {
    uint8_t* pixels;
    uint32_t pitch;

    void Put(int x, int y, double r, double g, double b) const {
        // Clipping here lets shapes run over the edges; the ship, for one, starts at x = -40.
        if (x < 0 || y < 0 || x >= int(kWidth) || y >= int(kHeight))
            return;
        uint8_t* p = pixels + size_t(y) * pitch + size_t(x) * 4;
        // The bytes lie in the order blue, green, red, alpha. The clamp is needed because
        // converting an out-of-range double to a byte is undefined: the blue of a star can reach
        // 255 * 1.1 = 280.5.
        p[0] = uint8_t(std::clamp(b, 0.0, 255.0));
        p[1] = uint8_t(std::clamp(g, 0.0, 255.0));
        p[2] = uint8_t(std::clamp(r, 0.0, 255.0));
        p[3] = 255;
    }
};

// A fixed scatter of stars (a small linear congruential sequence, so every build paints the same ones).
struct Star {
    double x, y, brightness, speed;
};

std::vector<Star> MakeStars() {
    std::vector<Star> stars;
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // Sixteen middle bits scaled to 0..1, both ends included. A star can thus land on y = 240,
        // which Put drops.
        return double((state >> 8) & 0xFFFF) / 65535.0;
    };
    // Values in braces are evaluated from left to right, so each star draws x, y, brightness and
    // speed in that order; plain function arguments would not promise this.
    for (int i = 0; i < 140; ++i)
        stars.push_back({next() * kWidth, next() * kHeight, 90 + next() * 165, 0.3 + next() * 1.7});
    return stars;
}

void PaintFrame(uint32_t index, uint8_t* pixels, uint32_t pitch) {
    // Built on the first call and kept, so the stars hold their places from frame to frame.
    static const std::vector<Star> stars = MakeStars();
    const Painter paint{pixels, pitch};
    const double t = double(index) / kFps;
    const double fadeIn = std::min(1.0, t / 1.0);
    // Fades out over the last 0.8 s. The last frame, 89, is at 5.93 s and keeps about 0.08 of the
    // light; frame 0 is black through the fade-in.
    const double fadeOut = std::min(1.0, (double(kFrames) / kFps - t) / 0.8);
    const double light = std::max(0.0, std::min(fadeIn, fadeOut));
    // Deep space: a vertical gradient from black to a dark violet.
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const double v = double(y) / kHeight;
            paint.Put(int(x), int(y), (8 + 20 * v) * light, (4 + 8 * v) * light, (18 + 40 * v) * light);
        }
    for (const Star& s : stars) {
        // fmod keeps the sign of its first operand, so eight widths are added to keep it positive.
        // The fastest star drifts about 142 pixels in the clip, far less than that.
        const double x = std::fmod(s.x - t * s.speed * 12 + kWidth * 8, double(kWidth));
        const double b = s.brightness * light;
        paint.Put(int(x), int(s.y), b, b, b * 1.1);
    }
    // The planet grows as the ship closes in: a shaded disc lit from the upper left, with a tilted ring.
    const double cx = 220, cy = 150, radius = 50 + 8 * t;
    // The box reaches 1.8 radii because the ring extends to 1.7.
    for (int y = int(cy - radius * 1.8); y <= int(cy + radius * 1.8); ++y)
        for (int x = int(cx - radius * 1.8); x <= int(cx + radius * 1.8); ++x) {
            const double dx = (x - cx) / radius, dy = (y - cy) / radius;
            const double d2 = dx * dx + dy * dy;
            const double rx = dx * std::cos(0.35) + dy * std::sin(0.35);
            // The point is turned by 0.35 radians and stretched four times across, so a circle in
            // (rx, ry) is a tilted ellipse four times as long as it is high.
            const double ry = (-dx * std::sin(0.35) + dy * std::cos(0.35)) * 4.0;
            const double ring = std::sqrt(rx * rx + ry * ry);
            const bool onRing = ring > 1.3 && ring < 1.7 && !(d2 < 1.0 && ry < 0);
            if (d2 < 1.0) {
                const double dz = std::sqrt(1.0 - d2);
                // The surface direction (dx, dy, dz) of a unit sphere against the light. The
                // middle of the disc gets 0.7 and the brightest point just under 1; the floor of
                // 0.08 keeps the dark side visible.
                const double shade = std::max(0.08, -0.55 * dx - 0.45 * dy + 0.7 * dz);
                const double band = 0.85 + 0.15 * std::sin(dy * 14.0);
                paint.Put(x, y, 200 * shade * band * light, 120 * shade * band * light, 70 * shade * light);
            } else if (onRing) {
                paint.Put(x, y, 170 * light, 150 * light, 120 * light);
            }
        }
    // The ship: an arrow-shaped hull with a glowing engine, crossing from the left.
    const double sx = -40 + t * 42, sy = 90 + 10 * std::sin(t * 1.3);
    for (int y = -10; y <= 10; ++y)
        for (int x = -24; x <= 16; ++x) {
            // Half the hull's height: 0 at the nose (x = 16), 10 at the tail (x = -24). The test
            // below also cuts a notch into the tail, where the glow begins.
            const double half = (16.0 - x) * 10.0 / 40.0;
            if (std::abs(y) <= half && !(x < -14 && std::abs(y) < 4))
                paint.Put(int(sx) + x, int(sy) + y, (150 + 3 * y) * light, (160 + 3 * y) * light,
                          (175 + 2 * y) * light);
        }
    const double flicker = 0.8 + 0.2 * std::sin(t * 40);
    for (int y = -4; y <= 4; ++y)
        for (int x = -34; x < -20; ++x) {
            const double g = std::max(0.0, 1.0 - std::abs(y) / 4.5 - (-20.0 - x) / 15.0) * flicker * light;
            paint.Put(int(sx) + x, int(sy) + y, 255 * g, 170 * g, 60 * g);
        }
}

std::vector<int16_t> Drone() {
    // 90 * 22050 / 15 = 132300 samples, six seconds.
    const size_t samples = size_t(kFrames) * kRate / kFps;
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i) {
        const double t = double(i) / kRate;
        const double total = double(samples) / kRate;
        // The smallest of full level, a 1.5 s fade-in and a 1 s fade-out, times a swell from half
        // to full. Halfway, at 3 s, this gives 0.75.
        const double envelope = std::min({1.0, t / 1.5, (total - t) / 1.0}) * (0.5 + 0.5 * t / total);
        // The weights add up to 1, so the peak stays within 9000. The third tone's frequency is
        // multiplied by t while it rises, so its pitch climbs by 40 Hz, from 110 to 150.
        const double v = 0.5 * std::sin(2 * kPi * 55 * t) + 0.3 * std::sin(2 * kPi * 82.5 * t + std::sin(t)) +
                         0.2 * std::sin(2 * kPi * (110 + 20 * t / total) * t);
        out[i] = int16_t(std::lrint(9000 * envelope * v));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "intro") {
        std::fprintf(stderr, "usage: videogen intro <out file>\n");
        return 2;
    }
    platform::video::ClipParams params;
    params.width = kWidth;
    params.height = kHeight;
    params.framesPerSecond = kFps;
    params.frameCount = kFrames;
    params.paint = PaintFrame;
    params.sound = Drone();
    params.soundRate = kRate;
    params.soundChannels = 1;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!platform::video::WriteClip(params, bytes, error)) {
        std::fprintf(stderr, "videogen: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Tested after the write, so a failed open and a failed write are both caught here.
    if (!out) {
        std::fprintf(stderr, "videogen: %s cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
