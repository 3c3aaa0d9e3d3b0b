/*
 * Exercises the null graphics device, which checks its arguments and keeps state without drawing,
 * through return values, getters and its recorded calls and draws. The fixture creates a recording
 * device with a 320 by 240 back buffer, and the later tests build their own devices through the
 * factory. A draw succeeds once a vertex format is set, BeginScene has been called and the indices
 * and vertices it would read lie inside their memory or buffers. State left by one call, such as a
 * bound stream, the viewport or a lost flag, decides whether later calls succeed, so the order of
 * statements within a test matters.
 */
#include "platform/gfx/nulldevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace platform::gfx;

class NullDevice : public ::testing::Test {
protected:
    void SetUp() override {
        PresentParams p;
        p.backBufferWidth = 320;
        p.backBufferHeight = 240;
        ASSERT_TRUE(device.CreateDevice(nullptr, p)) << device.LastError();
    }

    // Recording has to be asked for here: the tests read CountCalls, LastArgs and Draws, which
    // stay empty on a device that is not recording.
    NullGfxDevice device{NullGfxDevice::Recording::On};
};

// Laid out as XyzRhw, Diffuse and Tex1 in that order: 16 + 4 + 8 = 28 bytes. The draws pass
// sizeof(QuadVertex) as the stride, so a change here must be matched in the format code.
struct QuadVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

TEST_F(NullDevice, StartsWithTheDefaultStatesAndAWholeTargetViewport) {
    EXPECT_EQ(device.GetRenderState(RenderState::ZEnable), 1u);
    EXPECT_EQ(device.GetRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(device.GetRenderState(RenderState::CullMode), static_cast<uint32_t>(CullMode::CounterClockwise));
    EXPECT_EQ(device.GetRenderState(RenderState::TextureFactor), 0xFFFFFFFFu);
    EXPECT_EQ(device.GetStageState(0, StageState::ColorOp), static_cast<uint32_t>(TextureOp::Modulate));
    EXPECT_EQ(device.GetStageState(1, StageState::ColorOp), static_cast<uint32_t>(TextureOp::Disable));
    // A stage's coordinate index starts as its own number, not as 0, so stage 3 reads set 3.
    EXPECT_EQ(device.GetStageState(3, StageState::TexCoordIndex), 3u);
    Viewport v = device.GetViewport();
    EXPECT_EQ(v.width, 320u);
    EXPECT_EQ(v.height, 240u);
    EXPECT_EQ(device.GetRenderTarget(), device.GetBackBuffer());
    ASSERT_NE(device.GetDepthStencilSurface(), nullptr);
}

TEST_F(NullDevice, RecordsCallsWithTheirArguments) {
    // Drops what SetUp's CreateDevice may have recorded, so the counts below cover this test
    // alone.
    device.ClearCalls();
    device.SetRenderState(RenderState::ZWriteEnable, false);
    device.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    device.SetStageState(1, StageState::ColorOp, TextureOp::Modulate2x);
    EXPECT_EQ(device.CountCalls("SetRenderState"), 2u);
    // LastArgs gives the newest call of that name, so the earlier ZWriteEnable call does not show.
    // The state is printed by name and its value as a number.
    EXPECT_EQ(device.LastArgs("SetRenderState"), "SrcBlend 5");
    EXPECT_EQ(device.LastArgs("SetStageState"), "1 ColorOp 5");
    EXPECT_EQ(device.GetRenderState(RenderState::ZWriteEnable), 0u);
}

TEST_F(NullDevice, BadArgumentsFailWithAMessageAndChangeNothing) {
    // Stages run from 0 to 3, so 4 is the first one refused.
    EXPECT_FALSE(device.SetStageState(4, StageState::ColorOp, 1u));
    EXPECT_FALSE(device.SetRenderState(RenderState::Count, 1u));
    const float c[4] = {1, 2, 3, 4};
    // Two constants from 95 would need registers 95 and 96, but 95 is the last. The range must be
    // refused before the data is read, because c holds the four floats of one register only.
    EXPECT_FALSE(device.SetVertexShaderConstant(95, c, 2));
    EXPECT_NE(device.LastError().find("SetVertexShaderConstant"), std::string::npos);
    EXPECT_TRUE(device.SetVertexShaderConstant(95, c, 1));
    float back[4];
    ASSERT_TRUE(device.GetVertexShaderConstant(95, back, 1));
    EXPECT_EQ(back[3], 4.0f);
    // One pixel wider than the 320 pixel target. The old viewport has to stay in place when this
    // one is refused.
    Viewport tooWide{0, 0, 321, 240, 0, 1};
    EXPECT_FALSE(device.SetViewport(tooWide));
    EXPECT_EQ(device.GetViewport().width, 320u);
}

TEST_F(NullDevice, DrawsOnlyInsideAScene) {
    QuadVertex quad[4] = {};
    ASSERT_TRUE(device.SetVertexShader(fvf::XyzRhw | fvf::Diffuse | fvf::Tex1));
    // The format is already set, so what makes this draw fail is the missing scene. It must not
    // leave a draw record either, since exactly one is expected at the end.
    EXPECT_FALSE(device.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(QuadVertex)));
    ASSERT_TRUE(device.BeginScene());
    // A second BeginScene fails without closing the open scene, as the draw after it shows.
    EXPECT_FALSE(device.BeginScene());
    EXPECT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(QuadVertex)));
    ASSERT_TRUE(device.EndScene());
    ASSERT_EQ(device.Draws().size(), 1u);
    // A strip of n triangles reads n + 2 vertices, here 2 + 2 = 4.
    EXPECT_EQ(device.Draws()[0].call.elementCount, 4u);
    // A format code serves as the shader handle unchanged: 0x004 for XyzRhw, 0x040 for Diffuse and
    // 0x100 for Tex1 make 0x144.
    EXPECT_EQ(device.Draws()[0].vertexShader, 0x144u);
}

