#pragma once
// The drawn pictures of the built-in resources: the system font's symbol glyphs, the loading animation, the light
// spot and the mouse cursor. Shapes are sampled 4 x 4 times per pixel, so edges are smooth and every run gives
// the same pixels.
#include <cstdint>
#include <functional>
#include <vector>

namespace fontgen {

// Straight (not premultiplied) colour of one sample.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
};

// A picture of 32-bit ARGB pixels, top row first.
struct Canvas {
    Canvas(uint32_t w, uint32_t h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

    // Fills the w x h pixels at (x, y) with the average of 16 samples of the shader each; the shader gets
    // coordinates relative to (x, y), in pixels, (0, 0) being the top-left corner of the area.
    void Paint(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::function<Rgba(float, float)>& shader);

    uint32_t width, height;
    std::vector<uint32_t> pixels;
};

// The system font's symbol for one of the characters 0xA2-0xA7, 0xAF, 0xB1-0xB7: white with the shape's
// coverage in alpha, painted into the size x size square at (x, y).
void PaintSymbol(Canvas& canvas, uint32_t x, uint32_t y, uint32_t size, uint8_t character);

// The loading animation: 16 frames of a ring of dots in which a bright dot runs round, 4 x 4 frames of
// frameSize pixels row by row; the space between the dots is transparent.
Canvas LoadingAnimation(uint32_t frameSize);
// A white spot whose alpha falls smoothly from the centre to nothing at the edge.
Canvas LightSpot(uint32_t size);
// An arrow pointer, white with a black rim, its tip at (1, 1).
Canvas Cursor(uint32_t size);

} // namespace fontgen
