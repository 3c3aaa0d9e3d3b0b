#pragma once
// Plain types of the graphics layer: formats, pools, state names and their values, the records the device takes
// (material, light, viewport, presentation parameters) and the capabilities it reports.
//
// The conventions are those of the engine's rendering code, which the device keeps unchanged: matrices are stored
// by rows and points are row vectors multiplied on the left (translation in the fourth row), the world is
// left-handed, clip-space z runs from 0 (near) to 1 (far), screen y grows downwards from the top-left corner, and
// pixel centres lie on integer screen coordinates (a pre-transformed quad from -0.5 to 639.5 covers pixels 0..639
// exactly). Colours are 32-bit ARGB words (alpha in the top byte, blue in the low one); in memory such a word is
// the byte sequence blue, green, red, alpha.
//
// The numeric values of the value enums (blend factors, comparison functions, texture operations and so on) are
// chosen to match the numbers the engine's render code and its tables use, so a table of numbers converts by a
// cast. State names (RenderState, StageState) are plain indices of this layer.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "math/matrix.h"

namespace platform::gfx {

// ---- resources -------------------------------------------------------------------------------------------------

enum class Format : uint32_t {
    Unknown = 0,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    X4R4G4B4,
    A8,
    L8,
    Dxt1,
    Dxt3,
    Dxt5,
    D16,   // depth only
    D24S8, // depth with 8 stencil bits
    Index16,
    Index32,
};

// Where a resource lives, with the reset rule of each: Managed resources keep a copy in system memory and survive a
// Reset; Default resources (render targets, dynamic buffers) must all be released before Reset, which refuses
// while any is alive; SystemMem textures are CPU copies that cannot be bound (buffers there can be drawn from).
enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMem = 2 };

namespace usage {
enum : uint32_t {
    RenderTarget = 0x1,
    DepthStencil = 0x2,
    WriteOnly = 0x8,
    SoftwareProcessing = 0x10,
    Points = 0x40,
    Dynamic = 0x200,
};
}

namespace lock {
enum : uint32_t {
    ReadOnly = 0x10,
    NoSysLock = 0x800,
    NoOverwrite = 0x1000,
    Discard = 0x2000,
};
}

struct LockedRect {
    int32_t pitch = 0; // bytes from one row (of blocks, for compressed formats) to the next
    void* bits = nullptr;
};

enum class CubeFace : uint32_t { PositiveX = 0, NegativeX, PositiveY, NegativeY, PositiveZ, NegativeZ };

// ---- drawing ---------------------------------------------------------------------------------------------------

enum class PrimitiveType : uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};

namespace clear {
enum : uint32_t { Target = 1, ZBuffer = 2, Stencil = 4 };
}

struct Viewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
    bool operator==(const Viewport&) const = default;
};

// Row-major 4x4 matrix, m[row][column]; a point p is transformed as the row vector p * M.
struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Matrix Identity() { return Matrix{}; }
    bool operator==(const Matrix& o) const { return std::memcmp(m, o.m, sizeof m) == 0; }
};
static_assert(sizeof(Matrix) == sizeof(math::Mat4), "a device matrix has the layout of the engine's");

// a * b: a row vector turned by a, then by b; the math library's product.
inline Matrix MatrixProduct(const Matrix& a, const Matrix& b) {
    math::Mat4 out;
    math::Mat4Multiply(out, std::bit_cast<math::Mat4>(b), std::bit_cast<math::Mat4>(a));
    return std::bit_cast<Matrix>(out);
}

enum class TransformType : uint32_t { View = 0, Projection, World, Texture0, Texture1, Texture2, Texture3, Count };

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const ColorValue&) const = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vector3&) const = default;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
    bool operator==(const Material&) const = default;
};

enum class LightType : uint32_t { Point = 1, Spot = 2, Directional = 3 };

struct Light {
    LightType type = LightType::Directional;
    ColorValue diffuse, specular, ambient;
    Vector3 position;
    Vector3 direction{0, 0, 1};
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0; // inner and outer cone angles of a spot light, radians
    bool operator==(const Light&) const = default;
};

constexpr int MaxLights = 8;
// Light records a device keeps, indices 0 to MaxLightSlots - 1.
constexpr uint32_t MaxLightSlots = 4096;
constexpr int MaxStages = 4;
constexpr int MaxStreams = 4;
constexpr int MaxClipPlanes = 6;
constexpr int VertexConstantCount = 96;
constexpr int PixelConstantCount = 8;

// ---- render states ---------------------------------------------------------------------------------------------