TEST_F(NullDevice, DrawsFromMemoryKeepACopyOfWhatTheyRead) {
    float points[5][3] = {};
    // Each point's x is its own index, so the first float of a copy tells which vertex the copy
    // starts at.
    for (int i = 0; i < 5; ++i)
        points[i][0] = static_cast<float>(i);
    const uint16_t indices[3] = {3, 1, 2};
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz));
    ASSERT_TRUE(device.BeginScene());
    // The numbers are the lowest index 1, a range of 3 vertices and 1 triangle, so the indices 3,
    // 1, 2 all fall in the promised range 1 to 3.
    ASSERT_TRUE(device.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 1, 3, 1, indices, Format::Index16, points,
                                              sizeof points[0]));
    ASSERT_TRUE(device.DrawPrimitiveUP(PrimitiveType::TriangleList, 1, points, sizeof points[0]));
    ASSERT_TRUE(device.EndScene());
    ASSERT_EQ(device.Draws().size(), 2u);
    const DrawRecord& indexed = device.Draws()[0];
    // The copy starts at the lowest index rather than at the start of the array, so it takes 3 *
    // 12 = 36 bytes. To find index i in it, subtract the lowest index first.
    ASSERT_EQ(indexed.vertexBytes.size(), 3 * sizeof points[0]) << "vertices 1 to 3";
    float first;
    std::memcpy(&first, indexed.vertexBytes.data(), sizeof first);
    EXPECT_EQ(first, 1.0f);
    ASSERT_EQ(indexed.indexBytes.size(), sizeof indices);
    EXPECT_EQ(std::memcmp(indexed.indexBytes.data(), indices, sizeof indices), 0);
    // The record drops the caller's pointer, because that array may be gone by the time the record
    // is read. Use vertexBytes instead.
    EXPECT_EQ(indexed.call.vertices, nullptr);
    EXPECT_EQ(device.Draws()[1].vertexBytes.size(), 3 * sizeof points[0]);
    EXPECT_TRUE(device.Draws()[1].indexBytes.empty());
}

