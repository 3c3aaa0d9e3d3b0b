// The level map "clevelmap" on the null graphics device: its commands, its loads (which take a whole file, change
// nothing, or keep the grids read before a failing chunk), its textures, its place in the frame and what each way of
// drawing asks of the device.
#include "terrain/levelmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

#include "app/configinfo.h"
#include "effects/classes.h"
#include "files/filemgr.h"
#include "files/services.h"
#include "math/transform.h"
#include "math/vector.h"
#include "platform/gfx/nulldevice.h"
#include "render/framevisitcontext.h"
#include "render/renderfixture.h"
#include "render/services.h"
#include "render/shadowbuffer.h"
#include "support/imagewriter.h"
#include "support/qlmwriter.h"
#include "support/tempdir.h"
#include "terrain/classes.h"
#include "terrain/services.h"
#include "terrain/terrainvertices.h"
#include "water/classes.h"
#include "world/objflags.h"
#include "world/services.h"
#include "world/viewer.h"
#include "world/worldclasses.h"

namespace {

using testsupport::QlmFromWords;
using testsupport::QlmWord;
using testsupport::QlmWriterMap;

namespace gfx = platform::gfx;

// 4 x 4 tiles of cell size 8 (512 units a side), heights i + k, every cell on atlas square (1, 1); the tile at
// (3, 3) is a hole: all its cells on square (0, 0).
QlmWriterMap Hills(const std::string& colour = "maps/colour", const std::string& atlas = "maps/atlas") {
    QlmWriterMap m = QlmFromWords(4, 4, 8, 1, [](int i, int k) {
        const bool hole = i >= 48 && k >= 48;
        return QlmWord(static_cast<uint32_t>(i + k), hole ? 0 : 1, hole ? 0 : 1);
    });
    m.colourMap = colour;
    m.atlas = atlas;
    return m;
}

class LevelMapTest : public testsupport::RenderDeviceTest {
protected:
    void SetUp() override {
        files::InstallFilesClasses();
        world::InstallWorldClasses();
        world::InstallTerrainClasses();
        world::InstallWaterClasses();
        world::InstallEffectsClasses();
        RenderDeviceTest::SetUp();
        BeforeCreate();
        Create();
        Ok("create cfilemgr sys/filemgr");
        files::GetFileManager()->SetWorkingDirectory(dir.Path());
        dir.Write("maps/colour.tga", testsupport::WriteImage("tga", 64, 32, 0xFF808080u));
        dir.Write("maps/atlas.tga", testsupport::WriteImage("tga", 256, 128, 0xFFFFFFFFu));
        dir.Write("maps/detail.tga", testsupport::WriteImage("tga", 16, 16, 0xFF7F7F7Fu));
        dir.Write("maps/hills.qlm", testsupport::WriteQlm(Hills()));
        Ok("create cscene /gfx/scene");
        Ok("create clevelmap /gfx/scene/map");
        map = dynamic_cast<world::CLevelMap*>(objects().Lookup("/gfx/scene/map"));
        ASSERT_NE(map, nullptr);
    }
    virtual void BeforeCreate() {}

    // A camera high above the map's middle looking down at it, with every tile in view.
    world::CViewer* Camera() {
        Ok("create cviewer /gfx/scene/viewer_000");
        auto* viewer = dynamic_cast<world::CViewer*>(objects().Lookup("/gfx/scene/viewer_000"));
        viewer->SetPosition({256, 900, -100});
        viewer->LookAt({256, 0, 256});
        viewer->FrameEnd();
        context.viewer = viewer;
        return viewer;
    }

    // A far fade that starts at once: no tile is opaque, so every tile is drawn with blending in row order.
    void FadeEveryTile() { device->States().SetFarFadeRange(0.5f, 1.0f); }

    // The draws of one terrain drawing; the lists of calls and draws start empty.
    std::vector<gfx::DrawRecord> DrawTerrain() {
        gfx->ClearCalls();
        gfx->ClearDraws();
        EXPECT_TRUE(device->BeginScene(0.0f));
        map->Draw(context);
        device->EndScene();
        return gfx->Draws();
    }

