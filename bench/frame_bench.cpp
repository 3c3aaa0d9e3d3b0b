// The demo level's frame at 800 x 600 on llvmpipe (SDL offscreen), against two peers drawing the same triangles:
//   - the least a GL 3.3 program can do: one buffer, one shader, one draw per target, no other state;
//   - the same programs: the engine's own pixel programs with its textures, samplers, uniforms and states, fed the
//     vertices its vertex side wrote, one draw per pass (a run of draws that differ only in their vertices).
// Both peers are recorded once from the engine's own frame (every pass, the water's wave textures and reflection
// among them) by transform feedback of what its vertex side writes, and draw into the engine's own targets, so they
// fill the same pixels. The engine's frame over the same-programs peer is what the engine costs beyond the pixel
// work its pictures need. Point and line draws are left out of the recording and counted.
//
// Besides Google Benchmark's table it prints, for scripts:
//   same-programs ratio: R                          (engine frame / same-programs frame, interleaved, medians)
//   demo 800x600 default: median M ms, worst W ms   (the demo's start view, 300 frames, default detail)
//   demo 800x600 low: median M ms, worst W ms       (shadows and water reflections off)
//   GL calls per draw: C                            (one engine frame)
// With --low_only it runs only the low-detail frames, and prints the game thread's processor time a frame besides.
// and, on standard error, where the recorded frame spends its time (each draw timed alone).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/classes.h"
#include "ai/classes.h"
#include "app/configinfo.h"
#include "media/classes.h"
#include "platform/gfx/gldevice.h"
#include "render/glscenefixture.h"
#include "sim/simclasses.h"
#include "ui/classes.h"

namespace {

namespace gl = platform::gfx::gl;

constexpr int FrameWidth = 800;
constexpr int FrameHeight = 600;
// Each call of PrintDemoFrames draws this many engine frames. Median then takes the value at index
// 150 of the sorted 300, and the worst frame is the largest of the same 300.
constexpr int DemoFrames = 300;
// Each round draws one engine frame and one peer frame, so the ratio rests on 80 frames, 40 of
// each kind.
constexpr int RatioRounds = 40;

// The steady clock does not jump when the system time is set. Its starting point is arbitrary, so
// only the difference of two readings means anything.
double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- every GL call the engine makes, counted ----------------------------------------------------------------------

uint64_t glCalls = 0;

// A wrapper for one GL function, made as a type of its own. N keeps two functions of the same
// signature apart: without it they would share one `real` pointer, and both would call whichever
// was stored last.
template <int N, class F> struct Counted;
template <int N, class R, class... A> struct Counted<N, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    // It has the parameters and result of the function it stands for, so its address fits the same
    // slot of the table and the engine calls it unawares.
    static R Call(A... a) {
        ++glCalls;
        return real(a...);
    }
};

// Puts a counting wrapper in the place of each function in the table. It must run once on a table:
// a second run would store the wrapper as its own `real`, and the next call would recurse without
// end.
void CountCalls(gl::Functions& f) {
#define VARNO_BENCH_COUNT(type, name)                                                                                  \
    {                                                                                                                  \
        using C = Counted<__COUNTER__, type>;                                                                          \
        C::real = f.name;                                                                                              \
        f.name = &C::Call;                                                                                             \
    }
    // The list macro expands the block above for each function, and __COUNTER__ gives a new number
    // at each expansion, which is what makes each Counted a separate type.
    VARNO_GL_FUNCTIONS(VARNO_BENCH_COUNT)
#undef VARNO_BENCH_COUNT
}

// ---- the recording ------------------------------------------------------------------------------------------------

// What the vertex side of every engine program writes, as transform feedback captures it: clip position, the two
// colours, four coordinate sets, the fog factor, the eye depth and six clip distances.
constexpr int VertexFloats = 4 + 4 + 4 + 16 + 1 + 1 + 6;
// The block's members have no instance name: they are captured by their own names.
const char* const Varyings[] = {"gl_Position", "vD0", "vD1", "vT", "vFog", "vEyeDepth", "gl_ClipDistance"};

// Everything but the vertices that decides a draw's pixels, as the engine left it in the context.
struct DrawState {
    // The viewport is x, y, width and height. Its last two values are also the key under which the
    // recorder groups positions and timings.
    int framebuffer = 0, viewport[4] = {};
    float depthRange[2] = {};
    unsigned program = 0; // the engine's
    // The texture names bound to units 0 to 3. The textures themselves are not copied, so a replay
    // samples the engine's own, with whatever they hold at that moment.
    int textures2d[4] = {}, cubes[4] = {};
    int samplerInt[4][5] = {};     // wrap s, t, r, min and mag filter
    // For each unit, indices 0 to 3 hold the border colour, 4 the lod bias, 5 the min lod and 6
    // the anisotropy. All stay zero where no sampler object is bound.
    float samplerFloat[4][7] = {}; // border colour, lod bias, min lod, anisotropy
    // The factors stand in the order source RGB, destination RGB, source alpha, destination alpha,
    // as glBlendFuncSeparate takes them. The equation is the one read for RGB.
    int blend = 0, blendFunc[4] = {}, blendEquation = 0;
    int depthTest = 0, depthFunc = 0, depthMask = 0;
    int cull = 0, cullFace = 0, frontFace = 0;
    int colorMask[4] = {};
    // stencilFunc is the function, the reference and the value mask. stencilOps is what happens on
    // stencil fail, on depth fail and on pass, the argument order of glStencilOp.
    int stencil = 0, stencilFunc[3] = {}, stencilOps[3] = {}, stencilWriteMask = 0;
    int offset = 0;
    float offsetFactor = 0, offsetUnits = 0;
    // One bit for each clip distance: distances 0 and 2 enabled give 1 + 4 = 5.
    int clipDistances = 0;
    // Raw bytes, four for each component, with neither names nor types: they can be read back only
    // by walking the peer's uniform list in the same order.
    std::vector<uint8_t> uniforms; // the values of the pixel side's uniforms, in the peer program's order
    // Compares member by member, the uniform bytes included. It decides whether a draw joins the
    // pass before it, so a member added to this struct also splits passes.
    bool operator==(const DrawState&) const = default;
};

// What glClear depends on: the target, the clear values, and the scissor and write masks, which
// limit a clear just as they limit a draw.
struct ClearState {
    int framebuffer = 0, scissor[4] = {}, scissorTest = 0;
    float color[4] = {}, depth = 1;
    int stencil = 0;
    unsigned mask = 0;
    int colorMask[4] = {}, depthMask = 0, stencilMask = 0;
};

// One step of the recorded frame: a clear, or a pass of triangles drawn with one state.
struct Step {
    // Tells which of the two states below counts; the other keeps its defaults.
    bool clear = false;
    ClearState clearState;
    DrawState draw;
    // Both count vertices, not floats. A pass is one unbroken range, so a single glDrawArrays
    // draws it.
    int firstVertex = 0, vertexCount = 0; // in the pass buffer
};