TEST_F(NullDevice, DrawsThatWouldReadOutsideTheirBuffersFail) {
    std::unique_ptr<VertexBuffer> vb;
    std::unique_ptr<IndexBuffer> ib;
    // Four positions of 12 bytes, so vertices 0 to 3 exist, and below it room for six 16-bit
    // indices.
    ASSERT_TRUE(device.CreateVertexBuffer(4 * 12, usage::WriteOnly, fvf::Xyz, Pool::Managed, vb));
    ASSERT_TRUE(device.CreateIndexBuffer(6 * 2, usage::WriteOnly, Format::Index16, Pool::Managed, ib));
    uint16_t* idx;
    ASSERT_TRUE(ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0));
    const uint16_t values[6] = {0, 1, 2, 0, 2, 4}; // 4 is one past the last vertex
    std::memcpy(idx, values, sizeof values);
    ASSERT_TRUE(ib->Unlock());
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz));
    ASSERT_TRUE(device.BeginScene());
    EXPECT_FALSE(device.DrawPrimitive(PrimitiveType::TriangleList, 0, 1)); // no stream yet
    ASSERT_TRUE(device.SetStreamSource(0, vb.get(), 12));
    ASSERT_TRUE(device.SetIndices(ib.get(), 0));
    // Two strip triangles from vertex 0 read vertices 0 to 3, which just fits. Starting at 1, as
    // in the next call, they would need vertex 4.
    EXPECT_TRUE(device.DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2));
    EXPECT_FALSE(device.DrawPrimitive(PrimitiveType::TriangleStrip, 1, 2));
    EXPECT_TRUE(device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 0, 1));
    // Two triangles take in all six indices, and the last of them is 4. The check therefore has to
    // look at the index values, not only at the counts passed in.
    EXPECT_FALSE(device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2));
    // Starting at index 3, two triangles need indices 3 to 8, but the buffer ends at 5.
    EXPECT_FALSE(device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 3, 2)); // past the index buffer
    // The second argument is a base added to each index before the vertex is fetched, so 0, 1, 2
    // become 1, 2, 3 here and 2, 3, 4 with a base of 2.
    ASSERT_TRUE(device.SetIndices(ib.get(), 1));
    EXPECT_TRUE(device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 0, 1)); // vertices 1..3
    ASSERT_TRUE(device.SetIndices(ib.get(), 2));
    EXPECT_FALSE(device.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 3, 0, 1)); // vertex 4 does not exist
    ASSERT_TRUE(device.EndScene());
}

TEST_F(NullDevice, DrawingFromMemoryUnbindsStreamZeroAndTheIndices) {
    std::unique_ptr<VertexBuffer> vb;
    ASSERT_TRUE(device.CreateVertexBuffer(64, 0, 0, Pool::Managed, vb));
    ASSERT_TRUE(device.SetStreamSource(0, vb.get(), 16));
    ASSERT_TRUE(device.SetVertexShader(fvf::Xyz | fvf::Diffuse));
    const float tri[3][4] = {};
    const uint16_t idx[3] = {0, 1, 2};
    ASSERT_TRUE(device.BeginScene());
    ASSERT_TRUE(device.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, idx, Format::Index16, tri, 16));
    // After a draw from memory, stream 0 has to be set again before the next draw from a vertex
    // buffer.
    EXPECT_EQ(device.GetStream(0).buffer, nullptr);
    EXPECT_EQ(device.GetIndexBuffer(), nullptr);
    // An index outside the promised range is refused.
    const uint16_t bad[3] = {0, 1, 3};
    // The call promises vertices 0 to 2 and tri has just three rows, so index 3 would read past
    // its end.
    EXPECT_FALSE(device.DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, bad, Format::Index16, tri, 16));
    ASSERT_TRUE(device.EndScene());
}

TEST_F(NullDevice, BuffersLockOnceWithinTheirSizeAndKeepTheData) {
    std::unique_ptr<VertexBuffer> vb;
    ASSERT_TRUE(device.CreateVertexBuffer(100, usage::Dynamic | usage::WriteOnly, 0, Pool::Default, vb));
    void* p;
    // 90 + 20 = 110 passes the end at 100. p has no value yet, so the next check relies on Lock
    // writing null to it on failure.
    EXPECT_FALSE(vb->Lock(90, 20, &p, 0));
    EXPECT_EQ(p, nullptr);
    // 96 + 4 = 100 ends exactly at the buffer's end, which is allowed.
    ASSERT_TRUE(vb->Lock(96, 4, &p, lock::NoOverwrite));
    std::memcpy(p, "abcd", 4);
    void* q;
    // The two ranges do not overlap, but a buffer takes one lock at a time whatever the range.
    EXPECT_FALSE(vb->Lock(0, 4, &q, 0));
    ASSERT_TRUE(vb->Unlock());
    EXPECT_FALSE(vb->Unlock());
    auto* core = static_cast<VertexBufferCore*>(vb.get());
    // Reads the stored bytes directly, which shows that the locked pointer began at offset 96 and
    // not at the buffer's start.
    EXPECT_EQ(std::memcmp(core->Store().Data() + 96, "abcd", 4), 0);
}

