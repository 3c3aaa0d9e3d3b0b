/*
 * Carries out the device's drawing with an OpenGL 3.3 core context in an SDL window. State setters
 * mark bits in dirty_; BackendDraw then binds the target, sends the changed states, recomputes the
 * uniform values, picks or links a program and issues the draw. ContextCache remembers what the
 * context holds, so code that changes GL state must go through it or invalidate it. Pictures are
 * drawn into an offscreen back buffer with its top row first, and BackendPresent blits that to the
 * window. The context is created and released on one thread and made current where drawing
 * happens, which is why the back buffer is made late.
 */
#include "platform/gfx/gldevice.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/formats.h"
#include "platform/gfx/unmanagedfullscreen.h"

namespace platform::gfx {

namespace {

// These are the enum values of the S3TC texture extension, which lies outside core OpenGL 3.3.
// GlFormatOf hands them out only when the device keeps compressed formats compressed.
constexpr unsigned GlDxt1 = 0x83F1; // COMPRESSED_RGBA_S3TC_DXT1: DXT1 with its one-bit alpha
constexpr unsigned GlDxt3 = 0x83F2;
constexpr unsigned GlDxt5 = 0x83F3;
// Texture uploads bind on this unit. The stages draw from units 0 to 3, so an upload leaves the
// bindings recorded in boundTextures_ as they are.
constexpr unsigned UploadUnit = 7;

// How a texture format is stored and fed to GL. An internal format of 0 means that the format
// cannot be a texture, which NewTexture checks before it makes one. The swizzle says which stored
// channel, or constant, a shader reads for red, green, blue and alpha.
struct GlFormat {
    unsigned internal = 0, format = 0, type = 0;
    int swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
};

// Maps a format to its GL storage. Assigning a braced list to g also resets the swizzle to red,
// green, blue, alpha, so opaque() and the other swizzle changes have to come after that
// assignment. Depth and index formats fall to the default and keep internal at 0.
GlFormat GlFormatOf(Format f, bool s3tc) {
    GlFormat g;
    auto opaque = [&] { g.swizzle[3] = GL_ONE; };
    switch (f) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
        // An ARGB word lies in memory as blue, green, red, alpha, which is what GL_BGRA with
        // unsigned bytes reads, so pixels go up without reordering. X8R8G8B8 has the same storage
        // but reads its alpha as 1, whatever the top byte holds.
        g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        if (f == Format::X8R8G8B8) {
            opaque();
        }
        break;
    case Format::R5G6B5:
        g = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        break;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
        g = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        if (f == Format::X1R5G5B5) {
            opaque();
        }
        break;
    case Format::A4R4G4B4:
    case Format::X4R4G4B4:
        g = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        if (f == Format::X4R4G4B4) {
            opaque();
        }
        break;
    case Format::A8:
        // The single channel is stored as red. A shader then reads black with the stored value as
        // alpha: a byte of 128 gives (0, 0, 0, 0.502).
        g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        g.swizzle[0] = g.swizzle[1] = g.swizzle[2] = GL_ZERO;
        g.swizzle[3] = GL_RED;
        break;
    case Format::L8:
        // The stored red channel is read for all three colours and alpha reads as 1: a byte of 128
        // gives (0.502, 0.502, 0.502, 1).
        g = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        g.swizzle[1] = g.swizzle[2] = GL_RED;
        g.swizzle[3] = GL_ONE;
        break;
    case Format::Dxt1:
    case Format::Dxt3:
    case Format::Dxt5:
        if (s3tc) {
            g.internal = f == Format::Dxt1 ? GlDxt1 : f == Format::Dxt3 ? GlDxt3 : GlDxt5;
            g.compressed = true;
        } else {
            // Decoded on upload.
            g = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        }
        break;
    default:
        break;
    }
    return g;
}

// Cmp::Always shares the default with values outside the enum, so an unset state of 0 lets
// everything pass.
unsigned GlCompare(uint32_t cmp) {
    switch (static_cast<Cmp>(cmp)) {
    case Cmp::Never:
        return GL_NEVER;
    case Cmp::Less:
        return GL_LESS;
    case Cmp::Equal:
        return GL_EQUAL;
    case Cmp::LessEqual:
        return GL_LEQUAL;
    case Cmp::Greater:
        return GL_GREATER;
    case Cmp::NotEqual:
        return GL_NOTEQUAL;
    case Cmp::GreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Blend::One shares the default with numbers outside the enum, so an unknown factor leaves its
// colour unscaled.
unsigned GlBlend(uint32_t b) {
    switch (static_cast<Blend>(b)) {
    case Blend::Zero:
        return GL_ZERO;
    case Blend::SrcColor:
        return GL_SRC_COLOR;
    case Blend::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha:
        return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha:
        return GL_DST_ALPHA;
    case Blend::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor:
        return GL_DST_COLOR;
    case Blend::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

// The names cross over here: GL_INCR and GL_DECR stop at the ends of the range and so serve the
// saturating operations, while the wrapping Incr and Decr need the _WRAP forms. An unknown value
// keeps the stencil as it is.
unsigned GlStencilOp(uint32_t op) {
    switch (static_cast<StencilOp>(op)) {
    case StencilOp::Zero:
        return GL_ZERO;
    case StencilOp::Replace:
        return GL_REPLACE;
    case StencilOp::IncrSat:
        return GL_INCR;
    case StencilOp::DecrSat:
        return GL_DECR;
    case StencilOp::Invert:
        return GL_INVERT;
    case StencilOp::Incr:
        return GL_INCR_WRAP;
    case StencilOp::Decr:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// TriangleList takes the default. The enum's numbers differ from GL's, so a cast would not do:
// TriangleList is 4, while GL_TRIANGLE_STRIP is 5 and also TriangleStrip's value only by
// coincidence.
unsigned GlPrimitive(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::PointList:
        return GL_POINTS;
    case PrimitiveType::LineList:
        return GL_LINES;
    case PrimitiveType::LineStrip:
        return GL_LINE_STRIP;
    case PrimitiveType::TriangleStrip:
        return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// Clamp goes to the edge texel and never mixes in the border colour; that is left to Border. Wrap
// and unknown values repeat the texture.
unsigned GlAddress(uint32_t a) {
    switch (static_cast<TextureAddress>(a)) {
    case TextureAddress::Mirror:
        return GL_MIRRORED_REPEAT;
    case TextureAddress::Clamp:
        return GL_CLAMP_TO_EDGE;
    case TextureAddress::Border:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// Points and wireframe draw the polygons' corners or edges; anything else fills them.
unsigned GlPolygonMode(uint32_t fillMode) {
    switch (static_cast<FillMode>(fillMode)) {
    case FillMode::Point:
        return GL_POINT;
    case FillMode::Wireframe:
        return GL_LINE;
    default:
        return GL_FILL;
    }
}

// Calls `apply` and records `value` only when the context holds another value. Some states pack a few values into
// one word, so that each group of states is compared at once.
template <class Apply> void SetWhenChanged(int64_t& known, int64_t value, Apply apply) {
    // Unknown is held as -1. The values passed in are GL enums or masks widened from 32 bits, none
    // of them negative, so an unknown state never compares equal and the first call after Forget
    // sends it.
    if (known != value) {
        apply();
        known = value;
    }
}

// Mesa's renderers that compute pixels on the processor name themselves so.
bool IsSoftwareRenderer(const std::string& renderer) {
    // Searched as a part of the string, because the renderer's name is usually followed by details
    // such as the compiler library and the vector width.
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(name) != std::string::npos)
            return true;
    return false;
}

// Unpacks an ARGB word into the order red, green, blue, alpha that GL takes. For example
// 0x80FF0000 gives (1, 0, 0, 0.502).
void ColorToFloats(uint32_t c, float out[4]) {
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

void ColorValueToFloats(const ColorValue& c, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Row vector times the upper 3x3 (directions) or the whole matrix (points).
Vector3 TransformDir(const Vector3& v, const Matrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}
Vector3 TransformPoint(const Vector3& v, const Matrix& m) {
    // A point also gets the translation, which stands in the fourth row. Light directions go
    // through TransformDir alone, so moving the camera does not change them.
    Vector3 r = TransformDir(v, m);
    return {r.x + m.m[3][0], r.y + m.m[3][1], r.z + m.m[3][2]};
}

// The inverse transpose of a 3x3 block, which carries normals through a transform with scaling.
void NormalMatrix(const Matrix& m, float out[9]) {
    const float a = m.m[0][0], b = m.m[0][1], c = m.m[0][2];
    const float d = m.m[1][0], e = m.m[1][1], f = m.m[1][2];
    const float g = m.m[2][0], h = m.m[2][1], i = m.m[2][2];
    // The nine cofactors by rows, with their signs worked in. For a scale by (2, 1, 1) they are 1,
    // 2 and 2 on the diagonal, the determinant is 2, and the result is (0.5, 1, 1): normals shrink
    // along the axis on which the shape grows.
    float cof[9] = {e * i - f * h,    -(d * i - f * g), d * h - e * g,    -(b * i - c * h), a * i - c * g,
                    -(a * h - b * g), b * f - c * e,    -(a * f - c * d), a * e - b * d};
    float det = a * cof[0] + b * cof[1] + c * cof[2];
    // A matrix that flattens space has no inverse. The cofactors are then used unscaled instead of
    // being divided by a value near zero, which would give infinities.
    float k = std::fabs(det) > 1e-20f ? 1.0f / det : 1.0f;
    // (M^-1)^T is the cofactor matrix over the determinant; stored by rows, as matrices are.
    for (int n = 0; n < 9; ++n) {
        out[n] = cof[n] * k;
    }
}

// Indices into a program's table of uniform locations. UniformNames below is read with the same
// indices, so a new entry must be put at the same place in both lists, before UCount.
enum U {
    uScreen,
    uViewportRect,
    uDepthRange,
    uClipPlane,
    uPointSize,
    uWorld,
    uWorldView,
    uProj,
    uNormalMatrix,
    uLighting,
    uLightCount,
    uLightType,
    uLightDiffuse,
    uLightSpecular,
    uLightAmbient,
    uLightPos,
    uLightDir,
    uLightAtt,
    uLightSpot,
    uMatDiffuse,
    uMatAmbient,
    uMatSpecular,
    uMatEmissive,
    uMatPower,
    uGlobalAmbient,
    uMatSource,
    uSpecularEnable,
    uNormalize,
    uLocalViewer,
    uFogVertexMode,
    uRangeFog,
    uFogParams,
    uTexIndex,
    uTexGen,
    uTexCount,
    uTexMatrix,
    uTexDim,
    uPointScale,
    uPointScaleABC,
    uVsConst,
    uFogMode,
    uFogColor,
    uAlphaFunc,
    uAlphaRef,
    uTFactor,
    uPsConst,
    uFogUseZ,
    uWrap,
    UCount
};

// The GLSL names in the order of the enum above. The vertex constants are called plain "c" in the
// shaders, while the pixel constants are "uPsConst". A name that a program lacks gets location -1
// and is then skipped at upload.
const char* const UniformNames[UCount] = {
    "uScreen",      "uViewportRect",   "uDepthRange",   "uClipPlane",     "uPointSize",
    "uWorld",       "uWorldView",      "uProj",         "uNormalMatrix",  "uLighting",
    "uLightCount",  "uLightType",      "uLightDiffuse", "uLightSpecular", "uLightAmbient",
    "uLightPos",    "uLightDir",       "uLightAtt",     "uLightSpot",     "uMatDiffuse",
    "uMatAmbient",  "uMatSpecular",    "uMatEmissive",  "uMatPower",      "uGlobalAmbient",
    "uMatSource",   "uSpecularEnable", "uNormalize",    "uLocalViewer",   "uFogVertexMode",
    "uRangeFog",    "uFogParams",      "uTexIndex",     "uTexGen",        "uTexCount",
    "uTexMatrix",   "uTexDim",         "uPointScale",   "uPointScaleABC", "c",
    "uFogMode",     "uFogColor",       "uAlphaFunc",    "uAlphaRef",      "uTFactor",
    "uPsConst",     "uFogUseZ",        "uWrap",
};
static_assert(UCount <= 64);

} // namespace

namespace {

// How many elements of a uniform array a program keeps (the compiler drops those after the last one it reads), when
// their locations follow each other from the first; 0 when they do not (the array is then uploaded whole).
int ActiveArraySize(const gl::Functions& f, unsigned program, const char* firstElement, int firstLocation,
                    int declared) {
    // The program does not read the array at all. The caller's upload tests the same location and
    // sends nothing, so the 0 is not taken there as a request to upload the whole array.
    if (firstLocation < 0)
        return 0;
    int count = 0;
    f.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    // The base name for "c[0]" is "c". GL may list an array under either spelling, so both are
    // compared below.
    const std::string base(firstElement, std::strlen(firstElement) - 3); // without "[0]"
    for (int i = 0; i < count; ++i) {
        char name[64] = {};
        int size = 0;
        unsigned type = 0;
        f.GetActiveUniform(program, static_cast<unsigned>(i), sizeof name - 1, nullptr, &size, &type, name);
        if (base != name && std::string(name) != firstElement)
            continue;
        // Held between 1 and the declared length, since the size is used to build an element name
        // and later as the number of registers to compare and send.
        size = std::clamp(size, 1, declared);
        // Tests the last active element. With 20 active registers and the first at location 40,
        // "c[19]" has to be at 59; otherwise 0 is returned and UploadConstants sends the array
        // whole.
        const std::string last = base + "[" + std::to_string(size - 1) + "]";
        return f.GetUniformLocation(program, last.c_str()) == firstLocation + size - 1 ? size : 0;
    }
    return 0;
}

} // namespace

// One full set of shader inputs. The device owns one that the Compute functions fill from its
// states, and each linked program has another recording what was last sent to it. Members are
// compared as bytes, so their layout must match what the GL upload calls read.
struct GlDevice::Uniforms {
    float screen[4], viewportRect[4], depthRange[2], clipPlanes[6][4], pointSize[3];
    Matrix world, worldView, proj;
    float normal[9];
    // The light arrays have room for 8 lights, packed from element 0; only the first lightCount
    // entries carry meaning.
    int lighting, lightCount, lightType[8];
    float lightDiffuse[8][4], lightSpecular[8][4], lightAmbient[8][4], lightPos[8][3], lightDir[8][3];
    // lightAtt holds the three attenuation factors and then the range. lightSpot holds the cosine
    // of half the inner cone angle, the cosine of half the outer one, the falloff and an unused 0.
    float lightAtt[8][4], lightSpot[8][4];
    float matDiffuse[4], matAmbient[4], matSpecular[4], matEmissive[4], matPower, globalAmbient[4];
    int matSource[4];
    int specularEnable, normalize, localViewer, fogVertexMode, rangeFog;
    float fogParams[3];
    int texIndex[4], texGen[4], texCount[4];
    Matrix texMatrix[4];
    // The number of components that the vertex layout supplies for each of the eight coordinate
    // sets, 0 where a set is absent.
    int texDim[8];
    int pointScale;
    float pointScaleAbc[3];
    int fogMode, fogUseZ;
    float fogColor[3];
    int alphaFunc, alphaRef;
    float tfactor[4];
    // These three are never uploaded. CurrentFragmentShader turns them into the variant of the
    // fragment shader, so a change in them leads to another program and not to another uniform
    // value.
    int specularAdd, texDivide[4], pointSprite;
    int wrap[4];
    // Not uploaded either: true when a stage has wrap flags, which makes BackendDraw ask for the
    // program with the geometry stage when it draws triangles.
    bool wrapAny;
};

// Sends a program the uniform values that differ from what it holds (`held`, which then holds them too); on the
// first upload (`first`) every value. A uniform the program does not have (no location) is skipped.
struct GlDevice::UniformWriter {
    // The writer lives only for one UploadUniforms call and borrows the device's functions, the
    // program's location table and its record of sent values. The program must be the one in use,
    // because the glUniform calls act on that one.
    const gl::Functions& gl;
    const int* loc;
    bool first;
    Uniforms& held;

    // Compares bytes and copies the new value at once, so a true result obliges the caller to send
    // it. By bytes 0.0 and -0.0 differ, which costs one needless upload, and an unchanged NaN
    // counts as equal.
    template <class T> bool Changed(const T& value, T& was) const {
        if (!first && std::memcmp(&value, &was, sizeof value) == 0)
            return false;
        std::memcpy(&was, &value, sizeof value);
        return true;
    }
    // n elements of an array member.
    template <class T> bool ChangedN(const T* value, T* was, int n) const {
        // Only the first n elements are compared and recorded; whatever the record holds after
        // them stays.
        const size_t bytes = sizeof *value * static_cast<size_t>(n);
        if (!first && std::memcmp(value, was, bytes) == 0)
            return false;
        std::memcpy(was, value, bytes);
        return true;
    }
    void Int(int id, const int& v, int& was) const {
        // The location is tested first on purpose: for a uniform the program lacks, the record is
        // left alone, so it only ever takes values that really go out. The other senders below
        // keep the same order.
        if (loc[id] >= 0 && Changed(v, was))
            gl.Uniform1i(loc[id], v);
    }
    void Ints(int id, int n, const int* v, int* was) const {
        if (loc[id] >= 0 && ChangedN(v, was, n))
            gl.Uniform1iv(loc[id], n, v);
    }
    void Float(int id, const float& v, float& was) const {
        if (loc[id] >= 0 && Changed(v, was))
            gl.Uniform1f(loc[id], v);
    }
    void Vec3s(int id, int n, const float* v, float* was) const {
        if (loc[id] >= 0 && ChangedN(v, was, 3 * n))
            gl.Uniform3fv(loc[id], n, v);
    }
    void Vec4s(int id, int n, const float* v, float* was) const {
        if (loc[id] >= 0 && ChangedN(v, was, 4 * n))
            gl.Uniform4fv(loc[id], n, v);
    }
    void Matrices(int id, int n, const Matrix* m, Matrix* was) const {
        // Sent without transposing. Each stored row becomes a GLSL column, so M * v in a shader
        // gives the same result as the row vector v times the stored matrix.
        if (loc[id] >= 0 && ChangedN(m, was, n))
            gl.UniformMatrix4fv(loc[id], n, GL_FALSE, &m->m[0][0]);
    }

    // One function for each group of values. The array senders take the address of the first
    // number, since GL reads the elements as one packed run.
    void SendViewport(const Uniforms& u) const {
        Vec4s(uScreen, 1, u.screen, held.screen);
        Vec4s(uViewportRect, 1, u.viewportRect, held.viewportRect);
        if (loc[uDepthRange] >= 0 && Changed(u.depthRange, held.depthRange))
            gl.Uniform2fv(loc[uDepthRange], 1, u.depthRange);
        Vec4s(uClipPlane, MaxClipPlanes, &u.clipPlanes[0][0], &held.clipPlanes[0][0]);
        Vec3s(uPointSize, 1, u.pointSize, held.pointSize);
    }
    void SendTransforms(const Uniforms& u) const {
        Matrices(uWorld, 1, &u.world, &held.world);
        Matrices(uWorldView, 1, &u.worldView, &held.worldView);
        Matrices(uProj, 1, &u.proj, &held.proj);
        if (loc[uNormalMatrix] >= 0 && Changed(u.normal, held.normal))
            gl.UniformMatrix3fv(loc[uNormalMatrix], 1, GL_FALSE, u.normal);
    }
    // Only the lights in use: the elements past them are never read.
    void SendLights(const Uniforms& u) const {
        Int(uLighting, u.lighting, held.lighting);
        // The count goes out even when it is 0, so a program that last drew with lights stops
        // reading them; only the arrays are then left out.
        Int(uLightCount, u.lightCount, held.lightCount);
        if (u.lightCount <= 0)
            return;
        const int n = u.lightCount;
        Ints(uLightType, n, u.lightType, held.lightType);
        Vec4s(uLightDiffuse, n, &u.lightDiffuse[0][0], &held.lightDiffuse[0][0]);
        Vec4s(uLightSpecular, n, &u.lightSpecular[0][0], &held.lightSpecular[0][0]);
        Vec4s(uLightAmbient, n, &u.lightAmbient[0][0], &held.lightAmbient[0][0]);
        Vec3s(uLightPos, n, &u.lightPos[0][0], &held.lightPos[0][0]);
        Vec3s(uLightDir, n, &u.lightDir[0][0], &held.lightDir[0][0]);
        Vec4s(uLightAtt, n, &u.lightAtt[0][0], &held.lightAtt[0][0]);
        Vec4s(uLightSpot, n, &u.lightSpot[0][0], &held.lightSpot[0][0]);
    }
    void SendMaterial(const Uniforms& u) const {
        Vec4s(uMatDiffuse, 1, u.matDiffuse, held.matDiffuse);
        Vec4s(uMatAmbient, 1, u.matAmbient, held.matAmbient);
        Vec4s(uMatSpecular, 1, u.matSpecular, held.matSpecular);
        Vec4s(uMatEmissive, 1, u.matEmissive, held.matEmissive);
        Float(uMatPower, u.matPower, held.matPower);
        Vec4s(uGlobalAmbient, 1, u.globalAmbient, held.globalAmbient);
        if (loc[uMatSource] >= 0 && Changed(u.matSource, held.matSource))
            gl.Uniform4iv(loc[uMatSource], 1, u.matSource);
        Int(uSpecularEnable, u.specularEnable, held.specularEnable);
        Int(uNormalize, u.normalize, held.normalize);
        Int(uLocalViewer, u.localViewer, held.localViewer);
    }
    void SendVertexFog(const Uniforms& u) const {
        Int(uFogVertexMode, u.fogVertexMode, held.fogVertexMode);
        Int(uRangeFog, u.rangeFog, held.rangeFog);
        Vec3s(uFogParams, 1, u.fogParams, held.fogParams);
    }
    void SendTextureCoords(const Uniforms& u) const {
        Ints(uTexIndex, 4, u.texIndex, held.texIndex);
        Ints(uTexGen, 4, u.texGen, held.texGen);
        Ints(uTexCount, 4, u.texCount, held.texCount);
        Matrices(uTexMatrix, 4, u.texMatrix, held.texMatrix);
        // Eight entries, one for each coordinate set of the vertex, where the lines above send one
        // for each of the four stages.
        Ints(uTexDim, 8, u.texDim, held.texDim);
    }
    void SendPointScale(const Uniforms& u) const {
        Int(uPointScale, u.pointScale, held.pointScale);
        Vec3s(uPointScaleABC, 1, u.pointScaleAbc, held.pointScaleAbc);
    }
    // Pixel fog, the alpha test and the texture factor.
    void SendPixelStates(const Uniforms& u) const {
        Int(uFogMode, u.fogMode, held.fogMode);
        Int(uFogUseZ, u.fogUseZ, held.fogUseZ);
        Vec3s(uFogColor, 1, u.fogColor, held.fogColor);
        Int(uAlphaFunc, u.alphaFunc, held.alphaFunc);
        Int(uAlphaRef, u.alphaRef, held.alphaRef);
        Vec4s(uTFactor, 1, u.tfactor, held.tfactor);
    }
    void SendTextureWrap(const Uniforms& u) const { Ints(uWrap, 4, u.wrap, held.wrap); }
};

// What the device last set in the context, so that a state is sent only when it changes. Unknown (-1, or `known`
// false) after ForgetContextState and at the start.
struct GlDevice::ContextCache {
    // Indices into caps and CapNames, not GL enums. Clip0 stands for six neighbouring entries, so
    // Clip0 + i is clip plane i and Multisample starts after the sixth.
    enum Cap {
        DepthTest,
        Blend,
        CullFace,
        OffsetFill,
        OffsetLine,
        OffsetPoint,
        StencilTest,
        Clip0,
        Multisample = Clip0 + MaxClipPlanes,
        Scissor,
        CapCount
    };
    // In the order of Cap, with the six clip distances written out; adding a capability means
    // adding it at the same place in both.
    static constexpr unsigned CapNames[CapCount] = {GL_DEPTH_TEST,
                                                    GL_BLEND,
                                                    GL_CULL_FACE,
                                                    GL_POLYGON_OFFSET_FILL,
                                                    GL_POLYGON_OFFSET_LINE,
                                                    GL_POLYGON_OFFSET_POINT,
                                                    GL_STENCIL_TEST,
                                                    GL_CLIP_DISTANCE0,
                                                    GL_CLIP_DISTANCE0 + 1,
                                                    GL_CLIP_DISTANCE0 + 2,
                                                    GL_CLIP_DISTANCE0 + 3,
                                                    GL_CLIP_DISTANCE0 + 4,
                                                    GL_CLIP_DISTANCE0 + 5,
                                                    GL_MULTISAMPLE,
                                                    GL_SCISSOR_TEST};
    // -1 unknown, 0 off, 1 on.
    int caps[CapCount];
    // Held in 64 bits so that -1 cannot be mistaken for a real 32-bit value: a stencil write mask
    // of 0xFFFFFFFF becomes 4294967295 here and stays distinct from unknown.
    int64_t depthFunc, depthMask, blendFunc, blendEquation, cullFace, polygonMode, colorMask, stencilWriteMask;
    // States that consist of several numbers, or of floats, have no spare value for unknown and
    // carry a flag instead.
    bool offsetKnown, stencilFuncKnown, stencilOpKnown, viewportKnown;
    float offsetUnits;
    unsigned stencilFunc[3], stencilOp[3];
    Viewport viewport;
    int64_t activeUnit, arrayBuffer, elementBuffer, vao, program;
    // All that one vertex attribute was last set to. SetupAttributes builds the wanted record and
    // compares it with this one as a whole, so a member added here must also be filled in there.
    struct Attribute {
        bool known = false;
        bool enabled = false;
        unsigned buffer = 0;
        int size = 0;
        unsigned type = 0;
        unsigned char normalized = 0;
        int stride = 0;
        uintptr_t offset = 0;
        bool operator==(const Attribute&) const = default;
    } attributes[reg::Count];
    // The parameters last sent to the sampler object of one stage. While known is false each of
    // them is sent again, whatever the numbers here say.
    struct Sampler {
        bool known = false;
        int wrap[3] = {};
        float border[4] = {};
        int minFilter = 0, magFilter = 0;
        float lodBias = 0, minLod = 0, anisotropy = 0;
    } samplers[MaxStages];

    ContextCache() { Forget(); }
    // Marks everything unknown without calling GL, so it may run without a current context. The
    // next use of each state sends it again.
    void Forget() {
        std::fill(std::begin(caps), std::end(caps), -1);
        depthFunc = depthMask = blendFunc = blendEquation = cullFace = polygonMode = colorMask = stencilWriteMask = -1;
        offsetKnown = stencilFuncKnown = stencilOpKnown = viewportKnown = false;
        activeUnit = arrayBuffer = elementBuffer = vao = program = -1;
        for (Attribute& a : attributes)
            a = Attribute{};
        for (Sampler& sampler : samplers)
            sampler = Sampler{};
    }
};

// ---- resources ---------------------------------------------------------------------------------------------------

namespace {

// A texture whose pixels come from the base class's system copy and go up one whole level at a
// time. It owns one GL name, and holds the device only until Free: after that gl_ is null and
// uploads do nothing.
class GlTexture final : public TextureCore {
public:
    // Makes the name and gives storage to each level of each face, with or without pixels to fill
    // it. A texture with a level missing would be incomplete and sample as black.
    GlTexture(GlDevice* device, const TextureDesc& desc) : TextureCore(device, desc), gl_(device) {
        const auto& f = gl_->Gl();
        target_ = desc.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        f.GenTextures(1, &name_);
        gl_->BindForUpload(target_, name_);
        f.TexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
        // The last level that exists: 4 levels give 3. GL's default expects a chain down to 1x1,
        // and a shorter chain would leave the texture incomplete under a mipmapping filter.
        f.TexParameteri(target_, GL_TEXTURE_MAX_LEVEL, static_cast<int>(desc.levels) - 1);
        GlFormat g = GlFormatOf(desc.format, gl_->S3tc());
        f.TexParameteriv(target_, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
        for (uint32_t face = 0; face < Faces(); ++face) {
            for (uint32_t level = 0; level < desc.levels; ++level) {
                Upload(face, level);
            }
        }
    }
    ~GlTexture() override {
        DetachFromDevice();
        Free();
    }
    // Lets go of the GL name while the object itself lives on. The destructor calls Free again
    // later, which then finds no device and deletes nothing twice.
    void Orphan() override {
        Free();
        TextureCore::Orphan();
    }
    unsigned Name() const { return name_; }
    unsigned Target() const { return target_; }

protected:
    void UploadLevel(uint32_t face, uint32_t level) override { Upload(face, level); }

private:
    // Defines one level anew, storage and pixels together, so it serves both the constructor and
    // later changes. Needs the context current.
    void Upload(uint32_t face, uint32_t level) {
        if (!gl_ || !name_) {
            return;
        }
        const auto& f = gl_->Gl();
        gl_->BindForUpload(target_, name_);
        // The six cube faces are neighbouring GL enums in the order of CubeFace, so face 3 is the
        // negative y side.
        unsigned target = Desc().cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        uint32_t w = LevelWidth(level), h = LevelHeight(level);
        GlFormat g = GlFormatOf(Desc().format, gl_->S3tc());
        // Without a system copy, as a render target may be, null is passed: GL then reserves the
        // level and leaves its contents undefined.
        const uint8_t* data = HasSystemCopy() ? LevelData(face, level).data() : nullptr;
        // Rows follow each other without padding. A row of three 16-bit pixels is 6 bytes long,
        // and GL's default alignment of 4 would step 8 bytes and skew the picture.
        f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (g.compressed) {
            f.CompressedTexImage2D(target, static_cast<int>(level), g.internal, static_cast<int>(w),
                                   static_cast<int>(h), 0, static_cast<int>(LevelBytes(Desc().format, w, h)), data);
        } else if (GetFormatInfo(Desc().format).compressed) {
            // The device does not keep this compressed format, so the blocks become ARGB words
            // first. The vector starts as zeros; without source data the level is therefore
            // transparent black.
            std::vector<uint32_t> argb(static_cast<size_t>(w) * h);
            if (data) {
                DecodeToArgb(Desc().format, data, w, h, argb.data());
            }
            f.TexImage2D(target, static_cast<int>(level), static_cast<int>(g.internal), static_cast<int>(w),
                         static_cast<int>(h), 0, g.format, g.type, argb.data());
        } else {
            f.TexImage2D(target, static_cast<int>(level), static_cast<int>(g.internal), static_cast<int>(w),
                         static_cast<int>(h), 0, g.format, g.type, data);
        }
    }
    void Free() {
        // A name may only be deleted while its context exists; once that is gone the names went
        // with it. Clearing both members afterwards makes a second call harmless.
        if (gl_ && name_ && gl_->ContextAlive()) {
            gl_->Gl().DeleteTextures(1, &name_);
        }
        name_ = 0;
        gl_ = nullptr;
    }

    GlDevice* gl_;
    unsigned name_ = 0;
    unsigned target_ = GL_TEXTURE_2D;
};

// Vertex and index buffers alike: the base class keeps the bytes in system memory and this class
// mirrors them in a GL buffer. Uploads always read from that store, so it must hold the new bytes
// before Upload is called.
template <class Base> class GlBuffer final : public Base {
public:
    template <class... A>
    GlBuffer(GlDevice* device, unsigned target, A... args) : Base(device, args...), gl_(device), target_(target) {
        const auto& f = gl_->Gl();
        f.GenBuffers(1, &name_);
        // Index buffers are filled through the array binding too. The element binding belongs to
        // the vertex array object and would change what the next indexed draw reads.
        gl_->BindArrayBuffer(name_);
        f.BufferData(GL_ARRAY_BUFFER, this->Size(), this->Store().Data(),
                     (this->Usage() & usage::Dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }
    ~GlBuffer() override {
        this->DetachFromDevice();
        Free();
    }
    void Orphan() override {
        Free();
        Base::Orphan();
    }
    unsigned Name() const { return name_; }

protected:
    // Copies size bytes at offset from the store to GL. The flags choose how to deal with draws
    // still waiting on the old contents; with none set, the plain upload at the end leaves the
    // waiting to the driver.
    void Upload(uint32_t offset, uint32_t size, uint32_t flags) override {
        if (!gl_ || !name_ || size == 0) {
            return;
        }
        const auto& f = gl_->Gl();
        // Uploaded through the array binding, which is not part of the vertex array state.
        gl_->BindArrayBuffer(name_);
        // After this the new storage holds only what the plain upload at the end writes; the rest
        // of the buffer is undefined until it is written too. Discard wins when both flags are
        // set.
        if (flags & lock::Discard) {
            // Fresh storage: draws still queued on the old one keep their data.
            f.BufferData(GL_ARRAY_BUFFER, this->Size(), nullptr,
                         (this->Usage() & usage::Dynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        } else if (flags & lock::NoOverwrite) {
            // The caller promises not to touch what queued draws read: write without waiting for them. A plain
            // upload into a buffer that queued draws still use makes the driver finish them first (llvmpipe does
            // so for every terrain tile appended to its ring), which serialises the whole frame.
            if (void* to =
                    f.MapBufferRange(GL_ARRAY_BUFFER, offset, size,
                                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT)) {
                std::memcpy(to, this->Store().Data() + offset, size);
                // A false result means that the contents were lost while mapped, and a failed
                // mapping skips this block; both cases end in the plain upload.
                if (f.UnmapBuffer(GL_ARRAY_BUFFER))
                    return;
                // The store was lost while mapped: fall back to a plain upload.
            }
        }
        f.BufferSubData(GL_ARRAY_BUFFER, offset, size, this->Store().Data() + offset);
    }

private:
    void Free() {
        if (gl_ && name_ && gl_->ContextAlive()) {
            // Told before the deletion, because the cache may still name this buffer as bound and
            // GL may give the same name to the next one.
            gl_->BufferDeleted(name_);
            gl_->Gl().DeleteBuffers(1, &name_);
        }
        name_ = 0;
        gl_ = nullptr;
    }

    GlDevice* gl_;
    unsigned target_;
    unsigned name_ = 0;
};

using GlVertexBuffer = GlBuffer<VertexBufferCore>;
using GlIndexBuffer = GlBuffer<IndexBufferCore>;

// A depth surface in a renderbuffer: it can be drawn with but not sampled. D16 gets 16 bits
// without stencil, any other format 24 bits with 8 of stencil, and FramebufferFor picks the
// attachment point by the same test.
class GlDepthSurface final : public DepthSurfaceCore {
public:
    GlDepthSurface(GlDevice* device, uint32_t width, uint32_t height, gfx::Format format)
        : DepthSurfaceCore(device, width, height, format), gl_(device) {
        const auto& f = gl_->Gl();
        f.GenRenderbuffers(1, &name_);
        f.BindRenderbuffer(GL_RENDERBUFFER, name_);
        f.RenderbufferStorage(GL_RENDERBUFFER, format == gfx::Format::D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8,
                              static_cast<int>(width), static_cast<int>(height));
    }
    ~GlDepthSurface() override {
        DetachFromDevice();
        Free();
    }
    void Orphan() override {
        Free();
        DepthSurfaceCore::Orphan();
    }
    unsigned Name() const { return name_; }

private:
    void Free() {
        if (gl_ && name_ && gl_->ContextAlive()) {
            gl_->Gl().DeleteRenderbuffers(1, &name_);
        }
        name_ = 0;
        gl_ = nullptr;
    }
    GlDevice* gl_;
    unsigned name_ = 0;
};

// Switches the window between full screen and a window. SDL then puts the pointer back at its old place in the
// window, which takes it across the desktop by as much as the window moved (off the button just clicked); the
// player did not move the mouse, so it goes back to where it stood on the desktop.
void SetFullscreenKeepingPointer(SDL_Window* window, bool fullscreen) {
    int x = 0, y = 0;
    // Only when the pointer is over this window and not captured for relative movement; otherwise
    // moving it would take it from another program or disturb the captured motion.
    const bool keep = SDL_GetMouseFocus() == window && SDL_GetRelativeMouseMode() == SDL_FALSE;
    if (keep)
        SDL_GetGlobalMouseState(&x, &y);
    // The desktop kind of full screen keeps the display's mode and only makes the window cover it,
    // so the picture is scaled in BackendPresent.
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (keep)
        SDL_WarpMouseGlobal(x, y);
}

} // namespace

// ---- device life -------------------------------------------------------------------------------------------------

void PrepareGlWindow() {
    // SDL reads these attributes when a window is created, so this has to run before the window is
    // made. The window gets no depth, stencil or samples of its own: drawing goes to the offscreen
    // back buffer, which has them, and the window only receives the finished picture.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
}

GlDevice::GlDevice() : uniforms_(std::make_unique<Uniforms>()), cache_(std::make_unique<ContextCache>()) {
    // What OpenGL 3.3 guarantees, until a context says more.
    caps_ = Caps{};
    caps_.maxTextureWidth = caps_.maxTextureHeight = 1024;
    caps_.maxMultiSample = 4;
    caps_.s3tc = false;
}

GlDevice::~GlDevice() {
    // Done here while virtual calls still reach this class; in the base class's destructor they no
    // longer would. A device that was never created has no context and skips it.
    if (context_) {
        ReleaseDevice();
    }
    ShutdownCore();
}

// Describes display 0. When video is not started or the query fails, the size and refresh rate are
// 0. A desktop of 16 bits a pixel counts as R5G6B5 and any other depth as X8R8G8B8.
DisplayMode GlDevice::GetDesktopMode() const {
    DisplayMode out;
    SDL_DisplayMode m;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0) {
        out.width = static_cast<uint32_t>(m.w);
        out.height = static_cast<uint32_t>(m.h);
        out.refreshRate = static_cast<uint32_t>(m.refresh_rate);
        out.format = SDL_BITSPERPIXEL(m.format) == 16 ? Format::R5G6B5 : Format::X8R8G8B8;
    }
    return out;
}

// The modes of display 0 in the order SDL gives them. An error makes the count negative, which the
// loop takes as no modes; modes without a size are left out.
std::vector<DisplayMode> GlDevice::GetDisplayModes() const {
    std::vector<DisplayMode> modes;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return modes;
    }
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) {
            continue;
        }
        modes.push_back({static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h), static_cast<uint32_t>(m.refresh_rate),
                         SDL_BITSPERPIXEL(m.format) == 16 ? Format::R5G6B5 : Format::X8R8G8B8});
    }
    return modes;
}

// Creates the context, asks it what it can do and leaves it current on no thread. window_ and
// context_ are set only once nothing can fail any more, so after a failure the device still counts
// as not created.
bool GlDevice::BackendCreateDevice(void* sdlWindow, const PresentParams& params) {
    if (!sdlWindow) {
        return Fail("CreateDevice: no window");
    }
    auto* window = static_cast<SDL_Window*>(sdlWindow);
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        return Fail("CreateDevice: the window was not created for OpenGL");
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        return Fail(std::string("CreateDevice: no OpenGL 3.3 context: ") + SDL_GetError());
    }
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        return Fail(std::string("CreateDevice: cannot use the context: ") + SDL_GetError());
    }
    // GL functions can only be looked up with the context current, so this comes after MakeCurrent
    // and before the first gl_ call. It returns the name of the first function not found, or null.
    if (const char* missing = gl::Load(gl_)) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        return Fail(std::string("CreateDevice: OpenGL function missing: ") + missing);
    }
    int major = 0, minor = 0;
    gl_.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl_.GetIntegerv(GL_MINOR_VERSION, &minor);
    bool s3tc = false;
    // Clip control makes clip-space depth run from 0 to 1 as the engine's matrices expect. It is
    // core from version 4.5 on and an extension before, which the loop below looks for.
    clipControl_ = major > 4 || (major == 4 && minor >= 5);
    int extensions = 0;
    gl_.GetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    for (int i = 0; i < extensions; ++i) {
        // A core profile lists its extensions one by one; the single long string of older versions
        // is gone.
        const char* e = reinterpret_cast<const char*>(gl_.GetStringi(GL_EXTENSIONS, static_cast<unsigned>(i)));
        if (!e) {
            continue;
        }
        std::string ext = e;
        s3tc = s3tc || ext == "GL_EXT_texture_compression_s3tc";
        clipControl_ = clipControl_ || ext == "GL_ARB_clip_control";
        anisotropy_ =
            anisotropy_ || ext == "GL_EXT_texture_filter_anisotropic" || ext == "GL_ARB_texture_filter_anisotropic";
    }
    // The version or extension alone is not enough: the entry point must have been found as well,
    // since BackendMakeCurrent calls it.
    clipControl_ = clipControl_ && gl_.ClipControl;
    int value = 0;
    caps_ = Caps{};
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    // Limited to 16384 even where the driver allows more; width and height share the one limit.
    caps_.maxTextureWidth = caps_.maxTextureHeight = static_cast<uint32_t>(std::min(value, 16384));
    gl_.GetIntegerv(GL_MAX_SAMPLES, &value);
    caps_.maxMultiSample = static_cast<uint32_t>(std::clamp(value, 0, 16));
    gl_.GetIntegerv(GL_MAX_CLIP_DISTANCES, &value);
    caps_.maxUserClipPlanes = static_cast<uint32_t>(std::min(value, MaxClipPlanes));
    // Sensible values in case the query leaves the array untouched; only the upper end is used.
    float range[2] = {1, 64};
    gl_.GetFloatv(GL_POINT_SIZE_RANGE, range);
    caps_.maxPointSize = range[1];
    const char* renderer = reinterpret_cast<const char*>(gl_.GetString(GL_RENDERER));
    caps_.softwareRasterizer = renderer != nullptr && IsSoftwareRenderer(renderer);
    // A software rasteriser walks the whole footprint of an anisotropic sample at the chosen mip level; where the
    // mip chain ends before the footprint shrinks (steep views, the horizon, a triangle cut by the near plane) one
    // triangle can take minutes. It is not offered there.
    anisotropy_ = anisotropy_ && !caps_.softwareRasterizer;
    if (anisotropy_) {
        float aniso = 1;
        gl_.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &aniso);
        caps_.maxAnisotropy = static_cast<uint32_t>(aniso);
        caps_.anisotropicFilter = caps_.maxAnisotropy > 1;
    }
    // A software rasteriser decodes a compressed block again for every texel it samples: trilinear sampling reads
    // eight texels a pixel, and the decoding took a quarter of the demo's frame. Decoded once at upload instead,
    // at four bytes a texel in memory the rasteriser shares with the program anyway.
    caps_.s3tc = s3tc && !caps_.softwareRasterizer;
    // Comes after the capabilities are filled, since the largest sample count was read from this
    // very context. On refusal the context is given up again like on the other failures.
    if (!CheckMultiSample(params.backBufferFormat, params.windowed, params.multiSample)) {
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        return Fail("CreateDevice: multisampling with " + std::to_string(params.multiSample) +
                    " samples is not supported");
    }
    // A context can be current on only one thread at a time. Released here, it can be taken by
    // whichever thread calls BackendMakeCurrent.
    SDL_GL_MakeCurrent(window, nullptr);
    window_ = window;
    context_ = context;
    if (!params.windowed) {
        SetFullscreenKeepingPointer(window, true);
        CoverDisplayIfUnmanaged(window);
    }
    // Only marked: EnsureBackBuffer makes the buffer and sets the swap interval once the drawing
    // thread has the context.
    backBufferDirty_ = true;
    swapIntervalDirty_ = true;
    return true;
}

bool GlDevice::BackendResetDevice(const PresentParams& params) {
    // Compares with the parameters in force until now, so it relies on being called before the new
    // ones are stored. The window is touched only when the mode really changes; a mere change of
    // size leaves it alone.
    if (params.windowed != GetPresentParams().windowed) {
        SetFullscreenKeepingPointer(static_cast<SDL_Window*>(window_), !params.windowed);
        if (!params.windowed)
            CoverDisplayIfUnmanaged(static_cast<SDL_Window*>(window_));
    }
    // The drawing thread remakes the back buffer; this thread does not own the context.
    backBufferDirty_ = true;
    swapIntervalDirty_ = true;
    return true;
}

// Makes the context current one last time, since names can only be deleted in their own context.
// Resources let go of theirs first, then the device deletes its own, and the context goes last. A
// second call finds no context and returns.
void GlDevice::BackendReleaseDevice() {
    if (!context_) {
        return;
    }
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_));
    OrphanResources();
    DeleteGlObjects();
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    window_ = nullptr;
}

// Deletes what the device itself made and returns its members to the state before the first
// BackendMakeCurrent. The context must be current.
void GlDevice::DeleteGlObjects() {
    // This also removes the framebuffers that use the back buffer's attachments from fbos_, so the
    // loop below meets only the remaining ones.
    DestroyBackBuffer();
    for (auto& [key, fbo] : fbos_) {
        gl_.DeleteFramebuffers(1, &fbo.name);
    }
    fbos_.clear();
    for (auto& [key, p] : programs_) {
        gl_.DeleteProgram(p.name);
    }
    programs_.clear();
    for (auto* m : {&fixedVs_, &programVs_}) {
        for (auto& [key, s] : *m) {
            gl_.DeleteShader(s);
        }
        m->clear();
    }
    for (auto& [key, s] : programFs_) {
        gl_.DeleteShader(s);
    }
    programFs_.clear();
    for (auto& [key, s] : fixedFs_) {
        gl_.DeleteShader(s);
    }
    fixedFs_.clear();
    if (wrapGs_) {
        gl_.DeleteShader(wrapGs_);
        wrapGs_ = 0;
    }
    currentProgram_ = nullptr;
    currentVs_ = currentGs_ = currentFs_ = 0;
    // The vertex array, the stream buffers and the samplers are made together, so one name tells
    // whether all of them exist.
    if (vao_) {
        gl_.DeleteVertexArrays(1, &vao_);
        gl_.DeleteBuffers(1, &streamVbo_);
        gl_.DeleteBuffers(1, &streamIbo_);
        gl_.DeleteSamplers(MaxStages, samplers_);
    }
    // A zero vao_ is also the sign for BackendMakeCurrent to set up the context from the start.
    vao_ = streamVbo_ = streamIbo_ = 0;
    std::memset(samplers_, 0, sizeof samplers_);
    std::memset(boundTextures_, 0, sizeof boundTextures_);
    boundFbo_ = 0;
    cache_->Forget();
}

// Takes the context for the calling thread. On the first call for a context it makes the shared
// objects and sets the states that stay the same for its whole life; later calls only see to the
// back buffer.
bool GlDevice::BackendMakeCurrent() {
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), static_cast<SDL_GLContext>(context_)) != 0) {
        return Fail(std::string("MakeCurrent: ") + SDL_GetError());
    }
    if (!vao_) {
        cache_->Forget();
        gl_.GenVertexArrays(1, &vao_);
        // A core profile draws nothing without a vertex array object. One serves all draws, so the
        // cached attribute and element-buffer records describe it alone.
        gl_.BindVertexArray(vao_);
        cache_->vao = vao_;
        gl_.GenBuffers(1, &streamVbo_);
        gl_.GenBuffers(1, &streamIbo_);
        gl_.GenSamplers(MaxStages, samplers_);
        for (uint32_t i = 0; i < MaxStages; ++i) {
            // A bound sampler object overrides the filter and address settings of the texture on
            // that unit, so these belong to the stage and not to the texture.
            gl_.BindSampler(i, samplers_[i]);
        }
        if (clipControl_) {
            // Depth runs from 0 to 1 in clip space as the engine's projection gives it. Without
            // clip control it stays at GL's -1 to 1, and u.screen[2] tells the vertex stage so.
            gl_.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        }
        // The vertex stage writes the size of points itself; without this GL would ignore it.
        gl_.Enable(GL_PROGRAM_POINT_SIZE);
        // Row 0 of a target is the top of the picture, so point-sprite coordinates start at the lowest row.
        gl_.PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
        gl_.FrontFace(GL_CCW);
        // Nothing has been sent to this context yet, so the next draw has to apply everything.
        dirty_ = dirty::All;
        fragmentKeyDirty_ = true;
    }
    return EnsureBackBuffer();
}

void GlDevice::BackendDoneCurrent() {
    SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), nullptr);
}

