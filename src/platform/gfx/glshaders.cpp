/*
 * Builds GLSL 3.30 program text by joining strings: shared blocks, generated declarations and, for
 * programs, a body handed in by the caller. Both vertex sources end in FinishVertex and both
 * fragment sources end in FinishPixel, so the screen conversion, fog and alpha test are written
 * once. The fixed-function vertex text depends only on a bit key and is filled in through
 * placeholder words, while the fixed-function fragment text is written stage by stage from Arg and
 * Op. The VertexData block is spelled out separately in the vertex, geometry and fragment text,
 * and GL links the stages only while those copies agree. The functions keep no state and make no
 * GL calls.
 */
#include "platform/gfx/glshaders.h"

#include "platform/gfx/gfxtypes.h"

namespace platform::gfx {

namespace {

// The interface between vertex and fragment sides, and the conversion every vertex side ends with: the half-pixel
// offset (pixel centres on integer coordinates), rows stored top first (y negated), and depth 0..1 when the
// context cannot be told to clip z at 0 (uScreen.z).
const char* const VertexCommon = R"(#version 330 core
out VertexData {
    vec4 vD0;
    vec4 vD1;
    vec4 vT[4];
    float vFog;
    float vEyeDepth;
};
out float gl_ClipDistance[6];
uniform vec4 uScreen;        // 1/width, 1/height of the viewport, z fix-up on/off, unused
uniform vec4 uViewportRect;  // x, y, width, height
uniform vec2 uDepthRange;    // min z, max z
uniform vec4 uClipPlane[6];
uniform vec3 uPointSize;     // size, minimum, maximum
void FinishVertex(vec4 clip) {
    vEyeDepth = clip.w;
    vec4 p = clip;
    p.x += p.w * uScreen.x;
    p.y -= p.w * uScreen.y;
    p.y = -p.y;
    if (uScreen.z > 0.5) p.z = 2.0 * p.z - p.w;
    gl_Position = p;
}
)";

// Has no #version line of its own, because FragmentPrologue puts that and the ALPHA_TEST and
// FOG_MODE definitions ahead of it. Fog only changes rgb, so the alpha test sees the alpha the
// stages or the program produced. Linear fog with start 10, end 50 and distance 20 gives (50 - 20)
// / 40 = 0.75, which keeps three quarters of the pixel's colour. Alpha is rounded to 0..255 before
// comparing, so 0.5 becomes 128.
const char* const FragmentCommon = R"(
in VertexData {
    vec4 vD0;
    vec4 vD1;
    vec4 vT[4];
    float vFog;
    float vEyeDepth;
};
layout(location = 0) out vec4 oColor;
uniform int uFogMode;        // 0 off, 1 vertex factor, 2 exp, 3 exp2, 4 linear (per pixel from the eye depth)
uniform bool uFogUseZ;       // per-pixel fog from the 0..1 depth: the projection has no w (orthographic)
uniform vec3 uFogParams;     // start, end, density
uniform vec3 uFogColor;
uniform int uAlphaFunc;      // 1 never .. 8 always
uniform int uAlphaRef;       // 0..255
bool Compare(int func, int a, int b) {
    if (func == 1) return false;
    if (func == 2) return a < b;
    if (func == 3) return a == b;
    if (func == 4) return a <= b;
    if (func == 5) return a > b;
    if (func == 6) return a != b;
    if (func == 7) return a >= b;
    return true;
}
void FinishPixel(vec4 col) {
    col = clamp(col, 0.0, 1.0);
#if FOG_MODE != 0
    float f = vFog;
#if FOG_MODE >= 2
    float d = uFogUseZ ? gl_FragCoord.z : abs(vEyeDepth);
#endif
#if FOG_MODE == 2
    f = exp(-uFogParams.z * d);
#elif FOG_MODE == 3
    f = exp(-(uFogParams.z * d) * (uFogParams.z * d));
#elif FOG_MODE == 4
    f = (uFogParams.y - d) / (uFogParams.y - uFogParams.x);
#endif
    f = clamp(f, 0.0, 1.0);
    col.rgb = mix(uFogColor, col.rgb, f);
#endif
#if ALPHA_TEST
    int a = int(floor(col.a * 255.0 + 0.5));
    if (!Compare(uAlphaFunc, a, uAlphaRef)) discard;
#endif
    oColor = col;
}
)";