    testsupport::TempDir dir;
    world::CLevelMap* map = nullptr;
    render::FrameVisitContext context;
};

TEST_F(LevelMapTest, TheLevelMapIsTheWorldsTerrainWhileItLives) {
    EXPECT_EQ(world::GetLevelMap(), map);
    EXPECT_EQ(render::GetShadowTerrain(), map);
    EXPECT_EQ(map->GetCollisionClass(), world::CLevelMap::Descriptor);
    Ok("delete /gfx/scene/map");
    EXPECT_EQ(world::GetLevelMap(), nullptr);
    EXPECT_EQ(render::GetShadowTerrain(), nullptr);
}

TEST_F(LevelMapTest, InitWithoutAMapSwitchesCollisionOnAsTerrainAndFiresNoEvent) {
    Ok("/gfx/scene/map.onevent init {error fired}; /gfx/scene/map.onevent exit {error fired}");
    Ok("/gfx/scene/map.init");
    EXPECT_TRUE(map->Map().heightTrees.empty());
    EXPECT_NE(map->objectFlags & world::objflag::CollisionOn, 0);
    EXPECT_EQ(map->collisionType, 16);
    EXPECT_EQ(map->collisionMask, 2);
    EXPECT_TRUE(map->Exit());
}

TEST_F(LevelMapTest, LoadMapTakesTheFileAndItsTextures) {
    config->SetInt(app::CFG_GFX_TEXSHRINK, 1);
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    const world::TerrainMap& m = map->Map();
    EXPECT_EQ(m.tilesX, 4);
    EXPECT_EQ(m.cellsZ, 64);
    EXPECT_EQ(m.heightTrees.size(), 16u);
    EXPECT_EQ(m.heightTrees[0].nodes[0], 4); // heights up to 32 in the first tile
    // The colour map keeps its size, the atlas is shrunk but keeps its nominal size.
    EXPECT_GT(map->Surface().colourMap, 0);
    EXPECT_EQ(map->ColourMapWidth(), 64);
    EXPECT_EQ(map->ColourMapHeight(), 32);
    EXPECT_GT(map->Surface().tileAtlas, 0);
    uint32_t w = 0, h = 0;
    device->Textures().GetTextureSize(map->Surface().tileAtlas, w, h);
    EXPECT_EQ(w, 128u);
    EXPECT_EQ(map->Surface().atlasWidth, 256);
    EXPECT_EQ(map->Surface().atlasHeight, 128);
    // "getground" is GetHeight whatever y is.
    EXPECT_EQ(Ok("/gfx/scene/map.getground 20 -500 12"), "4.0");
    EXPECT_EQ(Ok("/gfx/scene/map.getground 20 500 12"), "4.0");
}

TEST_F(LevelMapTest, ASecondLoadReplacesEverythingAndRebuildsTheTrees) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    dir.Write("maps/small.qlm", testsupport::WriteQlm(QlmFromWords(1, 2, 4, 3, [](int, int) { return QlmWord(9); })));
    Ok("/gfx/scene/map.loadmap maps/small.qlm");
    const world::TerrainMap& m = map->Map();
    EXPECT_EQ(m.tilesX, 1);
    EXPECT_EQ(m.tilesZ, 2);
    EXPECT_EQ(m.gridBlock.size(), 2u * 289u);
    ASSERT_EQ(m.heightTrees.size(), 2u);
    EXPECT_EQ(m.heightTrees[1].nodes[0], 2);
    EXPECT_EQ(map->GetHeight({2, 0, 70}), 27.0f);
    // No names in the file: no textures.
    EXPECT_EQ(map->Surface().colourMap, 0);
    EXPECT_EQ(map->Surface().tileAtlas, 0);
}