enum class RenderState : uint32_t {
    ZEnable,                  // bool
    FillMode,                 // FillMode
    ZWriteEnable,             // bool
    AlphaTestEnable,          // bool
    SrcBlend,                 // Blend
    DestBlend,                // Blend
    BlendOp,                  // BlendOp
    CullMode,                 // CullMode
    ZFunc,                    // Cmp
    AlphaRef,                 // 0..255
    AlphaFunc,                // Cmp
    DitherEnable,             // bool (no effect on the GL backend)
    AlphaBlendEnable,         // bool
    FogEnable,                // bool
    SpecularEnable,           // bool
    FogColor,                 // ARGB (alpha ignored)
    FogTableMode,             // FogMode: per-pixel fog from the eye depth
    FogVertexMode,            // FogMode: per-vertex fog
    FogStart,                 // float
    FogEnd,                   // float
    FogDensity,               // float
    RangeFogEnable,           // bool: vertex fog from the eye distance instead of the eye depth
    ZBias,                    // 0..16, larger draws nearer
    StencilEnable,            // bool
    StencilFail,              // StencilOp
    StencilZFail,             // StencilOp
    StencilPass,              // StencilOp
    StencilFunc,              // Cmp
    StencilRef,               // integer
    StencilMask,              // integer
    StencilWriteMask,         // integer
    TextureFactor,            // ARGB
    Wrap0,                    // wrap flags of texture-coordinate set 0 (wrap::U | wrap::V)
    Wrap1,                    //
    Wrap2,                    //
    Wrap3,                    //
    Clipping,                 // bool (GL always clips to the view volume)
    Lighting,                 // bool
    Ambient,                  // ARGB
    ColorVertex,              // bool: vertex colours may stand for material colours
    LocalViewer,              // bool: specular half vector from the true eye direction
    NormalizeNormals,         // bool
    DiffuseMaterialSource,    // MaterialSource
    SpecularMaterialSource,   // MaterialSource
    AmbientMaterialSource,    // MaterialSource
    EmissiveMaterialSource,   // MaterialSource
    ClipPlaneEnable,          // bit i enables user clip plane i
    SoftwareVertexProcessing, // bool (recorded only)
    PointSize,                // float
    PointSizeMin,             // float
    PointSizeMax,             // float
    PointSpriteEnable,        // bool: points are textured squares with coordinates 0..1 on stage 0
    PointScaleEnable,         // bool
    PointScaleA,              // float
    PointScaleB,              // float
    PointScaleC,              // float
    MultisampleAntialias,     // bool
    ColorWriteEnable,         // bits: 1 red, 2 green, 4 blue, 8 alpha
    Count
};

enum class FillMode : uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
// Which triangles are dropped, by their winding as seen on the screen (y down).
enum class CullMode : uint32_t { None = 1, Clockwise = 2, CounterClockwise = 3 };
enum class Cmp : uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class Blend : uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
};
enum class BlendOp : uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class FogMode : uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
enum class StencilOp : uint32_t { Keep = 1, Zero, Replace, IncrSat, DecrSat, Invert, Incr, Decr };
enum class MaterialSource : uint32_t { Material = 0, Color1 = 1, Color2 = 2 };

namespace wrap {
enum : uint32_t { U = 1, V = 2, W = 4 };
}

// ---- texture stages --------------------------------------------------------------------------------------------

enum class StageState : uint32_t {
    ColorOp,               // TextureOp
    ColorArg0,             // TextureArg (third operand of MultiplyAdd and Lerp)
    ColorArg1,             // TextureArg
    ColorArg2,             // TextureArg
    AlphaOp,               // TextureOp
    AlphaArg0,             //
    AlphaArg1,             //
    AlphaArg2,             //
    TexCoordIndex,         // coordinate set 0..7, optionally | texcoordgen::*
    TextureTransformFlags, // ttf::*
    AddressU,              // TextureAddress
    AddressV,              //
    AddressW,              //
    BorderColor,           // ARGB
    MagFilter,             // TextureFilter
    MinFilter,             //
    MipFilter,             //
    MipMapLodBias,         // float
    MaxMipLevel,           // most detailed level used
    MaxAnisotropy,         // integer
    Count
};

enum class TextureOp : uint32_t {
    Disable = 1,
    SelectArg1,
    SelectArg2,
    Modulate,
    Modulate2x,
    Modulate4x,
    Add,
    AddSigned,
    AddSigned2x,
    Subtract,
    AddSmooth,
    BlendDiffuseAlpha,
    BlendTextureAlpha,
    BlendFactorAlpha,
    BlendTextureAlphaPm,
    BlendCurrentAlpha,
    Premodulate, // accepted; treated as SelectArg1
    ModulateAlphaAddColor,
    ModulateColorAddAlpha,
    ModulateInvAlphaAddColor,
    ModulateInvColorAddAlpha,
    BumpEnvMap,          // accepted; treated as SelectArg2 (no bump mapping)
    BumpEnvMapLuminance, // accepted; treated as SelectArg2
    DotProduct3,
    MultiplyAdd,
    Lerp,
};

namespace texarg {
enum : uint32_t {
    Diffuse = 0,
    Current = 1,
    Texture = 2,
    TFactor = 3,
    Specular = 4,
    Temp = 5,
    SelectMask = 0xF,
    Complement = 0x10,
    AlphaReplicate = 0x20,
};
}

namespace texcoordgen {
enum : uint32_t {
    PassThru = 0,
    CameraSpaceNormal = 0x10000,
    CameraSpacePosition = 0x20000,
    CameraSpaceReflectionVector = 0x30000,
    Mask = 0xFFFF0000,
};
}

namespace ttf {
enum : uint32_t { Disable = 0, Count1 = 1, Count2 = 2, Count3 = 3, Count4 = 4, Projected = 256 };
}