// The words ending in _INPUT or _INPUTS are placeholders that FixedVertexSource replaces before
// GLSL sees them; RHW and HAS_SPECULAR are real macros. On the RHW path aPos.w is 1/w, and ndc is
// multiplied by w so that GL's divide restores the screen position while varyings are still
// interpolated in perspective. In the lighting block the inner vec3 specular hides the vertex
// colour of the same name, so the Pick calls must stay above it. Pad puts a 1 after the last fed
// coordinate, which lets a 2D set pick up a translation from the matrix's third column.
const char* const FixedVertexBody = R"(
uniform mat4 uWorld;
uniform mat4 uWorldView;
uniform mat4 uProj;
uniform mat3 uNormalMatrix;
uniform bool uLighting;
uniform int uLightCount;
uniform int uLightType[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform vec3 uLightPos[8];
uniform vec3 uLightDir[8];
uniform vec4 uLightAtt[8];   // attenuation 0, 1, 2, range
uniform vec4 uLightSpot[8];  // cos(theta / 2), cos(phi / 2), falloff
uniform vec4 uMatDiffuse;
uniform vec4 uMatAmbient;
uniform vec4 uMatSpecular;
uniform vec4 uMatEmissive;
uniform float uMatPower;
uniform vec4 uGlobalAmbient;
uniform ivec4 uMatSource;    // diffuse, ambient, specular, emissive: 0 material, 1 vertex diffuse, 2 vertex specular
uniform bool uSpecularEnable;
uniform bool uNormalize;
uniform bool uLocalViewer;
uniform int uFogVertexMode;  // 0 none (specular alpha), 1 exp, 2 exp2, 3 linear
uniform bool uRangeFog;
uniform vec3 uFogParams;     // start, end, density
uniform int uTexIndex[4];
uniform int uTexGen[4];      // 0 pass through, 1 eye normal, 2 eye position, 3 eye reflection vector
uniform int uTexCount[4];    // 0 no transform
uniform mat4 uTexMatrix[4];
uniform int uTexDim[8];
uniform bool uPointScale;
uniform vec3 uPointScaleABC;

vec4 Pick(int source, vec4 material, vec4 diffuse, vec4 specular) {
    if (source == 1) return diffuse;
    if (source == 2) return specular;
    return material;
}

vec4 Pad(vec4 t, int n) {
    if (n == 1) return vec4(t.x, 1.0, 0.0, 0.0);
    if (n == 2) return vec4(t.xy, 1.0, 0.0);
    if (n == 3) return vec4(t.xyz, 1.0);
    return t;
}

void main() {
    vec4 inTex[8];
    for (int i = 0; i < 8; ++i) inTex[i] = vec4(0.0, 0.0, 0.0, 1.0);
    TEX_INPUTS
    vec4 diffuse = DIFFUSE_INPUT;
    vec4 specular = SPECULAR_INPUT;
    vec4 clip;
#if RHW
    float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;
    // A screen vertex's z is its depth as it stands, whatever the viewport's depth range; GL can only write depths
    // inside that range, so a z outside it is held at its edge instead of being clipped away.
    float zr = uDepthRange.y > uDepthRange.x ? (aPos.z - uDepthRange.x) / (uDepthRange.y - uDepthRange.x) : aPos.z;
    zr = clamp(zr, 0.0, 1.0);
    vec2 ndc = vec2((aPos.x - uViewportRect.x) * 2.0 / uViewportRect.z - 1.0,
                    1.0 - (aPos.y - uViewportRect.y) * 2.0 / uViewportRect.w);
    clip = vec4(ndc * w, zr * w, w);
    vD0 = diffuse;
    vD1 = specular;
    vFog = HAS_SPECULAR ? specular.a : 1.0;
    for (int i = 0; i < 4; ++i) vT[i] = inTex[clamp(uTexIndex[i], 0, 7)];
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;
    gl_PointSize = clamp(POINT_SIZE_INPUT, uPointSize.y, uPointSize.z);
#else
    vec4 worldPos = uWorld * vec4(aPos.xyz, 1.0);
    vec4 eye = uWorldView * vec4(aPos.xyz, 1.0);
    clip = uProj * eye;
    vec3 n = NORMAL_INPUT;
    n = uNormalMatrix * n;
    if (uNormalize && dot(n, n) > 0.0) n = normalize(n);
    vec3 toEye = uLocalViewer ? -normalize(eye.xyz) : vec3(0.0, 0.0, -1.0);
    if (uLighting) {
        vec4 md = Pick(uMatSource.x, uMatDiffuse, diffuse, specular);
        vec4 ma = Pick(uMatSource.y, uMatAmbient, diffuse, specular);
        vec4 ms = Pick(uMatSource.z, uMatSpecular, diffuse, specular);
        vec4 me = Pick(uMatSource.w, uMatEmissive, diffuse, specular);
        vec3 ambient = vec3(0.0);
        vec3 diff = vec3(0.0);
        vec3 specular = vec3(0.0);
        for (int i = 0; i < uLightCount; ++i) {
            vec3 l;
            float att = 1.0;
            if (uLightType[i] == 3) {
                l = -uLightDir[i];
            } else {
                vec3 d = uLightPos[i] - eye.xyz;
                float dist = length(d);
                if (dist > uLightAtt[i].w) continue;
                l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
                float k = uLightAtt[i].x + uLightAtt[i].y * dist + uLightAtt[i].z * dist * dist;
                att = k > 0.0 ? 1.0 / k : 1.0;
                if (uLightType[i] == 2) {
                    float rho = dot(uLightDir[i], -l);
                    if (rho <= uLightSpot[i].y) continue;
                    if (rho <= uLightSpot[i].x) {
                        float t = (rho - uLightSpot[i].y) / (uLightSpot[i].x - uLightSpot[i].y);
                        att *= uLightSpot[i].z == 1.0 ? t : pow(t, uLightSpot[i].z);
                    }
                }
            }
            float ndotl = max(dot(n, l), 0.0);
            ambient += att * uLightAmbient[i].rgb;
            diff += att * ndotl * uLightDiffuse[i].rgb;
            if (uSpecularEnable && ndotl > 0.0) {
                vec3 h = normalize(l + toEye);
                float ndoth = max(dot(n, h), 0.0);
                specular += att * pow(ndoth, uMatPower) * uLightSpecular[i].rgb;
            }
        }
        vec3 rgb = me.rgb + ma.rgb * (uGlobalAmbient.rgb + ambient) + md.rgb * diff;
        vD0 = vec4(clamp(rgb, 0.0, 1.0), clamp(md.a, 0.0, 1.0));
        vD1 = uSpecularEnable ? vec4(clamp(ms.rgb * specular, 0.0, 1.0), ms.a) : vec4(0.0);
    } else {
        vD0 = diffuse;
        vD1 = specular;
    }
    float dist = uRangeFog ? length(eye.xyz) : abs(eye.z);
    if (uFogVertexMode == 1) vFog = exp(-uFogParams.z * dist);
    else if (uFogVertexMode == 2) vFog = exp(-(uFogParams.z * dist) * (uFogParams.z * dist));
    else if (uFogVertexMode == 3) vFog = (uFogParams.y - dist) / (uFogParams.y - uFogParams.x);
    else vFog = HAS_SPECULAR ? specular.a : 1.0;
    for (int i = 0; i < 4; ++i) {
        vec4 t;
        int set = clamp(uTexIndex[i], 0, 7);
        if (uTexGen[i] == 1) t = vec4(n, 1.0);
        else if (uTexGen[i] == 2) t = vec4(eye.xyz, 1.0);
        else if (uTexGen[i] == 3) {
            vec3 e = uLocalViewer ? normalize(eye.xyz) : vec3(0.0, 0.0, 1.0);
            t = vec4(e - 2.0 * dot(n, e) * n, 1.0);
        } else t = Pad(inTex[set], uTexDim[set]);
        if (uTexCount[i] != 0) t = uTexMatrix[i] * t;
        vT[i] = t;
    }
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(uClipPlane[i], worldPos);
    float size = POINT_SIZE_INPUT;
    if (uPointScale) {
        float de = length(eye.xyz);
        float k = uPointScaleABC.x + uPointScaleABC.y * de + uPointScaleABC.z * de * de;
        size = uViewportRect.w * size * (k > 0.0 ? sqrt(1.0 / k) : 1.0);
    }
    gl_PointSize = clamp(size, uPointSize.y, uPointSize.z);
#endif
    FinishVertex(clip);
}
)";

