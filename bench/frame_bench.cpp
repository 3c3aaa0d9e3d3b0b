// The demo level's frame on llvmpipe (SDL offscreen) against the least a GL 3.3 program can do to draw the same
// triangles: one buffer, one shader, one draw per target size, no other state changes. The triangles are recorded
// once from the engine's own frame (every pass, the water's wave textures and reflection pass among them) by
// transform feedback of the clip-space positions its programs write, so both draw the same triangles at the same
// places; the minimal program draws the triangles of each viewport size into a target of that size (the window's,
// the shadow map's for the shadow pass and its blur, the water's targets), so both fill the same number of pixels.
// Point and line draws are left out of the recording and counted. The recording frame also times each draw alone
// and prints where the engine's frame spends its time.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/classes.h"
#include "platform/gfx/gldevice.h"
#include "render/glscenefixture.h"
#include "sim/simclasses.h"

namespace {

namespace gl = platform::gfx::gl;

// The engine's GL entry points, with the draws and links routed through the recorder while it records.
struct Recorder {
    gl::Functions* engine = nullptr;
    gl::Functions real;
    PFNGLTRANSFORMFEEDBACKVARYINGSPROC TransformFeedbackVaryings = nullptr;
    PFNGLBEGINTRANSFORMFEEDBACKPROC BeginTransformFeedback = nullptr;
    PFNGLENDTRANSFORMFEEDBACKPROC EndTransformFeedback = nullptr;
    PFNGLBINDBUFFERBASEPROC BindBufferBase = nullptr;
    PFNGLGETBUFFERSUBDATAPROC GetBufferSubData = nullptr;
    PFNGLGENQUERIESPROC GenQueries = nullptr;
    PFNGLBEGINQUERYPROC BeginQuery = nullptr;
    PFNGLENDQUERYPROC EndQuery = nullptr;
    PFNGLGETQUERYOBJECTUIVPROC GetQueryObjectuiv = nullptr;
    bool recording = false;
    unsigned feedback = 0, query = 0;
    // Clip-space x, y, z, w, three per triangle, per viewport size drawn into.
    std::map<std::pair<int, int>, std::vector<float>> positions;
    size_t draws = 0, skipped = 0;
    // Where the recorded frame's time goes: per viewport size, its draws, triangles and milliseconds (each draw
    // timed alone between two glFinish calls, in the recorded frame only).
    struct Target {
        size_t draws = 0, triangles = 0;
        double ms = 0;
    };
    std::map<std::pair<int, int>, Target> targets;
    struct Draw {
        size_t number = 0, triangles = 0;
        double ms = 0;
    } slowest;
};

Recorder* recorder = nullptr; // the hooks are plain GL function pointers: they find the recorder here

constexpr size_t FeedbackBytes = size_t{64} << 20;

template <class Draw> void Capture(unsigned mode, Draw draw) {
    Recorder& r = *recorder;
    const bool triangles = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    if (!r.recording || !triangles) {
        r.skipped += r.recording ? 1 : 0;
        draw();
        return;
    }
    ++r.draws;
    int viewport[4] = {};
    r.real.GetIntegerv(GL_VIEWPORT, viewport);
    r.real.Finish();
    const auto start = std::chrono::steady_clock::now();
    r.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, r.feedback);
    r.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, r.query);
    r.BeginTransformFeedback(GL_TRIANGLES);
    draw();
    r.EndTransformFeedback();
    r.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    unsigned written = 0;
    r.GetQueryObjectuiv(r.query, GL_QUERY_RESULT, &written);
    r.real.Finish();
    Recorder::Target& target = r.targets[{viewport[2], viewport[3]}];
    ++target.draws;
    target.triangles += written;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    target.ms += ms;
    if (ms > r.slowest.ms)
        r.slowest = {r.draws, written, ms};
    const size_t floats = static_cast<size_t>(written) * 3 * 4;
    std::vector<float>& positions = r.positions[{viewport[2], viewport[3]}];
    const size_t at = positions.size();
    positions.resize(at + floats);
    r.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)),
                       positions.data() + at);
    r.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
}

void APIENTRY HookDrawArrays(GLenum mode, GLint first, GLsizei count) {
    Capture(mode, [&] { recorder->real.DrawArrays(mode, first, count); });
}
void APIENTRY HookDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    Capture(mode, [&] { recorder->real.DrawElements(mode, count, type, indices); });
}
void APIENTRY HookDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base) {
    Capture(mode, [&] { recorder->real.DrawElementsBaseVertex(mode, count, type, indices, base); });
}
// Every program the engine links keeps its clip-space positions for the recorder.
void APIENTRY HookLinkProgram(GLuint program) {
    const char* varyings[] = {"gl_Position"};
    recorder->TransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    recorder->real.LinkProgram(program);
}