// A load fails without a message of its own. Failing in the header or the grids it changes nothing; failing at the
// normals or the texture names, after the grids, it leaves the new heights, grids and tile counts in place (with the
// new normals too when only the names failed), keeps the old textures, and builds the height trees for the new grids.
TEST_F(LevelMapTest, AFailedLoadKeepsWhatReadGoodBeforeTheChunkThatFailed) {
    // 2 x 2 tiles of cell size 8, every height 100 and every normal index 3; the hills are 4 x 4 tiles, height i + k.
    const auto flat = [] {
        QlmWriterMap m = QlmFromWords(2, 2, 8, 1, [](int, int) { return QlmWord(100, 1, 1, 0, 3); });
        m.normals[3] = {1, 0, 0};
        m.colourMap = "maps/atlas";
        m.atlas = "maps/colour";
        return m;
    };
    const struct {
        const char* what;
        std::function<void(QlmWriterMap&)> spoil;
        bool grids, normals;
    } rows[] = {
        {"version", [](QlmWriterMap& m) { m.version = 511; }, false, false},
        {"MAP tag", [](QlmWriterMap& m) { m.mapTag = "MAP_"; }, false, false},
        {"grid offset", [](QlmWriterMap& m) { m.offsets[1] = 100 * 1156; }, false, false},
        {"NRML tag", [](QlmWriterMap& m) { m.normalTag = "NRM_"; }, true, false},
        {"a normal", [](QlmWriterMap& m) { m.normals[7][1] = NAN; }, true, false},
        {"TEX tag", [](QlmWriterMap& m) { m.texTag = "TEX_"; }, true, true},
        {"names", [](QlmWriterMap& m) { m.rawNames = "no end", m.useRawNames = true; }, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Ok("/gfx/scene/map.loadmap maps/hills.qlm");
        const world::TerrainSurface textures = map->Surface();
        QlmWriterMap m = flat();
        row.spoil(m);
        dir.Write("maps/spoilt.qlm", testsupport::WriteQlm(m));
        EXPECT_EQ(Err("/gfx/scene/map.loadmap maps/spoilt.qlm"), "TCLScript: map.loadmap - command execution error.");
        const world::TerrainMap& got = map->Map();
        EXPECT_EQ(got.tilesX, row.grids ? 2 : 4);
        EXPECT_EQ(got.heightTrees.size(), row.grids ? 4u : 16u);
        EXPECT_EQ(Ok("/gfx/scene/map.getground 20 0 12"), row.grids ? "100.0" : "4.0");
        EXPECT_EQ(got.normals[3].x, row.normals ? 1.0f : 0.0f);
        EXPECT_EQ(map->AverageNormal({20, 0, 12}, 1).x > 0.5f, row.normals) << "the palette the grids index";
        EXPECT_EQ(map->Surface().colourMap, textures.colourMap);
        EXPECT_EQ(map->Surface().tileAtlas, textures.tileAtlas);
        EXPECT_EQ(map->Surface().atlasWidth, textures.atlasWidth);
    }
    Err("/gfx/scene/map.loadmap maps/missing.qlm");
    Err("/gfx/scene/map.loadmap ../maps/hills.qlm");
    EXPECT_EQ(map->Map().tilesX, 2) << "a file that cannot be opened changes nothing";
}

TEST_F(LevelMapTest, TextureNamesFromTheFileStayInsideTheGamesFolders) {
    dir.Write("maps/escape.qlm", testsupport::WriteQlm(Hills("../outside/colour", "/etc/atlas")));
    dir.Write("outside/colour.tga", testsupport::WriteImage("tga", 8, 8, 0xFF000000u));
    Ok("/gfx/scene/map.loadmap maps/escape.qlm");
    EXPECT_EQ(map->Map().tilesX, 4); // the map itself loads
    EXPECT_EQ(map->Surface().colourMap, 0);
    EXPECT_EQ(map->Surface().tileAtlas, 0);
    EXPECT_EQ(map->Surface().atlasWidth, 1024);
}

TEST_F(LevelMapTest, TheScriptSettingsReachTheirFields) {
    Ok("/gfx/scene/map.setambient [expr 0x80FF0000]");
    EXPECT_FLOAT_EQ(map->Surface().ambient[0], 1.0f);
    EXPECT_FLOAT_EQ(map->Surface().ambient[1], 0.0f);
    EXPECT_FLOAT_EQ(map->Surface().ambient[3], 128.0f / 255.0f);
    Ok("/gfx/scene/map.showbox 3");
    EXPECT_EQ(map->ShowBox(), 3);
    Ok("/gfx/scene/map.setrefpot 3 2 1; /gfx/scene/map.setrefhgt 10 20");
    EXPECT_EQ(map->RefPotentials()[1], 2.0f);
    EXPECT_EQ(map->RefHeights()[1], 20.0f);
    Ok("/gfx/scene/map.addgamepot 0 0 1; /gfx/scene/map.addgamepot 5 5 2");
    EXPECT_EQ(map->GamePotentials().size(), 2u);
    EXPECT_FLOAT_EQ(map->GamePotential({10, 0, 0}), 0.01f + 2.0f / 50.0f);
    Ok("/gfx/scene/map.clrpotlist");
    EXPECT_EQ(map->GamePotential({10, 0, 0}), FLT_MAX);

    EXPECT_EQ(Err("/gfx/scene/map.settex maps/nothing"), "TCLScript: Detail-Texture loading failed!");
    EXPECT_EQ(map->Surface().detailTexture, 0);
    Ok("/gfx/scene/map.settex maps/detail");
    EXPECT_GT(map->Surface().detailTexture, 0);
}

TEST_F(LevelMapTest, AVisibleLevelMapIsTheFramesTerrainWhateverTheViewTest) {
    Camera();
    EXPECT_FALSE(map->Visit(context, false));
    EXPECT_EQ(context.terrain, map);
    context.terrain = nullptr;
    Ok("/gfx/scene/map.setvis 0");
    map->Visit(context, true);
    EXPECT_EQ(context.terrain, nullptr);
}

TEST_F(LevelMapTest, TheShadedDrawingDrawsEveryTileInViewButTheHole) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    FadeEveryTile();
    DrawTerrain(); // the first drawing builds the tiles' quads
    const std::vector<gfx::DrawRecord> draws = DrawTerrain();
    ASSERT_EQ(draws.size(), 15u);
    const world::CTerrainRenderer& r = map->Renderer();
    for (const gfx::DrawRecord& d : draws) {
        EXPECT_EQ(d.call.primitiveCount, 512u);
        EXPECT_EQ(d.call.numVertices, 1024u);
        EXPECT_EQ(d.vertexShader, r.ProgramHandle(world::CTerrainRenderer::StandardUnlit));
        EXPECT_EQ(d.pixelShader, 0u); // no shadow map this frame
    }
    // The quads of every tile were built once into the static buffer (24 bytes a vertex): each draw starts at its
    // tile's quads there, and the drawing wrote no vertices.
    ASSERT_EQ(r.TileSpans().size(), 16u);
    EXPECT_EQ(draws[0].call.baseVertex, r.TileSpans()[0].first);
    EXPECT_EQ(draws[1].call.baseVertex, r.TileSpans()[1].first);
    EXPECT_EQ(r.TileSpans()[1].first - r.TileSpans()[0].first, 1024u);
    EXPECT_EQ(r.TileSpans()[15].count, 0u); // the hole
    EXPECT_EQ(r.TileVertices().size, 15u * 1024u * 24u);
    EXPECT_EQ(r.Ring().size, 0u);
    EXPECT_EQ(gfx->CountCalls("LockVertexBuffer"), 0u);
    EXPECT_EQ(gfx->GetStageState(0, gfx::StageState::AddressU), static_cast<uint32_t>(gfx::TextureAddress::Wrap));
}