// Swaps each occurrence of a placeholder for its text, in place. The placeholder must not be
// empty: find would match at every position and the loop would not end.
void Replace(std::string& s, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that contains the placeholder
    // is not expanded again.
    for (size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size())) {
        s.replace(pos, what.size(), with);
    }
}

// Turns one stage argument into a GLSL expression over the locals that FixedFragmentSource
// declares in main: d0, d1, cur, tmp and texN. The result is a plain name or a bracketed term,
// possibly with a swizzle, so Op can put it next to an operator without adding brackets.
std::string Arg(uint8_t arg, int stage) {
    std::string base;
    // The low bits choose the source; the two modifier flags are masked off here and applied
    // afterwards.
    switch (arg & texarg::SelectMask) {
    case texarg::Diffuse:
        base = "d0";
        break;
    case texarg::Current:
        base = "cur";
        break;
    // Texture means the texture of this very stage, so stage 2 reads tex2, which is declared just
    // before the stage's operation.
    case texarg::Texture:
        base = "tex" + std::to_string(stage);
        break;
    case texarg::TFactor:
        base = "uTFactor";
        break;
    case texarg::Specular:
        base = "d1";
        break;
    default:
        base = "tmp";
        break;
    }
    if (arg & texarg::Complement) {
        // The brackets let a following .aaaa apply to the whole difference. With both flags set on
        // stage 0 the text is (vec4(1.0) - tex0).aaaa, which is one minus the texture's alpha in
        // all four channels.
        base = "(vec4(1.0) - " + base + ")";
    }
    if (arg & texarg::AlphaReplicate) {
        base = base + ".aaaa";
    }
    return base;
}