void GlDevice::BindForUpload(unsigned target, unsigned name) {
    // The unit stays active afterwards, which is fine because ApplyTextures selects the unit it
    // needs through the same cache.
    ActiveUnit(UploadUnit);
    gl_.BindTexture(target, name);
}

void GlDevice::BindArrayBuffer(unsigned name) {
    if (cache_->arrayBuffer != name) {
        gl_.BindBuffer(GL_ARRAY_BUFFER, name);
        cache_->arrayBuffer = name;
    }
}

void GlDevice::BufferDeleted(unsigned name) {
    // GL unbinds a deleted buffer from the bindings of the context and of the bound vertex array; a new buffer
    // may get the same name.
    ContextCache& c = *cache_;
    // Unknown rather than 0, so that the next bind is sent whichever name it asks for.
    if (c.arrayBuffer == name)
        c.arrayBuffer = -1;
    if (c.elementBuffer == name)
        c.elementBuffer = -1;
    for (ContextCache::Attribute& a : c.attributes)
        if (a.buffer == name)
            a.known = false;
}

// For use after other code has changed the context behind the device's back. The objects are kept;
// only the belief about what is bound and set is thrown away, and the next draw sends it all
// again.
void GlDevice::ForgetContextState() {
    cache_->Forget();
    // Filled with the name 0xFFFFFFFF, which stands for unknown: neither a texture nor the 0 of an
    // empty stage equals it, so ApplyTextures binds every stage again.
    std::memset(boundTextures_, 0xFF, sizeof boundTextures_);
    boundFbo_ = 0;
    currentProgram_ = nullptr;
    currentVs_ = currentGs_ = currentFs_ = 0;
    for (auto& [key, program] : programs_)
        program.sent.reset();
    dirty_ = dirty::All;
    fragmentKeyDirty_ = true;
    // Before a context is set up there is nothing to restore; BackendMakeCurrent will do the same
    // settings.
    if (!context_ || !vao_)
        return;
    // The states from here on are not in the cache, so no draw would bring them back. They must
    // stay the same as those in BackendMakeCurrent.
    for (uint32_t i = 0; i < MaxStages; ++i)
        gl_.BindSampler(i, samplers_[i]);
    if (clipControl_)
        gl_.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    gl_.Enable(GL_PROGRAM_POINT_SIZE);
    gl_.PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    gl_.FrontFace(GL_CCW);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// cap is an index of ContextCache::Cap. An unknown state is -1 and equals neither answer, so it is
// always sent.
void GlDevice::SetCapability(int cap, bool on) {
    int& known = cache_->caps[cap];
    if (known == (on ? 1 : 0))
        return;
    known = on ? 1 : 0;
    if (on)
        gl_.Enable(ContextCache::CapNames[cap]);
    else
        gl_.Disable(ContextCache::CapNames[cap]);
}

void GlDevice::UseProgramCached(unsigned name) {
    if (cache_->program != name) {
        gl_.UseProgram(name);
        cache_->program = name;
    }
}

void GlDevice::ActiveUnit(unsigned unit) {
    if (cache_->activeUnit != unit) {
        gl_.ActiveTexture(GL_TEXTURE0 + unit);
        cache_->activeUnit = unit;
    }
}

// The element binding is part of the vertex array object. The one value held here is right as long
// as the device's own vertex array is bound, which BackendDraw sees to before it binds indices.
void GlDevice::BindElementBuffer(unsigned name) {
    if (cache_->elementBuffer != name) {
        gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
        cache_->elementBuffer = name;
    }
}

// The rectangle goes to GL unflipped: targets keep their top row at y = 0, so the layer's top-left
// origin and GL's first row are the same edge. The depth range is part of the viewport and is sent
// with it.
void GlDevice::SetViewportCached(const Viewport& v) {
    ContextCache& c = *cache_;
    if (c.viewportKnown && c.viewport.x == v.x && c.viewport.y == v.y && c.viewport.width == v.width &&
        c.viewport.height == v.height && c.viewport.minZ == v.minZ && c.viewport.maxZ == v.maxZ)
        return;
    gl_.Viewport(static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.width), static_cast<int>(v.height));
    gl_.DepthRange(v.minZ, v.maxZ);
    c.viewport = v;
    c.viewportKnown = true;
}

