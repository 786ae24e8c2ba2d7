// Smoke and dust: a fixed pool of particles that drift toward the wind as
// they age, grow from their start size to their end size and fade. Cars add
// them in their physics step; the race step ages them; the race scene draws
// them through the world batch as camera-facing squares.
#pragma once
#include <cstdint>

#include "core/fixedmath.h"
#include "core/colours.h"

constexpr int PARTICLE_LIMIT = 1024;

struct Particle {
  FixedVector position;   // world
  FixedVector velocity;   // metres a second; never changed by the update
  Fixed startSize, endSize;  // metres: half the side of the drawn square
  Colour colour;          // the flags byte is the opacity
  int32_t age;            // ms
  int32_t lifetime;       // ms
};

struct ParticlePoolRecord {
  Particle particles[PARTICLE_LIMIT];
  int count;
};
extern ParticlePoolRecord ParticlePool;
// The wind the particles drift toward, metres a second in 16.16: the
// current world's, or the last one seen while no world is loaded.
extern FixedVector ParticleWind;

void ClearParticles();
// Ignored when the pool is full.
void AddParticle(const FixedVector& position, const FixedVector& velocity, Fixed startSize, Fixed endSize,
                 Colour colour, int32_t lifetimeMs);
// One 0.01 s step: every particle ages 10 ms and moves; one whose weight
// (1 - age / lifetime)^2 falls below 1025 / 65536 (or that has no lifetime
// left) dies, the last particle taking its place.
void UpdateParticles();
// Once a frame: squares in view space with "DUSTALPHA", fading in between
// 1 m and 2 m in front of the camera.
void DrawParticles();