// The result of a texture operation as a vec4 expression.
std::string Op(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, int stage) {
    // Needed by the operations that blend by this stage's texture alpha, whichever arguments the
    // stage names.
    std::string t = "tex" + std::to_string(stage);
    // The expressions are neither bracketed nor clamped as a whole. FixedFragmentSource wraps them
    // in brackets before taking .rgb or .a and clamps to 0..1, so a new case has to yield a vec4
    // but need not limit its range.
    switch (static_cast<TextureOp>(op)) {
    case TextureOp::SelectArg1:
    case TextureOp::Premodulate:
        return a1;
    case TextureOp::SelectArg2:
    case TextureOp::BumpEnvMap:
    case TextureOp::BumpEnvMapLuminance:
        return a2;
    case TextureOp::Modulate:
        return a1 + " * " + a2;
    case TextureOp::Modulate2x:
        return "2.0 * " + a1 + " * " + a2;
    case TextureOp::Modulate4x:
        return "4.0 * " + a1 + " * " + a2;
    case TextureOp::Add:
        return a1 + " + " + a2;
    // Subtracting one half makes the second argument act as a signed offset: 0.75 plus 0.25 gives
    // 0.5, and an argument of 0.5 changes nothing.
    case TextureOp::AddSigned:
        return a1 + " + " + a2 + " - vec4(0.5)";
    case TextureOp::AddSigned2x:
        return "2.0 * (" + a1 + " + " + a2 + " - vec4(0.5))";
    case TextureOp::Subtract:
        return a1 + " - " + a2;
    // Equals a1 + a2 - a1 * a2, which cannot exceed 1 for inputs in 0..1: two halves give 0.5 +
    // 0.5 * 0.5 = 0.75.
    case TextureOp::AddSmooth:
        return a1 + " + " + a2 + " * (vec4(1.0) - " + a1 + ")";
    // GLSL's mix returns its first operand at weight 0, so a2 is written first: an alpha of 1
    // shows a1 and an alpha of 0 shows a2. The other blends by alpha use the same order.
    case TextureOp::BlendDiffuseAlpha:
        return "mix(" + a2 + ", " + a1 + ", d0.a)";
    case TextureOp::BlendTextureAlpha:
        return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case TextureOp::BlendFactorAlpha:
        return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    // Here a1 is added at full strength, as it suits a colour already multiplied by its alpha;
    // only a2 is weakened by the texture's alpha.
    case TextureOp::BlendTextureAlphaPm:
        return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case TextureOp::BlendCurrentAlpha:
        return "mix(" + a2 + ", " + a1 + ", cur.a)";
    // This group mixes rgb and alpha of a1 inside the colour result. The alpha it returns is a1's
    // own, which matters only when the operation is also used as the stage's alpha operation.
    case TextureOp::ModulateAlphaAddColor:
        return "vec4(" + a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb, " + a1 + ".a)";
    case TextureOp::ModulateColorAddAlpha:
        return "vec4(" + a1 + ".rgb * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
    case TextureOp::ModulateInvAlphaAddColor:
        return "vec4((1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb, " + a1 + ".a)";
    case TextureOp::ModulateInvColorAddAlpha:
        return "vec4((vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + vec3(" + a1 + ".a), " + a1 + ".a)";
    // Both colours are spread from 0..1 to -1..1 before the product. The colour (0.5, 0.5, 1.0)
    // stands for the vector (0, 0, 1), and its product with itself is 1.
    case TextureOp::DotProduct3:
        return "vec4(dot(" + a1 + ".rgb * 2.0 - 1.0, " + a2 + ".rgb * 2.0 - 1.0))";
    case TextureOp::MultiplyAdd:
        return a0 + " + " + a1 + " * " + a2;
    // The third input, a0, is the weight for each channel: 1 gives a1 and 0 gives a2.
    case TextureOp::Lerp:
        return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // An operation without a case passes the colour of the previous stage through unchanged.
    default:
        return "cur";
    }
}

