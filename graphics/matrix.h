// 4 x 4 float matrices of the render engine: row order, applied to row
// vectors (point x matrix), so a translation sits in the fourth row.
#pragma once

struct Matrix4 {
  float m[4][4];
};

struct Vector3 {
  float x, y, z;
};

void MatrixCopy(Matrix4* destination, const Matrix4* source);
void MatrixCopyEx(Matrix4* destination, const Matrix4* source);
// result = a x b
void MatrixMultiply(const Matrix4* a, Matrix4* result, const Matrix4* b);
void MatrixIdentity(Matrix4* matrix);
// sx, sy, sz on the diagonal (and 1 in the corner), 0 elsewhere.
void MatrixScaling(Matrix4* matrix, float sx, float sy, float sz);
// matrix = matrix x scaling
void MatrixPostScale(Matrix4* matrix, float sx, float sy, float sz);
// matrix = matrix x translation
void MatrixPostTranslate(Matrix4* matrix, float tx, float ty, float tz);
void MatrixTranspose(Matrix4* matrix);
// Inverse by cofactors; 0 (and the matrix unchanged) when it is singular.
int MatrixInverse(Matrix4* destination, const Matrix4* source);
// The same in place.
int MatrixInvert(Matrix4* matrix);
// Left-handed perspective projection.
void MatrixPerspective(Matrix4* matrix, float nearDistance, float farDistance, float aspect, float fieldOfView);
void Vector3Set(Vector3* vector, float x, float y, float z);