// The peer program for one engine program: a vertex side that passes the recorded outputs through, and the engine's
// own pixel side.
struct PeerProgram {
    // Stays 0 when the engine program has no noted pixel side; the recording then carries an error
    // and Start fails.
    unsigned name = 0;
    struct Uniform {
        std::string name;
        unsigned type = 0;
        // PeerFor splits arrays into their elements, so each entry stands for a single element and
        // this is 1.
        int size = 0;
        // The linker hands out locations for each program separately: values are read at the
        // engine's location and set at the peer's.
        int engineLocation = 0, peerLocation = 0;
    };
    std::vector<Uniform> uniforms;
};

struct Recorder {
    // The function table as it was after CountCalls and before the hooks went in. Calls through it
    // skip the recording but still add to glCalls; the functions below, found by name, do not.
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
    PFNGLGETATTACHEDSHADERSPROC GetAttachedShaders = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETACTIVEUNIFORMPROC GetActiveUniform = nullptr;
    PFNGLGETUNIFORMFVPROC GetUniformfv = nullptr;
    PFNGLGETUNIFORMIVPROC GetUniformiv = nullptr;
    PFNGLGETBOOLEANVPROC GetBooleanv = nullptr;
    PFNGLGETSAMPLERPARAMETERIVPROC GetSamplerParameteriv = nullptr;
    PFNGLGETSAMPLERPARAMETERFVPROC GetSamplerParameterfv = nullptr;
    PFNGLISENABLEDPROC IsEnabled = nullptr;
    PFNGLUNIFORM1IVPROC Uniform1iv = nullptr;
    PFNGLUNIFORM2FVPROC Uniform2fv = nullptr;
    PFNGLUNIFORM2IVPROC Uniform2iv = nullptr;
    PFNGLUNIFORM3IVPROC Uniform3iv = nullptr;
    PFNGLBLENDFUNCSEPARATEPROC BlendFuncSeparate = nullptr;
    PFNGLBLENDEQUATIONSEPARATEPROC BlendEquationSeparate = nullptr;
    PFNGLSTENCILOPSEPARATEPROC StencilOpSeparate = nullptr;
    // True during one frame only. The hooks stay installed afterwards and then merely count draws
    // and pass the calls on.
    bool recording = false;
    // The buffer takes the vertices of one draw at a time and is overwritten by the next; the
    // query tells how many triangles went into it.
    unsigned feedback = 0, query = 0;
    // Clip-space x, y, z, w, three per triangle, per viewport size drawn into (the least peer).
    std::map<std::pair<int, int>, std::vector<float>> positions;
    // Everything the vertex side wrote, pass after pass (the same-programs peer).
    std::vector<float> vertices;
    // The clears and passes in the order the engine issued them. The order must be kept, since a
    // later pass may sample what an earlier one drew.
    std::vector<Step> steps;
    // Keyed by the engine's program. A std::map keeps its elements in place as others are added,
    // so the pointers PeerFor returns stay valid.
    std::map<unsigned, PeerProgram> peers;
    std::map<unsigned, unsigned> fragmentOf; // engine program -> its pixel side, noted as it is linked
    // Both count within the recorded frame: triangle draws captured, and point or line draws
    // passed over.
    size_t draws = 0, skipped = 0;
    // Counts all hooked draws, points and lines included, whether recording or not. Start resets
    // it before the frame whose GL calls it counts.
    uint64_t frameDraws = 0;
    // Where the recorded frame's time goes: per viewport size, its draws, triangles and milliseconds (each draw
    // timed alone between two glFinish calls, in the recorded frame only).
    struct Target {
        size_t draws = 0, triangles = 0;
        double ms = 0;
    };
    // Keyed by viewport width and height, so two framebuffers drawn at the same size add up in one
    // entry.
    std::map<std::pair<int, int>, Target> targets;
    struct Draw {
        // The position of the draw among the triangle draws of the recorded frame, counted from 1.
        size_t number = 0, triangles = 0;
        double ms = 0;
    } slowest;
    // A hook has no way to return a failure through the engine, so the message waits here until
    // Start looks at it after the recorded frame.
    std::string error;
};

Recorder* recorder = nullptr; // the hooks are plain GL function pointers: they find the recorder here

// Room for one draw, since each capture starts again at the front. A vertex is 36 floats or 144
// bytes and a triangle 432, so the 100,663,296 bytes hold 233,016 triangles. Transform feedback
// leaves out triangles that do not fit, and the query counts only those written.
constexpr size_t FeedbackBytes = size_t{96} << 20;

// The output block must match the input block of the engine's pixel side by name and members, or
// the peer does not link. The attribute locations 0 to 9 are the rows of the table in
// BuildSamePrograms; a change to one needs the same change in the other.
const char* const PassThroughVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aD0;
layout(location = 2) in vec4 aD1;
layout(location = 3) in vec4 aT0;
layout(location = 4) in vec4 aT1;
layout(location = 5) in vec4 aT2;
layout(location = 6) in vec4 aT3;
layout(location = 7) in vec2 aFogDepth;
layout(location = 8) in vec4 aClip0;
layout(location = 9) in vec2 aClip1;
out VertexData {
    vec4 vD0;
    vec4 vD1;
    vec4 vT[4];
    float vFog;
    float vEyeDepth;
};
out float gl_ClipDistance[6];
void main() {
    gl_Position = aPosition;
    vD0 = aD0;
    vD1 = aD1;
    vT[0] = aT0;
    vT[1] = aT1;
    vT[2] = aT2;
    vT[3] = aT3;
    vFog = aFogDepth.x;
    vEyeDepth = aFogDepth.y;
    gl_ClipDistance[0] = aClip0.x;
    gl_ClipDistance[1] = aClip0.y;
    gl_ClipDistance[2] = aClip0.z;
    gl_ClipDistance[3] = aClip0.w;
    gl_ClipDistance[4] = aClip1.x;
    gl_ClipDistance[5] = aClip1.y;
}
)";

// F is deduced from the member passed in, so the address is cast to exactly that function's type.
// False means that the name was not found.
template <class F> bool Find(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
}

// The length argument is null, so the source must end with a zero byte. A shader that does not
// compile makes the link fail, and the code that links the program reports that.
unsigned CompileShader(const gl::Functions& f, unsigned type, const char* source) {
    const unsigned shader = f.CreateShader(type);
    f.ShaderSource(shader, 1, &source, nullptr);
    f.CompileShader(shader);
    return shader;
}

