// Matrix operations and the engine's three transforms.
#include <cmath>
#include <cstring>

#include "graphics/matrix.h"
#include "graphics/renderengine.h"

// Does matrix arithmetic for row vectors, with the translation in the fourth row, and keeps the
// current projection, view and world matrices. Each setter updates its global first and then hands
// it to the device if there is one, so the globals are right without a device too. The world
// matrix also carries its inverse, which is worked out again only when the matrix changes.
float ProjectionWidth = 0.7853975f, ProjectionNear = 10.0f, ProjectionFar = 1000.0f;
// LastObjectMatrix and LastObjectInverse are a pair, the last matrix inverted and its result;
// write both or neither.
Matrix4 ProjectionMatrix, ViewMatrix, ObjectMatrix, LastObjectMatrix, LastObjectInverse, InverseObjectMatrix,
    CombinedMatrix;
// Counts inversions actually attempted, not calls answered from the kept pair.
int ObjectInverseCount = 0;

// memmove lets source and destination be the same matrix.
void MatrixCopy(Matrix4* destination, const Matrix4* source) { memmove(destination, source, sizeof(Matrix4)); }

void MatrixCopyEx(Matrix4* destination, const Matrix4* source) { MatrixCopy(destination, source); }

// The result is the middle argument: a times b, so a row vector goes through a first. The product
// is built in a local, so result may be a or b.
void MatrixMultiply(const Matrix4* a, Matrix4* result, const Matrix4* b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                  a->m[i][3] * b->m[3][j];
  *result = r;
}

void MatrixIdentity(Matrix4* matrix) {
  memset(matrix, 0, sizeof(Matrix4));
  for (int i = 0; i < 4; ++i) matrix->m[i][i] = 1.0f;
}

void MatrixScaling(Matrix4* matrix, float sx, float sy, float sz) {
  MatrixIdentity(matrix);
  matrix->m[0][0] = sx;
  matrix->m[1][1] = sy;
  matrix->m[2][2] = sz;
}

// Multiplies by a scaling on the right, so it acts after the matrix and scales its translation
// too: an x translation of 10 with sx 2 becomes 20.
void MatrixPostScale(Matrix4* matrix, float sx, float sy, float sz) {
  for (int i = 0; i < 4; ++i) {
    matrix->m[i][0] *= sx;
    matrix->m[i][1] *= sy;
    matrix->m[i][2] *= sz;
  }
}

void MatrixPostTranslate(Matrix4* matrix, float tx, float ty, float tz) {
  for (int i = 0; i < 4; ++i) {
    // In a world matrix the fourth column is 0, 0, 0, 1, so only the translation row moves: 10
    // with tx 5 gives 15. In a projection the other rows can change as well.
    float w = matrix->m[i][3];
    matrix->m[i][0] += w * tx;
    matrix->m[i][1] += w * ty;
    matrix->m[i][2] += w * tz;
  }
}

void MatrixTranspose(Matrix4* matrix) {
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j) {
      float t = matrix->m[i][j];
      matrix->m[i][j] = matrix->m[j][i];
      matrix->m[j][i] = t;
    }
}

// Inverts by cofactors: inv receives them already transposed, then all are divided by the
// determinant. Source is read completely before destination is written, so both may be one matrix.
// Returns 0 for a matrix without an inverse and leaves destination untouched.
int MatrixInverse(Matrix4* destination, const Matrix4* source) {
  const float* a = &source->m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first row, whose cofactors stand in the first column of inv.
  float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  // Compares with exact zero on purpose of small scales: a uniform scale of 0.01 has a determinant
  // of only 0.000001 and still inverts well.
  if (det == 0.0f || !std::isfinite(det)) return 0;
  float scale = 1.0f / det;
  for (int i = 0; i < 16; ++i) (&destination->m[0][0])[i] = inv[i] * scale;
  return 1;
}

int MatrixInvert(Matrix4* matrix) { return MatrixInverse(matrix, matrix); }

void Vector3Set(Vector3* vector, float x, float y, float z) {
  vector->x = x;
  vector->y = y;
  vector->z = z;
}