TEST_F(NullDevice, TexturesHaveFullChainsAndLockLevelsByBlocks) {
    std::unique_ptr<Texture> t;
    // A level count of 0 asks for the full chain. The larger side sets its length: 64, 32, 16, 8,
    // 4, 2, 1 makes 7 levels, while the height stops at 1 earlier.
    ASSERT_TRUE(device.CreateTexture(64, 16, 0, 0, Format::Dxt5, Pool::Managed, t));
    EXPECT_EQ(t->Levels(), 7u);
    EXPECT_EQ(t->LevelWidth(6), 1u);
    LockedRect r;
    ASSERT_TRUE(t->LockRect(0, r, 0));
    // Dxt5 stores 16 bytes for a block of 4 by 4 pixels, and 64 pixels make 16 blocks, so the
    // pitch is 256 bytes for a row of blocks, not of pixels.
    EXPECT_EQ(r.pitch, 16 * 16);
    EXPECT_FALSE(t->LockRect(0, r, 0));
    ASSERT_TRUE(t->UnlockRect(0));
    ASSERT_TRUE(t->LockRect(6, r, 0));
    // A level one pixel wide still takes a whole block.
    EXPECT_EQ(r.pitch, 16);
    ASSERT_TRUE(t->UnlockRect(6));
    EXPECT_FALSE(t->LockRect(7, r, 0));
    EXPECT_EQ(t->GetSurfaceLevel(0), nullptr);

    std::unique_ptr<Texture> odd;
    // Block formats need sides that are multiples of 4, and 30 is not one. The next two fail on a
    // zero width and on a depth format.
    EXPECT_FALSE(device.CreateTexture(30, 30, 1, 0, Format::Dxt1, Pool::Managed, odd));
    EXPECT_FALSE(device.CreateTexture(0, 30, 1, 0, Format::A8R8G8B8, Pool::Managed, odd));
    EXPECT_FALSE(device.CreateTexture(16, 16, 1, 0, Format::D16, Pool::Managed, odd));
}

TEST_F(NullDevice, RenderTargetsSetTheViewportAndDestroyedResourcesAreUnbound) {
    std::unique_ptr<Texture> rt;
    ASSERT_TRUE(device.CreateTexture(128, 64, 1, usage::RenderTarget, Format::A8R8G8B8, Pool::Default, rt));
    LockedRect r;
    EXPECT_FALSE(rt->LockRect(0, r, 0));
    // The surface belongs to the texture, so level0 may not be used once rt is reset.
    Surface* level0 = rt->GetSurfaceLevel(0);
    ASSERT_NE(level0, nullptr);
    Surface* savedTarget = device.GetRenderTarget();
    Surface* savedDepth = device.GetDepthStencilSurface();
    ASSERT_TRUE(device.SetRenderTarget(level0, nullptr));
    // Setting a target also resets the viewport to the whole of it. A caller that wants a smaller
    // viewport must set it afterwards.
    EXPECT_EQ(device.GetViewport().width, 128u);
    EXPECT_FALSE(device.Clear(clear::ZBuffer, 0, 1.0f, 0)); // no depth buffer bound
    ASSERT_TRUE(device.Clear(clear::Target, 0xFF102030u, 1.0f, 0));
    std::vector<uint8_t> pixels;
    uint32_t w, h;
    ASSERT_TRUE(device.ReadSurface(level0, pixels, w, h));
    EXPECT_EQ(w, 128u);
    // Bytes come blue first: 0xFF102030 is stored as 30, 20, 10, FF.
    EXPECT_EQ(pixels[0], 0x30);
    EXPECT_EQ(pixels[2], 0x10);
    ASSERT_TRUE(device.SetRenderTarget(savedTarget, savedDepth));
    EXPECT_EQ(device.GetViewport().width, 320u);

    ASSERT_TRUE(device.SetTexture(1, rt.get()));
    EXPECT_FALSE(device.SetRenderTarget(level0, nullptr)); // drawing into a bound texture
    // Destroying the texture must clear stage 1, or the device would keep a pointer to freed
    // memory.
    rt.reset();
    EXPECT_EQ(device.GetTexture(1), nullptr);
}