// ---- back buffer and targets -------------------------------------------------------------------------------------

void GlDevice::DestroyBackBuffer() {
    // The functions are not loaded yet when no context was ever made, and then there is nothing to
    // delete.
    if (!gl_.DeleteFramebuffers) {
        return;
    }
    // Framebuffers that pair the back buffer or its depth with something else refer to the
    // renderbuffers deleted below and have to go with them.
    for (auto it = fbos_.begin(); it != fbos_.end();) {
        if (it->second.usesBackBuffer) {
            gl_.DeleteFramebuffers(1, &it->second.name);
            it = fbos_.erase(it);
        } else {
            ++it;
        }
    }
    unsigned fbos[2] = {bbFbo_, resolveFbo_};
    unsigned rbs[3] = {bbColor_, bbDepth_, resolveColor_};
    // GL ignores zeros in these lists, so parts that were never made, such as the resolve buffer
    // without multisampling, need no test.
    gl_.DeleteFramebuffers(2, fbos);
    gl_.DeleteRenderbuffers(3, rbs);
    bbFbo_ = resolveFbo_ = bbColor_ = bbDepth_ = resolveColor_ = 0;
    boundFbo_ = 0;
}

// Brings the swap interval and the back buffer into line with the present parameters. Needs the
// context current. The draw, clear, present and read paths call it first, so a reset made on
// another thread takes effect at the next of these.
bool GlDevice::EnsureBackBuffer() {
    if (swapIntervalDirty_) {
        SDL_GL_SetSwapInterval(GetPresentParams().vsync ? 1 : 0);
        swapIntervalDirty_ = false;
    }
    if (!backBufferDirty_) {
        return true;
    }
    DestroyBackBuffer();
    const PresentParams& p = GetPresentParams();
    bbWidth_ = p.backBufferWidth;
    bbHeight_ = p.backBufferHeight;
    bbSamples_ = p.multiSample;
    int w = static_cast<int>(bbWidth_), h = static_cast<int>(bbHeight_);
    unsigned colorFormat = p.backBufferFormat == Format::R5G6B5 ? GL_RGB565 : GL_RGBA8;
    gl_.GenRenderbuffers(1, &bbColor_);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, bbColor_);
    // A sample count of 0 gives plain storage. Colour and depth must have the same count, or the
    // framebuffer is incomplete.
    gl_.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<int>(bbSamples_), colorFormat, w, h);
    if (p.autoDepthStencil) {
        gl_.GenRenderbuffers(1, &bbDepth_);
        gl_.BindRenderbuffer(GL_RENDERBUFFER, bbDepth_);
        gl_.RenderbufferStorageMultisample(
            GL_RENDERBUFFER, static_cast<int>(bbSamples_),
            p.depthStencilFormat == Format::D16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8, w, h);
    }
    gl_.GenFramebuffers(1, &bbFbo_);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, bbFbo_);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bbColor_);
    if (bbDepth_) {
        gl_.FramebufferRenderbuffer(
            GL_FRAMEBUFFER, p.depthStencilFormat == Format::D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT,
            GL_RENDERBUFFER, bbDepth_);
    }
    // On failure backBufferDirty_ stays set, so the next call deletes the half-made buffer and
    // tries again.
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        return Fail("the back buffer cannot be made");
    }
    // A multisampled buffer cannot be read by glReadPixels or blitted at another size, so a
    // single-sampled copy of the same format and size stands between it and those uses.
    if (bbSamples_ > 0) {
        gl_.GenRenderbuffers(1, &resolveColor_);
        gl_.BindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
        gl_.RenderbufferStorage(GL_RENDERBUFFER, colorFormat, w, h);
        gl_.GenFramebuffers(1, &resolveFbo_);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor_);
    }
    // The bindings changed behind BindTarget's record; zero together with the dirty bit makes it
    // bind the proper target again.
    boundFbo_ = 0;
    backBufferDirty_ = false;
    dirty_ |= dirty::RenderTarget | dirty::Viewport;
    return true;
}