// Texture wrapping: coordinates flagged in uWrap (bit 0 x, 1 y, 2 z, 3 w, per coordinate output) are moved by whole
// units so that each triangle interpolates across the shorter way round, as from 0.9 over 1.0 to 0.1.
const char* const WrapGeometry = R"(#version 330 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in VertexData {
    vec4 vD0;
    vec4 vD1;
    vec4 vT[4];
    float vFog;
    float vEyeDepth;
} gin[];
out VertexData {
    vec4 vD0;
    vec4 vD1;
    vec4 vT[4];
    float vFog;
    float vEyeDepth;
};
in gl_PerVertex {
    vec4 gl_Position;
    float gl_PointSize;
    float gl_ClipDistance[6];
} gl_in[];
out gl_PerVertex {
    vec4 gl_Position;
    float gl_PointSize;
    float gl_ClipDistance[6];
};
uniform int uWrap[4];
void main() {
    vec4 t[12]; // vertex i, coordinate k at 4 * i + k
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k) t[4 * i + k] = gin[i].vT[k];
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 4; ++c) {
            if ((uWrap[k] & (1 << c)) == 0) continue;
            float r = t[k][c];
            for (int i = 1; i < 3; ++i) t[4 * i + k][c] -= round(t[4 * i + k][c] - r);
        }
    }
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[i].gl_Position;
        for (int p = 0; p < 6; ++p) gl_ClipDistance[p] = gl_in[i].gl_ClipDistance[p];
        vD0 = gin[i].vD0;
        vD1 = gin[i].vD1;
        for (int k = 0; k < 4; ++k) vT[k] = t[4 * i + k];
        vFog = gin[i].vFog;
        vEyeDepth = gin[i].vEyeDepth;
        EmitVertex();
    }
    EndPrimitive();
}
)";

// Where a 2D stage samples: the point's own coordinates for point sprites, a projected stage's coordinates divided
// by the component its transform counted (unless that is 0), else the coordinates as they are.
std::string StageCoord(int stage, const FragmentVariant& variant) {
    // Point sprites win over a projected stage, so texDivide has no effect while they are on.
    if (variant.pointSprite)
        return "gl_PointCoord";
    const std::string t = "vT[" + std::to_string(stage) + "]";
    const int d = variant.texDivide[stage];
    // Only 1 to 3 name a component that can divide; 0 means the stage is not projected.
    if (d < 1 || d > 3)
        return t + ".xy";
    // GLSL allows indexing a vector, so for stage 1 and divisor 3 the text is vT[1][3], the w
    // component, and the result reads (vT[1][3] != 0.0 ? vT[1].xy / vT[1][3] : vT[1].xy).
    const std::string w = t + "[" + std::to_string(d) + "]";
    return "(" + w + " != 0.0 ? " + t + ".xy / " + w + " : " + t + ".xy)";
}