TEST_F(LevelMapTest, AMapLoadedAgainIsBuiltAgainOnceAndTilesSharingAGridShareItsQuads) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    ASSERT_FALSE(DrawTerrain().empty());
    // Every tile on one grid: the buffer holds that grid's quads once.
    QlmWriterMap flat = QlmFromWords(4, 4, 8, 1, [](int, int) { return QlmWord(3, 1, 1); });
    flat.colourMap = "maps/colour";
    flat.atlas = "maps/atlas";
    flat.grids.resize(1);
    std::fill(flat.offsets.begin(), flat.offsets.end(), 0);
    dir.Write("maps/flat.qlm", testsupport::WriteQlm(flat));
    Ok("/gfx/scene/map.loadmap maps/flat.qlm");
    const std::vector<gfx::DrawRecord> draws = DrawTerrain();
    const world::CTerrainRenderer& r = map->Renderer();
    ASSERT_EQ(draws.size(), 16u);
    for (const gfx::DrawRecord& d : draws)
        EXPECT_EQ(d.call.baseVertex, 0u);
    EXPECT_EQ(r.TileVertices().size, 1024u * 24u);
    EXPECT_EQ(gfx->CountCalls("CreateVertexBuffer"), 1u); // built at the first drawing after the load
    DrawTerrain();
    EXPECT_EQ(gfx->CountCalls("CreateVertexBuffer"), 0u);
}

// What each draw of the last drawing had in force: the blend and alpha-test switches, from the device's call log.
struct TileDrawState {
    uint32_t baseVertex = 0;
    bool blend = false, alphaTest = false;
};

std::vector<TileDrawState> TileDrawStates(const gfx::NullGfxDevice& g, bool blend, bool alphaTest) {
    std::vector<TileDrawState> states;
    for (const gfx::CallRecord& c : g.Calls()) {
        if (c.name == "SetRenderState" && c.args.rfind("AlphaBlendEnable ", 0) == 0)
            blend = c.args.back() != '0';
        else if (c.name == "SetRenderState" && c.args.rfind("AlphaTestEnable ", 0) == 0)
            alphaTest = c.args.back() != '0';
        else if (c.name == "DrawIndexedPrimitive")
            states.push_back({0, blend, alphaTest});
    }
    for (size_t i = 0; i < states.size() && i < g.Draws().size(); ++i)
        states[i].baseVertex = g.Draws()[i].call.baseVertex;
    return states;
}