// The pixel side's uniforms of the engine program, as a peer program with the same pixel side sees them.
PeerProgram* PeerFor(unsigned engineProgram) {
    Recorder& r = *recorder;
    // This is asked at each captured draw; the lookup makes the build happen once for each engine
    // program.
    auto found = r.peers.find(engineProgram);
    if (found != r.peers.end())
        return &found->second;
    const gl::Functions& f = r.real;
    // The engine detaches its shaders once a program is linked: the pixel side was noted at the link.
    const auto side = r.fragmentOf.find(engineProgram);
    const unsigned fragment = side != r.fragmentOf.end() ? side->second : 0;
    // The entry is made before anything can fail, so a failed program is found in the map next
    // time and is not tried again.
    PeerProgram& peer = r.peers[engineProgram];
    if (fragment == 0) {
        r.error = "an engine program has no pixel side attached";
        return &peer;
    }
    // One vertex shader serves all the peers. It is compiled at the first use, when a GL context
    // is surely current.
    static unsigned passThrough = CompileShader(f, GL_VERTEX_SHADER, PassThroughVertex);
    peer.name = f.CreateProgram();
    f.AttachShader(peer.name, passThrough);
    f.AttachShader(peer.name, fragment);
    // Linked through the real function, not the engine's hooked table: the peer needs no feedback
    // varyings, and it must not enter fragmentOf as if it were an engine program.
    f.LinkProgram(peer.name);
    int ok = 0;
    f.GetProgramiv(peer.name, GL_LINK_STATUS, &ok);
    if (!ok) {
        // The buffer starts as zeros and GL is told of one byte less, so the text is terminated
        // whatever the length of the log.
        char log[1024] = {};
        f.GetProgramInfoLog(peer.name, sizeof log - 1, nullptr, log);
        r.error = std::string("a same-programs peer does not link: ") + log;
        return &peer;
    }
    int uniforms = 0;
    f.GetProgramiv(peer.name, GL_ACTIVE_UNIFORMS, &uniforms);
    // Walks the uniforms that survived the peer's link. The pass-through vertex side has none, so
    // these are the ones the pixel side really uses, and engine uniforms read only by the vertex
    // side are left out.
    for (int i = 0; i < uniforms; ++i) {
        char name[256] = {};
        int size = 0;
        unsigned type = 0;
        r.GetActiveUniform(peer.name, static_cast<unsigned>(i), sizeof name - 1, nullptr, &size, &type, name);
        // GL names an array after its first element. A name like c[0] of size 3 is cut to c and
        // then built up again as c[0], c[1] and c[2]; with size 1 the bare c already means the
        // first element.
        std::string base = name;
        if (const size_t bracket = base.find('['); bracket != std::string::npos)
            base.resize(bracket);
        for (int element = 0; element < size; ++element) {
            const std::string elementName = size > 1 ? base + "[" + std::to_string(element) + "]" : base;
            PeerProgram::Uniform u;
            u.name = elementName;
            u.type = type;
            u.size = 1;
            u.engineLocation = f.GetUniformLocation(engineProgram, elementName.c_str());
            u.peerLocation = f.GetUniformLocation(peer.name, elementName.c_str());
            // A location of -1 means that the program offers no such uniform to read or set by
            // location, so the entry would be of no use.
            if (u.engineLocation >= 0 && u.peerLocation >= 0)
                peer.uniforms.push_back(u);
        }
    }
    return &peer;
}

// Components of a uniform type, and whether they are integers (samplers and booleans count as integers).
int Components(unsigned type, bool& integer) {
    // Integer unless a float case says otherwise: the int, bool and sampler cases, the larger
    // group, then need no line of their own.
    integer = true;
    switch (type) {
    case GL_FLOAT:
        integer = false;
        return 1;
    case GL_FLOAT_VEC2:
        integer = false;
        return 2;
    case GL_FLOAT_VEC3:
        integer = false;
        return 3;
    case GL_FLOAT_VEC4:
        integer = false;
        return 4;
    case GL_FLOAT_MAT3:
        integer = false;
        return 9;
    case GL_FLOAT_MAT4:
        integer = false;
        return 16;
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
        return 2;
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
        return 3;
    case GL_INT_VEC4:
    case GL_BOOL_VEC4:
        return 4;
    // One integer, which fits GL_INT, GL_BOOL and the samplers, whose value is the number of a
    // texture unit.
    default:
        return 1;
    }
}

// Reads the state of the coming draw back from the context and leaves the context as it was. It
// may also link a peer program, so Capture calls it before transform feedback begins and before
// its clock starts.
DrawState CaptureState() {
    Recorder& r = *recorder;
    const gl::Functions& f = r.real;
    DrawState s;
    f.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.framebuffer);
    f.GetIntegerv(GL_VIEWPORT, s.viewport);
    f.GetFloatv(GL_DEPTH_RANGE, s.depthRange);
    int program = 0;
    f.GetIntegerv(GL_CURRENT_PROGRAM, &program);
    s.program = static_cast<unsigned>(program);
    int active = 0;
    // The texture queries below answer for the active unit, so the loop has to switch units; the
    // engine's choice is put back after it.
    f.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 4; ++unit) {
        f.ActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
        f.GetIntegerv(GL_TEXTURE_BINDING_2D, &s.textures2d[unit]);
        f.GetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &s.cubes[unit]);
        int sampler = 0;
        f.GetIntegerv(GL_SAMPLER_BINDING, &sampler);
        // Name 0 means that no sampler object is bound, so there is nothing to query and this
        // unit's sampler fields stay zero.
        if (sampler != 0) {
            const unsigned sn = static_cast<unsigned>(sampler);
            const unsigned ints[5] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R, GL_TEXTURE_MIN_FILTER,
                                      GL_TEXTURE_MAG_FILTER};
            for (int k = 0; k < 5; ++k)
                r.GetSamplerParameteriv(sn, ints[k], &s.samplerInt[unit][k]);
            r.GetSamplerParameterfv(sn, GL_TEXTURE_BORDER_COLOR, &s.samplerFloat[unit][0]);
            r.GetSamplerParameterfv(sn, GL_TEXTURE_LOD_BIAS, &s.samplerFloat[unit][4]);
            r.GetSamplerParameterfv(sn, GL_TEXTURE_MIN_LOD, &s.samplerFloat[unit][5]);
            r.GetSamplerParameterfv(sn, GL_TEXTURE_MAX_ANISOTROPY, &s.samplerFloat[unit][6]);
        }
    }
    f.ActiveTexture(static_cast<unsigned>(active));
    s.blend = r.IsEnabled(GL_BLEND);
    f.GetIntegerv(GL_BLEND_SRC_RGB, &s.blendFunc[0]);
    f.GetIntegerv(GL_BLEND_DST_RGB, &s.blendFunc[1]);
    f.GetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendFunc[2]);
    f.GetIntegerv(GL_BLEND_DST_ALPHA, &s.blendFunc[3]);
    f.GetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEquation);
    s.depthTest = r.IsEnabled(GL_DEPTH_TEST);
    f.GetIntegerv(GL_DEPTH_FUNC, &s.depthFunc);
    // GL writes booleans as single bytes. They are read into this small buffer and widened to the
    // ints of DrawState; the depth mask fills one byte, the colour mask all four.
    unsigned char mask[4] = {};
    r.GetBooleanv(GL_DEPTH_WRITEMASK, mask);
    s.depthMask = mask[0];
    s.cull = r.IsEnabled(GL_CULL_FACE);
    f.GetIntegerv(GL_CULL_FACE_MODE, &s.cullFace);
    f.GetIntegerv(GL_FRONT_FACE, &s.frontFace);
    r.GetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int k = 0; k < 4; ++k)
        s.colorMask[k] = mask[k];
    s.stencil = r.IsEnabled(GL_STENCIL_TEST);
    f.GetIntegerv(GL_STENCIL_FUNC, &s.stencilFunc[0]);
    f.GetIntegerv(GL_STENCIL_REF, &s.stencilFunc[1]);
    f.GetIntegerv(GL_STENCIL_VALUE_MASK, &s.stencilFunc[2]);
    f.GetIntegerv(GL_STENCIL_FAIL, &s.stencilOps[0]);
    f.GetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &s.stencilOps[1]);
    f.GetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &s.stencilOps[2]);
    f.GetIntegerv(GL_STENCIL_WRITEMASK, &s.stencilWriteMask);
    s.offset = r.IsEnabled(GL_POLYGON_OFFSET_FILL);
    f.GetFloatv(GL_POLYGON_OFFSET_FACTOR, &s.offsetFactor);
    f.GetFloatv(GL_POLYGON_OFFSET_UNITS, &s.offsetUnits);
    for (int k = 0; k < 6; ++k)
        s.clipDistances |= r.IsEnabled(GL_CLIP_DISTANCE0 + static_cast<unsigned>(k)) ? 1 << k : 0;
    // Asking for the peer here also builds it, so each program named in a step has its entry by
    // the time the step is replayed.
    if (PeerProgram* peer = PeerFor(s.program)) {
        for (const PeerProgram::Uniform& u : peer->uniforms) {
            bool integer = false;
            const int n = Components(u.type, integer);
            // The offset is taken before the resize and turned into a pointer after it, because
            // growing the vector can move its bytes. A vec3 followed by a float takes offsets 0
            // and 12 and ends at 16.
            const size_t at = s.uniforms.size();
            s.uniforms.resize(at + static_cast<size_t>(n) * 4);
            if (integer)
                r.GetUniformiv(s.program, u.engineLocation, reinterpret_cast<int*>(s.uniforms.data() + at));
            else
                r.GetUniformfv(s.program, u.engineLocation, reinterpret_cast<float*>(s.uniforms.data() + at));
        }
    }
    return s;
}

