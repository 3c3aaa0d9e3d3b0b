#include "math/matrix.h"

#include <cmath>

#include "math/float4.h"

namespace math {

bool Mat2Inverse(const Mat2& m, Mat2& out) {
    const float det = Mat2Determinant(m);
    if (det == 0) {
        return false;
    }
    const float r = 1.0f / det;
    out = Mat2{{{m.m[1][1] * r, -m.m[0][1] * r}, {-m.m[1][0] * r, m.m[0][0] * r}}};
    return true;
}

Mat3& Mat3Transpose(const Mat3& m, Mat3& out) {
    Mat3 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.m[r][c] = m.m[c][r];
        }
    }
    out = t;
    return out;
}

Vec3& Mat3GetRow(const Mat3& m, Vec3& out, int i) {
    if (i >= 0 && i < 3) {
        out = Vec3{m.m[i][0], m.m[i][1], m.m[i][2]};
    }
    return out;
}

bool Mat3Inverse(const Mat3& m, Mat3& out) {
    const float m00 = m.m[0][0], m01 = m.m[0][1], m02 = m.m[0][2];
    const float m10 = m.m[1][0], m11 = m.m[1][1], m12 = m.m[1][2];
    const float m20 = m.m[2][0], m21 = m.m[2][1], m22 = m.m[2][2];
    // The adjugate (transposed cofactors), built in a local so that an aliased output still reads the source.
    Mat3 adj{{{m11 * m22 - m21 * m12, m21 * m02 - m22 * m01, m12 * m01 - m11 * m02},
              {m12 * m20 - m22 * m10, m00 * m22 - m20 * m02, m10 * m02 - m12 * m00},
              {m21 * m10 - m11 * m20, m20 * m01 - m21 * m00, m11 * m00 - m10 * m01}}};
    const float det = m00 * adj.m[0][0] + m01 * adj.m[1][0] + m02 * adj.m[2][0];
    if (std::fabs(det) <= 1e-6f) {
        out = adj;
        return false;
    }
    const float r = 1.0f / det;
    for (auto& row : adj.m) {
        for (float& e : row) {
            e *= r;
        }
    }
    out = adj;
    return true;
}

Mat4& Mat4Transpose(const Mat4& m, Mat4& out) {
    Mat4 t;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t.m[r][c] = m.m[c][r];
        }
    }
    out = t;
    return out;
}

Mat3& Mat4ToMat3Transposed(const Mat4& m, Mat3& out) {
    Mat3 t;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            t.m[r][c] = m.m[c][r];
        }
    }
    out = t;
    return out;
}

float Mat4Inverse(Mat4& out, const Mat4& m) {
    // Cramer's rule on the transpose s of m: the adjugate of m is the cofactor matrix of s. Rows 0 and 1 of the
    // adjugate expand their 3 x 3 minors along s's rows 1 and 0 over the 2 x 2 minors of s's rows 2 and 3; rows 2
    // and 3 expand along s's rows 3 and 2 over the 2 x 2 minors of s's rows 0 and 1. Each adjugate row is one
    // 4-wide expression, about twice as fast as sixteen scalar ones and equal to them term by term.
    float s[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            s[r][c] = m.m[c][r];
        }
    }
    // 2 x 2 minors of rows 2 and 3 (p) and of rows 0 and 1 (q), by column pair.
    const float p01 = s[2][0] * s[3][1] - s[2][1] * s[3][0];
    const float p02 = s[2][0] * s[3][2] - s[2][2] * s[3][0];
    const float p03 = s[2][0] * s[3][3] - s[2][3] * s[3][0];
    const float p12 = s[2][1] * s[3][2] - s[2][2] * s[3][1];
    const float p13 = s[2][1] * s[3][3] - s[2][3] * s[3][1];
    const float p23 = s[2][2] * s[3][3] - s[2][3] * s[3][2];
    const float q01 = s[0][0] * s[1][1] - s[0][1] * s[1][0];
    const float q02 = s[0][0] * s[1][2] - s[0][2] * s[1][0];
    const float q03 = s[0][0] * s[1][3] - s[0][3] * s[1][0];
    const float q12 = s[0][1] * s[1][2] - s[0][2] * s[1][1];
    const float q13 = s[0][1] * s[1][3] - s[0][3] * s[1][1];
    const float q23 = s[0][2] * s[1][3] - s[0][3] * s[1][2];

    // Lane j holds the 3 x 3 minor that leaves out column j, expanded along `row`: its three remaining columns
    // in order, each times the 2 x 2 minor of the other two.
    auto expand = [](const float* row, float m01, float m02, float m03, float m12, float m13, float m23) {
        return Float4{row[1], row[0], row[0], row[0]} * Float4{m23, m23, m13, m12} -
               Float4{row[2], row[2], row[1], row[1]} * Float4{m13, m03, m03, m02} +
               Float4{row[3], row[3], row[3], row[2]} * Float4{m12, m02, m01, m01};
    };
    const Float4 even{1, -1, 1, -1}; // cofactor signs of rows 0 and 2; rows 1 and 3 have the opposite
    Float4 adj[4] = {
        expand(s[1], p01, p02, p03, p12, p13, p23) * even,
        expand(s[0], p01, p02, p03, p12, p13, p23) * -even,
        expand(s[3], q01, q02, q03, q12, q13, q23) * even,
        expand(s[2], q01, q02, q03, q12, q13, q23) * -even,
    };

    const float det = s[0][0] * adj[0][0] + s[0][1] * adj[0][1] + s[0][2] * adj[0][2] + s[0][3] * adj[0][3];
    if (det != 0) {
        const float r = 1.0f / det;
        for (Float4& row : adj) {
            row *= r;
        }
    }
    for (int r = 0; r < 4; ++r) {
        StoreFloat4(out.m[r], adj[r]);
    }
    return det;
}

Vec3& Mat4CameraPosition(const Mat4& view, Vec3& out) {
    const float tx = view.m[3][0], ty = view.m[3][1], tz = view.m[3][2];
    out = Vec3{-(tx * view.m[0][0] + ty * view.m[0][1] + tz * view.m[0][2]),
               -(tx * view.m[1][0] + ty * view.m[1][1] + tz * view.m[1][2]),
               -(tx * view.m[2][0] + ty * view.m[2][1] + tz * view.m[2][2])};
    return out;
}

} // namespace math
