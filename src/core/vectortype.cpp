#include "core/vectortype.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "math/matrix.h"
#include "math/quaternion.h"

namespace core {
namespace {

void FreeVector(Tcl_Obj* obj);
void DupVector(Tcl_Obj* src, Tcl_Obj* dup);
void UpdateVectorString(Tcl_Obj* obj);
int SetVectorFromAny(Tcl_Interp* interp, Tcl_Obj* obj);

Tcl_ObjType vectorType = {const_cast<char*>("vector"), FreeVector, DupVector, UpdateVectorString, SetVectorFromAny};

float* Floats(Tcl_Obj* obj) {
    return static_cast<float*>(obj->internalRep.twoPtrValue.ptr1);
}

void SetRep(Tcl_Obj* obj, float x, float y, float z) {
    auto* v = new float[3]{x, y, z};
    obj->internalRep.twoPtrValue.ptr1 = v;
    obj->internalRep.twoPtrValue.ptr2 = nullptr;
    obj->typePtr = &vectorType;
}

void FreeVector(Tcl_Obj* obj) {
    delete[] Floats(obj);
    obj->internalRep.twoPtrValue.ptr1 = nullptr;
    obj->typePtr = nullptr;
}

void DupVector(Tcl_Obj* src, Tcl_Obj* dup) {
    const float* v = Floats(src);
    SetRep(dup, v[0], v[1], v[2]);
}

void UpdateVectorString(Tcl_Obj* obj) {
    const float* v = Floats(obj);
    char text[96];
    int n = std::snprintf(text, sizeof text, "%g %g %g", static_cast<double>(v[0]), static_cast<double>(v[1]),
                          static_cast<double>(v[2]));
    obj->bytes = Tcl_Alloc(static_cast<unsigned>(n) + 1);
    std::memcpy(obj->bytes, text, static_cast<size_t>(n) + 1);
    obj->length = n;
}

// A list element as a number. Tcl parses "nan" as a number but will not hand it out as one; the vector type does, so
// that the text of a vector that holds a NaN (what %g writes, "nan" or "-nan") reads back as the same vector.
bool ElementValue(Tcl_Obj* element, double& out) {
    if (Tcl_GetDoubleFromObj(nullptr, element, &out) == TCL_OK)
        return true;
    // Having parsed it, Tcl keeps the NaN, with its sign, as the element's number.
    static const Tcl_ObjType* const doubleType = Tcl_GetObjType("double");
    if (doubleType != nullptr && element->typePtr == doubleType) {
        out = element->internalRep.doubleValue;
        return true;
    }
    return false;
}

int SetVectorFromAny(Tcl_Interp*, Tcl_Obj* obj) {
    // The text must survive the list form being dropped below.
    Tcl_GetString(obj);
    int count = 0;
    Tcl_Obj** elements = nullptr;
    if (Tcl_ListObjGetElements(nullptr, obj, &count, &elements) != TCL_OK || count != 3)
        return TCL_ERROR;
    float values[3];
    for (int k = 0; k < 3; ++k) {
        double d;
        if (!ElementValue(elements[k], d))
            return TCL_ERROR;
        values[k] = static_cast<float>(d);
    }
    if (obj->typePtr != nullptr && obj->typePtr->freeIntRepProc != nullptr)
        obj->typePtr->freeIntRepProc(obj);
    SetRep(obj, values[0], values[1], values[2]);
    return TCL_OK;
}

using Vec = std::array<float, 3>;
// The arithmetic is done in doubles: the squares and products of floats near the float range (1e20 squared is past
// it) stay numbers there, so every finite vector gives its true unit vector, angle or frame, and only the vector
// results are narrowed to floats at the end.
using Wide = std::array<double, 3>;

Tcl_Obj* VecObj(const Wide& v) {
    return NewVectorObj(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

Wide Widen(const Vec& a) {
    return {a[0], a[1], a[2]};
}

double Dot(const Wide& a, const Wide& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Wide Cross(const Wide& a, const Wide& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Wide Scaled(const Wide& a, double k) {
    return {a[0] * k, a[1] * k, a[2] * k};
}

// Unit length; a zero vector stays zero rather than turning into NaNs.
Wide Unit(const Wide& a) {
    const double length = std::sqrt(Dot(a, a));
    return length == 0.0 ? a : Scaled(a, 1.0 / length);
}

Tcl_Obj* QuatText(double x, double y, double z, double w) {
    char text[160];
    std::snprintf(text, sizeof text, "%f %f %f %f", x, y, z, w);
    return Tcl_NewStringObj(text, -1);
}

enum Op { Add, Sub, Mul, Div, Not, Abs, CrossOp, DotOp, DotN, Dist, UnitOp, Angle, MakeRot };
const char* const OpNames[] = {"add", "sub",  "mul",  "div",  "not",   "abs",     "cross",
                               "dot", "dotn", "dist", "unit", "angle", "makerot", nullptr};
// What each operation takes: V a vector, R a number, S a string.
const char* const OpArgs[] = {"VV", "VV", "VR", "VR", "V", "V", "VV", "VV", "VV", "VV", "V", "VR", "SVV"};
const char* const OpUsage[] = {
    "VECTOR VECTOR", "VECTOR VECTOR", "VECTOR REAL",         "VECTOR REAL",   "VECTOR",
    "VECTOR",        "VECTOR VECTOR", "VECTOR VECTOR",       "VECTOR VECTOR", "VECTOR VECTOR",
    "VECTOR",        "VECTOR REAL",   "STRING VECTOR VECTOR"};

// The rotation whose matrix has right, up and forward as its rows, from the axis V1 gives exactly and the one
// V2 gives roughly.
bool MakeRotation(const char* mode, const Wide& v1, const Wide& v2, math::Quat& out) {
    if (mode[0] == '\0')
        return false;
    Wide axes[3]; // right, up, forward
    int first, second;
    switch (mode[0]) {
    case 'r':
        first = 0;
        second = mode[1] == 'u' ? 1 : 2;
        break;
    case 'u':
        first = 1;
        second = mode[1] == 'r' ? 0 : 2;
        break;
    case 's':
        first = 2;
        second = mode[1] == 'r' ? 0 : 1;
        break;
    default:
        return false;
    }
    int third = 3 - first - second;
    axes[first] = v1;
    axes[second] = v2;
    // Axis i is rebuilt as axis (i+1) x axis (i+2), mod 3, which keeps right, up and forward a right-handed set.
    auto crossInto = [&](int target) {
        int a = (target + 1) % 3, b = (target + 2) % 3;
        axes[target] = Cross(axes[a], axes[b]);
    };
    crossInto(third);
    crossInto(second);
    math::Mat3 m;
    for (int r = 0; r < 3; ++r) {
        const Wide unit = Unit(axes[r]);
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = static_cast<float>(unit[c]);
    }
    math::Mat3 transposed;
    math::Mat3Transpose(m, transposed);
    math::QuatFromMatrix(out, transposed);
    return true;
}

} // namespace

void RegisterVectorObjType() {
    static std::once_flag once;
    std::call_once(once, [] { Tcl_RegisterObjType(&vectorType); });
}

Tcl_Obj* NewVectorObj(float x, float y, float z) {
    Tcl_Obj* obj = Tcl_NewObj();
    Tcl_InvalidateStringRep(obj);
    SetRep(obj, x, y, z);
    return obj;
}

bool GetVectorFromObj(Tcl_Interp* interp, Tcl_Obj* obj, std::array<float, 3>& out) {
    if (obj->typePtr != &vectorType && SetVectorFromAny(interp, obj) != TCL_OK)
        return false;
    const float* v = Floats(obj);
    out = {v[0], v[1], v[2]};
    return true;
}

int VectorCommand(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "operation arg ?arg ...?");
        return TCL_ERROR;
    }
    int op;
    if (Tcl_GetIndexFromObj(interp, objv[1], OpNames, "operation", TCL_EXACT, &op) != TCL_OK)
        return TCL_ERROR;
    const char* kinds = OpArgs[op];
    if (objc - 2 != static_cast<int>(std::strlen(kinds))) {
        Tcl_WrongNumArgs(interp, 2, objv, OpUsage[op]);
        return TCL_ERROR;
    }
    Vec vectors[2] = {};
    int vectorCount = 0;
    double number = 0;
    for (int k = 0; kinds[k] != '\0'; ++k) {
        Tcl_Obj* arg = objv[k + 2];
        if (kinds[k] == 'V') {
            if (!GetVectorFromObj(interp, arg, vectors[vectorCount++])) {
                char message[64];
                std::snprintf(message, sizeof message, "bad arg: arg #%d is not a vector", k + 2);
                Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
                return TCL_ERROR;
            }
        } else if (kinds[k] == 'R') {
            if (Tcl_GetDoubleFromObj(nullptr, arg, &number) != TCL_OK)
                number = 0;
        }
    }
    const Wide a = Widen(vectors[0]);
    const Wide b = Widen(vectors[1]);
    Tcl_Obj* result = nullptr;
    switch (static_cast<Op>(op)) {
    case Add:
        result = VecObj({a[0] + b[0], a[1] + b[1], a[2] + b[2]});
        break;
    case Sub:
        result = VecObj({a[0] - b[0], a[1] - b[1], a[2] - b[2]});
        break;
    case Mul:
        result = VecObj(Scaled(a, number));
        break;
    case Div:
        result = VecObj(Scaled(a, 1.0 / number));
        break;
    case Not:
        result = VecObj({-a[0], -a[1], -a[2]});
        break;
    case Abs:
        result = VecObj({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])});
        break;
    case CrossOp:
        result = VecObj(Cross(a, b));
        break;
    case DotOp:
        result = Tcl_NewDoubleObj(Dot(a, b));
        break;
    case DotN: {
        const double root = std::sqrt(Dot(a, a) * Dot(b, b));
        result = Tcl_NewDoubleObj(root == 0 ? 0.0 : Dot(a, b) / root);
        break;
    }
    case Dist: {
        const Wide d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        result = Tcl_NewDoubleObj(std::sqrt(Dot(d, d)));
        break;
    }
    case UnitOp:
        result = VecObj(Unit(a));
        break;
    case Angle: {
        const Wide axis = Unit(a);
        const double half = number * 0.5;
        const double sinHalf = std::sin(half);
        result = QuatText(axis[0] * sinHalf, axis[1] * sinHalf, axis[2] * sinHalf, std::cos(half));
        break;
    }
    case MakeRot: {
        const char* mode = Tcl_GetString(objv[2]);
        math::Quat q;
        if (!MakeRotation(mode, a, b, q)) {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad mode \"%s\": must begin with r, u or s", mode));
            return TCL_ERROR;
        }
        result = QuatText(q.x, q.y, q.z, q.w);
        break;
    }
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

} // namespace core