enum class TextureAddress : uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

// ---- device ----------------------------------------------------------------------------------------------------

struct DisplayMode {
    uint32_t width = 0, height = 0, refreshRate = 0;
    Format format = Format::X8R8G8B8;
    bool operator==(const DisplayMode&) const = default;
};

// Where a picture of one size lands on a screen of another: scaled as far as both sides fit, keeping its shape,
// and centred, so a screen of another shape shows bars at two opposite edges. Coordinates from the screen's top
// left; an empty picture or screen gives the whole screen.
struct LetterboxRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LetterboxRect&) const = default;
};

inline LetterboxRect Letterbox(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || screenWidth <= 0 || screenHeight <= 0)
        return {0, 0, screenWidth, screenHeight};
    // Compared in whole numbers: the side that limits the scale fills the screen exactly.
    const int64_t across = static_cast<int64_t>(screenWidth) * pictureHeight;
    const int64_t down = static_cast<int64_t>(screenHeight) * pictureWidth;
    if (across == down)
        return {0, 0, screenWidth, screenHeight};
    if (across > down) {
        const int width = static_cast<int>(down / pictureHeight);
        return {(screenWidth - width) / 2, 0, width, screenHeight};
    }
    const int height = static_cast<int>(across / pictureWidth);
    return {0, (screenHeight - height) / 2, screenWidth, height};
}

// Where a device shows its picture: the size of the screen it fills (the window's pixels) and the picture's rectangle
// on it, as Letterbox places it.
struct PicturePlace {
    int screenWidth = 0, screenHeight = 0;
    LetterboxRect picture;
    bool operator==(const PicturePlace&) const = default;
};

// A point given as shares of a width and a height: 0 at the left or top edge, 1 at the right or bottom one.
struct Share {
    double x = 0, y = 0;
};

// The point of the picture under a point of the screen, both as shares of their own extent: the bars' offset and the
// picture's scale undone, and a point over a bar held to the picture's nearest edge. Where the place says nothing (an
// empty screen or picture) the picture counts as filling the screen.
inline Share ShareOfPicture(const PicturePlace& place, Share onScreen) {
    auto axis = [](double share, int screen, int offset, int shown) {
        const double on = screen > 0 && shown > 0 ? (share * screen - offset) / shown : share;
        return std::clamp(on, 0.0, 1.0);
    };
    return {axis(onScreen.x, place.screenWidth, place.picture.x, place.picture.width),
            axis(onScreen.y, place.screenHeight, place.picture.y, place.picture.height)};
}

struct PresentParams {
    uint32_t backBufferWidth = 640;
    uint32_t backBufferHeight = 480;
    Format backBufferFormat = Format::X8R8G8B8; // A8R8G8B8, X8R8G8B8 or R5G6B5
    bool windowed = true;
    bool autoDepthStencil = true;
    Format depthStencilFormat = Format::D24S8; // D16 or D24S8
    uint32_t multiSample = 0;                  // 0 (none) or 2..16 samples
    bool vsync = false;                        // wait for the vertical retrace in Present
    bool operator==(const PresentParams&) const = default;
};

// The version number of vertex and pixel programs 1.1, the first the game draws with.
inline constexpr uint32_t ShaderVersion11 = 0x0101;

struct Caps {
    uint32_t vertexShaderVersion = 0x0101; // major * 256 + minor; 0 means no vertex programs
    uint32_t pixelShaderVersion = 0x0101;  // 0 means no pixel programs
    uint32_t maxVertexShaderConst = VertexConstantCount;
    bool hardwareTnL = true;
    bool tableFog = true;
    uint32_t maxSimultaneousTextures = 4; // 2 or 4
    uint32_t maxTextureBlendStages = 4;
    uint32_t maxStreams = MaxStreams;
    uint32_t maxUserClipPlanes = MaxClipPlanes;
    uint32_t maxActiveLights = MaxLights;
    uint32_t maxTextureWidth = 2048;
    uint32_t maxTextureHeight = 2048;
    uint32_t maxAnisotropy = 1;
    uint32_t maxMultiSample = 4; // largest sample count for CheckMultiSample
    float maxPointSize = 64.0f;
    bool multiplyAdd = true; // TextureOp::MultiplyAdd works
    bool anisotropicFilter = false;
    // The pixels are computed by the processor (Mesa's llvmpipe, softpipe): fill rate is scarce, and filters whose
    // cost grows with the texture footprint can take seconds for one steep triangle.
    bool softwareRasterizer = false;
    bool s3tc = true; // compressed formats kept compressed (otherwise decoded on upload)
    bool operator==(const Caps&) const = default;
};

enum class DeviceState : uint32_t {
    Ok = 0,
    Lost,     // nothing can be shown; keep calling TestCooperativeLevel
    NotReset, // the device can be Reset now
};

// Packs an ARGB word from 0..255 channels.
constexpr uint32_t ColorArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

inline uint32_t FloatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float BitsFloat(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

const char* FormatName(Format format);
const char* RenderStateName(RenderState state);
const char* StageStateName(StageState state);

} // namespace platform::gfx