// Gives the framebuffer for a pair of colour and depth surfaces, making it on first use and
// keeping it in fbos_. Returns 0 when GL cannot draw to the pair. A newly made one is left bound.
unsigned GlDevice::FramebufferFor(SurfaceCore* color, SurfaceCore* depth) {
    // The back buffer with the depth buffer made beside it, or with none when none was made.
    // Asking for the back buffer without depth while it has one needs another framebuffer, as does
    // pairing it with a separate depth surface.
    if (color == GetBackBuffer() && (depth == nullptr ? !bbDepth_ : depth->GetKind() == SurfaceCore::Kind::AutoDepth)) {
        return bbFbo_;
    }
    auto key = std::make_pair(color, depth);
    auto it = fbos_.find(key);
    if (it != fbos_.end()) {
        return it->second.name;
    }
    Fbo fbo;
    // The owners are noted so that BackendResourceGone can find and drop this framebuffer when
    // either of them is deleted.
    fbo.colorOwner = color->Owner();
    if (depth && depth->GetKind() == SurfaceCore::Kind::DepthStencil) {
        fbo.depthOwner = static_cast<DepthSurfaceCore*>(depth);
    }
    gl_.GenFramebuffers(1, &fbo.name);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo.name);
    if (color->GetKind() == SurfaceCore::Kind::BackBuffer) {
        gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bbColor_);
        // Marks it for DestroyBackBuffer, which deletes the renderbuffer attached here.
        fbo.usesBackBuffer = true;
    } else {
        auto* tex = static_cast<GlTexture*>(color->Owner());
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex->Name(),
                                 static_cast<int>(color->Level()));
    }
    if (depth) {
        // The attachment point follows the storage: D16 has no stencil part, the other format
        // holds both in one buffer.
        unsigned attach = depth->Format() == Format::D16 ? GL_DEPTH_ATTACHMENT : GL_DEPTH_STENCIL_ATTACHMENT;
        if (depth->GetKind() == SurfaceCore::Kind::AutoDepth) {
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER, bbDepth_);
            fbo.usesBackBuffer = true;
        } else {
            gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, attach, GL_RENDERBUFFER,
                                        static_cast<GlDepthSurface*>(depth)->Name());
        }
    }
    // Nothing is put into fbos_ here, so a later request for the same pair tries again. Deleting
    // the bound framebuffer makes GL fall back to binding 0.
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl_.DeleteFramebuffers(1, &fbo.name);
        boundFbo_ = 0;
        return 0;
    }
    fbos_[key] = fbo;
    boundFbo_ = fbo.name;
    return fbo.name;
}

// Makes the current render target and depth surface the ones drawn to. Must come before the states
// are applied, because it can mark more of them as dirty.
bool GlDevice::BindTarget() {
    if (!EnsureBackBuffer()) {
        return false;
    }
    // A boundFbo_ of 0 means that some other path has changed the binding, so the target is bound
    // again even when it is the same.
    if ((dirty_ & dirty::RenderTarget) == 0 && boundFbo_ != 0) {
        return true;
    }
    unsigned fbo = FramebufferFor(static_cast<SurfaceCore*>(GetRenderTarget()),
                                  static_cast<SurfaceCore*>(GetDepthStencilSurface()));
    if (!fbo) {
        return Fail("the render target and depth surface cannot be combined");
    }
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    boundFbo_ = fbo;
    dirty_ &= ~dirty::RenderTarget;
    // The depth and stencil tests depend on whether the new target has a depth surface and of
    // which format, so they have to be worked out again.
    dirty_ |= dirty::RenderStates | dirty::Viewport;
    return true;
}

bool GlDevice::BackendSetRenderTarget(SurfaceCore*, SurfaceCore*) {
    // Only noted here: the surfaces are read from the device at the next draw or clear. Several
    // changes in a row thus cost one bind, and this function itself never fails.
    dirty_ |= dirty::RenderTarget;
    return true;
}