// Runs one engine draw, given as a callable, and records what its vertex side wrote. The draw
// still reaches the engine's target while captured, so later passes of the recorded frame see the
// pictures they expect.
template <class Draw> void Capture(unsigned mode, Draw draw) {
    Recorder& r = *recorder;
    ++r.frameDraws;
    const bool triangles = mode == GL_TRIANGLES || mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN;
    // Outside the recorded frame a draw costs only the count and this test. Points and lines go
    // the same way even while recording, because feedback begun with GL_TRIANGLES accepts only
    // triangle modes.
    if (!r.recording || !triangles) {
        r.skipped += r.recording ? 1 : 0;
        draw();
        return;
    }
    ++r.draws;
    DrawState state = CaptureState();
    // Waits for all earlier drawing, which would otherwise be charged to this draw.
    r.real.Finish();
    const double start = NowMs();
    // Binding the buffer before feedback begins makes this draw write from its start, which is
    // where the read below looks.
    r.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, r.feedback);
    r.BeginQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, r.query);
    // Strips and fans come out as separate triangles: a strip of 6 vertices makes 4 triangles,
    // hence 12 recorded vertices. All passes can therefore be replayed as plain GL_TRIANGLES.
    r.BeginTransformFeedback(GL_TRIANGLES);
    draw();
    r.EndTransformFeedback();
    r.EndQuery(GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN);
    unsigned written = 0;
    // Asking for the result waits until it is there. It says how many triangles were captured,
    // which sets the amount to read back.
    r.GetQueryObjectuiv(r.query, GL_QUERY_RESULT, &written);
    // The query covers only the vertex side; this waits for the pixels too, so the time is that of
    // the whole draw.
    r.real.Finish();
    const double ms = NowMs() - start;
    const std::pair<int, int> size{state.viewport[2], state.viewport[3]};
    Recorder::Target& target = r.targets[size];
    ++target.draws;
    target.triangles += written;
    target.ms += ms;
    if (ms > r.slowest.ms)
        r.slowest = {r.draws, written, ms};
    // Two triangles make 2 * 3 * 36 = 216 floats. A draw that wrote nothing gives 0 and adds no
    // vertices, though it still counts as a draw.
    const size_t floats = static_cast<size_t>(written) * 3 * VertexFloats;
    std::vector<float> outputs(floats);
    r.GetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)),
                       outputs.data());
    r.BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    std::vector<float>& positions = r.positions[size];
    // Steps from vertex to vertex, 36 floats at a time, and keeps the first four: gl_Position is
    // the first of the varyings.
    for (size_t v = 0; v < outputs.size(); v += VertexFloats)
        positions.insert(positions.end(), outputs.begin() + static_cast<long>(v),
                         outputs.begin() + static_cast<long>(v) + 4);
    // A draw with the state of the pass before it joins that pass.
    if (r.steps.empty() || r.steps.back().clear || !(r.steps.back().draw == state)) {
        Step step;
        step.draw = std::move(state);
        // Must be taken before this draw's vertices are appended below: with 7,200 floats stored
        // so far, the pass starts at vertex 200.
        step.firstVertex = static_cast<int>(r.vertices.size() / VertexFloats);
        r.steps.push_back(std::move(step));
    }
    // Growing the count is enough to join a pass, because vertices are appended in draw order and
    // nothing comes between those of one pass.
    r.steps.back().vertexCount += static_cast<int>(written * 3);
    r.vertices.insert(r.vertices.end(), outputs.begin(), outputs.end());
}

void HookDrawArrays(GLenum mode, GLint first, GLsizei count) {
    Capture(mode, [&] { recorder->real.DrawArrays(mode, first, count); });
}
// With an element buffer bound, `indices` is an offset into it and not an address, so it is handed
// on untouched. The capture needs no indices: feedback delivers the vertices already in drawing
// order.
void HookDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    Capture(mode, [&] { recorder->real.DrawElements(mode, count, type, indices); });
}
void HookDrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base) {
    Capture(mode, [&] { recorder->real.DrawElementsBaseVertex(mode, count, type, indices, base); });
}
// A recorded clear also ends the pass before it: Capture does not join a draw to a clear, even if
// the state is the same on both sides.
void HookClear(GLbitfield mask) {
    Recorder& r = *recorder;
    if (r.recording) {
        const gl::Functions& f = r.real;
        Step step;
        step.clear = true;
        // The state is read before the clear runs, together with the masks and the scissor, so
        // that the replay clears the same pixels of the same planes.
        ClearState& c = step.clearState;
        f.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &c.framebuffer);
        c.scissorTest = r.IsEnabled(GL_SCISSOR_TEST);
        f.GetIntegerv(GL_SCISSOR_BOX, c.scissor);
        f.GetFloatv(GL_COLOR_CLEAR_VALUE, c.color);
        f.GetFloatv(GL_DEPTH_CLEAR_VALUE, &c.depth);
        f.GetIntegerv(GL_STENCIL_CLEAR_VALUE, &c.stencil);
        unsigned char m[4] = {};
        r.GetBooleanv(GL_COLOR_WRITEMASK, m);
        for (int k = 0; k < 4; ++k)
            c.colorMask[k] = m[k];
        r.GetBooleanv(GL_DEPTH_WRITEMASK, m);
        c.depthMask = m[0];
        f.GetIntegerv(GL_STENCIL_WRITEMASK, &c.stencilMask);
        c.mask = mask;
        r.steps.push_back(step);
    }
    r.real.Clear(mask);
}
// Every program the engine links keeps what its vertex side writes for the recorder.
void HookLinkProgram(GLuint program) {
    Recorder& r = *recorder;
    unsigned shaders[4] = {};
    int count = 0;
    // Asked before the link, while the shaders are still attached. The entry noted here is what
    // PeerFor needs later, so a program linked before the hooks were installed could not get a
    // peer.
    r.GetAttachedShaders(program, 4, &count, shaders);
    for (int i = 0; i < count; ++i) {
        int type = 0;
        r.GetShaderiv(shaders[i], GL_SHADER_TYPE, &type);
        if (type == GL_FRAGMENT_SHADER)
            r.fragmentOf[program] = shaders[i];
    }
    // GL applies the list of varyings at the next link, so it has to be set before the call below.
    // Interleaved, the varyings follow one another in the order of the list, which gives the 36
    // floats of a vertex.
    recorder->TransformFeedbackVaryings(program, static_cast<int>(std::size(Varyings)), Varyings,
                                        GL_INTERLEAVED_ATTRIBS);
    recorder->real.LinkProgram(program);
}