TEST_F(NullDevice, ResetRefusesWhileDefaultPoolResourcesLiveAndRestoresDefaults) {
    std::unique_ptr<Texture> managed, target;
    ASSERT_TRUE(device.CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, managed));
    // Of the two textures, just this one is in the default pool, so it alone blocks the reset
    // below.
    ASSERT_TRUE(device.CreateTexture(8, 8, 1, usage::RenderTarget, Format::A8R8G8B8, Pool::Default, target));
    device.SetRenderState(RenderState::Lighting, false);
    PresentParams p = device.GetPresentParams();
    p.backBufferWidth = 640;
    p.backBufferHeight = 480;
    EXPECT_FALSE(device.ResetDevice(p));
    EXPECT_NE(device.LastError().find("default pool"), std::string::npos);
    target.reset();
    // The same parameters succeed once the default pool texture is gone, so the refusal did not
    // leave the device unusable.
    ASSERT_TRUE(device.ResetDevice(p)) << device.LastError();
    EXPECT_EQ(device.GetRenderState(RenderState::Lighting), 1u);
    EXPECT_EQ(device.GetViewport().width, 640u);
    EXPECT_EQ(device.GetBackBuffer()->Width(), 640u);
    LockedRect r;
    EXPECT_TRUE(managed->LockRect(0, r, 0)); // managed textures survive
    managed->UnlockRect(0);
}

TEST_F(NullDevice, LostDeviceCycle) {
    EXPECT_TRUE(device.Present());
    device.SetLost(true);
    EXPECT_FALSE(device.Present());
    EXPECT_EQ(device.TestCooperativeLevel(), DeviceState::Lost);
    // A device that is still lost cannot be reset. It first has to reach NotReset, and a
    // successful reset then brings it back to Ok.
    EXPECT_FALSE(device.ResetDevice(device.GetPresentParams()));
    device.SetLost(false);
    EXPECT_EQ(device.TestCooperativeLevel(), DeviceState::NotReset);
    EXPECT_FALSE(device.Present());
    ASSERT_TRUE(device.ResetDevice(device.GetPresentParams()));
    EXPECT_EQ(device.TestCooperativeLevel(), DeviceState::Ok);
    EXPECT_TRUE(device.Present());
    // Four calls to Present were made, and the two that failed while Lost or NotReset are not
    // counted.
    EXPECT_EQ(device.PresentCount(), 2u);
}

TEST_F(NullDevice, CapabilitiesAreSetByTheTest) {
    Caps caps;
    caps.vertexShaderVersion = 0;
    caps.pixelShaderVersion = 0;
    caps.maxSimultaneousTextures = 2;
    caps.maxMultiSample = 2;
    device.SetCaps(caps);
    EXPECT_EQ(device.GetCaps().maxSimultaneousTextures, 2u);
    EXPECT_TRUE(device.CheckMultiSample(Format::X8R8G8B8, true, 2));
    EXPECT_FALSE(device.CheckMultiSample(Format::X8R8G8B8, true, 4));
    uint32_t ps;
    // Pixel shader version 0 stands for no support, so creation fails. The handle is still written
    // as 0, so the caller never sees an unset value.
    EXPECT_FALSE(device.CreatePixelShader("vec4 PixelMain() { return v0; }", ps));
    EXPECT_EQ(ps, 0u);
}

TEST_F(NullDevice, LightsEnableUpToEightAndUnsetLightsGetTheDefault) {
    for (uint32_t i = 0; i < 8; ++i) {
        // Indices 0, 3, up to 21 show that the limit is on how many lights are enabled at once,
        // not on how high an index may be.
        ASSERT_TRUE(device.LightEnable(i * 3, true));
    }
    EXPECT_FALSE(device.LightEnable(100, true));
    ASSERT_TRUE(device.LightEnable(3, false));
    EXPECT_TRUE(device.LightEnable(100, true));
    Light l;
    // Light 100 was enabled without being set, so it reads back as the default: directional, white
    // and pointing along +z.
    ASSERT_TRUE(device.GetLight(100, l));
    EXPECT_EQ(l.type, LightType::Directional);
    EXPECT_EQ(l.diffuse.r, 1.0f);
    EXPECT_EQ(l.direction.z, 1.0f);
    EXPECT_EQ(device.EnabledLights().size(), 8u);
}

TEST_F(NullDevice, MultiplyTransformAppliesTheNewMatrixFirst) {
    Matrix scale, move;
    scale.m[0][0] = 2;
    // Translation sits in row 3, as for row vectors multiplied from the left. The entries not
    // assigned are those of the identity.
    move.m[3][0] = 5;
    ASSERT_TRUE(device.SetTransform(TransformType::World, move));
    ASSERT_TRUE(device.MultiplyTransform(TransformType::World, scale));
    // p * scale * move: x = 2x + 5
    Matrix w = device.GetTransform(TransformType::World);
    EXPECT_EQ(w.m[0][0], 2.0f);
    // The other order would scale the translation as well and give 10.
    EXPECT_EQ(w.m[3][0], 5.0f);
}