// Gives a framebuffer from which the picture can be read: the back buffer itself without
// multisampling, else the resolve buffer after the samples are averaged into it. The copy is made
// at equal size, as GL requires for multisampled sources.
unsigned GlDevice::ResolvedBackBuffer() {
    if (bbSamples_ == 0) {
        return bbFbo_;
    }
    int w = static_cast<int>(bbWidth_), h = static_cast<int>(bbHeight_);
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, bbFbo_);
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
    gl_.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    boundFbo_ = 0;
    dirty_ |= dirty::RenderTarget;
    return resolveFbo_;
}

// Blits the finished picture to the window and swaps. The copy uses nearest filtering when the
// size is the same and linear when it is scaled. A window without any area, as when minimised,
// shows nothing and still counts as success.
bool GlDevice::BackendPresent() {
    if (!EnsureBackBuffer()) {
        return false;
    }
    unsigned source = ResolvedBackBuffer();
    const int w = static_cast<int>(bbWidth_), h = static_cast<int>(bbHeight_);
    // For 640x480 on a 1920x1080 window the picture becomes 1440x1080 at x = 240, which leaves a
    // bar of 240 pixels on each side. The blit's target then runs from y = 1080 down to 0, and
    // this reversal turns the top-first rows round.
    if (const std::optional<PicturePlace> place = PictureOnDrawable(w, h)) {
        const int dw = place->screenWidth, dh = place->screenHeight;
        const LetterboxRect& r = place->picture;
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
        gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // Clears and blits obey the scissor rectangle, which a clear of part of a target may have
        // left switched on.
        SetCapability(ContextCache::Scissor, false);
        if (r.width != dw || r.height != dh) {
            // The picture keeps its shape: black bars fill the rest of a screen of another shape.
            gl_.ClearColor(0, 0, 0, 1);
            // A clear writes only the channels that the colour mask lets through, so it is opened
            // first. The cache records that, and the dirty bit has the next draw put its own mask
            // back.
            if (cache_->colorMask != 0xF) {
                gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                cache_->colorMask = 0xF;
            }
            gl_.Clear(GL_COLOR_BUFFER_BIT);
            dirty_ |= dirty::RenderStates;
        }
        // Rows are stored top first; the window's first row is its bottom one.
        gl_.BlitFramebuffer(0, 0, w, h, r.x, dh - r.y, r.x + r.width, dh - r.y - r.height, GL_COLOR_BUFFER_BIT,
                            (w == r.width && h == r.height) ? GL_NEAREST : GL_LINEAR);
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
    }
    // The window's framebuffer may be bound now, so the next draw must bind its target again.
    boundFbo_ = 0;
    dirty_ |= dirty::RenderTarget;
    return true;
}

// The drawable's size is in pixels, which on high-density displays differs from the window's size.
// Nothing is returned without a window or while it has no area.
std::optional<PicturePlace> GlDevice::PictureOnDrawable(int pictureWidth, int pictureHeight) const {
    int dw = 0, dh = 0;
    if (window_ != nullptr)
        SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), &dw, &dh);
    if (dw <= 0 || dh <= 0)
        return std::nullopt;
    return PicturePlace{dw, dh, Letterbox(pictureWidth, pictureHeight, dw, dh)};
}

PicturePlace GlDevice::PictureOnScreen() const {
    // The size the next Present shows, which remakes the back buffer first when a new mode waits.
    const PresentParams& p = GetPresentParams();
    return PictureOnDrawable(static_cast<int>(p.backBufferWidth), static_cast<int>(p.backBufferHeight))
        .value_or(DeviceCore::PictureOnScreen());
}

// Clears the viewport's part of the target. GL ignores the viewport in clears, so the scissor
// rectangle stands in for it. The flags choose among colour, depth and stencil, and with none set
// nothing is cleared.
bool GlDevice::BackendClear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    if (!BindTarget()) {
        return false;
    }
    Viewport v = GetViewport();
    // The whole target needs no scissor.
    const bool whole = v.x == 0 && v.y == 0 && v.width == GetRenderTarget()->Width() &&
                       v.height == GetRenderTarget()->Height();
    // ApplyStates switches the scissor off again, and the dirty bit set at the end makes sure that
    // it runs before the next draw.
    SetCapability(ContextCache::Scissor, !whole);
    if (!whole)
        gl_.Scissor(static_cast<int>(v.x), static_cast<int>(v.y), static_cast<int>(v.width),
                    static_cast<int>(v.height));
    ContextCache& c = *cache_;
    unsigned mask = 0;
    if (flags & clear::Target) {
        float rgba[4];
        ColorToFloats(color, rgba);
        gl_.ClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
        // Clears obey the write masks, unlike the layer's own clear, which fills everything asked
        // for. Each mask is opened when it is not known to be open, here and in the two cases
        // below.
        if (c.colorMask != 0xF) {
            gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            c.colorMask = 0xF;
        }
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & clear::ZBuffer) {
        gl_.ClearDepth(z);
        if (c.depthMask != 1) {
            gl_.DepthMask(GL_TRUE);
            c.depthMask = 1;
        }
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & clear::Stencil) {
        gl_.ClearStencil(static_cast<int>(stencil));
        // The mask is compared in 64 bits: 0xFFFFFFFFll is the positive number 4294967295, not the
        // -1 that stands for unknown.
        if (c.stencilWriteMask != 0xFFFFFFFFll) {
            gl_.StencilMask(0xFFFFFFFFu);
            c.stencilWriteMask = 0xFFFFFFFFll;
        }
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    gl_.Clear(mask);
    dirty_ |= dirty::RenderStates; // the masks above: the next draw compares them with its render states
    return true;
}

// Copies a surface into pixels as rows of ARGB words, top row first. The vector must already have
// room for width x height x 4 bytes, since GL writes straight into it.
bool GlDevice::BackendReadSurface(SurfaceCore* surface, std::vector<uint8_t>& pixels) {
    if (!EnsureBackBuffer()) {
        return false;
    }
    unsigned fbo;
    if (surface->GetKind() == SurfaceCore::Kind::BackBuffer) {
        fbo = ResolvedBackBuffer();
    } else {
        // Read through a framebuffer of its own without depth, which fbos_ keeps for the next
        // time.
        fbo = FramebufferFor(surface, nullptr);
        if (!fbo) {
            return Fail("ReadSurface: the surface cannot be read");
        }
    }
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_.ReadPixels(0, 0, static_cast<int>(surface->Width()), static_cast<int>(surface->Height()), GL_BGRA,
                   GL_UNSIGNED_BYTE, pixels.data());
    // Formats without alpha may hold anything in that channel, so each fourth byte, the alpha of a
    // blue, green, red, alpha pixel, is set to 255.
    if (!GetFormatInfo(surface->Format()).alpha) {
        for (size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = 0xFF;
        }
    }
    // The read binding was changed, and FramebufferFor or the resolve may have changed the draw
    // binding too, so the next draw binds its target again.
    boundFbo_ = 0;
    dirty_ |= dirty::RenderTarget;
    return true;
}

// ---- shaders -----------------------------------------------------------------------------------------------------

unsigned GlDevice::CompileShader(unsigned type, const std::string& source, std::string& log) {
    unsigned s = gl_.CreateShader(type);
    const char* text = source.c_str();
    gl_.ShaderSource(s, 1, &text, nullptr);
    gl_.CompileShader(s);
    int ok = 0;
    gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        gl_.GetShaderInfoLog(s, sizeof buffer - 1, nullptr, buffer);
        log = buffer;
        gl_.DeleteShader(s);
        return 0;
    }
    return s;
}

// The vertex shader that stands for the fixed-function pipeline with the given key, compiled once
// and then reused. Only successes are stored: a key that fails is compiled and reported again at
// each draw that needs it.
unsigned GlDevice::FixedVertexShader(uint32_t key) {
    auto it = fixedVs_.find(key);
    if (it != fixedVs_.end()) {
        return it->second;
    }
    std::string log;
    unsigned s = CompileShader(GL_VERTEX_SHADER, FixedVertexSource(key), log);
    if (!s) {
        Fail("fixed-function vertex program does not compile: " + log);
        return 0;
    }
    fixedVs_[key] = s;
    return s;
}

// Normally finds what BackendCreateVertexShader compiled. It compiles here when the shader was
// created without a context or when the context has been remade since, because DeleteGlObjects
// empties the table.
unsigned GlDevice::ProgramVertexShader(uint32_t handle) {
    auto it = programVs_.find(handle);
    if (it != programVs_.end()) {
        return it->second;
    }
    const VertexShaderInfo* info = FindVertexShader(handle);
    if (!info) {
        return 0;
    }
    std::string log;
    unsigned s = CompileShader(GL_VERTEX_SHADER, ProgramVertexSource(info->layout, info->glsl), log);
    if (!s) {
        Fail("vertex program does not compile: " + log);
        return 0;
    }
    programVs_[handle] = s;
    return s;
}

// The table is keyed by the stage settings and the variant together, as one string, because the
// generated source depends on both.
unsigned GlDevice::FixedFragmentShader(const FixedFragmentKey& key, const FragmentVariant& variant) {
    std::string k = key.Encode() + std::to_string(variant.Key());
    auto it = fixedFs_.find(k);
    if (it != fixedFs_.end()) {
        return it->second;
    }
    std::string log;
    unsigned s = CompileShader(GL_FRAGMENT_SHADER, FixedFragmentSource(key, variant), log);
    if (!s) {
        Fail("texture-stage program does not compile: " + log);
        return 0;
    }
    fixedFs_[k] = s;
    return s;
}

// One pixel program can have several compiled shaders, one for each variant of alpha test and fog
// it was drawn with. The handle comes first in the key, which keeps its variants side by side for
// BackendDeletePixelShader.
unsigned GlDevice::ProgramFragmentShader(uint32_t handle, const FragmentVariant& variant) {
    const std::pair<uint32_t, uint32_t> key{handle, variant.Key()};
    auto it = programFs_.find(key);
    if (it != programFs_.end()) {
        return it->second;
    }
    const PixelShaderInfo* info = FindPixelShader(handle);
    if (!info) {
        return 0;
    }
    std::string log;
    unsigned s = CompileShader(GL_FRAGMENT_SHADER, ProgramFragmentSource(info->glsl, variant), log);
    if (!s) {
        Fail("pixel program does not compile: " + log);
        return 0;
    }
    programFs_[key] = s;
    return s;
}

bool GlDevice::BackendCreateVertexShader(uint32_t handle, const VertexShaderInfo& info) {
    // A declaration without a program is drawn with the fixed-function shader, so there is nothing
    // to compile. Without a context the compiling waits for the first draw.
    if (!info.programmable || !context_) {
        return true;
    }
    // Compiled now, so that a faulty program is reported by its creation and not by some later draw.
    std::string log;
    unsigned s = CompileShader(GL_VERTEX_SHADER, ProgramVertexSource(info.layout, info.glsl), log);
    if (!s) {
        return Fail("CreateVertexShader: the program does not compile: " + log);
    }
    programVs_[handle] = s;
    return true;
}

// Deletes a shader together with the linked programs made from it. The key of a program is its
// vertex, geometry and fragment shader in that order. The caller has to remove the shader from its
// own table, or the dead name would be found there again.
void GlDevice::DropProgramsUsing(unsigned shader) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first[0] == shader || it->first[1] == shader || it->first[2] == shader) {
            if (currentProgram_ == &it->second) {
                currentProgram_ = nullptr;
            }
            if (cache_->program == it->second.name) {
                cache_->program = -1; // a program made later may get the name
            }
            gl_.DeleteProgram(it->second.name);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
    // GL may give the name to the next shader, and CurrentProgram would then take the remembered
    // program for a match. Zero equals no compiled shader.
    if (currentVs_ == shader || currentGs_ == shader || currentFs_ == shader) {
        currentVs_ = currentGs_ = currentFs_ = 0;
        currentProgram_ = nullptr;
    }
    gl_.DeleteShader(shader);
}

void GlDevice::BackendDeleteVertexShader(uint32_t handle) {
    auto it = programVs_.find(handle);
    if (it != programVs_.end()) {
        DropProgramsUsing(it->second);
        programVs_.erase(it);
    }
}

bool GlDevice::BackendCreatePixelShader(uint32_t handle, const PixelShaderInfo& info) {
    if (!context_) {
        return true;
    }
    std::string log;
    // Only the variant without fog, alpha test or other extras is compiled now; the others follow
    // when a draw asks for them. A fault in the program itself shows up in this one already.
    const FragmentVariant plain;
    unsigned s = CompileShader(GL_FRAGMENT_SHADER, ProgramFragmentSource(info.glsl, plain), log);
    if (!s) {
        return Fail("CreatePixelShader: the program does not compile: " + log);
    }
    programFs_[{handle, plain.Key()}] = s;
    return true;
}

void GlDevice::BackendDeletePixelShader(uint32_t handle) {
    // Starts at the smallest key with this handle and goes on while the handle stays the same, so
    // each compiled variant goes, with the programs linked from it.
    for (auto it = programFs_.lower_bound({handle, 0}); it != programFs_.end() && it->first.first == handle;) {
        DropProgramsUsing(it->second);
        it = programFs_.erase(it);
    }
}

// Finds or links the program for the current states and puts it in use. Reads the computed
// uniforms to choose the fragment variant, so ComputeUniforms has to run first. Returns null when
// a stage does not compile or the stages do not link; the draw is then given up.
GlDevice::Program* GlDevice::CurrentProgram(bool wrap) {
    const VertexShaderInfo* vsInfo = CurrentVertexShaderInfo();
    unsigned vs = vsInfo && vsInfo->programmable ? ProgramVertexShader(GetVertexShader())
                                                 : FixedVertexShader(FixedVertexKey(*CurrentLayout()));
    // The stage key matters only without a pixel program. While one is set the key stays dirty and
    // is worked out once it is needed again.
    if (fragmentKeyDirty_ && GetPixelShader() == 0) {
        UpdateFragmentKey();
    }
    const unsigned fs = CurrentFragmentShader();
    const unsigned gs = wrap ? WrapGeometryShader() : 0;
    if (!vs || !fs || (wrap && !gs)) {
        return nullptr;
    }
    // The usual case of several draws with the same shaders: the remembered program is still in
    // use and needs no lookup.
    if (currentProgram_ && currentVs_ == vs && currentGs_ == gs && currentFs_ == fs) {
        return currentProgram_;
    }
    std::array<unsigned, 3> key = {vs, gs, fs};
    auto it = programs_.find(key);
    if (it == programs_.end()) {
        Program p;
        if (!LinkShaders(p, vs, gs, fs)) {
            return nullptr;
        }
        FindUniformLocations(p);
        AssignSamplerUnits(p.name);
        // Stored only after linking succeeded, with its locations found and its samplers assigned
        // once for good.
        it = programs_.emplace(key, p).first;
    }
    UseProgramCached(it->second.name);
    currentProgram_ = &it->second;
    currentVs_ = vs;
    currentGs_ = gs;
    currentFs_ = fs;
    return currentProgram_;
}