// The demo level loaded as the GL picture tests load it, at 800 x 600, its frame drawn by the engine or a peer.
class DemoFrame : public testsupport::GlSceneTest {
public:
    // GoogleTest requires a body. It is empty because Start, the frame methods and Stop drive the
    // fixture from outside a test run.
    void TestBody() override {}

    // Low detail: no shadows and no water reflections.
    bool Start(bool low, bool record, std::string& error) {
        testsupport::headlessGlWindow->SetUp();
        sim::InstallSimClasses();
        media::InstallMediaClasses();
        actors::InstallActorClasses();
        actors::InstallAiClasses();
        ui::InstallUiClasses();
        backBufferWidth = FrameWidth;
        backBufferHeight = FrameHeight;
        SetUp();
        auto* glDevice = dynamic_cast<platform::gfx::GlDevice*>(device->Gfx());
        if (!glDevice) {
            error = "no GL device";
            return false;
        }
        // The hooks go into the device's own table, hence the cast, and before the level loads, so
        // that the programs linked from here on pass through HookLinkProgram.
        if (record && !InstallHooks(const_cast<gl::Functions&>(glDevice->Gl()), error))
            return false;
        if (low) {
            // These have to be set before LoadDemoLevel, as the terrain and the water read them
            // when they are made.
            config->SetInt(app::CFG_GFX_SHADOWS, 0);
            config->SetInt(app::CFG_GFX_WATERREFLECTIONS, 0);
            device->States().SetShadowsEnabled(false);
        }
        if (!LoadDemoLevel(DEMO_LEVEL_DIR) || !manager->GetMesh("demo_tower")) {
            error = "the demo level did not load from " + std::string(DEMO_LEVEL_DIR);
            return false;
        }
        EngineFrame(); // the first frame compiles and links the programs
        if (!record)
            return true;
        // Four frames in turn: one links the programs, one more lets things settle, the third is
        // counted and the fourth recorded. Counting has a frame of its own because a capture makes
        // many GL calls itself.
        EngineFrame();
        recorder->frameDraws = 0;
        glCalls = 0;
        EngineFrame();
        callsPerFrame_ = glCalls;
        drawsPerFrame_ = recorder->frameDraws;
        recorder->recording = true;
        EngineFrame();
        recorder->recording = false;
        int readFbo = 0;
        // The framebuffer left bound for reading after an engine frame is taken as the one its
        // picture is read from; SameProgramsFrame reads its own picture from there.
        recorder->real.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        backBufferFbo_ = static_cast<unsigned>(readFbo);
        if (!recorder->error.empty()) {
            error = recorder->error;
            return false;
        }
        // Building the peers binds their own objects: the engine's device must not trust what it set before.
        SaveContext();
        // The second build is skipped if the first fails, but the context is restored either way.
        const bool built = BuildMinimal(error) && BuildSamePrograms(error);
        RestoreContext();
        return built;
    }

    void Stop() { TearDown(); }

    // Frame() hands back the picture, so the engine's time includes reading it. Both peers end
    // with ReadBack for the same reason: the three times then contain the same kind of work.
    void EngineFrame() { pixels = Frame(); }

    // Draws the recorded positions in one flat colour, one clear and one draw for each viewport
    // size, into framebuffers of its own. It shows what the triangles cost without textures or the
    // engine's programs.
    void MinimalFrame() {
        const gl::Functions& f = recorder->real;
        SaveContext();
        f.UseProgram(minimalProgram_);
        f.BindVertexArray(minimalVao_);
        f.ClearColor(0.125f, 0.19f, 0.25f, 1.0f);
        for (const Target& t : targets_) {
            f.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
            f.Viewport(0, 0, t.width, t.height);
            f.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            f.DrawArrays(GL_TRIANGLES, t.first, t.count);
        }
        // Reading into memory waits until the drawing into that target is done, so the measured
        // time covers the pixels and not just the issuing of the calls.
        ReadBack(windowTarget_);
        RestoreContext();
    }

    void SameProgramsFrame() {
        Recorder& r = *recorder;
        const gl::Functions& f = r.real;
        SaveContext();
        f.BindVertexArray(peerVao_);
        // Replays in recorded order. The passes draw into the engine's own framebuffers, so a
        // reflection drawn by an early step is there for the water pass that samples it.
        for (const Step& step : r.steps) {
            if (step.clear)
                ReplayClear(step.clearState);
            else
                ReplayPass(step);
        }
        f.Disable(GL_SCISSOR_TEST);
        ReadBack(backBufferFbo_);
        RestoreContext();
    }

