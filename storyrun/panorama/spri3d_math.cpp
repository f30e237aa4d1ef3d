// The 3D view's small vector and matrix routines (floats, matrices row by
// row). Cofactors and determinants are summed in double so that the inverse
// of a well-conditioned matrix keeps float precision.
#include <cmath>
#include <limits>

#include "panorama/spri3d.h"

namespace {

// The 3 x 3 minor of m without row r and column c.
double minor3(const float m[4][4], int r, int c) {
    double a[3][3];
    // ii and jj count only the rows and columns that are kept, so with r = 1 rows 0, 2 and 3 of m
    // land in a[0], a[1] and a[2].
    for (int i = 0, ii = 0; i < 4; ++i) {
        if (i == r) continue;
        for (int j = 0, jj = 0; j < 4; ++j) {
            if (j == c) continue;
            a[ii][jj++] = m[i][j];
        }
        ++ii;
    }
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

} // namespace

// An index outside 0..2 selects the last component: i = -1 and i = 7 both give &v[2], so the
// pointer stays inside the array.
float *spri3d_vec3_component(float v[3], int32_t i) { return &v[i >= 0 && i < 3 ? i : 2]; }
void spri3d_vec3_set(float v[3], float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }
void spri3d_vec3_mul(const float a[3], const float b[3], float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] * b[i];
}
float spri3d_vec3_length_squared(const float v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }
float *spri3d_vec4_component(float v[4], int32_t i) { return &v[i >= 0 && i < 4 ? i : 3]; }
void spri3d_vec4_set(float v[4], float x, float y, float z, float w) { v[0] = x, v[1] = y, v[2] = z, v[3] = w; }
void spri3d_vec4_mul(const float a[4], const float b[4], float out[4]) {
    for (int i = 0; i < 4; ++i) out[i] = a[i] * b[i];
}
float spri3d_vec4_sum(const float v[4]) { return v[0] + v[1] + v[2] + v[3]; }

void spri3d_mat4_set(float m[4][4], const float column_major[16]) {
    // Elements 12 to 14 of the input end up in the last column, m[0][3] to m[2][3].
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) m[r][c] = column_major[c * 4 + r];
}

// The indices of out are swapped because the adjugate is the transposed cofactor matrix. out must
// not be m, since later minors still read entries that earlier steps would have overwritten.
void spri3d_mat4_adjugate(const float m[4][4], float out[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c][r] = static_cast<float>(((r + c) & 1 ? -1.0 : 1.0) * minor3(m, r, c));
}

double spri3d_mat4_determinant(const float m[4][4]) {
    double d = 0;
    for (int c = 0; c < 4; ++c) d += (c & 1 ? -1.0 : 1.0) * m[0][c] * minor3(m, 0, c);
    return d;
}

void spri3d_mat4_inverse(const float m[4][4], float out[4][4]) {
    const double det = spri3d_mat4_determinant(m);
    // The comparison is negated so that a NaN determinant also takes this branch. A determinant
    // below the smallest normal double gives an all-zero result instead of infinities.
    if (!(std::fabs(det) >= std::numeric_limits<double>::min())) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) out[r][c] = 0;
        return;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c][r] = static_cast<float>(((r + c) & 1 ? -1.0 : 1.0) * minor3(m, r, c) / det);
}

void spri3d_mat3_mul_vec3(const float m[3][3], const float v[3], float out[3]) {
    float r[3];
    // The sums go to r first so that out may be the same array as v.
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    for (int i = 0; i < 3; ++i) out[i] = r[i];
}

void spri3d_mat4_mul_vec4(const float m[4][4], const float v[4], float out[4]) {
    float r[4];
    for (int i = 0; i < 4; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
    for (int i = 0; i < 4; ++i) out[i] = r[i];
}

void spri3d_mat4_upper3x3(const float m[4][4], float out[3][3]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[r][c] = m[r][c];
}

int32_t spri3d_to_int32(double v) {
    if (std::isnan(v)) return 0;
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined. Between them the cast drops the fraction: -1.9 becomes -1.
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}