// The texture stages in use, up to the first one switched off, as the fixed-function fragment program's key.
void GlDevice::UpdateFragmentKey() {
    FixedFragmentKey key;
    for (uint32_t i = 0; i < MaxStages; ++i) {
        uint32_t op = GetStageState(i, StageState::ColorOp);
        // The first stage that is off ends the chain. An unset 0 or a number above 26, the value
        // of Lerp and the last operation there is, ends it as well.
        if (op == static_cast<uint32_t>(TextureOp::Disable) || op == 0 || op > 26) {
            break;
        }
        StageKey& s = key.stages[i];
        s.colorOp = static_cast<uint8_t>(op);
        s.alphaOp = static_cast<uint8_t>(std::min<uint32_t>(GetStageState(i, StageState::AlphaOp), 26));
        // The arguments fit into a byte: a selector in the low four bits plus the flags 0x10 and
        // 0x20.
        s.colorArg[0] = static_cast<uint8_t>(GetStageState(i, StageState::ColorArg0));
        s.colorArg[1] = static_cast<uint8_t>(GetStageState(i, StageState::ColorArg1));
        s.colorArg[2] = static_cast<uint8_t>(GetStageState(i, StageState::ColorArg2));
        s.alphaArg[0] = static_cast<uint8_t>(GetStageState(i, StageState::AlphaArg0));
        s.alphaArg[1] = static_cast<uint8_t>(GetStageState(i, StageState::AlphaArg1));
        s.alphaArg[2] = static_cast<uint8_t>(GetStageState(i, StageState::AlphaArg2));
        Texture* t = GetTexture(i);
        // 0 for no texture, 1 for a flat one and 2 for a cube. The kind is part of the key because
        // GLSL samples the two through different sampler types.
        s.texture = t ? (t->IsCube() ? 2 : 1) : 0;
        // With stages 0 and 1 in use and stage 2 off the count ends at 2. Stages beyond it keep
        // the key's initial values, so leftover settings there do not lead to a second, equal
        // shader.
        key.stageCount = static_cast<int>(i) + 1;
    }
    fragmentKey_ = key;
    fragmentKeyDirty_ = false;
}

// The pixel program set, or the fixed-function one, in the variant that the fog, alpha test and stage states ask
// for; 0 when it does not compile.
unsigned GlDevice::CurrentFragmentShader() {
    const Uniforms& u = *uniforms_;
    FragmentVariant variant;
    // A test that always passes is left out of the shader altogether, so those draws do not pay
    // for it.
    variant.alphaTest = u.alphaFunc != static_cast<int>(Cmp::Always);
    variant.fogMode = u.fogMode;
    // A pixel program takes only the alpha test and the fog from the variant; the settings below
    // belong to the fixed-function stages.
    if (GetPixelShader()) {
        return ProgramFragmentShader(GetPixelShader(), variant);
    }
    variant.specularAdd = u.specularAdd != 0;
    variant.pointSprite = u.pointSprite != 0;
    for (int i = 0; i < 4; ++i) {
        // The -1 that stands for no division becomes 0, while the divisor's index of 1 to 3 is
        // kept.
        variant.texDivide[i] = static_cast<int8_t>(std::clamp(u.texDivide[i], 0, 3));
    }
    return FixedFragmentShader(fragmentKey_, variant);
}

// Compiled on first use; 0 (and an error) while it does not compile.
unsigned GlDevice::WrapGeometryShader() {
    if (!wrapGs_) {
        std::string log;
        wrapGs_ = CompileShader(GL_GEOMETRY_SHADER, WrapGeometrySource(), log);
        if (!wrapGs_) {
            Fail("texture wrapping program does not compile: " + log);
        }
    }
    return wrapGs_;
}

// Links the stages into a new program (no geometry stage when `gs` is 0); false, with the program deleted and the
// linker's log reported, when they do not link.
bool GlDevice::LinkShaders(Program& p, unsigned vs, unsigned gs, unsigned fs) {
    p.name = gl_.CreateProgram();
    gl_.AttachShader(p.name, vs);
    if (gs) {
        gl_.AttachShader(p.name, gs);
    }
    gl_.AttachShader(p.name, fs);
    gl_.LinkProgram(p.name);
    int ok = 0;
    gl_.GetProgramiv(p.name, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buffer[2048] = {};
        gl_.GetProgramInfoLog(p.name, sizeof buffer - 1, nullptr, buffer);
        gl_.DeleteProgram(p.name);
        Fail(std::string("programs do not link: ") + buffer);
        return false;
    }
    // Once linked, the program no longer needs the shader objects. Detaching them lets a later
    // glDeleteShader free a shader at once instead of waiting for each program that had it.
    gl_.DetachShader(p.name, vs);
    if (gs) {
        gl_.DetachShader(p.name, gs);
    }
    gl_.DetachShader(p.name, fs);
    return true;
}

// Asked once after linking, because locations do not change for the life of the program. A missing
// uniform gets -1.
void GlDevice::FindUniformLocations(Program& p) {
    for (int u = 0; u < UCount; ++u) {
        p.loc[u] = gl_.GetUniformLocation(p.name, UniformNames[u]);
    }
    // The constant arrays are uploaded by the ranges that changed, at the location of their first element plus the
    // register: that needs the elements' locations to follow each other, as they do in practice.
    p.vsConstCount = ActiveArraySize(gl_, p.name, "c[0]", p.loc[uVsConst], VertexConstantCount);
    p.psConstCount = ActiveArraySize(gl_, p.name, "uPsConst[0]", p.loc[uPsConst], PixelConstantCount);
}

// Each sampler the program has reads the unit of its stage. Leaves the program in use.
void GlDevice::AssignSamplerUnits(unsigned program) {
    // glUniform1i acts on the program in use, so it has to be made current first.
    UseProgramCached(program);
    static const char* const samplers[] = {"uTex0",  "uTex1",  "uTex2", "uTex3", "uCube0", "uCube1",
                                           "uCube2", "uCube3", "s0",    "s1",    "s2",     "s3"};
    for (int i = 0; i < 12; ++i) {
        int loc = gl_.GetUniformLocation(program, samplers[i]);
        if (loc >= 0) {
            // The names come in groups of four, so the remainder is the stage: "uCube2" is entry 6
            // and reads unit 2, just as "uTex2" and "s2" do.
            gl_.Uniform1i(loc, i % 4);
        }
    }
}

// ---- state -------------------------------------------------------------------------------------------------------

void GlDevice::ApplyStates() {
    // Draws are bounded by the viewport; the scissor serves only BackendClear.
    SetCapability(ContextCache::Scissor, false);
    const bool hasDepth = GetDepthStencilSurface() != nullptr;
    ApplyDepthStates(hasDepth);
    ApplyBlendStates();
    ApplyCullMode();
    const unsigned polygonMode = GlPolygonMode(GetRenderState(RenderState::FillMode));
    SetWhenChanged(cache_->polygonMode, polygonMode, [&] { gl_.PolygonMode(GL_FRONT_AND_BACK, polygonMode); });
    ApplyDepthBias();
    ApplyStencilStates(hasDepth);
    ApplyColorWriteMask();
    const uint32_t planes = GetRenderState(RenderState::ClipPlaneEnable);
    // Bit i switches plane i: a value of 5 enables planes 0 and 2 and disables the others.
    for (int i = 0; i < MaxClipPlanes; ++i)
        SetCapability(ContextCache::Clip0 + i, (planes & (1u << i)) != 0);
    SetCapability(ContextCache::Multisample, GetRenderState(RenderState::MultisampleAntialias) != 0);
}

// Without a depth buffer there is nothing to test against.
void GlDevice::ApplyDepthStates(bool hasDepth) {
    ContextCache& c = *cache_;
    const bool depthTest = GetRenderState(RenderState::ZEnable) && hasDepth;
    SetCapability(ContextCache::DepthTest, depthTest);
    // The comparison is left alone while the test is off. The cache still holds what GL has, so it
    // is compared rightly once the test comes on again.
    if (depthTest) {
        const unsigned func = GlCompare(GetRenderState(RenderState::ZFunc));
        SetWhenChanged(c.depthFunc, func, [&] { gl_.DepthFunc(func); });
    }
    // Sent whether or not the test is on, but GL writes no depth while the test is off.
    const int64_t depthMask = GetRenderState(RenderState::ZWriteEnable) ? 1 : 0;
    SetWhenChanged(c.depthMask, depthMask, [&] { gl_.DepthMask(depthMask ? GL_TRUE : GL_FALSE); });
}

void GlDevice::ApplyBlendStates() {
    const bool blend = GetRenderState(RenderState::AlphaBlendEnable) != 0;
    SetCapability(ContextCache::Blend, blend);
    // The factors and the equation have no effect while blending is off; they are compared again
    // at the first draw that blends.
    if (!blend)
        return;
    ContextCache& c = *cache_;
    const unsigned src = GlBlend(GetRenderState(RenderState::SrcBlend));
    const unsigned dst = GlBlend(GetRenderState(RenderState::DestBlend));
    // Both factors go into one word so that one comparison covers them: SrcAlpha with InvSrcAlpha
    // is 0x0302 in the upper half and 0x0303 in the lower.
    SetWhenChanged(c.blendFunc, (int64_t{src} << 32) | dst, [&] { gl_.BlendFunc(src, dst); });
    // Indexed by BlendOp, whose values run from 1 to 5. Entry 0 and numbers above 5 both mean
    // adding.
    static const unsigned ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT,
                                   GL_MIN,      GL_MAX};
    const uint32_t op = GetRenderState(RenderState::BlendOp);
    const unsigned equation = ops[op <= 5 ? op : 1];
    SetWhenChanged(c.blendEquation, equation, [&] { gl_.BlendEquation(equation); });
}

// Rows are stored top first, so a triangle that turns clockwise on the screen turns counter-clockwise in GL's window
// coordinates.
void GlDevice::ApplyCullMode() {
    // To drop what is clockwise on the screen, GL must drop what is counter-clockwise to it, and
    // that is the front under the GL_CCW set at start. CounterClockwise is the mirror case, and
    // anything else draws both sides.
    switch (static_cast<CullMode>(GetRenderState(RenderState::CullMode))) {
    case CullMode::Clockwise:
        SetCapability(ContextCache::CullFace, true);
        SetWhenChanged(cache_->cullFace, GL_FRONT, [&] { gl_.CullFace(GL_FRONT); });
        break;
    case CullMode::CounterClockwise:
        SetCapability(ContextCache::CullFace, true);
        SetWhenChanged(cache_->cullFace, GL_BACK, [&] { gl_.CullFace(GL_BACK); });
        break;
    default:
        SetCapability(ContextCache::CullFace, false);
        break;
    }
}

// The bias pulls the polygon that many depth units towards the viewer, for every kind of primitive.
void GlDevice::ApplyDepthBias() {
    // GL has one switch each for filled, line and point drawing of polygons, so all three follow
    // the bias and it works in every fill mode.
    const uint32_t bias = GetRenderState(RenderState::ZBias);
    SetCapability(ContextCache::OffsetFill, bias != 0);
    SetCapability(ContextCache::OffsetLine, bias != 0);
    SetCapability(ContextCache::OffsetPoint, bias != 0);
    if (!bias)
        return;
    ContextCache& c = *cache_;
    // Negative, since smaller depths are nearer. A bias of 3 gives -3 units, and anything above 16
    // counts as 16. The slope factor is 0, so the shift is the same for steep and flat polygons.
    const float units = -static_cast<float>(std::min<uint32_t>(bias, 16));
    if (!c.offsetKnown || c.offsetUnits != units) {
        gl_.PolygonOffset(0.0f, units);
        c.offsetUnits = units;
        c.offsetKnown = true;
    }
}

// The stencil test needs a depth surface with stencil bits; the write mask is kept whether or not it runs.
void GlDevice::ApplyStencilStates(bool hasDepth) {
    ContextCache& c = *cache_;
    const bool stencil =
        GetRenderState(RenderState::StencilEnable) && hasDepth && GetDepthStencilSurface()->Format() == Format::D24S8;
    SetCapability(ContextCache::StencilTest, stencil);
    if (stencil) {
        // The function, reference and mask form one GL call and are therefore compared as a group;
        // the three operations below are treated the same way.
        const unsigned func[3] = {GlCompare(GetRenderState(RenderState::StencilFunc)),
                                  GetRenderState(RenderState::StencilRef), GetRenderState(RenderState::StencilMask)};
        if (!c.stencilFuncKnown || !std::equal(func, func + 3, c.stencilFunc)) {
            gl_.StencilFunc(func[0], static_cast<int>(func[1]), func[2]);
            std::copy(func, func + 3, c.stencilFunc);
            c.stencilFuncKnown = true;
        }
        const unsigned op[3] = {GlStencilOp(GetRenderState(RenderState::StencilFail)),
                                GlStencilOp(GetRenderState(RenderState::StencilZFail)),
                                GlStencilOp(GetRenderState(RenderState::StencilPass))};
        if (!c.stencilOpKnown || !std::equal(op, op + 3, c.stencilOp)) {
            gl_.StencilOp(op[0], op[1], op[2]);
            std::copy(op, op + 3, c.stencilOp);
            c.stencilOpKnown = true;
        }
    }
    const uint32_t writeMask = GetRenderState(RenderState::StencilWriteMask);
    SetWhenChanged(c.stencilWriteMask, writeMask, [&] { gl_.StencilMask(writeMask); });
}

void GlDevice::ApplyColorWriteMask() {
    // Bits 1, 2, 4 and 8 are red, green, blue and alpha, so 7 writes the colour and keeps the
    // alpha. Higher bits are dropped, which lets the cached value be compared with the plain 0xF
    // that the clears store.
    const uint32_t mask = GetRenderState(RenderState::ColorWriteEnable) & 0xF;
    SetWhenChanged(cache_->colorMask, mask, [&] {
        gl_.ColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                      mask & 8 ? GL_TRUE : GL_FALSE);
    });
}