// The alpha test and the fog are compiled into each fragment side as the draw needs them: a software rasteriser runs
// every branch of a program, and one that may discard shades every pixel before its depth test.
std::string FragmentPrologue(const FragmentVariant& variant) {
    // GLSL wants #version before everything else, and the two definitions have to come before
    // FragmentCommon because its #if lines test them. The fog mode goes in as a number, so one
    // outside 1 to 4 compiles without a matching formula.
    return "#version 330 core\n#define ALPHA_TEST " + std::to_string(variant.alphaTest ? 1 : 0) +
           "\n#define FOG_MODE " + std::to_string(variant.fogMode) + "\n" + FragmentCommon;
}

} // namespace

// In this shader the first vertex of a triangle is the reference and the other two are moved
// towards it. With 0.9 at the first and 0.1 at the second, the difference of -0.8 rounds to -1, so
// 0.1 becomes 1.1 and interpolation runs from 0.9 to 1.1. Moved coordinates can therefore leave
// 0..1 and rely on the sampler repeating the texture.
std::string WrapGeometrySource() {
    return WrapGeometry;
}

// Layouts that feed the same registers share a key even if their offsets or element types differ,
// because the source depends on nothing else. Registers 0, 3 and 5 give 1 + 8 + 32 = 0x29, or
// 0x10029 with a pre-transformed position. Register numbers have to stay below 16, or they would
// run into that flag.
uint32_t FixedVertexKey(const VertexLayout& layout) {
    uint32_t key = 0;
    for (int r = 0; r < reg::Count; ++r) {
        if (layout.inputs[r].present) {
            key |= 1u << r;
        }
    }
    return key | (layout.rhw ? 1u << 16 : 0);
}

// Declares only the attributes named in the key and puts constants in place of the others.
// VertexCommon has to come first since it carries #version, and the definitions have to precede
// the body that tests them.
std::string FixedVertexSource(uint32_t key) {
    auto has = [&](int r) { return (key & (1u << r)) != 0; };
    std::string s = VertexCommon;
    s += std::string("#define RHW ") + ((key >> 16) & 1 ? "1" : "0") + "\n";
    // Written as true or false rather than 1 or 0 because the body uses it as the condition of a
    // ?: expression, where GLSL accepts only a bool.
    s += "#define HAS_SPECULAR " + std::string(has(reg::Specular) ? "true" : "false") + "\n";
    s += "layout(location = 0) in vec4 aPos;\n";
    if (has(reg::Normal)) {
        s += "layout(location = 3) in vec4 aNormal;\n";
    }
    if (has(reg::PointSize)) {
        s += "layout(location = 4) in vec4 aPSize;\n";
    }
    if (has(reg::Diffuse)) {
        s += "layout(location = 5) in vec4 aDiffuse;\n";
    }
    if (has(reg::Specular)) {
        s += "layout(location = 6) in vec4 aSpecular;\n";
    }
    // Collects the assignments for the sets that are fed. With sets 0 and 1 it becomes inTex[0] =
    // aTex0; inTex[1] = aTex1; while the other sets keep the (0, 0, 0, 1) the body gives them
    // beforehand.
    std::string texInputs;
    for (int set = 0; set < 8; ++set) {
        if (has(reg::TexCoord0 + set)) {
            // A texture set's location is its register number, the same numbering
            // ProgramVertexSource uses for its inputs.
            s += "layout(location = " + std::to_string(reg::TexCoord0 + set) + ") in vec4 aTex" + std::to_string(set) +
                 ";\n";
            texInputs += "inTex[" + std::to_string(set) + "] = aTex" + std::to_string(set) + "; ";
        }
    }
    // Works on a copy, since the template serves each key.
    std::string body = FixedVertexBody;
    Replace(body, "TEX_INPUTS", texInputs);
    // Missing inputs get neutral values: white diffuse and black specular.
    Replace(body, "DIFFUSE_INPUT", has(reg::Diffuse) ? "aDiffuse" : "vec4(1.0)");
    Replace(body, "SPECULAR_INPUT", has(reg::Specular) ? "aSpecular" : "vec4(0.0)");
    // A zero normal makes every N dot L zero, so a lit vertex without normals shows only emissive
    // and ambient light. The body skips normalize for such a normal, which would otherwise divide
    // by zero.
    Replace(body, "NORMAL_INPUT", has(reg::Normal) ? "aNormal.xyz" : "vec3(0.0)");
    Replace(body, "POINT_SIZE_INPUT", has(reg::PointSize) ? "aPSize.x" : "uPointSize.x");
    return s + body;
}