    size_t Triangles() const {
        size_t floats = 0;
        for (const auto& [size, positions] : recorder->positions)
            floats += positions.size();
        // A triangle is three positions of four floats each, so 12 floats.
        return floats / 12;
    }
    size_t Passes() const {
        // Counts the passes alone, as clears are steps too.
        return static_cast<size_t>(
            std::count_if(recorder->steps.begin(), recorder->steps.end(), [](const Step& s) { return !s.clear; }));
    }
    double CallsPerDraw() const {
        return drawsPerFrame_ ? static_cast<double>(callsPerFrame_) / static_cast<double>(drawsPerFrame_) : 0.0;
    }
    uint64_t CallsPerFrame() const { return callsPerFrame_; }
    uint64_t DrawsPerFrame() const { return drawsPerFrame_; }

private:
    bool InstallHooks(gl::Functions& engine, std::string& error) {
        recorder_ = std::make_unique<Recorder>();
        recorder = recorder_.get();
        Recorder& r = *recorder;
        // The order matters. Counting goes in first and the table is then copied, so the hooks,
        // which forward to the copy, still reach the counting wrappers. Copied the other way
        // round, the engine's hooked draws would be missing from glCalls.
        CountCalls(engine);
        r.real = engine;
        // These functions are looked up by name for the recorder's own use. If one is missing,
        // neither recording nor replay can work, so the start fails here.
        if (!Find(r.TransformFeedbackVaryings, "glTransformFeedbackVaryings") ||
            !Find(r.BeginTransformFeedback, "glBeginTransformFeedback") ||
            !Find(r.EndTransformFeedback, "glEndTransformFeedback") || !Find(r.BindBufferBase, "glBindBufferBase") ||
            !Find(r.GetBufferSubData, "glGetBufferSubData") || !Find(r.GenQueries, "glGenQueries") ||
            !Find(r.BeginQuery, "glBeginQuery") || !Find(r.EndQuery, "glEndQuery") ||
            !Find(r.GetQueryObjectuiv, "glGetQueryObjectuiv") || !Find(r.GetAttachedShaders, "glGetAttachedShaders") ||
            !Find(r.GetShaderiv, "glGetShaderiv") || !Find(r.GetActiveUniform, "glGetActiveUniform") ||
            !Find(r.GetUniformfv, "glGetUniformfv") || !Find(r.GetUniformiv, "glGetUniformiv") ||
            !Find(r.GetBooleanv, "glGetBooleanv") || !Find(r.GetSamplerParameteriv, "glGetSamplerParameteriv") ||
            !Find(r.GetSamplerParameterfv, "glGetSamplerParameterfv") || !Find(r.IsEnabled, "glIsEnabled") ||
            !Find(r.Uniform1iv, "glUniform1iv") || !Find(r.Uniform2fv, "glUniform2fv") ||
            !Find(r.Uniform2iv, "glUniform2iv") || !Find(r.Uniform3iv, "glUniform3iv") ||
            !Find(r.BlendFuncSeparate, "glBlendFuncSeparate") ||
            !Find(r.BlendEquationSeparate, "glBlendEquationSeparate") ||
            !Find(r.StencilOpSeparate, "glStencilOpSeparate")) {
            error = "no transform feedback or state queries";
            return false;
        }
        r.real.GenBuffers(1, &r.feedback);
        r.real.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, r.feedback);
        r.real.BufferData(GL_TRANSFORM_FEEDBACK_BUFFER, FeedbackBytes, nullptr, GL_STREAM_READ);
        r.real.BindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
        r.GenQueries(1, &r.query);
        // Replaces entries of the engine's table only. The peers draw through `real`, so their
        // frames are neither recorded nor added to frameDraws.
        engine.DrawArrays = HookDrawArrays;
        engine.DrawElements = HookDrawElements;
        engine.DrawElementsBaseVertex = HookDrawElementsBaseVertex;
        engine.Clear = HookClear;
        engine.LinkProgram = HookLinkProgram;
        return true;
    }

    // The engine's device keeps what it last set in the context: the peers put it back.
    void SaveContext() {
        // Only the four bindings that RestoreContext puts back itself are saved. The other states
        // the peers change are covered by making the device forget what it knew.
        const gl::Functions& f = recorder->real;
        f.GetIntegerv(GL_CURRENT_PROGRAM, &saved_.program);
        f.GetIntegerv(GL_VERTEX_ARRAY_BINDING, &saved_.vao);
        f.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved_.fbo);
        f.GetIntegerv(GL_VIEWPORT, saved_.viewport);
    }
    void RestoreContext() {
        const gl::Functions& f = recorder->real;
        f.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(saved_.fbo));
        f.UseProgram(static_cast<unsigned>(saved_.program));
        f.BindVertexArray(static_cast<unsigned>(saved_.vao));
        f.Viewport(saved_.viewport[0], saved_.viewport[1], saved_.viewport[2], saved_.viewport[3]);
        // Every other state the peers touched: the engine's device sets a state before a draw only where it
        // believes the context holds another value, so it is told that nothing it believes can be trusted.
        if (auto* glDevice = dynamic_cast<platform::gfx::GlDevice*>(device->Gfx()))
            glDevice->ForgetContextState();
    }

    void ReadBack(unsigned fbo) {
        const gl::Functions& f = recorder->real;
        f.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        // 800 * 600 * 4 = 1,920,000 bytes; once the vector has this size, later frames do not
        // allocate here.
        pixels.resize(size_t{FrameWidth} * FrameHeight * 4);
        f.ReadPixels(0, 0, FrameWidth, FrameHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    }

    void ReplayClear(const ClearState& c) {
        const gl::Functions& f = recorder->real;
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<unsigned>(c.framebuffer));
        if (c.scissorTest) {
            f.Enable(GL_SCISSOR_TEST);
            f.Scissor(c.scissor[0], c.scissor[1], c.scissor[2], c.scissor[3]);
        } else {
            f.Disable(GL_SCISSOR_TEST);
        }
        f.ClearColor(c.color[0], c.color[1], c.color[2], c.color[3]);
        f.ClearDepth(c.depth);
        f.ClearStencil(c.stencil);
        // The masks must be set before the clear: one left by an earlier pass, such as depth
        // writes off, would keep the clear from that plane.
        f.ColorMask(static_cast<GLboolean>(c.colorMask[0]), static_cast<GLboolean>(c.colorMask[1]),
                    static_cast<GLboolean>(c.colorMask[2]), static_cast<GLboolean>(c.colorMask[3]));
        f.DepthMask(static_cast<GLboolean>(c.depthMask));
        f.StencilMask(static_cast<unsigned>(c.stencilMask));
        f.Clear(c.mask);
    }

    // Sets the whole of a recorded state and draws the pass with one call. It compares nothing
    // with the pass before, so a step does not depend on what was replayed ahead of it for the
    // states it sets.
    void ReplayPass(const Step& step) {
        Recorder& r = *recorder;
        const gl::Functions& f = r.real;
        const DrawState& s = step.draw;
        const PeerProgram& peer = r.peers[s.program];
        // The scissor is no part of DrawState: passes are drawn with it off, and the step before
        // may have been a clear that turned it on.
        f.Disable(GL_SCISSOR_TEST);
        f.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<unsigned>(s.framebuffer));
        f.Viewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
        f.DepthRange(s.depthRange[0], s.depthRange[1]);
        f.UseProgram(peer.name);
        // Walks the bytes just as CaptureState wrote them, with the same uniform list and the same
        // Components. A vec4 and then a sampler are read at offsets 0 and 16. If the two walks
        // differed, all later uniforms would get wrong values.
        const uint8_t* value = s.uniforms.data();
        for (const PeerProgram::Uniform& u : peer.uniforms) {
            bool integer = false;
            const int n = Components(u.type, integer);
            const auto* fv = reinterpret_cast<const float*>(value);
            const auto* iv = reinterpret_cast<const int*>(value);
            // The component count picks the setter: 1 to 4 are scalars and vectors, 9 and 16 the
            // square matrices. The matrices go back untransposed, since GL also returned them in
            // column order.
            switch (n) {
            case 1:
                integer ? r.Uniform1iv(u.peerLocation, 1, iv) : f.Uniform1f(u.peerLocation, fv[0]);
                break;
            case 2:
                integer ? r.Uniform2iv(u.peerLocation, 1, iv) : r.Uniform2fv(u.peerLocation, 1, fv);
                break;
            case 3:
                integer ? r.Uniform3iv(u.peerLocation, 1, iv) : f.Uniform3fv(u.peerLocation, 1, fv);
                break;
            case 4:
                integer ? f.Uniform4iv(u.peerLocation, 1, iv) : f.Uniform4fv(u.peerLocation, 1, fv);
                break;
            case 9:
                f.UniformMatrix3fv(u.peerLocation, 1, GL_FALSE, fv);
                break;
            default:
                f.UniformMatrix4fv(u.peerLocation, 1, GL_FALSE, fv);
                break;
            }
            value += static_cast<size_t>(n) * 4;
        }
        for (int unit = 0; unit < 4; ++unit) {
            f.ActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
            f.BindTexture(GL_TEXTURE_2D, static_cast<unsigned>(s.textures2d[unit]));
            f.BindTexture(GL_TEXTURE_CUBE_MAP, static_cast<unsigned>(s.cubes[unit]));
            // The peer has a sampler object of its own for each unit and writes the recorded
            // values into that, so the engine's samplers keep their settings.
            const unsigned sampler = peerSamplers_[unit];
            f.BindSampler(static_cast<unsigned>(unit), sampler);
            const unsigned ints[5] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R, GL_TEXTURE_MIN_FILTER,
                                      GL_TEXTURE_MAG_FILTER};
            for (int k = 0; k < 5; ++k)
                if (s.samplerInt[unit][k] != 0)
                    f.SamplerParameteri(sampler, ints[k], s.samplerInt[unit][k]);
            f.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, &s.samplerFloat[unit][0]);
            f.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, s.samplerFloat[unit][4]);
            f.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, s.samplerFloat[unit][5]);
            // GL accepts no anisotropy below 1, and the field is 0 where none was recorded.
            if (s.samplerFloat[unit][6] >= 1.0f)
                f.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, s.samplerFloat[unit][6]);
        }
        s.blend ? f.Enable(GL_BLEND) : f.Disable(GL_BLEND);
        r.BlendFuncSeparate(static_cast<unsigned>(s.blendFunc[0]), static_cast<unsigned>(s.blendFunc[1]),
                            static_cast<unsigned>(s.blendFunc[2]), static_cast<unsigned>(s.blendFunc[3]));
        f.BlendEquation(static_cast<unsigned>(s.blendEquation));
        s.depthTest ? f.Enable(GL_DEPTH_TEST) : f.Disable(GL_DEPTH_TEST);
        f.DepthFunc(static_cast<unsigned>(s.depthFunc));
        f.DepthMask(static_cast<GLboolean>(s.depthMask));
        s.cull ? f.Enable(GL_CULL_FACE) : f.Disable(GL_CULL_FACE);
        f.CullFace(static_cast<unsigned>(s.cullFace));
        f.FrontFace(static_cast<unsigned>(s.frontFace));
        f.ColorMask(static_cast<GLboolean>(s.colorMask[0]), static_cast<GLboolean>(s.colorMask[1]),
                    static_cast<GLboolean>(s.colorMask[2]), static_cast<GLboolean>(s.colorMask[3]));
        s.stencil ? f.Enable(GL_STENCIL_TEST) : f.Disable(GL_STENCIL_TEST);
        f.StencilFunc(static_cast<unsigned>(s.stencilFunc[0]), s.stencilFunc[1],
                      static_cast<unsigned>(s.stencilFunc[2]));
        f.StencilOp(static_cast<unsigned>(s.stencilOps[0]), static_cast<unsigned>(s.stencilOps[1]),
                    static_cast<unsigned>(s.stencilOps[2]));
        f.StencilMask(static_cast<unsigned>(s.stencilWriteMask));
        s.offset ? f.Enable(GL_POLYGON_OFFSET_FILL) : f.Disable(GL_POLYGON_OFFSET_FILL);
        f.PolygonOffset(s.offsetFactor, s.offsetUnits);
        for (int k = 0; k < 6; ++k)
            (s.clipDistances & (1 << k)) ? f.Enable(GL_CLIP_DISTANCE0 + static_cast<unsigned>(k))
                                         : f.Disable(GL_CLIP_DISTANCE0 + static_cast<unsigned>(k));
        // The array bound once by SameProgramsFrame holds the vertices of all passes; this draws
        // the range that belongs to the step.
        f.DrawArrays(GL_TRIANGLES, step.firstVertex, step.vertexCount);
    }

    bool BuildMinimal(std::string& error) {
        const gl::Functions& f = recorder->real;
        const unsigned vs = CompileShader(f, GL_VERTEX_SHADER,
                                          "#version 330 core\n"
                                          "layout(location = 0) in vec4 position;\n"
                                          "void main() { gl_Position = position; }\n");
        const unsigned fs = CompileShader(f, GL_FRAGMENT_SHADER,
                                          "#version 330 core\n"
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
        // its own size, so both programs fill the same pixels.
        std::vector<float> all;
        for (const auto& [size, positions] : recorder->positions) {
            Target t;
            t.width = size.first;
            t.height = size.second;
            // Taken before this size's positions are appended: if the first size has 300 vertices,
            // the range of the second starts at 300.
            t.first = static_cast<int>(all.size() / 4);
            t.count = static_cast<int>(positions.size() / 4);
            all.insert(all.end(), positions.begin(), positions.end());
            unsigned buffers[2] = {};
            // Renderbuffers are enough, since nothing samples these pictures. Colour and depth
            // with stencil are made anew for each size.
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
            // The window is recognised by its size alone: the target of 800 x 600 is the one
            // MinimalFrame reads back.
            if (t.width == FrameWidth && t.height == FrameHeight)
                windowTarget_ = t.fbo;
            targets_.push_back(t);
        }
        // GL does not hand out 0 as a framebuffer name, so 0 means that no recorded draw had the
        // window's size.
        if (windowTarget_ == 0) {
            error = "the engine's frame drew nothing into the window (" + std::to_string(recorder->draws) +
                    " triangle draws recorded)";
            return false;
        }
        f.GenVertexArrays(1, &minimalVao_);
        f.BindVertexArray(minimalVao_);
        f.GenBuffers(1, &minimalVbo_);
        f.BindBuffer(GL_ARRAY_BUFFER, minimalVbo_);
        f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(float)), all.data(), GL_STATIC_DRAW);
        // Stride 0 means tightly packed, here 16 bytes a vertex. The vertex array remembers the
        // buffer bound at this moment, so a frame has to bind only the array.
        f.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        f.EnableVertexAttribArray(0);
        f.BindVertexArray(0);
        return true;
    }

    bool BuildSamePrograms(std::string& error) {
        const gl::Functions& f = recorder->real;
        const std::vector<float>& v = recorder->vertices;
        if (v.empty()) {
            error = "the engine's frame drew no triangles";
            return false;
        }
        f.GenVertexArrays(1, &peerVao_);
        f.BindVertexArray(peerVao_);
        f.GenBuffers(1, &peerVbo_);
        f.BindBuffer(GL_ARRAY_BUFFER, peerVbo_);
        f.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        // 36 floats of 4 bytes: each vertex starts 144 bytes after the one before.
        const int stride = VertexFloats * static_cast<int>(sizeof(float));
        // position, D0, D1, T0..T3, fog with eye depth, clip distances 0-3 and 4-5.
        const struct {
            // Both count floats. The sizes add up to 36, and each offset is the sum of the sizes
            // before it: the fog and depth pair starts at float 28, which the loop below turns
            // into byte 112.
            int size, offset;
        } attributes[] = {{4, 0}, {4, 4}, {4, 8}, {4, 12}, {4, 16}, {4, 20}, {4, 24}, {2, 28}, {4, 30}, {2, 34}};
        for (unsigned a = 0; a < std::size(attributes); ++a) {
            f.VertexAttribPointer(a, attributes[a].size, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(attributes[a].offset) * 4));
            f.EnableVertexAttribArray(a);
        }
        f.BindVertexArray(0);
        f.GenSamplers(4, peerSamplers_);
        return true;
    }

    struct Target {
        // `first` and `count` are vertices within the one buffer that all sizes share.
        int width = 0, height = 0, first = 0, count = 0;
        unsigned fbo = 0;
    };
    struct Saved {
        int program = 0, vao = 0, fbo = 0, viewport[4] = {};
    } saved_;
    std::unique_ptr<Recorder> recorder_;
    std::vector<Target> targets_;
    unsigned minimalProgram_ = 0, minimalVao_ = 0, minimalVbo_ = 0, windowTarget_ = 0;
    unsigned peerVao_ = 0, peerVbo_ = 0, peerSamplers_[4] = {}, backBufferFbo_ = 0;
    uint64_t callsPerFrame_ = 0, drawsPerFrame_ = 0;
    std::vector<uint8_t> pixels;
};