// Sends each stage's filtering and addressing to its sampler object. Runs for texture changes too,
// because the anisotropy depends on the texture bound.
void GlDevice::ApplySamplers() {
    for (uint32_t i = 0; i < MaxStages; ++i) {
        auto st = [&](StageState s) { return GetStageState(i, s); };
        unsigned s = samplers_[i];
        ContextCache::Sampler& c = cache_->samplers[i];
        // Read before the flag is set: when the record was unknown, the helpers below must send
        // each parameter even if its number happens to match.
        const bool known = c.known;
        c.known = true;
        auto seti = [&](int& held, int value, unsigned name) {
            if (!known || held != value) {
                gl_.SamplerParameteri(s, name, value);
                held = value;
            }
        };
        auto setf = [&](float& held, float value, unsigned name) {
            if (!known || held != value) {
                gl_.SamplerParameterf(s, name, value);
                held = value;
            }
        };
        seti(c.wrap[0], static_cast<int>(GlAddress(st(StageState::AddressU))), GL_TEXTURE_WRAP_S);
        seti(c.wrap[1], static_cast<int>(GlAddress(st(StageState::AddressV))), GL_TEXTURE_WRAP_T);
        seti(c.wrap[2], static_cast<int>(GlAddress(st(StageState::AddressW))), GL_TEXTURE_WRAP_R);
        float border[4];
        ColorToFloats(st(StageState::BorderColor), border);
        if (!known || !std::equal(border, border + 4, c.border)) {
            gl_.SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, border);
            std::copy(border, border + 4, c.border);
        }
        auto filter = static_cast<TextureFilter>(st(StageState::MinFilter));
        auto mag = static_cast<TextureFilter>(st(StageState::MagFilter));
        auto mip = static_cast<TextureFilter>(st(StageState::MipFilter));
        bool minLinear = filter == TextureFilter::Linear || filter == TextureFilter::Anisotropic;
        int minFilter;
        // GL folds the filter within a level and the choice of levels into one value. Without a
        // mip filter only the base level is sampled; Linear within and between levels gives
        // trilinear filtering. Anisotropic counts as linear here, its extra samples being set
        // apart.
        if (mip == TextureFilter::None) {
            minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        } else if (mip == TextureFilter::Point) {
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        } else {
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        }
        seti(c.minFilter, minFilter, GL_TEXTURE_MIN_FILTER);
        seti(c.magFilter,
             mag == TextureFilter::Linear || mag == TextureFilter::Anisotropic ? GL_LINEAR : GL_NEAREST,
             GL_TEXTURE_MAG_FILTER);
        // The state holds the bits of a float, not an integer, so it is reinterpreted instead of
        // converted.
        setf(c.lodBias, BitsFloat(st(StageState::MipMapLodBias)), GL_TEXTURE_LOD_BIAS);
        // The most detailed level allowed is a lower limit for GL's level of detail: 2 keeps
        // levels 0 and 1 from being used.
        setf(c.minLod, static_cast<float>(st(StageState::MaxMipLevel)), GL_TEXTURE_MIN_LOD);
        if (anisotropy_) {
            // Anisotropic filtering walks the footprint at the chosen mip level; a texture without a mip chain
            // (a render target such as the shadow map) gives it nothing to pick, and the walk can take seconds on
            // steep views. Such textures are filtered linearly.
            const auto* bound = static_cast<const TextureCore*>(GetTexture(i));
            const bool mipChain = bound == nullptr || bound->Levels() > 1;
            // The requested value is held between 1 and the device's limit: with a limit of 8 a
            // request of 16 gives 8, and 0 gives 1. Other filters set 1, which switches the effect
            // off.
            float a = filter == TextureFilter::Anisotropic && mipChain
                          ? static_cast<float>(std::clamp<uint32_t>(st(StageState::MaxAnisotropy), 1,
                                                                    std::max(1u, caps_.maxAnisotropy)))
                          : 1.0f;
            setf(c.anisotropy, a, GL_TEXTURE_MAX_ANISOTROPY);
        }
    }
}

// Each unit has a flat and a cube binding. A stage's texture goes to one of them and the other is
// emptied, so no texture of an earlier draw stays behind on it.
void GlDevice::ApplyTextures() {
    for (uint32_t i = 0; i < MaxStages; ++i) {
        auto* t = static_cast<GlTexture*>(static_cast<TextureCore*>(GetTexture(i)));
        unsigned tex2d = t && !t->IsCube() ? t->Name() : 0;
        unsigned cube = t && t->IsCube() ? t->Name() : 0;
        if (boundTextures_[i][0] != tex2d) {
            ActiveUnit(i);
            gl_.BindTexture(GL_TEXTURE_2D, tex2d);
            boundTextures_[i][0] = tex2d;
        }
        if (boundTextures_[i][1] != cube) {
            ActiveUnit(i);
            gl_.BindTexture(GL_TEXTURE_CUBE_MAP, cube);
            boundTextures_[i][1] = cube;
        }
    }
}

// Works out the whole set from the device's states, and the upload later sends only what differs
// for each program. The order matters: the wrap flags read the coordinate sets found just before,
// and the fog reads the projection.
void GlDevice::ComputeUniforms() {
    Uniforms& u = *uniforms_;
    const VertexLayout* layout = CurrentLayout();
    ComputeViewportUniforms(u);
    ComputeClipPlaneUniforms(u);
    ComputeTransformUniforms(u);
    ComputeLightUniforms(u);
    ComputeMaterialUniforms(u, layout);
    ComputeTextureCoordUniforms(u, layout);
    ComputeWrapUniforms(u);
    ComputePointUniforms(u);
    ComputeFogUniforms(u);
    ComputeFragmentUniforms(u);
}

void GlDevice::ComputeViewportUniforms(Uniforms& u) const {
    const Viewport v = GetViewport();
    // The inverse size saves the shader a division. The third value is 1 when clip-space depth
    // keeps GL's range of -1 to 1 and 0 when clip control has made it 0 to 1.
    u.screen[0] = 1.0f / static_cast<float>(v.width);
    u.screen[1] = 1.0f / static_cast<float>(v.height);
    u.screen[2] = clipControl_ ? 0.0f : 1.0f;
    u.screen[3] = 0.0f;
    u.viewportRect[0] = static_cast<float>(v.x);
    u.viewportRect[1] = static_cast<float>(v.y);
    u.viewportRect[2] = static_cast<float>(v.width);
    u.viewportRect[3] = static_cast<float>(v.height);
    u.depthRange[0] = v.minZ;
    u.depthRange[1] = v.maxZ;
}

// A disabled plane is uploaded as 0, which clips nothing: llvmpipe clips by every distance a vertex stage writes,
// whether or not its plane is enabled.
void GlDevice::ComputeClipPlaneUniforms(Uniforms& u) const {
    const uint32_t enabledPlanes = GetRenderState(RenderState::ClipPlaneEnable);
    for (int i = 0; i < MaxClipPlanes; ++i)
        for (int k = 0; k < 4; ++k)
            u.clipPlanes[i][k] = (enabledPlanes & (1u << i)) != 0 ? clipPlanes_[i][k] : 0.0f;
}

void GlDevice::ComputeTransformUniforms(Uniforms& u) const {
    const Matrix& view = transforms_[static_cast<size_t>(TransformType::View)];
    u.world = transforms_[static_cast<size_t>(TransformType::World)];
    // Row vectors meet the left matrix first, so world comes before view. Normals use the combined
    // matrix, as lighting is done in eye space, where the light positions and directions are given
    // too.
    u.worldView = MatrixProduct(u.world, view);
    u.proj = transforms_[static_cast<size_t>(TransformType::Projection)];
    NormalMatrix(u.worldView, u.normal);
}

// The enabled lights, packed from the first element; positions and directions in eye space.
void GlDevice::ComputeLightUniforms(Uniforms& u) const {
    const Matrix& view = transforms_[static_cast<size_t>(TransformType::View)];
    u.lighting = GetRenderState(RenderState::Lighting) ? 1 : 0;
    u.lightCount = 0;
    // The arrays hold 8 entries and n is not tested here, so EnabledLights must not give more than
    // MaxLights. Gaps are closed up: enabled lights 2 and 5 become elements 0 and 1.
    for (uint32_t index : EnabledLights()) {
        const Light& l = Lights()[index];
        int n = u.lightCount++;
        u.lightType[n] = static_cast<int>(l.type);
        ColorValueToFloats(l.diffuse, u.lightDiffuse[n]);
        ColorValueToFloats(l.specular, u.lightSpecular[n]);
        ColorValueToFloats(l.ambient, u.lightAmbient[n]);
        Vector3 p = TransformPoint(l.position, view);
        Vector3 d = TransformDir(l.direction, view);
        float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A direction of length zero stays zero instead of turning into NaN.
        if (len > 0) {
            d = {d.x / len, d.y / len, d.z / len};
        }
        u.lightPos[n][0] = p.x;
        u.lightPos[n][1] = p.y;
        u.lightPos[n][2] = p.z;
        u.lightDir[n][0] = d.x;
        u.lightDir[n][1] = d.y;
        u.lightDir[n][2] = d.z;
        u.lightAtt[n][0] = l.attenuation0;
        u.lightAtt[n][1] = l.attenuation1;
        u.lightAtt[n][2] = l.attenuation2;
        u.lightAtt[n][3] = l.range;
        // The cone angles span the whole cone, so half of each is the angle from its axis. An
        // inner angle of 60 degrees gives cos 30, about 0.866, which a shader can compare with a
        // dot product directly.
        u.lightSpot[n][0] = std::cos(l.theta * 0.5f);
        u.lightSpot[n][1] = std::cos(l.phi * 0.5f);
        u.lightSpot[n][2] = l.falloff;
        u.lightSpot[n][3] = 0.0f;
    }
}

// The material, where its colours come from, and the switches of the lighting sum.
void GlDevice::ComputeMaterialUniforms(Uniforms& u, const VertexLayout* layout) const {
    const bool hasDiffuse = layout && layout->Has(reg::Diffuse);
    const bool hasSpecular = layout && layout->Has(reg::Specular);
    Material m = GetMaterial();
    ColorValueToFloats(m.diffuse, u.matDiffuse);
    ColorValueToFloats(m.ambient, u.matAmbient);
    ColorValueToFloats(m.specular, u.matSpecular);
    ColorValueToFloats(m.emissive, u.matEmissive);
    u.matPower = m.power;
    ColorToFloats(GetRenderState(RenderState::Ambient), u.globalAmbient);
    // A vertex colour stands for a material colour only when the vertex has it.
    auto source = [&](RenderState s) {
        if (!GetRenderState(RenderState::ColorVertex)) {
            return 0;
        }
        const uint32_t chosen = GetRenderState(s);
        if (chosen == static_cast<uint32_t>(MaterialSource::Color1)) {
            return hasDiffuse ? 1 : 0;
        }
        if (chosen == static_cast<uint32_t>(MaterialSource::Color2)) {
            return hasSpecular ? 2 : 0;
        }
        return 0;
    };
    // The order in this array is diffuse, ambient, specular, emissive. It differs from the order
    // of the render states, in which specular comes second.
    u.matSource[0] = source(RenderState::DiffuseMaterialSource);
    u.matSource[1] = source(RenderState::AmbientMaterialSource);
    u.matSource[2] = source(RenderState::SpecularMaterialSource);
    u.matSource[3] = source(RenderState::EmissiveMaterialSource);
    u.specularEnable = GetRenderState(RenderState::SpecularEnable) ? 1 : 0;
    u.normalize = GetRenderState(RenderState::NormalizeNormals) ? 1 : 0;
    u.localViewer = GetRenderState(RenderState::LocalViewer) ? 1 : 0;
}

// Which coordinates each stage reads or generates and how they are transformed; pre-transformed vertices keep
// theirs as they are.
void GlDevice::ComputeTextureCoordUniforms(Uniforms& u, const VertexLayout* layout) const {
    const bool rhw = layout && layout->rhw;
    for (uint32_t i = 0; i < MaxStages; ++i) {
        uint32_t index = GetStageState(i, StageState::TexCoordIndex);
        uint32_t flags = GetStageState(i, StageState::TextureTransformFlags);
        // The low 16 bits are the coordinate set and the high ones the way coordinates are
        // generated: 0x20001 means set 1 with generation 2, the eye-space position. Both are
        // limited to values that the shader arrays and enums have.
        u.texIndex[i] = static_cast<int>(std::min<uint32_t>(index & 0xFFFF, 7));
        u.texGen[i] = static_cast<int>(std::min<uint32_t>(index >> 16, 3));
        // The component count sits in the low byte; the Projected flag is 256 and falls outside
        // it.
        uint32_t count = flags & 0xFF;
        u.texCount[i] = rhw ? 0 : static_cast<int>(std::min<uint32_t>(count, 4));
        u.texMatrix[i] = transforms_[static_cast<size_t>(TransformType::Texture0) + i];
        // The index of the last component, by which the others are divided: Projected with Count3
        // is 259, the count is 3 and the divisor is component 2. Without the flag, with a count
        // below 2 or above 4, or for pre-transformed vertices it is -1.
        u.texDivide[i] =
            (flags & ttf::Projected) && count >= 2 && count <= 4 && !rhw ? static_cast<int>(count) - 1 : -1;
    }
    for (int set = 0; set < 8; ++set) {
        u.texDim[set] = layout ? layout->TexCoordDimension(set) : 0;
    }
}

// Wrapping belongs to a coordinate set; a vertex program's output n counts as set n. Needs the stages' coordinate
// sets computed first.
void GlDevice::ComputeWrapUniforms(Uniforms& u) const {
    const bool programmable = CurrentVertexShaderInfo() && CurrentVertexShaderInfo()->programmable;
    u.wrapAny = false;
    for (uint32_t i = 0; i < MaxStages; ++i) {
        // A fixed-function stage wraps by the set it reads, so two stages that share a set share
        // its flags. With a vertex program the stage number is the output number.
        uint32_t set = programmable ? i : static_cast<uint32_t>(u.texIndex[i]);
        uint32_t flags =
            set < 4 && (programmable || u.texGen[i] == 0)
                ? GetRenderState(static_cast<RenderState>(static_cast<uint32_t>(RenderState::Wrap0) + set)) & 0xF
                : 0;
        u.wrap[i] = static_cast<int>(flags);
        // One stage with flags is enough to need the geometry stage.
        u.wrapAny = u.wrapAny || flags != 0;
    }
}

// The states hold floats as bits, which RenderStateFloat reads back. The upper size limit is cut
// to what the driver can draw. pointSprite_ is set by BackendDraw before this runs, from the
// primitive type and not from a render state alone.
void GlDevice::ComputePointUniforms(Uniforms& u) const {
    u.pointSize[0] = RenderStateFloat(RenderState::PointSize);
    u.pointSize[1] = RenderStateFloat(RenderState::PointSizeMin);
    u.pointSize[2] = std::min(RenderStateFloat(RenderState::PointSizeMax), caps_.maxPointSize);
    u.pointScale = GetRenderState(RenderState::PointScaleEnable) ? 1 : 0;
    u.pointScaleAbc[0] = RenderStateFloat(RenderState::PointScaleA);
    u.pointScaleAbc[1] = RenderStateFloat(RenderState::PointScaleB);
    u.pointScaleAbc[2] = RenderStateFloat(RenderState::PointScaleC);
    u.pointSprite = pointSprite_ ? 1 : 0;
}

// Vertex fog and pixel fog. Needs the projection computed first.
void GlDevice::ComputeFogUniforms(Uniforms& u) const {
    u.fogVertexMode = static_cast<int>(std::min<uint32_t>(GetRenderState(RenderState::FogVertexMode), 3));
    u.rangeFog = GetRenderState(RenderState::RangeFogEnable) ? 1 : 0;
    u.fogParams[0] = RenderStateFloat(RenderState::FogStart);
    u.fogParams[1] = RenderStateFloat(RenderState::FogEnd);
    u.fogParams[2] = RenderStateFloat(RenderState::FogDensity);
    if (!GetRenderState(RenderState::FogEnable)) {
        u.fogMode = 0;
    } else {
        uint32_t table = GetRenderState(RenderState::FogTableMode);
        // 0 is no fog and 1 is the fog worked out per vertex. Pixel fog is the table mode plus
        // one: Exp gives 2, Exp2 gives 3 and Linear gives 4. Pixel fog thus wins when both kinds
        // are set.
        u.fogMode = table >= 1 && table <= 3 ? static_cast<int>(table) + 1 : 1;
    }
    // Pixel fog follows the eye depth (w) when the projection provides one, else the depth-buffer value.
    u.fogUseZ = u.proj.m[2][3] == 0.0f ? 1 : 0;
    float fog[4];
    ColorToFloats(GetRenderState(RenderState::FogColor), fog);
    // Copies three of the four floats, as the fog colour has no use for alpha.
    std::memcpy(u.fogColor, fog, sizeof u.fogColor);
}

