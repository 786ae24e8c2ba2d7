/*
 * Keeps the live particles packed at the front of a fixed array, so adding appends and dying moves
 * the last one into the gap; their order is therefore not kept. Each step ages a particle first
 * and derives its speed afresh from its age, its starting velocity and the wind. Drawing changes
 * no particle: it works out size and opacity from age and sends the squares out in one batch.
 */
#include "scene/particles.h"

#include "core/config.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/view.h"
#include "world/world.h"

ParticlePoolRecord ParticlePool;
FixedVector ParticleWind = {0, 0, 0};

namespace {

constexpr int32_t STEP_MS = 10;
constexpr Fixed STEP_FACTOR = 655;     // 0.01 s in 16.16
constexpr int64_t WEIGHT_DEATH = 1025; // about 1/64

// The weight of a particle's own velocity against the wind, 16.16; 0 once
// its lifetime is used up.
int64_t Weight(const Particle& p) {
  if (p.lifetime <= 0 || p.age >= p.lifetime) return 0;
  // Half way through a 1000 ms lifetime left is 32768 and the weight 16384, a quarter. The
  // products need 64 bits: 65536 squared already exceeds 32.
  int64_t left = 65536 - (int64_t)p.age * 65536 / p.lifetime;
  return (left * left) >> 16;
}

}  // namespace

void ClearParticles() { ParticlePool.count = 0; }

void AddParticle(const FixedVector& position, const FixedVector& velocity, Fixed startSize, Fixed endSize,
                 Colour colour, int32_t lifetimeMs) {
  if (ParticlePool.count >= PARTICLE_LIMIT) return;
  Particle& p = ParticlePool.particles[ParticlePool.count++];
  p.position = position;
  p.velocity = velocity;
  p.startSize = startSize;
  p.endSize = endSize;
  p.colour = colour;
  p.age = 0;
  p.lifetime = lifetimeMs;
}

void UpdateParticles() {
  if (CurrentWorld)
    ParticleWind = {MetresToFixed(CurrentWorld->wind[0]), MetresToFixed(CurrentWorld->wind[1]),
                    MetresToFixed(CurrentWorld->wind[2])};
  const FixedVector& w = ParticleWind;
  for (int i = 0; i < ParticlePool.count;) {
    Particle& p = ParticlePool.particles[i];
    p.age += STEP_MS;
    int64_t g = Weight(p);
    // The limit is reached at about seven eighths of the lifetime: with 1000 ms the weight is 1107
    // at age 870 and 943 at 880, so the particle dies in that step.
    if (g < WEIGHT_DEATH) {
      p = ParticlePool.particles[--ParticlePool.count];
      continue;  // the moved one is processed in this place
    }
    const Fixed v[3] = {p.velocity.x, p.velocity.y, p.velocity.z}, wind[3] = {w.x, w.y, w.z};
    Fixed* at[3] = {&p.position.x, &p.position.y, &p.position.z};
    for (int c = 0; c < 3; ++c) {
      // Blends from the particle's own velocity to the wind: 10 m/s against a wind of 2 at a
      // quarter weight gives 4 m/s, about 0.04 m in this step.
      int64_t drift = ((((int64_t)v[c] - wind[c]) * g) >> 16) + wind[c];
      *at[c] += (Fixed)((drift * STEP_FACTOR) >> 16);
    }
    ++i;
  }
}

void DrawParticles() {
  const View* view = CurrentView;
  if (!view || ParticlePool.count == 0) return;
  const int most = 255 - RoundToInt(96.0 * Config.smokeLod);
  // The corners below are already in view space, so no view matrix may be applied; the camera's is
  // set again at the end.
  RenderEngine::SetViewMatrix(nullptr);
  RenderEngine::SetWorldMaterial(DustMaterial);
  const Fixed* rows = ViewFrame.matrix.m;
  for (int i = 0; i < ParticlePool.count; ++i) {
    const Particle& p = ParticlePool.particles[i];
    float t = p.lifetime > 0 ? (float)p.age / (float)p.lifetime : 1.0f;
    float h = ((float)p.startSize + (float)(p.endSize - p.startSize) * t) / 65536.0f;
    int64_t d[3] = {(int64_t)p.position.x - view->position.x, (int64_t)p.position.y - view->position.y,
                    (int64_t)p.position.z - view->position.z};
    float v[3];
    for (int r = 0; r < 3; ++r)
      v[r] = (float)((rows[3 * r] * d[0] + rows[3 * r + 1] * d[1] + rows[3 * r + 2] * d[2]) >> 16) / 65536.0f;
    if (v[2] <= 1.0f) continue;
    float near = v[2] < 2.0f ? (float)most * (v[2] - 1.0f) : (float)most;
    // With most at 255, half the lifetime gone and a flags byte of 128, a particle beyond 2 m gets
    // opacity 63.
    int opacity = (int)(near * (1.0f - t) * (float)p.colour.flags / 256.0f);
    if (opacity < 0) opacity = 0;
    if (opacity > 255) opacity = 255;
    uint32_t colour = ((uint32_t)opacity << 24) | ((uint32_t)p.colour.r << 16) | ((uint32_t)p.colour.g << 8) |
                      (uint32_t)p.colour.b;
    int a = RenderEngine::AddWorldVertex(v[0] - h, v[1] - h, v[2], 0.0f, 0.0f, colour);
    int b = RenderEngine::AddWorldVertex(v[0] + h, v[1] - h, v[2], 1.0f, 0.0f, colour);
    int c = RenderEngine::AddWorldVertex(v[0] - h, v[1] + h, v[2], 0.0f, 1.0f, colour);
    int e = RenderEngine::AddWorldVertex(v[0] + h, v[1] + h, v[2], 1.0f, 1.0f, colour);
    // Clockwise on the screen, the side that is drawn.
    RenderEngine::AddTriangle(a, c, b);
    RenderEngine::AddTriangle(b, c, e);
  }
  // The blend mode has to be in place when the batch is flushed, and is changed back straight
  // afterwards for later drawing.
  RenderEngine::SetBlendMode(1, 0, 1, 1);
  RenderEngine::FlushWorldBatch();
  RenderEngine::SetBlendMode(0, 1, 1, 1);
  RenderEngine::SetViewMatrix(&CameraMatrix);
}