TEST_F(NullDevice, VertexShaderHandlesAreOddAndDeclarationsAreChecked) {
    uint32_t handle;
    ASSERT_TRUE(device.CreateVertexShader(
        {{0, 0, DeclType::Float3, reg::Position}, {0, 12, DeclType::Float3, reg::Normal}}, nullptr, handle));
    // Bit 0 is reserved in format codes, so an odd value tells a created shader from a format code
    // in SetVertexShader.
    EXPECT_EQ(handle & 1, 1u);
    ASSERT_TRUE(device.SetVertexShader(handle));
    EXPECT_EQ(device.GetVertexShader(), handle);
    EXPECT_FALSE(device.SetVertexShader(handle + 2));
    // A declaration without a position register is refused.
    EXPECT_FALSE(device.CreateVertexShader({{0, 0, DeclType::Float3, reg::Normal}}, nullptr, handle));
    // Deleting the bound shader also unbinds it. The handle comes from the device because the
    // failed creation above was given the same variable.
    ASSERT_TRUE(device.DeleteVertexShader(device.GetVertexShader()));
    EXPECT_EQ(device.GetVertexShader(), 0u);
}

TEST(NullDeviceUnasked, AWindowlessHostsDeviceKeepsNoCallsAndNoDraws) {
    // What the factory makes for a host without a window: it runs for hours, so nothing may pile up.
    std::unique_ptr<GfxDevice> made = CreateGfxDevice(Backend::Null);
    auto* device = dynamic_cast<NullGfxDevice*>(made.get());
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->IsRecording());
    PresentParams p;
    ASSERT_TRUE(device->CreateDevice(nullptr, p));
    std::unique_ptr<VertexBuffer> buffer;
    ASSERT_TRUE(device->CreateVertexBuffer(1024, usage::Dynamic, 0, Pool::Default, buffer));
    QuadVertex quad[4] = {};
    ASSERT_TRUE(device->SetVertexShader(fvf::XyzRhw | fvf::Diffuse | fvf::Tex1));
    for (int frame = 0; frame < 100; ++frame) {
        ASSERT_TRUE(device->BeginScene());
        void* data = nullptr;
        ASSERT_TRUE(buffer->Lock(0, 64, &data, lock::Discard));
        buffer->Unlock();
        device->SetRenderState(RenderState::ZWriteEnable, frame % 2 == 0);
        EXPECT_TRUE(device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(QuadVertex)));
        EXPECT_FALSE(device->SetTexture(9, nullptr)); // a failure leaves no record either
        ASSERT_TRUE(device->EndScene());
        ASSERT_TRUE(device->Present());
    }
    EXPECT_TRUE(device->Calls().empty());
    EXPECT_TRUE(device->Draws().empty());
    // Presents are counted even with recording off, since a counter does not grow in memory.
    EXPECT_EQ(device->PresentCount(), 100u);
    // Asked later, it records from then on.
    device->SetRecording(NullGfxDevice::Recording::On);
    ASSERT_TRUE(device->BeginScene());
    EXPECT_TRUE(device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, quad, sizeof(QuadVertex)));
    EXPECT_EQ(device->Draws().size(), 1u);
    // Recording does not reach back: the hundred earlier scenes are missing from the count.
    EXPECT_EQ(device->CountCalls("BeginScene"), 1u);
}

TEST(GfxFactory, MakesTheAskedBackEndAndFollowsTheEnvironment) {
    EXPECT_EQ(CreateGfxDevice(Backend::Null)->Backend(), Backend::Null);
    EXPECT_EQ(CreateGfxDevice(Backend::GL)->Backend(), Backend::GL);
    const char* env = std::getenv("VARNO_GFX");
    // The pointer is tested first because a std::string may not be built from null. An unset
    // variable or any text other than "null" selects GL.
    bool null = env && std::string(env) == "null";
    EXPECT_EQ(SelectedBackend(), null ? Backend::Null : Backend::GL);
    EXPECT_EQ(CreateGfxDevice()->Backend(), SelectedBackend());
}

} // namespace