TEST_F(LevelMapTest, TilesTheFarFadeLeavesOpaqueGoFirstNearestFirstWithoutBlending) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    const world::CViewer* viewer = Camera();
    // The programs measure the fade in the device's view space: the camera's, as the frame sets it.
    device->Transforms().SetViewTransform(viewer->view, true);
    DrawTerrain(); // builds the tiles' quads
    const world::CTerrainRenderer& r = map->Renderer();
    auto tileOf = [&](uint32_t baseVertex) {
        for (size_t t = 0; t < r.TileSpans().size(); ++t)
            if (r.TileSpans()[t].count != 0 && r.TileSpans()[t].first == baseVertex)
                return static_cast<int>(t);
        return -1;
    };
    // The distance from the camera to a tile's box, and to its farthest corner.
    auto distances = [&](int tile, float& nearest, float& farthest) {
        math::Vec3 min, max;
        world::TileBox(map->Map(), tile % 4, tile / 4, min, max);
        const math::Vec3 c = viewer->GetPosition();
        const math::Vec3 in{std::clamp(c.x, min.x, max.x), std::clamp(c.y, min.y, max.y), std::clamp(c.z, min.z, max.z)};
        nearest = math::Vec3Length(in - c);
        farthest = 0;
        for (int k = 0; k < 8; ++k) {
            const math::Vec3 p{k & 1 ? max.x : min.x, k & 2 ? max.y : min.y, k & 4 ? max.z : min.z};
            farthest = std::max(farthest, math::Vec3Length(p - c));
        }
    };
    const struct {
        const char* what;
        float fadeStart, fadeEnd;
        size_t opaque; // tiles drawn without blending
    } cases[] = {
        {"no fade", 0.0f, 0.0f, 15},
        {"fade beyond the map", 5000.0f, 6000.0f, 15},
        {"fade across the map", 1000.0f, 1200.0f, 0}, // counted below
        {"fade before the map", 10.0f, 20.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->States().SetFarFadeRange(c.fadeStart, c.fadeEnd);
        DrawTerrain();
        const std::vector<TileDrawState> states = TileDrawStates(*gfx, true, true);
        ASSERT_EQ(states.size(), 15u);
        size_t opaque = 0;
        float lastNearest = -1.0f;
        int lastFading = -1;
        std::vector<bool> drawn(16, false);
        for (const TileDrawState& s : states) {
            const int tile = tileOf(s.baseVertex);
            ASSERT_GE(tile, 0);
            EXPECT_FALSE(drawn[static_cast<size_t>(tile)]) << "tile " << tile << " drawn twice";
            drawn[static_cast<size_t>(tile)] = true;
            EXPECT_EQ(s.blend, s.alphaTest) << "tile " << tile;
            float nearest = 0, farthest = 0;
            distances(tile, nearest, farthest);
            if (!s.blend) {
                // Opaque: before every fading tile, nearest first, and wholly short of the fade.
                EXPECT_EQ(lastFading, -1) << "opaque tile " << tile << " after a fading one";
                EXPECT_GE(nearest, lastNearest) << "tile " << tile;
                lastNearest = nearest;
                if (c.fadeEnd > c.fadeStart) {
                    EXPECT_LT(farthest, c.fadeStart) << "tile " << tile;
                }
                ++opaque;
            } else {
                // Fading: in row order, and reaching into the fade.
                EXPECT_GT(tile, lastFading);
                lastFading = tile;
                EXPECT_GT(farthest, c.fadeStart - 8.0f) << "tile " << tile;
            }
        }
        if (c.fadeStart == 1000.0f) {
            EXPECT_GT(opaque, 0u);
            EXPECT_LT(opaque, 15u);
        } else {
            EXPECT_EQ(opaque, c.opaque);
        }
        // The following passes find alpha blending, as before.
        EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::AlphaBlendEnable), 1u);
    }
}

TEST_F(LevelMapTest, TilesOutsideTheFrustumAreNotDrawn) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    world::CViewer* viewer = Camera();
    // Low over the first tile's corner, looking away from the map.
    viewer->SetPosition({10, 40, 10});
    viewer->LookAt({-100, 40, -100});
    viewer->FrameEnd();
    EXPECT_TRUE(DrawTerrain().empty());
}

