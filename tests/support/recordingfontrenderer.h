#pragma once
// A font renderer that records what a bitmap font asks of the device: the glyph runs (texture and render mode)
// and every quad with its four vertices. Textures "load" when their name is in `textures`.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "render/bitmapfont.h"

namespace testsupport {

class RecordingFontRenderer : public render::IFontRenderer {
public:
    struct Run {
        int32_t texture = 0;
        uint32_t renderMode = 0;
        bool ended = false;
        std::vector<std::array<render::FontVertex, 4>> quads;
    };

    int32_t LoadFontTexture(const std::string& name) override {
        auto it = textures.find(name);
        loadedNames.push_back(name);
        return it == textures.end() ? -1 : it->second;
    }
    void BeginGlyphs(int32_t texture, uint32_t renderMode) override {
        Run run;
        run.texture = texture;
        run.renderMode = renderMode;
        runs.push_back(run);
    }
    void DrawGlyphQuad(const render::FontVertex (&quad)[4]) override {
        runs.back().quads.push_back({quad[0], quad[1], quad[2], quad[3]});
        quads.push_back(runs.back().quads.back());
    }
    void EndGlyphs() override { runs.back().ended = true; }
    bool AlternativeTexelOffset() const override { return alternativeTexelOffset; }

    void Clear() {
        runs.clear();
        quads.clear();
    }

    std::map<std::string, int32_t> textures;
    bool alternativeTexelOffset = false;
    std::vector<std::string> loadedNames;
    std::vector<Run> runs;
    std::vector<std::array<render::FontVertex, 4>> quads; // every quad of every run, in order
};

} // namespace testsupport