DemoFrame* scene = nullptr; // kept for the whole run: the GL driver outlives the benchmarks

DemoFrame* Scene() {
    // Makes the set-up happen once even if it fails: later calls then return null at once, without
    // a second attempt or a second message.
    static bool tried = false;
    if (tried)
        return scene;
    tried = true;
    auto* s = new DemoFrame;
    std::string error;
    if (!s->Start(false, true, error)) {
        std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "bench_frame: %zu triangles in %zu draws recorded as %zu passes (%zu point or line draws "
                 "left out)\n",
                 s->Triangles(), recorder->draws, s->Passes(), recorder->skipped);
    for (const auto& [size, target] : recorder->targets)
        std::fprintf(stderr, "bench_frame:   viewport %dx%d: %zu draws, %zu triangles, %.1f ms\n", size.first,
                     size.second, target.draws, target.triangles, target.ms);
    std::fprintf(stderr, "bench_frame:   slowest: draw %zu of the frame, %zu triangles, %.1f ms\n",
                 recorder->slowest.number, recorder->slowest.triangles, recorder->slowest.ms);
    scene = s;
    return scene;
}

void RunFrames(benchmark::State& state, void (DemoFrame::*frame)()) {
    // The first benchmark to get here sets up the level and makes the recording. That happens
    // before the timed loop, so it is in no benchmark's time.
    DemoFrame* s = Scene();
    if (!s) {
        state.SkipWithError("the demo level could not be set up");
        return;
    }
    for (auto _ : state)
        (s->*frame)();
    state.counters["triangles"] = static_cast<double>(s->Triangles());
}