// However far the view reaches (at 3e6 and beyond the projection's f / (f - n) is 1), every tile in view is drawn;
// the far plane, 64 view distances out along the view, still culls a tile beyond it and keeps one short of it.
TEST_F(LevelMapTest, EveryTileInViewIsDrawnAtAnyViewDistance) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    world::CViewer* viewer = Camera();
    for (const char* distance : {"120", "3e6", "1e7", "1e16", "1e30", "5.3e36"}) {
        SCOPED_TRACE(distance);
        Ok(std::string("/gfx/scene/viewer_000.setviewdist ") + distance);
        viewer->FrameEnd();
        EXPECT_EQ(DrawTerrain().size(), 15u);
        // A cell-sized box on the view axis, short of and beyond the far plane.
        const auto boxAt = [&](float t) {
            const math::Vec3 c = viewer->GetPosition() + viewer->forward * t;
            return world::BoxOutsideFrustum(*viewer, c - math::Vec3{8, 8, 8}, c + math::Vec3{8, 8, 8});
        };
        EXPECT_FALSE(boxAt(viewer->farPlane * 0.95f));
        if (std::isfinite(viewer->farPlane * 1.05f)) {
            EXPECT_TRUE(boxAt(viewer->farPlane * 1.05f));
        }
    }
    // A far plane short of the map: nothing is drawn.
    Ok("/gfx/scene/viewer_000.setviewdist 10");
    viewer->FrameEnd();
    EXPECT_TRUE(DrawTerrain().empty());
}

TEST_F(LevelMapTest, WithAShadowMapTheStandardPixelProgramAppliesIt) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    context.shadowBuffer = device->GetShadowBuffer();
    ASSERT_NE(context.shadowBuffer, nullptr);
    const std::vector<gfx::DrawRecord> draws = DrawTerrain();
    ASSERT_FALSE(draws.empty());
    const world::CTerrainRenderer& r = map->Renderer();
    EXPECT_EQ(draws[0].pixelShader, r.ProgramHandle(world::CTerrainRenderer::StandardPixel));
    EXPECT_EQ(draws[0].textures[2], context.shadowBuffer->shadowTexture.GetTexture());
    EXPECT_EQ(gfx->GetStageState(2, gfx::StageState::BorderColor), 0xFFFFFFFFu);
    // The sun vector in c18; stage 2 emptied and no pixel program afterwards.
    EXPECT_EQ(VertexConstants(18, 1)[3], context.shadowBuffer->sunDirection[3]);
    EXPECT_EQ(gfx->GetTexture(2), nullptr);
    EXPECT_EQ(gfx->GetPixelShader(), 0u);
}

TEST_F(LevelMapTest, TheDetailPathNeedsTheSettingADetailTextureAndShadows) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    FadeEveryTile();
    const world::CTerrainRenderer& r = map->Renderer();
    // No "settex": the shaded path.
    EXPECT_EQ(DrawTerrain()[0].vertexShader, r.ProgramHandle(world::CTerrainRenderer::StandardUnlit));
    Ok("/gfx/scene/map.settex maps/detail");
    std::vector<gfx::DrawRecord> draws = DrawTerrain();
    EXPECT_EQ(draws[0].vertexShader, r.ProgramHandle(world::CTerrainRenderer::DetailUnlit));
    EXPECT_EQ(draws[0].textures[3], nullptr); // without shadows the detail texture is not bound
    context.shadowBuffer = device->GetShadowBuffer();
    draws = DrawTerrain();
    EXPECT_EQ(draws[0].pixelShader, r.ProgramHandle(world::CTerrainRenderer::DetailPixel));
    EXPECT_NE(draws[0].textures[3], nullptr);
    EXPECT_EQ(draws[0].call.baseVertex, 0u);
    EXPECT_EQ(draws[1].call.baseVertex, 1024u); // the same quads as the shaded drawing's
    config->SetInt(app::CFG_GFX_DETAILMAP, 0);
    EXPECT_EQ(DrawTerrain()[0].vertexShader, r.ProgramHandle(world::CTerrainRenderer::StandardUnlit));
}

TEST_F(LevelMapTest, APointLightNearATileChoosesALitProgramForIt) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    render::SceneLight sun;
    sun.type = render::LightType::Directional;
    render::SceneLight lamp;
    lamp.position = {60, 20, 60};
    lamp.range = 30;
    device->Lights().SetLights({sun, lamp});
    FadeEveryTile();
    const std::vector<gfx::DrawRecord> draws = DrawTerrain();
    const world::CTerrainRenderer& r = map->Renderer();
    ASSERT_EQ(draws.size(), 15u);
    EXPECT_EQ(draws[0].vertexShader, r.ProgramHandle(world::CTerrainRenderer::Standard4)); // tile (0, 0)
    EXPECT_EQ(draws[2].vertexShader, r.ProgramHandle(world::CTerrainRenderer::StandardUnlit));
}