template <class F> bool Find(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

// The demo level loaded as the GL picture test loads it, its frame drawn by the engine or by the least program.
class DemoFrame : public testsupport::GlSceneTest {
public:
    void TestBody() override {}

    bool Start(std::string& error) {
        testsupport::headlessGlWindow->SetUp();
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        SetUp();
        auto* glDevice = dynamic_cast<platform::gfx::GlDevice*>(device->Gfx());
        if (!glDevice) {
            error = "no GL device";
            return false;
        }
        if (!InstallHooks(const_cast<gl::Functions&>(glDevice->Gl()), error))
            return false;
        if (!LoadDemoLevel(DEMO_LEVEL_DIR) || !manager->GetMesh("demo_tower")) {
            error = "the demo level did not load from " + std::string(DEMO_LEVEL_DIR);
            return false;
        }
        EngineFrame(); // the first frame compiles and links the programs
        recorder->recording = true;
        EngineFrame();
        recorder->recording = false;
        return BuildMinimal(error);
    }

    void EngineFrame() { pixels = Frame(); }

    void MinimalFrame() {
        const gl::Functions& f = recorder->real;
        int program = 0, vao = 0, fbo = 0, viewport[4] = {};
        f.GetIntegerv(GL_CURRENT_PROGRAM, &program);
        f.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        f.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
        f.GetIntegerv(GL_VIEWPORT, viewport);
        f.UseProgram(minimalProgram_);
        f.BindVertexArray(minimalVao_);
        f.ClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        for (const Target& t : targets_) {
            f.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            f.Viewport(0, 0, t.width, t.height);
            f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            f.DrawArrays(GL_TRIANGLES, t.first, t.count);
        }
        f.BindFramebuffer(GL_FRAMEBUFFER, windowTarget_);
        pixels.resize(size_t{Width} * Height * 4);
        f.ReadPixels(0, 0, Width, Height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        f.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(fbo));
        f.UseProgram(static_cast<unsigned>(program));
        f.BindVertexArray(static_cast<unsigned>(vao));
        f.Viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

    size_t Triangles() const {
        size_t floats = 0;
        for (const auto& [size, positions] : recorder->positions)
            floats += positions.size();
        return floats / 12;
    }

private:
    bool InstallHooks(gl::Functions& engine, std::string& error) {
        recorder_ = std::make_unique<Recorder>();
        recorder = recorder_.get();
        Recorder& r = *recorder;
        r.engine = &engine;
        r.real = engine;
        if (!Find(r.TransformFeedbackVaryings, "glTransformFeedbackVaryings") ||
            !Find(r.BeginTransformFeedback, "glBeginTransformFeedback") ||
            !Find(r.EndTransformFeedback, "glEndTransformFeedback") || !Find(r.BindBufferBase, "glBindBufferBase") ||
            !Find(r.GetBufferSubData, "glGetBufferSubData") || !Find(r.GenQueries, "glGenQueries") ||
            !Find(r.BeginQuery, "glBeginQuery") || !Find(r.EndQuery, "glEndQuery") ||
            !Find(r.GetQueryObjectuiv, "glGetQueryObjectuiv")) {
            error = "no transform feedback";
            return false;
        }
        r.real.GenBuffers(1, &r.feedback);
        r.real.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, r.feedback);
        r.real.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, FeedbackBytes, nullptr, GL_STREAM_READ);
        r.real.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
        r.GenQueries(1, &r.query);
        engine.DrawArrays = HookDrawArrays;
        engine.DrawElements = HookDrawElements;
        engine.DrawElementsBaseVertex = HookDrawElementsBaseVertex;
        engine.LinkProgram = HookLinkProgram;
        return true;
    }

    unsigned Compile(unsigned type, const char* source) {
        const gl::Functions& f = recorder->real;
        const unsigned shader = f.CreateShader(type);
        f.ShaderSource(shader, 1, &source, nullptr);
        f.CompileShader(shader);
        return shader;
    }

    bool BuildMinimal(std::string& error) {
        const gl::Functions& f = recorder->real;
        const unsigned vs = Compile(GL_VERTEX_SHADER, "#version 330 core\n"
                                                      "layout(location = 0) in vec4 position;\n"
                                                      "void main() { gl_Position = position; }\n");
        const unsigned fs = Compile(GL_FRAGMENT_SHADER, "#version 330 core\n"
                                                        "out vec4 colour;\n"
                                                        "void main() { colour = vec4(0.5, 0.6, 0.4, 1.0); }\n");
        minimalProgram_ = f.CreateProgram();
        f.AttachShader(minimalProgram_, vs);
        f.AttachShader(minimalProgram_, fs);
        recorder->real.LinkProgram(minimalProgram_);
        int ok = 0;
        f.GetProgramiv(minimalProgram_, GL_LINK_STATUS, &ok);
        if (!ok) {
            error = "the minimal program does not link";
            return false;
        }
        // One buffer: the triangles of each viewport size one after the other, each range drawn into a target of
        // its own size, so both programs fill the same pixels (the shadow map's passes fill a larger target than
        // the window).
        std::vector<float> all;
        for (const auto& [size, positions] : recorder->positions) {
            Target t;
            t.width = size.first;
            t.height = size.second;
            t.first = static_cast<int>(all.size() / 4);
            t.count = static_cast<int>(positions.size() / 4);
            all.insert(all.end(), positions.begin(), positions.end());
            unsigned buffers[2] = {};
            f.GenRenderbuffers(2, buffers);
            f.BindRenderbuffer(GL_RENDERBUFFER, buffers[0]);
            f.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, t.width, t.height);
            f.BindRenderbuffer(GL_RENDERBUFFER, buffers[1]);
            f.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t.width, t.height);
            f.GenFramebuffers(1, &t.fbo);
            f.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers[0]);
            f.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, buffers[1]);
            const bool complete = f.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
            f.BindFramebuffer(GL_FRAMEBUFFER, 0);
            if (!complete) {
                error = "the minimal program's framebuffer is incomplete";
                return false;
            }
            if (t.width == Width && t.height == Height)
                windowTarget_ = t.fbo;
            targets_.push_back(t);
        }
        if (windowTarget_ == 0) {
            error = "the engine's frame drew nothing into the window";
            return false;
        }
        f.GenVertexArrays(1, &minimalVao_);
        f.BindVertexArray(minimalVao_);
        f.GenBuffers(1, &minimalVbo_);
        f.BindBuffer(GL_ARRAY_BUFFER, minimalVbo_);
        f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(float)), all.data(), GL_STATIC_DRAW);
        f.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        f.EnableVertexAttribArray(0);
        f.BindVertexArray(0);
        return true;
    }

    struct Target {
        int width = 0, height = 0, first = 0, count = 0;
        unsigned fbo = 0;
    };
    std::unique_ptr<Recorder> recorder_;
    std::vector<Target> targets_;
    unsigned minimalProgram_ = 0, minimalVao_ = 0, minimalVbo_ = 0, windowTarget_ = 0;
    std::vector<uint8_t> pixels;
};

