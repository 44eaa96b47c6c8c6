// The plain vector and matrix types the drawing device and the maths module share, and the matrix
// product both use: row vectors multiplied on the left (p x M). The platform's maths module
// (platform/maths.h) builds everything else on them.
#pragma once

struct Vec3 {
    float x, y, z;
};

// Row order: row r, column c at m[r * 4 + c]; the translation sits in row 3 (m[12..14]).
// With row vectors, p x (A x B) applies A first, then B.
struct Matrix4 {
    float m[16];
};

// out = a x b; each element is the sum of its four products taken in double, stored as float.
inline void Matrix_Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    // Float products are exact in double; only the sums and the final store round.
    // Built in a local so that the fixed loops unroll into registers before the one store.
    Matrix4 product;
#pragma GCC unroll 4
    for (int r = 0; r < 4; ++r) {
        const double a0 = a.m[r * 4 + 0], a1 = a.m[r * 4 + 1];
        const double a2 = a.m[r * 4 + 2], a3 = a.m[r * 4 + 3];
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            product.m[r * 4 + c] = static_cast<float>(a0 * b.m[c] + a1 * b.m[4 + c] +
                                                      a2 * b.m[8 + c] + a3 * b.m[12 + c]);
        }
    }
    out = product;
}