// Wraps a vertex program whose body has to define VertexMain(). The body reads its inputs as vN,
// with N the register number, and constants from c[], and writes the o-prefixed globals that main
// then copies to the interface. An input is declared only when the layout feeds it, so a body that
// reads another register does not compile.
std::string ProgramVertexSource(const VertexLayout& layout, const std::string& body) {
    std::string s = VertexCommon;
    s += "uniform vec4 c[96];\n";
    for (int r = 0; r < reg::Count; ++r) {
        if (layout.inputs[r].present) {
            s += "layout(location = " + std::to_string(r) + ") in vec4 v" + std::to_string(r) + ";\n";
        }
    }
    // Initial values for all outputs, so that one the body leaves alone still has a defined value,
    // such as white diffuse and a fog factor of 1 (no fog). They stand ahead of the body because
    // GLSL needs names declared before use.
    s += "vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\nvec4 oD0 = vec4(1.0);\nvec4 oD1 = vec4(0.0);\n"
         "vec4 oT0 = vec4(0.0, 0.0, 0.0, 1.0);\nvec4 oT1 = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "vec4 oT2 = vec4(0.0, 0.0, 0.0, 1.0);\nvec4 oT3 = vec4(0.0, 0.0, 0.0, 1.0);\n"
         "float oFog = 1.0;\nfloat oPts = 1.0;\n";
    // Compiler messages about the body count from its own first line under source string 1; the
    // wrapper behind it reports lines from 100000 under string 2, so the two cannot be confused.
    s += "#line 1 1\n" + body + "\n#line 100000 2\n";
    // The point size is preset before VertexMain runs, so a size written by the body wins. Clip
    // distances are taken from oPos, before FinishVertex alters it: here uClipPlane has to hold
    // planes in clip space, whereas the fixed-function side tests them against the world position.
    s += R"(void main() {
    oPts = uPointSize.x;
    VertexMain();
    vD0 = oD0;
    vD1 = oD1;
    vT[0] = oT0;
    vT[1] = oT1;
    vT[2] = oT2;
    vT[3] = oT3;
    vFog = oFog;
    for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = dot(uClipPlane[i], oPos);
    gl_PointSize = clamp(oPts, uPointSize.y, uPointSize.z);
    FinishVertex(oPos);
}
)";
    return s;
}

// Gives equal text for stages that generate the same cascade, with one group per stage in order;
// no stages give an empty string. The draw's FragmentVariant is not part of it, so a lookup of
// finished sources needs FragmentVariant::Key() as well.
std::string FixedFragmentKey::Encode() const {
    std::string k;
    for (int i = 0; i < stageCount; ++i) {
        const StageKey& s = stages[i];
        char buf[64];
        // Nine numbers of at most three digits, nine separators and the terminator take 37
        // characters, so 64 are enough. The dots keep 1 followed by 12 apart from 11 followed by
        // 2.
        snprintf(buf, sizeof buf, "%u.%u.%u.%u.%u.%u.%u.%u.%u;", s.colorOp, s.colorArg[0], s.colorArg[1], s.colorArg[2],
                 s.alphaOp, s.alphaArg[0], s.alphaArg[1], s.alphaArg[2], s.texture);
        k += buf;
    }
    return k;
}