TEST_F(LevelMapTest, DeletingTheMapDeletesItsPrograms) {
    gfx->ClearCalls();
    Ok("delete /gfx/scene/map");
    EXPECT_EQ(gfx->CountCalls("DeleteVertexShader"), 10u);
    EXPECT_EQ(gfx->CountCalls("DeletePixelShader"), 3u);
}

// Without pixel programs: the fixed-function way, with the larger vertex ring.
class LevelMapFixedTest : public LevelMapTest {
protected:
    void BeforeCreate() override {
        gfx::Caps caps;
        caps.pixelShaderVersion = 0;
        caps.maxUserClipPlanes = 0;
        gfx->SetCaps(caps);
    }
};

TEST_F(LevelMapFixedTest, WithoutPixelProgramsTheFixedPipelineDrawsAndTheAmbientComesBack) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm; /gfx/scene/map.setambient [expr 0xFF204060]");
    Camera();
    device->States().SetAmbient(0xFF010203u);
    const world::CTerrainRenderer& r = map->Renderer();
    EXPECT_EQ(r.ProgramHandle(world::CTerrainRenderer::StandardPixel), 0u);
    EXPECT_EQ(r.Ring().size, 369920u);
    const std::vector<gfx::DrawRecord> draws = DrawTerrain();
    ASSERT_EQ(draws.size(), 15u);
    EXPECT_EQ(draws[0].vertexShader, r.ProgramHandle(world::CTerrainRenderer::Fixed));
    // The drawing lit with the terrain's ambient, then put the device's back.
    bool terrainAmbient = false;
    for (const gfx::CallRecord& c : gfx->Calls())
        terrainAmbient =
            terrainAmbient || (c.name == "SetRenderState" && c.args == "Ambient " + std::to_string(0xFF204060u));
    EXPECT_TRUE(terrainAmbient);
    EXPECT_EQ(device->States().GetAmbient(), 0xFF010203u);
    // Stage 0 places the colour map per tile: the last tile looked at is the hole (3, 3), which draws nothing.
    const gfx::Matrix t = gfx->GetTransform(gfx::TransformType::Texture0);
    EXPECT_EQ(t.m[0][0], 0.25f);
    EXPECT_EQ(t.m[1][1], 0.25f);
    EXPECT_EQ(t.m[2][0], 0.75f);
    EXPECT_EQ(t.m[2][1], 0.75f);
}

TEST_F(LevelMapFixedTest, TheFixedReflectionLeavesOutWhatLiesUnderTheWater) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    gfx->ClearDraws();
    ASSERT_TRUE(device->BeginScene(0.0f));
    // Water at 40: tiles (0, 0) (heights 0..32) and (1, 0) and (0, 1) (16..48) reach under or to it. Without clip
    // planes the cells of the lower tiles whose corners are all at most t(40) + 3 = 43 are left out.
    map->DrawReflection(context, 40.0f);
    device->EndScene();
    const std::vector<gfx::DrawRecord>& draws = gfx->Draws();
    // Tile (0, 0) lies under the water and the hole draws nothing. Tile (1, 0) keeps the 15 cells whose highest
    // corner 16 + a + b + 2 is above 43 (a + b >= 26), tile (2, 0) the 201 with a + b >= 10, tile (3, 0) all.
    ASSERT_EQ(draws.size(), 14u);
    EXPECT_EQ(draws[0].call.numVertices, 60u);
    EXPECT_EQ(draws[1].call.numVertices, 804u);
    EXPECT_EQ(draws[2].call.numVertices, 1024u);
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ClipPlaneEnable), 0u);
}

// A device with programs whose use the configuration turns off: the static tiles must hold the fixed way's vertices.
class LevelMapProgramsOffTest : public LevelMapTest {
protected:
    void BeforeCreate() override { config->SetInt(app::CFG_GFX_USEPS, 0); }
};

