// Feeds arbitrary bytes to the bitmap font's metrics parser: it must refuse them or accept them without reading
// outside the input, and a font it accepts must measure and draw any text, with every flag, without touching
// memory outside its glyphs. Half of the inputs are taken as they are; the other half build a type-5 or type-4
// block from their first bytes (map size, glyph count, character range, map entries that sometimes point past
// the glyphs, a cut end), so the fuzzer reaches the drawing code without a seed corpus.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/bytereader.h"
#include "render/bitmapfont.h"

namespace {

class NullRenderer : public render::IFontRenderer {
public:
    int32_t LoadFontTexture(const std::string&) override { return -1; }
    void BeginGlyphs(int32_t, uint32_t) override { ++open; }
    void DrawGlyphQuad(const render::FontVertex (&quad)[4]) override {
        if (open != 1) {
            std::abort();
        }
        sum += quad[0].x + quad[3].y;
    }
    void EndGlyphs() override { --open; }
    bool AlternativeTexelOffset() const override { return alternative; }

    int open = 0;
    bool alternative = false;
    float sum = 0;
};

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint16_t Next16() { return static_cast<uint16_t>(Next() | Next() << 8); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    platform::ByteWriter(out).U16(static_cast<uint16_t>(v));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    platform::ByteWriter(out).U32(v);
}

void PutFloat(std::vector<uint8_t>& out, float f) {
    platform::ByteWriter(out).F32(f);
}

void PutGlyph(std::vector<uint8_t>& out, Bytes& in) {
    for (int i = 0; i < 4; ++i) {
        PutFloat(out, in.Next() / 255.0f);
    }
    for (int i = 0; i < 4; ++i) {
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(in.Next()))));
    }
}

std::vector<uint8_t> BuildBlock(Bytes& in) {
    std::vector<uint8_t> out;
    const uint8_t kind = in.Next();
    if (kind & 1) {
        Put32(out, 5);
        PutFloat(out, in.Next());
        PutFloat(out, static_cast<int8_t>(in.Next()));
        PutFloat(out, 0);
        PutFloat(out, static_cast<int8_t>(in.Next()));
        const uint32_t highest = in.Next() | (in.Next() & 1) << 8;
        const uint32_t count = 1 + in.Next() % 16;
        Put16(out, highest);
        for (uint32_t i = 0; i <= highest; ++i) {
            const uint8_t b = in.Next();
            Put16(out, b & 0x80 ? b % (count + 2) : b % count);
        }
        Put32(out, kind & 2 ? count + in.Next() % 3 : count);
        for (uint32_t i = 0; i < count; ++i) {
            PutGlyph(out, in);
        }
    } else {
        Put32(out, 4);
        Put32(out, in.Next());
        Put32(out, in.Next() % 4 == 0 ? 0 : 256);
        Put32(out, 128);
        Put32(out, 0);
        const uint16_t first = in.Next();
        const uint16_t last = static_cast<uint16_t>(kind & 2 ? first + in.Next() % 64 : in.Next());
        Put16(out, first);
        Put16(out, last);
        Put32(out, 0);
        const uint32_t count = last >= first ? last - first + 1u : 1u;
        for (uint32_t i = 0; i < count; ++i) {
            PutGlyph(out, in);
        }
    }
    if (kind & 4) {
        out.resize(out.size() - in.Next() % 32 % (out.size() + 1));
    }
    return out;
}

void Check(const uint8_t* data, size_t size, Bytes& in) {
    NullRenderer renderer;
    render::CBitmapFont font;
    if (!font.ParseMetrics(&renderer, 1, data, size)) {
        if (font.IsUsable()) {
            std::abort();
        }
        return;
    }
    std::u16string text;
    for (uint32_t c = 0; c < 256; ++c) {
        text.push_back(static_cast<char16_t>(c == 0 ? '\n' : c));
    }
    text += u"\u263A\uFFFF\n...";
    std::string bytes(text.begin(), text.end());
    float w, h;
    font.Measure(text, w, h, false);
    font.MeasureText(bytes, w, h, true);
    font.SetScale(in.Next() / 64.0f, in.Next() / 64.0f);
    font.slant = static_cast<int8_t>(in.Next());
    font.characterLimit = in.Next() & 1 ? in.Next() : render::CBitmapFont::kNoCharacterLimit;
    renderer.alternative = in.Next() & 1;
    for (uint32_t flags = 0; flags < 16; ++flags) {
        font.Draw(100, 100, 0xFFFFFFFF, text, flags, static_cast<float>(in.Next()));
        font.DrawText(0, 0, 0x80808080, bytes, flags, 40);
        font.DrawTextAtLastPos(0xFF000000, "...\n.", flags, 0);
    }
    if (renderer.open != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes raw(data, size);
    Check(data, size, raw);
    if (size < 2 || (data[0] & 1) == 0) {
        return 0;
    }
    Bytes in(data + 1, size - 1);
    const std::vector<uint8_t> block = BuildBlock(in);
    Check(block.data(), block.size(), in);
    return 0;
}