// Writes main as a straight run of statements with one block per stage, each reading the result of
// the one before through cur.
std::string FixedFragmentSource(const FixedFragmentKey& key, const FragmentVariant& variant) {
    std::string s = FragmentPrologue(variant);
    s += "uniform vec4 uTFactor;\n";
    // Declares a sampler only for a stage with a texture, and names it by kind (uTexN or uCubeN),
    // so the code that sets sampler units has to look up the name that fits the bound texture.
    for (int i = 0; i < key.stageCount; ++i) {
        std::string n = std::to_string(i);
        if (key.stages[i].texture == 1) {
            s += "uniform sampler2D uTex" + n + ";\n";
        } else if (key.stages[i].texture == 2) {
            s += "uniform samplerCube uCube" + n + ";\n";
        }
    }
    // cur starts as the diffuse colour, so Current in stage 0 reads diffuse, and a key without
    // stages draws the plain vertex colour.
    s += R"(void main() {
    vec4 d0 = clamp(vD0, 0.0, 1.0);
    vec4 d1 = clamp(vD1, 0.0, 1.0);
    vec4 cur = d0;
    vec4 tmp = vec4(0.0);
    vec4 r;
)";
    for (int i = 0; i < key.stageCount; ++i) {
        const StageKey& st = key.stages[i];
        std::string n = std::to_string(i);
        if (st.texture == 1) {
            s += "    vec4 tex" + n + " = texture(uTex" + n + ", " + StageCoord(i, variant) + ");\n";
        } else if (st.texture == 2) {
            // A cube lookup takes a direction, so it needs all three coordinates and goes past
            // StageCoord: neither projection nor point sprites apply to it.
            s += "    vec4 tex" + n + " = texture(uCube" + n + ", vT[" + n + "].xyz);\n";
        } else {
            // A stage without a texture reads opaque white, so "texture times diffuse" shows the plain colour.
            s += "    vec4 tex" + n + " = vec4(1.0);\n";
        }
        // For a stage 0 that modulates texture with current, this yields tex0 * cur, and the next
        // line wraps it as clamp((tex0 * cur).rgb, 0.0, 1.0).
        std::string color = Op(st.colorOp, Arg(st.colorArg[0], i), Arg(st.colorArg[1], i), Arg(st.colorArg[2], i), i);
        s += "    r.rgb = clamp((" + color + ").rgb, 0.0, 1.0);\n";
        // Tested before the alpha operation, so whatever alpha operation such a stage has is
        // ignored. The value is copied from r.r after clamping.
        if (static_cast<TextureOp>(st.colorOp) == TextureOp::DotProduct3) {
            s += "    r.a = r.r;\n"; // the dot product goes to every channel
        } else if (static_cast<TextureOp>(st.alphaOp) == TextureOp::Disable) {
            // A disabled alpha operation keeps the alpha of the previous stage while the colour
            // still changes.
            s += "    r.a = cur.a;\n";
        } else {
            std::string alpha =
                Op(st.alphaOp, Arg(st.alphaArg[0], i), Arg(st.alphaArg[1], i), Arg(st.alphaArg[2], i), i);
            s += "    r.a = clamp((" + alpha + ").a, 0.0, 1.0);\n";
        }
        // cur changes only once both halves are done; otherwise the alpha operation would read
        // this stage's new colour instead of the previous result.
        s += "    cur = r;\n";
    }
    s += "    vec4 col = cur;\n";
    // The specular colour joins after the last stage but ahead of FinishPixel, so fog covers the
    // highlight too. Alpha is left alone.
    if (variant.specularAdd)
        s += "    col.rgb = min(col.rgb + d1.rgb, vec3(1.0));\n";
    s += R"(    FinishPixel(col);
}
)";
    return s;
}

// Wraps a pixel program whose body has to define vec4 PixelMain(). Only alphaTest and fogMode of
// the variant matter here, through the prologue; the remaining fields apply to texture stages.
std::string ProgramFragmentSource(const std::string& body, const FragmentVariant& variant) {
    std::string s = FragmentPrologue(variant);
    // The macro lets the body write c[n], but it also replaces a local variable named c. The texN
    // helpers read the globals t0 to t3 at the time of the call, so a body that changes t1 before
    // calling tex1() samples at the new place.
    s += R"(uniform vec4 uPsConst[8];
#define c uPsConst
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler2D s2;
uniform sampler2D s3;
vec4 v0;
vec4 v1;
vec4 t0;
vec4 t1;
vec4 t2;
vec4 t3;
vec4 tex0() { return texture(s0, t0.xy); }
vec4 tex1() { return texture(s1, t1.xy); }
vec4 tex2() { return texture(s2, t2.xy); }
vec4 tex3() { return texture(s3, t3.xy); }
)";
    s += "#line 1 1\n" + body + "\n#line 100000 2\n";
    // The globals have to be filled before PixelMain runs, since GLSL leaves them undefined until
    // then. Colours are clamped to 0..1 on entry, while texture coordinates pass as they are.
    s += R"(void main() {
    v0 = clamp(vD0, 0.0, 1.0);
    v1 = clamp(vD1, 0.0, 1.0);
    t0 = vT[0];
    t1 = vT[1];
    t2 = vT[2];
    t3 = vT[3];
    FinishPixel(PixelMain());
}
)";
    return s;
}

} // namespace platform::gfx
