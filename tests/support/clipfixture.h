#pragma once
// Small video clips for the video tests, made with FFmpeg's own encoders through the platform's clip writer:
// every frame one solid colour (FrameColor), so a test can tell which frame reached a buffer by its pixels,
// and, when asked, a tone as sound. Link varno_platform_video.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/video/clipwriter.h"

namespace testsupport {

struct Rgb {
    int r, g, b;
};

// Frame i's colour; neighbouring frames differ widely in every channel.
inline Rgb FrameColor(uint32_t i) {
    return {int((i * 53 + 20) % 216) + 20, int((i * 97 + 64) % 216) + 20, int((i * 151 + 128) % 216) + 20};
}

// The frame (from 0, among `frames`) whose colour lies nearest to the pixel (B, G, R, A bytes).
inline uint32_t NearestFrame(const uint8_t* bgra, uint32_t frames) {
    uint32_t best = 0;
    int bestDistance = 1 << 30;
    for (uint32_t i = 0; i < frames; ++i) {
        const Rgb c = FrameColor(i);
        const int d = std::abs(c.b - bgra[0]) + std::abs(c.g - bgra[1]) + std::abs(c.r - bgra[2]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

inline platform::video::ClipParams ColorClipParams(uint32_t frames, uint32_t fps, bool sound) {
    platform::video::ClipParams params;
    params.width = 32;
    params.height = 16;
    params.framesPerSecond = fps;
    params.frameCount = frames;
    params.paint = [w = params.width, h = params.height](uint32_t index, uint8_t* pixels, uint32_t pitch) {
        const Rgb c = FrameColor(index);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* p = pixels + size_t(y) * pitch + size_t(x) * 4;
                p[0] = uint8_t(c.b);
                p[1] = uint8_t(c.g);
                p[2] = uint8_t(c.r);
                p[3] = 255;
            }
    };
    if (sound) {
        params.soundRate = 22050;
        params.soundChannels = 1;
        const size_t samples = size_t(frames) * params.soundRate / fps;
        params.sound.resize(samples);
        for (size_t i = 0; i < samples; ++i)
            params.sound[i] = int16_t(std::lrint(12000 * std::sin(2 * 3.141592653589793 * 440 * double(i) / 22050)));
    }
    return params;
}

// A clip of `frames` solid-colour frames at `fps`, with a 440 Hz tone when `sound`.
inline std::vector<uint8_t> ColorClip(uint32_t frames, uint32_t fps, bool sound = false) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(platform::video::WriteClip(ColorClipParams(frames, fps, sound), bytes, error)) << error;
    return bytes;
}

// Rewrites the picture size that every MPEG-4 video object layer header of the clip announces (in the container's
// header and in the stream alike), as a crafted clip does; the container's own size stays. The headers are read by
// their syntax; the number rewritten.
inline uint32_t AnnouncePictureSize(std::vector<uint8_t>& clip, uint32_t width, uint32_t height) {
    uint32_t rewritten = 0;
    for (size_t start = 0; start + 4 < clip.size(); ++start) {
        if (clip[start] != 0 || clip[start + 1] != 0 || clip[start + 2] != 1 || (clip[start + 3] & 0xF0) != 0x20)
            continue;
        size_t bit = (start + 4) * 8;
        const auto read = [&](int count) {
            uint32_t value = 0;
            for (int i = 0; i < count; ++i, ++bit)
                value = value << 1 | (bit / 8 < clip.size() ? (clip[bit / 8] >> (7 - bit % 8)) & 1 : 0);
            return value;
        };
        const auto write = [&](int count, uint32_t value) {
            for (int i = count - 1; i >= 0; --i, ++bit) {
                if (bit / 8 >= clip.size())
                    return;
                const uint8_t mask = uint8_t(0x80 >> (bit % 8));
                clip[bit / 8] = uint8_t((value >> i) & 1 ? clip[bit / 8] | mask : clip[bit / 8] & ~mask);
            }
        };
        read(1 + 8); // random access, object type
        if (read(1)) // layer identifier: version, priority
            read(4 + 3);
        if (read(4) == 15) // extended pixel aspect ratio
            read(16);
        if (read(1)) { // control parameters
            read(3);
            if (read(1))
                read(79); // buffer parameters
        }
        const uint32_t shape = read(2);
        if (shape != 0) // only rectangular layers carry a size
            continue;
        read(1);
        const uint32_t resolution = read(16);
        read(1);
        if (read(1)) { // fixed rate: its increment takes as many bits as the resolution needs
            int bits = 1;
            while (bits < 16 && (1u << bits) < resolution)
                ++bits;
            read(bits);
        }
        read(1);
        write(13, width);
        read(1);
        write(13, height);
        ++rewritten;
    }
    return rewritten;
}

} // namespace testsupport