TEST_F(LevelMapProgramsOffTest, TheFixedWayDrawsEveryTileFromVerticesOfItsOwnSize) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    const world::CTerrainRenderer& r = map->Renderer();
    ASSERT_EQ(r.ProgramHandle(world::CTerrainRenderer::StandardPixel), 0u);
    const std::vector<gfx::DrawRecord> draws = DrawTerrain();
    ASSERT_EQ(draws.size(), 15u);
    for (const gfx::DrawRecord& d : draws)
        EXPECT_EQ(d.vertexShader, r.ProgramHandle(world::CTerrainRenderer::Fixed));
    EXPECT_EQ(r.TileVertexBytes(), 40u);
    EXPECT_EQ(r.TileVertices().size, 15u * 1024u * 40u);
    // The reflection goes the fixed way too, from the same vertices.
    gfx->ClearDraws();
    ASSERT_TRUE(device->BeginScene(0.0f));
    map->DrawReflection(context, 40.0f);
    device->EndScene();
    EXPECT_EQ(gfx->Draws().size(), 14u);
}

TEST_F(LevelMapTest, TheShadedReflectionClipsWithPlaneOneAndItsPixelProgram) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    Camera();
    gfx->ClearDraws();
    ASSERT_TRUE(device->BeginScene(0.0f));
    map->DrawReflection(context, 40.0f);
    device->EndScene();
    const std::vector<gfx::DrawRecord>& draws = gfx->Draws();
    const world::CTerrainRenderer& r = map->Renderer();
    // Every tile but the hole and tile (0, 0), wholly under the water, with all its cells: the program discards.
    ASSERT_EQ(draws.size(), 14u);
    EXPECT_EQ(draws[0].call.numVertices, 1024u);
    EXPECT_EQ(draws[0].vertexShader, r.ProgramHandle(world::CTerrainRenderer::ReflectionUnlit));
    EXPECT_EQ(draws[0].pixelShader, r.ProgramHandle(world::CTerrainRenderer::ReflectionPixel));
    EXPECT_EQ(gfx->GetRenderState(gfx::RenderState::ClipPlaneEnable), 2u);
    EXPECT_FLOAT_EQ(VertexConstants(14, 1)[1], 40.5f);
    EXPECT_EQ(gfx->GetPixelShader(), 0u);
}

// The part of the camera's view between clip x from `left` to `right` (both in -1..1), all of it in y.
render::ViewFrustum ViewStrip(const world::CViewer& viewer, float left, float right) {
    math::Mat4 stretch, m;
    stretch.m[0][0] = 2.0f / (right - left);
    stretch.m[3][0] = -(right + left) / (right - left);
    math::MatrixMultiply(m, viewer.viewProjection, stretch);
    render::ViewFrustum f;
    f.FromMatrix(m, true);
    return f;
}

TEST_F(LevelMapTest, TheReflectionDrawsOnlyTilesWhoseMirrorMeetsTheRegionTheWaterSamples) {
    Ok("/gfx/scene/map.loadmap maps/hills.qlm");
    const world::CViewer* viewer = Camera();
    const auto reflected = [&](const render::ViewFrustum* region) {
        context.reflectionRegion = region;
        gfx->ClearDraws();
        EXPECT_TRUE(device->BeginScene(0.0f));
        map->DrawReflection(context, 40.0f);
        device->EndScene();
        std::vector<uint32_t> tiles;
        for (const gfx::DrawRecord& d : gfx->Draws())
            tiles.push_back(d.call.baseVertex);
        return tiles;
    };
    const std::vector<uint32_t> all = reflected(nullptr);
    ASSERT_EQ(all.size(), 14u);
    // The whole view as the region draws the same tiles.
    const render::ViewFrustum whole = ViewStrip(*viewer, -1, 1);
    EXPECT_EQ(reflected(&whole), all);
    // Most of the view's left half: only the tiles of the map's two left columns (the camera looks along +z
    // above the map's middle).
    const render::ViewFrustum left = ViewStrip(*viewer, -1, -0.05f);
    const std::vector<uint32_t> some = reflected(&left);
    EXPECT_FALSE(some.empty());
    EXPECT_LT(some.size(), all.size());
    for (uint32_t tile : some)
        EXPECT_NE(std::find(all.begin(), all.end(), tile), all.end());
    const world::CTerrainRenderer& r = map->Renderer();
    for (uint32_t tile : some)
        EXPECT_LT((tile / r.TileSpans()[1].first) % 4, 2u) << "a tile of column 0 or 1";
    // A strip beside the view holds no mirror image.
    const render::ViewFrustum beside = ViewStrip(*viewer, 1.5f, 2.0f);
    EXPECT_TRUE(reflected(&beside).empty());
    context.reflectionRegion = nullptr;
}

} // namespace