// The field of view is in radians, and near and far must differ. Depth runs from 0 at the near
// plane to 1 at the far one. With 10 and 1000, m[2][2] is about 1.0101 and m[3][2] about -10.101,
// so z 10 gives 0 and z 1000 gives 1000, which divided by w, also 1000, is 1.
void MatrixPerspective(Matrix4* matrix, float nearDistance, float farDistance, float aspect, float fieldOfView) {
  memset(matrix, 0, sizeof(Matrix4));
  float cot = 1.0f / std::tan(fieldOfView / 2.0f);
  matrix->m[0][0] = cot / aspect;
  matrix->m[1][1] = cot;
  matrix->m[2][2] = farDistance / (farDistance - nearDistance);
  matrix->m[2][3] = 1.0f;
  matrix->m[3][2] = -nearDistance * farDistance / (farDistance - nearDistance);
}

// The viewport's shape is read at the time of the call, so a changed viewport needs another call.
void RenderEngine::SetProjection(float viewPlaneWidth, float nearDistance, float farDistance) {
  ProjectionWidth = viewPlaneWidth;
  ProjectionNear = nearDistance;
  ProjectionFar = farDistance;
  // Only the depth terms of this survive; the two scales made from 1.0 and 1.0 are replaced below.
  MatrixPerspective(&ProjectionMatrix, nearDistance, farDistance, 1.0f, 1.0f);
  GfxViewport viewport = EngineDevice ? EngineDevice->Viewport() : GfxViewport{0, 0, ScreenWidth, ScreenHeight, 0, 1};
  // viewPlaneWidth is the visible width at distance 1. A width of 0.8 gives 2.5, so x 0.4 lands on
  // the edge at 1. On 800 x 600 the vertical scale becomes 3.33, which keeps squares square.
  float m11 = 2.0f / viewPlaneWidth;
  ProjectionMatrix.m[0][0] = m11;
  ProjectionMatrix.m[1][1] = viewport.height > 0 ? m11 * (float)viewport.width / (float)viewport.height : m11;
  if (EngineDevice) EngineDevice->SetTransform(TS_PROJECTION, &ProjectionMatrix.m[0][0]);
}

void RenderEngine::SetViewMatrix(const Matrix4* matrix) {
  if (matrix) MatrixCopy(&ViewMatrix, matrix);
  else MatrixIdentity(&ViewMatrix);
  if (EngineDevice) EngineDevice->SetTransform(TS_VIEW, &ViewMatrix.m[0][0]);
}

void RenderEngine::SetObjectMatrix(const Matrix4* matrix) {
  // The kept pair is left alone here, so going back to the previous matrix after a null costs no
  // inversion.
  if (!matrix) {
    MatrixIdentity(&ObjectMatrix);
    MatrixIdentity(&InverseObjectMatrix);
  } else {
    MatrixCopy(&ObjectMatrix, matrix);
    // The rotation rows and the translation decide; the fourth column of a
    // world matrix carries nothing.
    bool same = true;
    for (int i = 0; i < 4 && same; ++i)
      for (int j = 0; j < 3 && same; ++j) same = matrix->m[i][j] == LastObjectMatrix.m[i][j];
    if (!same) {
      MatrixCopy(&LastObjectMatrix, matrix);
      // A matrix that cannot be inverted, such as one with a zero scale, gets identity, which is
      // kept like any other result, so repeating that matrix does not try again.
      if (!MatrixInverse(&LastObjectInverse, matrix)) MatrixIdentity(&LastObjectInverse);
      ++ObjectInverseCount;
    }
    MatrixCopy(&InverseObjectMatrix, &LastObjectInverse);
  }
  if (EngineDevice) EngineDevice->SetTransform(TS_WORLD, &ObjectMatrix.m[0][0]);
}

// Identity is its own inverse, so the kept pair stays consistent. View and projection are not
// touched.
void RenderEngine::ResetTransforms() {
  MatrixIdentity(&ObjectMatrix);
  MatrixIdentity(&InverseObjectMatrix);
  MatrixIdentity(&LastObjectMatrix);
  MatrixIdentity(&LastObjectInverse);
  if (EngineDevice) EngineDevice->SetTransform(TS_WORLD, &ObjectMatrix.m[0][0]);
}