void BM_EngineFrame(benchmark::State& state) {
    RunFrames(state, &DemoFrame::EngineFrame);
}
void BM_SameProgramsFrame(benchmark::State& state) {
    RunFrames(state, &DemoFrame::SameProgramsFrame);
}
void BM_MinimalFrame(benchmark::State& state) {
    RunFrames(state, &DemoFrame::MinimalFrame);
}

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameProgramsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalFrame)->Unit(benchmark::kMillisecond);

// Takes a copy, so the caller's order survives the sort. With an even count it returns the upper
// of the two middle values: 1, 2, 3 and 9 give 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <class F> double TimeMs(F&& frame) {
    const double start = NowMs();
    frame();
    return NowMs() - start;
}

// The engine's frame and the same-programs peer's in turns, so that both see the same load of the machine.
void PrintSameProgramsRatio(DemoFrame& s) {
    std::vector<double> engine, peer;
    for (int round = 0; round < RatioRounds; ++round) {
        engine.push_back(TimeMs([&] { s.EngineFrame(); }));
        peer.push_back(TimeMs([&] { s.SameProgramsFrame(); }));
    }
    // A ratio of the two medians, not a median of the ratios of each round: 12 ms against 10 ms
    // prints 1.20, which is 20% beyond the peer.
    std::printf("same-programs ratio: %.2f (engine %.1f ms, same programs %.1f ms, medians of %d)\n",
                Median(engine) / Median(peer), Median(engine), Median(peer), RatioRounds);
    std::printf("GL calls per draw: %.1f (%llu calls, %llu draws a frame)\n", s.CallsPerDraw(),
                static_cast<unsigned long long>(s.CallsPerFrame()), static_cast<unsigned long long>(s.DrawsPerFrame()));
}

// Counts only the time the calling thread spends on a processor. Waiting and the work of other
// threads are left out, so it can be well below the wall time of the same frame.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// With `cpu`, also the game thread's own processor time per frame: what the engine and the driver's vertex side
// cost on it, against the wall time that includes the rasteriser threads' pixel work.
void PrintDemoFrames(DemoFrame& s, const char* detail, bool cpu = false) {
    std::vector<double> times, cpuTimes;
    for (int i = 0; i < DemoFrames; ++i) {
        const double cpuStart = ThreadCpuMs();
        // The processor time is read outside the wall clock's span and is gathered for every
        // frame; `cpu` decides only whether it is printed.
        times.push_back(TimeMs([&] { s.EngineFrame(); }));
        cpuTimes.push_back(ThreadCpuMs() - cpuStart);
    }
    // max_element needs at least one value to point at; DemoFrames being above zero guarantees it.
    std::printf("demo %dx%d %s: median %.1f ms, worst %.1f ms\n", FrameWidth, FrameHeight, detail, Median(times),
                *std::max_element(times.begin(), times.end()));
    if (cpu)
        std::printf("demo %dx%d %s: game thread %.1f ms of processor time a frame (median)\n", FrameWidth, FrameHeight,
                    detail, Median(cpuTimes));
}

// Only the low-detail frames, for profiling them alone: no benchmarks, no recording.
int RunLowOnly() {
    DemoFrame low;
    std::string error;
    // Low detail and no recording: the GL table stays as the device filled it, so no hook or
    // counter adds to the frames.
    if (!low.Start(true, false, error)) {
        std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
        return 1;
    }
    PrintDemoFrames(low, "low", true);
    low.Stop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Looked at before the benchmark library sees the arguments, because it would report this one
    // as unrecognised. The option counts only when it stands alone.
    if (argc == 2 && std::strcmp(argv[1], "--low_only") == 0)
        return RunLowOnly();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    // Returns the level the benchmarks used, or sets it up now if a filter left all of them out.
    DemoFrame* s = Scene();
    if (s == nullptr)
        return 1;
    PrintSameProgramsRatio(*s);
    PrintDemoFrames(*s, "default");
    // Puts the results out before the level is torn down.
    std::fflush(stdout);
    s->Stop();
    delete s;
    // Scene() would otherwise go on returning the deleted object; from here on it returns null.
    scene = nullptr;
    // Another level with the low settings: they are read as its terrain and water are made.
    DemoFrame low;
    std::string error;
    if (!low.Start(true, false, error)) {
        std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
        return 1;
    }
    PrintDemoFrames(low, "low");
    low.Stop();
    benchmark::Shutdown();
    return 0;
}
