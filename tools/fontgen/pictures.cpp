/*
 * Draws small pictures by formula: a shape is a function from a point to a colour, and
 * Canvas::Paint samples it over a rectangle of the canvas. The helpers at the top tell whether a
 * point lies in a polygon, or how far it is from a line, and the shaders combine their answers.
 * Shaders work in pixels from the top left of their rectangle, with y growing downwards, so a
 * shape does not depend on where it is painted. PaintSymbol draws into a canvas of the caller's,
 * while the other pictures make and return their own.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/constants.h"

namespace fontgen {
namespace {

struct Point {
    float x, y;
};

// Clamping comes first because Paint shifts the result into a packed colour, where a value above
// 255 would spill into the next channel. 0.5 gives 128.
uint32_t ToByte(float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Finds the nearest point of the segment by projecting p onto its line and holding the position t
// between the two ends. For a (0, 0), b (10, 0) and p (13, 4), t is 1.3, held to 1, and the
// distance is 5.
float SegmentDistance(Point p, Point a, Point b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // When both ends coincide there is no direction to project on, and t = 0 measures the distance
    // to that one point.
    float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Even-odd rule, so the polygon may be concave.
bool InPolygon(Point p, const std::vector<Point>& poly) {
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is included. An empty
    // polygon never enters the loop.
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point a = poly[i], b = poly[j];
        // The first test passes only when the ends lie on different sides of p's height, so the
        // division never meets a horizontal edge's zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

// The distance has no sign: it is the same just inside and just outside, so callers that care ask
// InPolygon too.
float EdgeDistance(Point p, const std::vector<Point>& poly) {
    float d = 1e9f;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        d = std::min(d, SegmentDistance(p, poly[j], poly[i]));
    }
    return d;
}

bool OnPolyline(Point p, const std::vector<Point>& line, float halfWidth) {
    // Starting at 1 leaves the line open, with no stroke from the last point back to the first.
    for (size_t i = 1; i < line.size(); ++i) {
        if (SegmentDistance(p, line[i - 1], line[i]) <= halfWidth) {
            return true;
        }
    }
    return false;
}

// Points given on a 0..1 square, scaled to the symbol's size.
std::vector<Point> Scaled(std::vector<Point> points, float size) {
    for (Point& p : points) {
        p.x *= size;
        p.y *= size;
    }
    return points;
}

Rgba White(bool covered) {
    return Rgba{1, 1, 1, covered ? 1.0f : 0.0f};
}

} // namespace

// Averages 4 x 4 samples per pixel, which smooths the edges, and overwrites what the canvas held
// instead of blending with it. Parts beyond the right or bottom border are cut off.
void Canvas::Paint(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const std::function<Rgba(float, float)>& shader) {
    constexpr int kSamples = 4;
    for (uint32_t py = 0; py < h && y + py < height; ++py) {
        for (uint32_t px = 0; px < w && x + px < width; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgba s = shader(static_cast<float>(px) + (sx + 0.5f) / kSamples,
                                          static_cast<float>(py) + (sy + 0.5f) / kSamples);
                    // Colours are weighted by alpha and divided by its sum below, so transparent
                    // samples do not tint an edge. With 8 of 16 samples opaque white and the rest
                    // transparent, alpha is 128 and the colour stays full white.
                    r += s.r * s.a;
                    g += s.g * s.a;
                    b += s.b * s.a;
                    a += s.a;
                }
            }
            uint32_t argb;
            if (a > 0) {
                argb =
                    ToByte(a / (kSamples * kSamples)) << 24 | ToByte(r / a) << 16 | ToByte(g / a) << 8 | ToByte(b / a);
            } else {
                // Fully transparent texels keep the white of their neighbours, so filtering shows no dark rim.
                argb = 0x00FFFFFFu;
            }
            pixels[static_cast<size_t>(y + py) * width + x + px] = argb;
        }
    }
}

// All measures are fractions of the size, so a symbol keeps its proportions at any line height. A
// character without a case of its own gets the check mark.
void PaintSymbol(Canvas& canvas, uint32_t x, uint32_t y, uint32_t size, uint8_t character) {
    const float s = static_cast<float>(size);
    const Point c{s * 0.5f, s * 0.5f};
    const float stroke = s * 0.09f;
    auto radius = [c](float px, float py) { return std::hypot(px - c.x, py - c.y); };
    std::function<Rgba(float, float)> shader;
    switch (character) {
    case 0xA2: // arrow up
    case 0xA3: // arrow down
    case 0xA4: // arrow left
    case 0xA5: // arrow right
    {
        // An arrow pointing up, turned for the other directions.
        const std::vector<Point> arrow = Scaled(
            {{0.5f, 0.1f}, {0.9f, 0.5f}, {0.64f, 0.5f}, {0.64f, 0.9f}, {0.36f, 0.9f}, {0.36f, 0.5f}, {0.1f, 0.5f}}, s);
        // The shader runs after this block has ended, so it must hold the arrow by copy; a
        // reference would dangle.
        shader = [arrow, s, character](float px, float py) {
            // The sample point is turned, not the arrow. With s = 20 the tip is at (10, 2), and
            // the points (10, 18) for down, (2, 10) for left and (18, 10) for right all map onto
            // it.
            Point p{px, py};
            if (character == 0xA3) {
                p = {px, s - py};
            } else if (character == 0xA4) {
                p = {py, px};
            } else if (character == 0xA5) {
                p = {py, s - px};
            }
            return White(InPolygon(p, arrow));
        };
        break;
    }
    case 0xA6: // ring
        // The stroke reaches to both sides of the radius, from 0.27 to 0.45 of the size, and so
        // stays inside the cell.
        shader = [=](float px, float py) { return White(std::abs(radius(px, py) - s * 0.36f) <= stroke); };
        break;
    case 0xA7: // square frame
        shader = [=](float px, float py) {
            // The larger of the two offsets is constant along a square around the centre, as the
            // radius is along a circle.
            const float d = std::max(std::abs(px - c.x), std::abs(py - c.y));
            return White(std::abs(d - s * 0.34f) <= stroke);
        };
        break;
    case 0xAF: // cross
        shader = [=](float px, float py) {
            const Point p{px, py};
            const bool on = SegmentDistance(p, {s * 0.2f, s * 0.2f}, {s * 0.8f, s * 0.8f}) <= stroke ||
                            SegmentDistance(p, {s * 0.8f, s * 0.2f}, {s * 0.2f, s * 0.8f}) <= stroke;
            return White(on);
        };
        break;
    case 0xB1: // triangle frame
    {
        const std::vector<Point> tri = Scaled({{0.5f, 0.14f}, {0.88f, 0.82f}, {0.12f, 0.82f}}, s);
        shader = [=](float px, float py) {
            const Point p{px, py};
            return White(EdgeDistance(p, tri) <= stroke);
        };
        break;
    }
    case 0xB2: // disc
        shader = [=](float px, float py) { return White(radius(px, py) <= s * 0.36f); };
        break;
    case 0xB3: // filled square
        shader = [=](float px, float py) {
            return White(std::max(std::abs(px - c.x), std::abs(py - c.y)) <= s * 0.32f);
        };
        break;
    case 0xB4: // diamond
        shader = [=](float px, float py) { return White(std::abs(px - c.x) + std::abs(py - c.y) <= s * 0.42f); };
        break;
    case 0xB5: // plus in a ring
    case 0xB6: // minus in a ring
        shader = [=](float px, float py) {
            const float dx = std::abs(px - c.x), dy = std::abs(py - c.y);
            // The ring's inner edge is at about 0.33 of the size and the bars end at 0.22, which
            // leaves a gap between them.
            const bool ring = std::abs(radius(px, py) - s * 0.4f) <= stroke * 0.8f;
            const bool bar = dy <= stroke * 0.9f && dx <= s * 0.22f;
            const bool post = character == 0xB5 && dx <= stroke * 0.9f && dy <= s * 0.22f;
            return White(ring || bar || post);
        };
        break;
    default: // 0xB7: check mark
    {
        const std::vector<Point> tick = Scaled({{0.18f, 0.52f}, {0.42f, 0.76f}, {0.84f, 0.24f}}, s);
        shader = [=](float px, float py) { return White(OnPolyline({px, py}, tick, stroke * 1.2f)); };
        break;
    }
    }
    canvas.Paint(x, y, size, size, shader);
}

// Returns a sheet of 4 x 4 frames, read row by row; a frame size of 64 gives 256 x 256 pixels.
Canvas LoadingAnimation(uint32_t frameSize) {
    constexpr int kDots = 8;
    constexpr int kFrames = 16;
    Canvas canvas(frameSize * 4, frameSize * 4, 0x00000000u);
    const float f = static_cast<float>(frameSize);
    const float ringRadius = f * 0.34f;
    const float dotRadius = f * 0.085f;
    for (int frame = 0; frame < kFrames; ++frame) {
        // The bright dot moves half a dot per frame; those behind it fade out.
        const float head = static_cast<float>(frame) * kDots / kFrames;
        canvas.Paint((frame % 4) * frameSize, (frame / 4) * frameSize, frameSize, frameSize, [=](float px, float py) {
            for (int k = 0; k < kDots; ++k) {
                // The quarter turn taken off puts dot 0 at the top, and as y grows downwards the
                // dots follow clockwise.
                const float angle = 2.0f * app::Pi * k / kDots - app::Pi * 0.5f;
                const float dx = px - (f * 0.5f + ringRadius * std::cos(angle));
                const float dy = py - (f * 0.5f + ringRadius * std::sin(angle));
                if (dx * dx + dy * dy <= dotRadius * dotRadius) {
                    // Counts how many dots the head is past this one, wrapping round the ring so
                    // that the last frame leads into the first. In frame 3 the head is at 1.5: dot
                    // 1 is 0.5 behind and gets light 0.94, while dot 2 is 7.5 behind and gets the
                    // minimum of 0.3.
                    float behind = head - static_cast<float>(k);
                    while (behind < 0) {
                        behind += kDots;
                    }
                    const float light = std::max(0.3f, 1.0f - behind / kDots);
                    // Blue stays full while red and green drop with the light, so the dots fade
                    // from white to blue.
                    return Rgba{light, light * 0.9f + 0.1f, 1.0f, 1.0f};
                }
            }
            return Rgba{};
        });
    }
    return canvas;
}

Canvas LightSpot(uint32_t size) {
    Canvas canvas(size, size, 0x00FFFFFFu);
    const float half = static_cast<float>(size) * 0.5f;
    canvas.Paint(0, 0, size, size, [=](float px, float py) {
        // The cap at 1 keeps the corners transparent. Without it a corner would have r of about
        // 1.41 and a falloff of -1, which squares to full opacity.
        const float r = std::min(1.0f, std::hypot(px - half, py - half) / half);
        const float falloff = 1.0f - r * r;
        return Rgba{1, 1, 1, falloff * falloff};
    });
    return canvas;
}

Canvas Cursor(uint32_t size) {
    Canvas canvas(size, size, 0x00000000u);
    const float s = static_cast<float>(size) / 32.0f;
    // The outline is given on a 32 x 32 grid with its tip at (1, 1), and grows with the size.
    const std::vector<Point> arrow = Scaled({{1.0f / 32, 1.0f / 32},
                                             {1.0f / 32, 23.0f / 32},
                                             {6.5f / 32, 18.0f / 32},
                                             {10.5f / 32, 27.0f / 32},
                                             {14.0f / 32, 25.5f / 32},
                                             {10.0f / 32, 16.5f / 32},
                                             {17.0f / 32, 16.5f / 32}},
                                            32.0f * s);
    const float rim = 1.3f * s;
    canvas.Paint(0, 0, size, size, [=](float px, float py) {
        const Point p{px, py};
        const bool inside = InPolygon(p, arrow);
        const float edge = EdgeDistance(p, arrow);
        // The white core has to be tested first, since the black test below accepts every inside
        // point. Black is then left with the outer 1.3 units of the arrow and half a unit around
        // it.
        if (inside && edge > rim) {
            return Rgba{1, 1, 1, 1};
        }
        if (inside || edge <= 0.5f * s) {
            return Rgba{0, 0, 0, 1};
        }
        return Rgba{};
    });
    return canvas;
}

} // namespace fontgen