DemoFrame* Scene() {
    static DemoFrame* scene = [] {
        auto* s = new DemoFrame; // kept for the whole run: the GL driver outlives the benchmarks
        std::string error;
        if (!s->Start(error)) {
            std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
            return static_cast<DemoFrame*>(nullptr);
        }
        std::fprintf(stderr, "bench_frame: %zu triangles in %zu draws recorded (%zu point or line draws left out)\n",
                     s->Triangles(), recorder->draws, recorder->skipped);
        for (const auto& [size, target] : recorder->targets)
            std::fprintf(stderr, "bench_frame:   viewport %dx%d: %zu draws, %zu triangles, %.1f ms\n", size.first,
                         size.second, target.draws, target.triangles, target.ms);
        std::fprintf(stderr, "bench_frame:   slowest: draw %zu of the frame, %zu triangles, %.1f ms\n",
                     recorder->slowest.number, recorder->slowest.triangles, recorder->slowest.ms);
        return s;
    }();
    return scene;
}

void RunFrames(benchmark::State& state, void (DemoFrame::*frame)()) {
    DemoFrame* scene = Scene();
    if (!scene) {
        state.SkipWithError("the demo level could not be set up");
        return;
    }
    for (auto _ : state)
        (scene->*frame)();
    state.counters["triangles"] = static_cast<double>(scene->Triangles());
}

void BM_EngineFrame(benchmark::State& state) {
    RunFrames(state, &DemoFrame::EngineFrame);
}
// Runs after the engine's frame: it changes GL state behind the engine device's back.
void BM_MinimalFrame(benchmark::State& state) {
    RunFrames(state, &DemoFrame::MinimalFrame);
}

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalFrame)->Unit(benchmark::kMillisecond);

} // namespace