// The alpha test, the texture factor and the specular sum of the pixel stage.
void GlDevice::ComputeFragmentUniforms(Uniforms& u) const {
    // A switched-off test becomes Always, the value by which CurrentFragmentShader recognises that
    // no test is needed.
    u.alphaFunc = GetRenderState(RenderState::AlphaTestEnable)
                      ? static_cast<int>(GetRenderState(RenderState::AlphaFunc))
                      : static_cast<int>(Cmp::Always);
    u.alphaRef = static_cast<int>(GetRenderState(RenderState::AlphaRef) & 0xFF);
    ColorToFloats(GetRenderState(RenderState::TextureFactor), u.tfactor);
    u.specularAdd = GetRenderState(RenderState::SpecularEnable) ? 1 : 0;
}

// The program must be in use already. Afterwards its serial equals the device's, which tells
// BackendDraw to skip this call until the uniforms are computed again.
void GlDevice::UploadUniforms(Program& p) {
    // Each value goes to the program only when it differs from what the program holds.
    const bool first = p.sent == nullptr;
    // With no record yet everything goes out, and the writer fills the record on the way.
    if (first)
        p.sent = std::make_shared<Uniforms>();
    const UniformWriter w{gl_, p.loc, first, *p.sent};
    const Uniforms& u = *uniforms_;
    w.SendViewport(u);
    w.SendTransforms(u);
    w.SendLights(u);
    w.SendMaterial(u);
    w.SendVertexFog(u);
    w.SendTextureCoords(u);
    w.SendPointScale(u);
    w.SendPixelStates(u);
    w.SendTextureWrap(u);
    UploadConstants(p.loc[uVsConst], p.vsConstCount, VertexConstantCount, VertexConstants(), p.vsSent);
    UploadConstants(p.loc[uPsConst], p.psConstCount, PixelConstantCount, PixelConstants(), p.psSent);
    p.serial = serial_;
}

// Sends shader constants, four floats to a register, when they differ from sent, the program's own
// copy. used is the number of registers the program keeps, or 0 when that could not be told, and
// declared is the full length of the array.
void GlDevice::UploadConstants(int location, int used, int declared, const float* values, std::vector<float>& sent) {
    if (location < 0)
        return;
    if (used <= 0) {
        // The elements' locations cannot be told apart: the array goes whole, as long as it changed.
        const size_t floats = static_cast<size_t>(declared) * 4;
        if (sent.size() == floats && std::memcmp(sent.data(), values, floats * sizeof(float)) == 0)
            return;
        sent.assign(values, values + floats);
        gl_.Uniform4fv(location, declared, values);
        return;
    }
    const size_t floats = static_cast<size_t>(used) * 4;
    // The first upload to this program: sent is still empty, so there is nothing to compare with.
    if (sent.size() != floats) {
        sent.assign(values, values + floats);
        gl_.Uniform4fv(location, used, values);
        return;
    }
    // The registers from the first to the last that changed, in one upload.
    int firstChanged = -1, lastChanged = -1;
    // Registers between two changed ones go along even if they are the same: with 5 and 9 changed,
    // the five registers from 5 to 9 are sent to location + 5. One call is cheaper than several
    // small ones.
    for (int r = 0; r < used; ++r)
        if (std::memcmp(&sent[static_cast<size_t>(r) * 4], values + r * 4, 4 * sizeof(float)) != 0) {
            if (firstChanged < 0)
                firstChanged = r;
            lastChanged = r;
        }
    if (firstChanged < 0)
        return;
    const int count = lastChanged - firstChanged + 1;
    // Only the range sent is copied into the record; outside it both already agree.
    std::memcpy(&sent[static_cast<size_t>(firstChanged) * 4], values + firstChanged * 4,
                static_cast<size_t>(count) * 4 * sizeof(float));
    gl_.Uniform4fv(location + firstChanged, count, values + firstChanged * 4);
}

// ---- draws -------------------------------------------------------------------------------------------------------

void GlDevice::SetupAttributes(const VertexLayout& layout, const DrawCall& call) {
    ContextCache& c = *cache_;
    for (unsigned r = 0; r < reg::Count; ++r) {
        const VertexLayout::Input& in = layout.inputs[r];
        ContextCache::Attribute want;
        want.known = true;
        if (!in.present) {
            // A disabled array reads the attribute's current value, which stays (0, 0, 0, 1) once set.
            if (c.attributes[r] == want)
                continue;
            if (!c.attributes[r].known || c.attributes[r].enabled)
                gl_.DisableVertexAttribArray(r);
            gl_.VertexAttrib4f(r, 0, 0, 0, 1);
            c.attributes[r] = want;
            continue;
        }
        want.enabled = true;
        // Vertices from memory lie interleaved in the one stream buffer with the call's stride.
        // Otherwise each input names the stream it reads, and buffer and stride come from there.
        if (call.fromMemory) {
            want.buffer = streamVbo_;
            want.stride = static_cast<int>(call.stride);
        } else {
            const Stream& s = GetStream(in.stream);
            want.buffer = static_cast<GlVertexBuffer*>(s.buffer)->Name();
            want.stride = static_cast<int>(s.stride);
        }
        want.offset = in.offset;
        // The starting point is four floats, which is right for Float4 as it stands; the cases
        // below change only what differs.
        want.size = 4;
        want.type = GL_FLOAT;
        want.normalized = GL_FALSE;
        switch (in.type) {
        case DeclType::Float1:
            want.size = 1;
            break;
        case DeclType::Float2:
            want.size = 2;
            break;
        case DeclType::Float3:
            want.size = 3;
            break;
        case DeclType::Float4:
            break;
        case DeclType::Color:
            // A size of GL_BGRA makes GL swap blue and red while reading, so an ARGB word arrives
            // as red, green, blue, alpha. GL allows it only with normalised unsigned bytes, which
            // turn 255 into 1.0.
            want.size = GL_BGRA;
            want.type = GL_UNSIGNED_BYTE;
            want.normalized = GL_TRUE;
            break;
        case DeclType::UByte4:
            // Not normalised: a byte of 7 reaches the shader as 7.0, and the short types below
            // keep their whole numbers likewise.
            want.type = GL_UNSIGNED_BYTE;
            break;
        case DeclType::Short2:
            want.size = 2;
            want.type = GL_SHORT;
            break;
        case DeclType::Short4:
            want.type = GL_SHORT;
            break;
        }
        if (c.attributes[r] == want)
            continue;
        if (!c.attributes[r].known || !c.attributes[r].enabled)
            gl_.EnableVertexAttribArray(r);
        // The pointer call takes over whichever buffer is bound to the array binding at that
        // moment, so the bind must come directly before it.
        BindArrayBuffer(want.buffer);
        gl_.VertexAttribPointer(r, want.size, want.type, want.normalized, want.stride,
                                reinterpret_cast<const void*>(want.offset));
        c.attributes[r] = want;
    }
}

// The steps have a fixed order: binding the target may dirty more states, the uniforms need the
// sprite flag and the states, the program choice needs the uniforms, and the upload needs the
// program. False means that nothing was drawn.
bool GlDevice::BackendDraw(const DrawCall& call) {
    if (!BindTarget()) {
        return false;
    }
    bool sprite = GetRenderState(RenderState::PointSpriteEnable) && call.type == PrimitiveType::PointList;
    // The sprite setting depends on the primitive type as well, so it can change without any state
    // being set. Marking the render states makes the uniforms, and with them the shader variant,
    // follow.
    if (sprite != pointSprite_) {
        pointSprite_ = sprite;
        dirty_ |= dirty::RenderStates;
    }
    if (dirty_ & (dirty::StageStates | dirty::Textures | dirty::Shaders)) {
        fragmentKeyDirty_ = true;
    }
    if (dirty_ & dirty::RenderStates) {
        ApplyStates();
    }
    if (dirty_ & dirty::Viewport) {
        SetViewportCached(GetViewport());
    }
    // The anisotropy of a stage depends on its texture's mip chain too.
    if (dirty_ & (dirty::StageStates | dirty::Textures)) {
        ApplySamplers();
    }
    if (dirty_ & dirty::Textures) {
        ApplyTextures();
    }
    // New vertex streams or a new target alone change no uniform value. Anything else raises the
    // serial, which sends every program through UploadUniforms at its next use.
    if (dirty_ & ~(dirty::Streams | dirty::RenderTarget)) {
        ComputeUniforms();
        ++serial_;
    }
    const bool streamsChanged = (dirty_ & dirty::Streams) != 0;
    dirty_ = 0;
    bool triangles = call.type == PrimitiveType::TriangleList || call.type == PrimitiveType::TriangleStrip ||
                     call.type == PrimitiveType::TriangleFan;
    // Points and lines never get the geometry stage; wrapping is applied to whole triangles only.
    Program* p = CurrentProgram(triangles && uniforms_->wrapAny);
    if (!p) {
        return false;
    }
    // A program that was not in use while values changed has an older serial and catches up here.
    if (p->serial != serial_) {
        UploadUniforms(*p);
    }
    const VertexLayout& layout = *CurrentLayout();
    unsigned mode = GlPrimitive(call.type);
    if (cache_->vao != vao_) {
        gl_.BindVertexArray(vao_);
        cache_->vao = vao_;
    }
    if (!call.fromMemory) {
        // The same layout and buffers as the last draw need nothing set again.
        if (streamsChanged || lastDrawFromMemory_ || lastLayout_ != &layout) {
            SetupAttributes(layout, call);
        }
        lastLayout_ = &layout;
        lastDrawFromMemory_ = false;
        if (!call.indexed) {
            gl_.DrawArrays(mode, static_cast<int>(call.startVertex), static_cast<int>(call.elementCount));
        } else {
            auto* ib = static_cast<GlIndexBuffer*>(GetIndexBuffer());
            BindElementBuffer(ib->Name());
            // GL takes the start as an offset in bytes: start index 300 lies at 600 with 16-bit
            // indices and at 1200 with 32-bit ones. The base vertex is added by GL to each index.
            uint32_t size = call.indexFormat == Format::Index32 ? 4 : 2;
            gl_.DrawElementsBaseVertex(mode, static_cast<int>(call.elementCount),
                                       size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                       reinterpret_cast<const void*>(static_cast<uintptr_t>(call.startIndex) * size),
                                       static_cast<int>(call.baseVertex));
        }
        return true;
    }
    // Indices count from the first vertex in the caller's memory, so the upload has to reach to
    // the last one used: a minimum index of 10 with 20 vertices needs 30. The sum is made in 64
    // bits, where it cannot overflow.
    uint64_t vertexCount = call.indexed ? static_cast<uint64_t>(call.minIndex) + call.numVertices : call.elementCount;
    // glBufferData gives the buffer fresh storage, so draws still queued keep their old data. The
    // attributes refer to the buffer by name and stay valid across it.
    BindArrayBuffer(streamVbo_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * call.stride), call.vertices, GL_STREAM_DRAW);
    SetupAttributes(layout, call);
    // The next draw from buffers sets its attributes again: these point into the memory stream.
    lastDrawFromMemory_ = true;
    if (!call.indexed) {
        gl_.DrawArrays(mode, 0, static_cast<int>(call.elementCount));
    } else {
        uint32_t size = call.indexFormat == Format::Index32 ? 4 : 2;
        // Bound after the vertex array, of which this binding is a part. The indices start at the
        // beginning of the buffer, hence the null offset in the draw.
        BindElementBuffer(streamIbo_);
        gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(call.elementCount) * size, call.indices,
                       GL_STREAM_DRAW);
        gl_.DrawElements(mode, static_cast<int>(call.elementCount), size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                         nullptr);
    }
    return true;
}

// ---- resource factories ------------------------------------------------------------------------------------------

std::unique_ptr<TextureCore> GlDevice::NewTexture(const TextureDesc& desc) {
    if (!context_) {
        Fail("CreateTexture: no device");
        return nullptr;
    }
    // Asks with the device's own S3TC setting, as the texture does, so a compressed format passes
    // either way: kept as blocks or decoded on upload.
    GlFormat g = GlFormatOf(desc.format, caps_.s3tc);
    if (!g.internal) {
        Fail(std::string("CreateTexture: ") + FormatName(desc.format) + " is not supported");
        return nullptr;
    }
    // Empties the list of earlier errors, so that one found after the constructor belongs to this
    // texture.
    while (gl_.GetError() != GL_NO_ERROR) {
    }
    auto t = std::make_unique<GlTexture>(this, desc);
    if (gl_.GetError() != GL_NO_ERROR) {
        Fail("CreateTexture: OpenGL refused the texture");
        return nullptr;
    }
    dirty_ |= dirty::Textures;
    // The new texture may have been given the name of one deleted before, which the record would
    // take as still bound. Forgetting the record makes the next draw bind all stages again.
    std::memset(boundTextures_, 0xFF, sizeof boundTextures_);
    return t;
}

// The buffer's constructor already uploads its contents, so the context must be current here; the
// test only finds out whether there is one.
std::unique_ptr<VertexBufferCore> GlDevice::NewVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool) {
    if (!context_) {
        Fail("CreateVertexBuffer: no device");
        return nullptr;
    }
    return std::make_unique<GlVertexBuffer>(this, GL_ARRAY_BUFFER, size, usage, fvf, pool);
}

std::unique_ptr<IndexBufferCore> GlDevice::NewIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool) {
    if (!context_) {
        Fail("CreateIndexBuffer: no device");
        return nullptr;
    }
    return std::make_unique<GlIndexBuffer>(this, GL_ELEMENT_ARRAY_BUFFER, size, usage, format, pool);
}

std::unique_ptr<DepthSurfaceCore> GlDevice::NewDepthSurface(uint32_t width, uint32_t height, Format format) {
    if (!context_) {
        Fail("CreateDepthStencilSurface: no device");
        return nullptr;
    }
    return std::make_unique<GlDepthSurface>(this, width, height, format);
}

// Called when a resource goes away, to drop whatever the device remembers about it. The pointer is
// only compared and never followed, as the object may be partly destroyed by now.
void GlDevice::BackendResourceGone(ResourceBase* resource) {
    if (!context_) {
        return;
    }
    // Framebuffers that draw into a texture or depth surface that is going away are dropped with it.
    for (auto it = fbos_.begin(); it != fbos_.end();) {
        // Compared by address only: a key's surfaces may belong to a back buffer that a reset has replaced.
        if (it->second.colorOwner == resource || it->second.depthOwner == resource) {
            if (boundFbo_ == it->second.name) {
                // Zero and the dirty bit make the next draw or clear ask for its framebuffer
                // afresh, since the deleted name may be given out again.
                boundFbo_ = 0;
                dirty_ |= dirty::RenderTarget;
            }
            gl_.DeleteFramebuffers(1, &it->second.name);
            it = fbos_.erase(it);
        } else {
            ++it;
        }
    }
    // GL unbinds a deleted texture by itself and may reuse its name, so the record of bound
    // textures is no longer to be relied on.
    std::memset(boundTextures_, 0xFF, sizeof boundTextures_);
    dirty_ |= dirty::Textures;
}

} // namespace platform::gfx
