// The tyre model: one wheel's contact with the ground turned into a normal
// load, a carcass deflection, slip, a friction force and torques on the
// wheel and the steering; the heating, cooling, wear and soiling of the
// tread; and the wheel's movement along its suspension travel, bending the
// suspension when overloaded.
//
// The tyre is cut into 16 tread sections round the circumference, each with
// three zones across the width, two sidewall stores and a dirt film, plus
// the air inside and the rim. Every evaluation is float arithmetic in a
// fixed order: replays and networked races repeat it bit for bit.
#include <cmath>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/fixedmath.h"
#include "core/response.h"
#include "vehicle/axlepart.h"
#include "vehicle/car.h"
#include "vehicle/griptables.h"
#include "vehicle/tyre.h"
#include "vehicle/vehicleglobals.h"
#include "vehicle/wheel.h"

// Packing the contact's three-vectors into vector registers costs more
// shuffles than it saves here (each lane does the same operation either way).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

namespace {

constexpr float TWO_PI = 6.28318531f;
constexpr float PI_3 = 1.04719755f;
constexpr float PI_8 = 0.392699082f;
constexpr float SIXTY_FOUR_PI = 201.061930f;
constexpr float THIRTY_TWO_PI = 100.530965f;
constexpr float ATMOSPHERE = TYRE_ATMOSPHERE;
constexpr float AMBIENT = 293.15f;                   // K, 20 degrees C
constexpr float BURST = 473.15f;                     // K, 200 degrees C
constexpr float RUBBER_DENSITY = 910.0f;             // kg/m^3
constexpr float RUBBER_HEAT = 2000.0f;               // J/(kg K)
constexpr float AIR_HEAT = 1005.0f;                  // J/(kg K)
constexpr float RIM_DENSITY = 2700.0f;
constexpr float RIM_HEAT = 1000.0f;
constexpr float CONTACT_RATE_LIMIT = 4.0f;           // m/s, as the body contacts

const TyreType& TypeOf(const AxlePart& axle) {
  int t = axle.tyreType >= 0 && axle.tyreType < TYRE_TYPE_COUNT ? axle.tyreType : 0;
  return TyreTypeTable[t];
}

float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

bool SameBits(float a, float b) {
  uint32_t x, y;
  __builtin_memcpy(&x, &a, 4);
  __builtin_memcpy(&y, &b, 4);
  return x == y;
}

Vec3 Normalised(Vec3 v) {
  float l = Length(v);
  return l > 0.0f ? v * (1.0f / l) : v;
}

#if defined(__SSE2__)
// Four floats of a tread section from a member on: a zone field's three and
// the next field's first, read from the section's own bytes (no copy: a
// load across two fresh stores of a copy waits for both).
__m128 SectionLanes(const TreadSection& s, size_t offset) {
  return _mm_loadu_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(&s) + offset));
}
#endif

}  // namespace

float TyreThermalGrip(float t, float optimum) {
  float x = (t - optimum) / 60.0f;
  return 0.4f + 0.6f / (1.0f + x * x);
}

float TyreLoadSpread(const float loads[3]) {
  float m = (loads[0] + loads[1] + loads[2]) * 0.33333334f;
  float d0 = loads[0] - m, d1 = loads[1] - m, d2 = loads[2] - m;
  float spread = sqrtf((d0 * d0 + d1 * d1 + d2 * d2) * 0.16666667f);
  return 1.0f - 0.25f * spread / m;
}

float TyrePressureTerm(float p) { return 960000.062f / (p + 700000.0f); }

float Wheel::ZoneTemperature(const AxlePart& a, const TreadSection& s, int zone) const {
  return s.bulkHeat[zone] / (s.depth[zone] * a.zoneArea * RUBBER_DENSITY * RUBBER_HEAT);
}

float Wheel::AirTemperature() const { return airHeat / (airMass * AIR_HEAT); }

float Wheel::RimTemperature(const AxlePart& a) const {
  return rimHeat / (a.rimVolume * RIM_HEAT * RIM_DENSITY);
}

void Wheel::InitTyre(const AxlePart& a, int singleSection) {
  float t0 = TypeOf(a).optimumTemperature + 253.15f;
  if (t0 < AMBIENT) t0 = AMBIENT;
  uint8_t code = (uint8_t)RoundToInt((double)((t0 - AMBIENT) * 63.0f / 180.0f));
  for (uint8_t& b : temperatureBytes) b = code;
  for (uint8_t& b : wearBytes) b = 7;
  dirtByte = 0;
  rimHeat = a.rimVolume * RIM_HEAT * RIM_DENSITY * t0;
  airHeat = airMass * AIR_HEAT * t0;
  float r = a.tyreRadius, A = a.zoneArea;
  int n = singleSection ? 1 : TREAD_SECTIONS;
  for (int i = 0; i < n; ++i) {
    TreadSection& s = sections[i];
    for (int z = 0; z < TREAD_ZONES; ++z) {
      s.depth[z] = 0.03f * r;
      s.bulkHeat[z] = A * RUBBER_DENSITY * 0.03f * r * RUBBER_HEAT * t0;
      s.surfaceHeat[z] = A * RUBBER_DENSITY * 0.001f * r * RUBBER_HEAT * t0;
    }
    s.sidewallHeat[0] = s.sidewallHeat[1] = 0.015f * r * a.sidewallArea * RUBBER_DENSITY * RUBBER_HEAT * t0;
    s.dirt = 0.0f;
  }
}

void Wheel::TyreContact(const AxlePart& a, const FloatMatrix& orientation, Vec3 hub, float brakeTorque,
                        float* steeringTorque, float h, float inverseH, float gravity, Car* car,
                        Vec3* external) {
  const bool full = steeringTorque != nullptr;
  const bool remote = car->remote != 0;
  const bool suppressed = Resimulating != 0;
  const TyreType& type = TypeOf(a);
  int kind = surfaceKind >= 0 && surfaceKind < SURFACE_KIND_COUNT ? surfaceKind : SURFACE_NONE;
  const SurfaceKind& surface = SurfaceKindTable[kind];
  const bool soft = surface.soft != 0;
  const ResponseCurve& curve = ResponseCurves[soft ? 1 : 0];
  const float r = a.tyreRadius, w = a.tyreWidth;

  // 1. Pressure and stiffness. The air's heat changes once a step: while
  // the inputs and the pressure are what the last working-out had, it would
  // give the same bits again.
  if (punctured) {
    pressure = 0.1f * setPressure;
  } else if (!(pressureMemo.Holds(airHeat, airMass, setPressure) && SameBits(pressure, pressureMemo.result))) {
    pressure = (AirTemperature() / AMBIENT) * (ATMOSPHERE + setPressure) - ATMOSPHERE;
    pressureMemo.Keep(airHeat, airMass, setPressure, pressure);
  }
  const float kt = a.stiffnessPerPressure * pressure;

  // 2. The wheel frame and centre.
#if defined(__SSE2__)
  // The frame's columns, a row to a lane: each lane the same products and
  // sums as MatMul's, and so are the frame's products with vectors below.
  const FloatMatrix steer = SteerRotation();
  const float* o = orientation.m;
  const __m128 o0 = _mm_set_ps(0.0f, o[6], o[3], o[0]), o1 = _mm_set_ps(0.0f, o[7], o[4], o[1]),
               o2 = _mm_set_ps(0.0f, o[8], o[5], o[2]);
  auto column = [&](int j) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(o0, _mm_set1_ps(steer.m[j])), _mm_mul_ps(o1, _mm_set1_ps(steer.m[3 + j]))),
                      _mm_mul_ps(o2, _mm_set1_ps(steer.m[6 + j])));
  };
  const __m128 frame0 = column(0), frame1 = column(1), frame2 = column(2);
  auto inFrame = [&](Vec3 v) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(frame0, _mm_set1_ps(v.x)), _mm_mul_ps(frame1, _mm_set1_ps(v.y))),
                      _mm_mul_ps(frame2, _mm_set1_ps(v.z)));
  };
  auto toVec3 = [](__m128 lanes) {
    float out[4];
    _mm_storeu_ps(out, lanes);
    return Vec3{out[0], out[1], out[2]};
  };
  const Vec3 C = toVec3(_mm_add_ps(_mm_set_ps(0.0f, hub.z, hub.y, hub.x), inFrame(centreOffset)));
#else
  FloatMatrix frame = MatMul(orientation, SteerRotation());
  const Vec3 C = hub + MatMul(frame, centreOffset);
#endif

  // 3. The spin axis leans with the carcass's lateral deflection.
  float q, cq;
  if (leanMemo.Holds(lateralDeflection, r, 0.0f)) {
    q = leanMemo.result;
    cq = leanRoot;
  } else {
    q = lateralDeflection / (2.0f * r);
    cq = sqrtf(1.0f - q * q);
  }
  const Vec3 spin = {cq * spinAxis.x - q * spinAxis.z, 0.0f, q * spinAxis.x + cq * spinAxis.z};
#if defined(__SSE2__)
  const Vec3 D = toVec3(inFrame(spin));
#else
  const Vec3 D = MatMul(frame, spin);
#endif

  // 4. Constants of the call.
  const float halfWidth = 0.5f * w;
  const float H = r - a.rimRadius;
  const float D0 = 0.03f * r;
  const float B = H - 0.02f;
  const float t = stepRotation * r;
  contactWidth = 0.0f;
  slipRatio = 0.0f;
  load = 0.0f;
  external->z += wheelMass * gravity;
  const Vec3 remembered = *external;

  // 5. The section under the contact.
  int sectionIndex = 0;
  if (!remote) {
    sectionIndex = sectionMemo.Holds(rotationAngle, 0.0f, 0.0f) ? (int)sectionMemo.result
                                                                : RoundToInt((double)(16.0f * rotationAngle / TWO_PI)) & 15;
  }
  TreadSection& sec = sections[sectionIndex];
  const float dirtFactor = soft ? 1.0f : 1.0f - sec.dirt;

  // 6. Ground contact.
  Vec3 N = {0, 0, 0}, F = {0, 0, 0}, S = {0, 0, 0};
  float c = 0.0f;
  const bool wasInContact = tyreInContact != 0;
  if (tyreTouching) {
    N = tyreSubStepNormal;
    const Vec3 X = tyreSubStepPlanePoint;
    F = Normalised(Cross(N, D));
    rollingDirection = F;
    S = Cross(F, N);
    c = Dot(D, N);
    leanSine = c;
    // A wheel lying flat (a car on its side) can round c just past 1. (The
    // max and min here take a constant second, as the compiler handed it to
    // the library: of +0 and -0 they give the second.)
    Vec3 o = (N * (sqrtf(LibraryMax(1.0f - c * c, 0.0f)) - 1.0f) - S * c) * a.treadRadius;
    float across = fabsf(Dot(S, o));
    if (across > halfWidth) o = o * (halfWidth / across);
    if (fabsf(c) > 0.866f) o = o * ((1.0f - fabsf(c)) * 7.4626865f);
    const Vec3 P = C + o;
    float d = Dot(X - P, N) + 0.333333f * (sec.depth[0] + sec.depth[1] + sec.depth[2]) - D0;
    if (!full) {
      if (punctured) d -= B;
      compression += d;
      if (compression > 0.0f) {
        compressionRate = wasInContact ? Clamp(d * inverseH, -16.0f, 16.0f) * 0.333f : 0.0f;
        SuspensionGeometry(a);
        contactWidth = w;
        contactPoint = P + N * d;
        load = springRate * compression - wheelMass * gravity;
        tyreDeflection = 0.0f;
      }
    } else if (d > 0.0f) {
      // The carcass's damping, from the previous call's deflection.
      if (tyreDeflection != 0.0f) load = (d - tyreDeflection) * a.tyreDamping * inverseH;
      tyreDeflection = d;
      contactWidth = w;
      contactPoint = P + N * d;
    }
  }

  if (contactWidth == 0.0f) {
    // 7. No contact.
    if (!full) {
      compression = compressionRate = 0.0f;
      SuspensionGeometry(a);
    }
    lateralDeflection = tyreDeflection = 0.0f;
    wheelForce = rollingDirection = deflection = {0, 0, 0};
    frictionCoefficient = frictionLimit = curveFactor = 0.0f;
    longitudinalSlip = 0.0f;
    contactPoint = previousCentre = C;
    tyreInContact = 0;
  } else {
    // 8. Grip and heat.
    const float l = fabsf(t);
    const float slipHeat = 0.4f * (fabsf(lateralDeflection) + fabsf(longitudinalDeflection));
    const float optimum = type.optimumTemperature + 273.15f;
    float g, Q = 0.0f, L = 0.0f;
    if (!full) {
      float G = 0.0f;
      for (int z = 0; z < TREAD_ZONES; ++z) G += TyreThermalGrip(ZoneTemperature(a, sec, z), optimum) * subStepGrip;
      g = G * dirtFactor * 0.333f;
      frictionCoefficient = g * TyrePressureTerm(pressure);
      patchLength = punctured ? 0.0f : contactWidth;
    } else {
      zoneLoads[1] = tyreDeflection;
      zoneLoads[0] = 1.4f * LibraryMax(tyreDeflection + halfWidth * c - 0.02f * w, 0.0f);
      zoneLoads[2] = 1.4f * LibraryMax(tyreDeflection - halfWidth * c - 0.02f * w, 0.0f);
      const float K = type.heatConstant * w * l * 260.0f;
      const bool heating = !suppressed && !punctured;
      float G = 0.0f;
#if defined(__SSE2__)
      // The three zones side by side, each lane the same operations as one
      // zone at a time below; the sums take the zones in turn. The fourth
      // lane carries the section's next float along and is never used.
      const __m128 loads = _mm_set_ps(0.0f, zoneLoads[2], zoneLoads[1], zoneLoads[0]);
      const __m128 depth = SectionLanes(sec, offsetof(TreadSection, depth));
      __m128 bulk = SectionLanes(sec, offsetof(TreadSection, bulkHeat));
      float heat[4], heated[4];
      if (heating) {
        const __m128 gain = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(loads, _mm_set1_ps(slipHeat)), depth), _mm_set1_ps(K));
        bulk = _mm_add_ps(bulk, gain);
        _mm_storeu_ps(heat, gain);
        _mm_storeu_ps(heated, bulk);
        for (int z = 0; z < TREAD_ZONES; ++z) sec.bulkHeat[z] = heated[z];
      }
      const __m128 capacity = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(depth, _mm_set1_ps(a.zoneArea)),
                                                    _mm_set1_ps(RUBBER_DENSITY)), _mm_set1_ps(RUBBER_HEAT));
      const __m128 x = _mm_div_ps(_mm_sub_ps(_mm_div_ps(bulk, capacity), _mm_set1_ps(optimum)), _mm_set1_ps(60.0f));
      const __m128 thermal = _mm_add_ps(
          _mm_set1_ps(0.4f), _mm_div_ps(_mm_set1_ps(0.6f), _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(x, x))));
      float term[4];
      _mm_storeu_ps(term, _mm_mul_ps(_mm_mul_ps(thermal, loads), _mm_set1_ps(subStepGrip)));
      for (int z = 0; z < TREAD_ZONES; ++z) {
        if (heating) Q += heat[z];
        G += term[z];
        L += zoneLoads[z];
      }
#else
      for (int z = 0; z < TREAD_ZONES; ++z) {
        if (heating) {
          float heat = (zoneLoads[z] + slipHeat) * sec.depth[z] * K;
          sec.bulkHeat[z] += heat;
          Q += heat;
        }
        G += TyreThermalGrip(ZoneTemperature(a, sec, z), optimum) * zoneLoads[z] * subStepGrip;
        L += zoneLoads[z];
      }
#endif
      g = (G / L) * TyreLoadSpread(zoneLoads) * dirtFactor;
      if (heating) {
        const float Ks = l * type.heatConstant * 300.0f, wall = 0.015f * r;
        float h0 = (slipHeat + zoneLoads[0]) * wall * Ks, h1 = (slipHeat + zoneLoads[2]) * wall * Ks;
        sec.sidewallHeat[0] += h0;
        sec.sidewallHeat[1] += h1;
        Q += h0 + h1;
      }
    }
    // Rolling resistance: the heat comes out of the wheel's spin.
    if (l > 0.000001f) driveTorque -= Q / stepRotation;

    // 9. Vertical force.
    const Vec3 M = C - previousCentre;
    previousCentre = C;
    const float forceCap = H * kt * 0.999f;
    float Fp;
    if (full) {
      float area = a.contactAreaFactor * tyreDeflection;
      float pe = pressure / (1.0f + 0.001f * a.treadRadius * r / (tyreDeflection * tyreDeflection));
      Fp = pe * area;
      load += Fp;
      if (tyreDeflection <= B) {
        patchLength = area / contactWidth;
        frictionCoefficient = g * TyrePressureTerm(pe);
      } else {
        // The rim bottoms.
        load += (tyreDeflection - B) * wheelMass * 50000.0f;
        patchLength = 0.0f;
        frictionCoefficient = 0.25f;
      }
    } else {
      Fp = load;
    }
    wheelForce = N * load;

    // 10. Slip: static below one turn a second, else rolling.
    const float v = Dot(M, F);
    const float speed = fabsf(v);
    const float groundRate = speed * inverseH / r;
    const float eF = Dot(deflection, F), eS = Dot(deflection, S);
    float f = 0.0f, u = 0.0f;
    if (!(kt > 0.0f)) {
      // No stiffness (no pressure): the carcass carries no force.
      longitudinalDeflection = lateralDeflection = 0.0f;
      frictionLimit = curveFactor = 0.0f;
      longitudinalSlip = 0.0f;
    } else if (groundRate < TWO_PI || patchLength == 0.0f) {
      longitudinalSlip = 0.0f;
      float rs = t < 0.0f ? -r : r;
      float phi = t / rs;
      longitudinalDeflection = eF + ((rs - eF) * phi - v);
      lateralDeflection = eS + (-(eS * phi) - Dot(M, S));
      float Flong = 2.0f * kt * longitudinalDeflection, Flat = kt * lateralDeflection;
      curveFactor = soft ? 1.0f : 0.9f;
      frictionLimit = LibraryMin(curveFactor * frictionCoefficient * Fp, forceCap);
      if (!(frictionLimit > 0.0f)) frictionLimit = 0.0f;
      f = sqrtf(Flong * Flong + Flat * Flat);
      if (f > frictionLimit) {
        slipRatio = 1.75f * slipLimit;
        float scale = frictionLimit / f;
        u = (1.0f - scale) * f / kt;
        f = frictionLimit;
        longitudinalDeflection *= scale;
        lateralDeflection *= scale;
      }
    } else {
      float kappa = 2.0f * (t - v) / speed;
      longitudinalSlip = kappa;
      float alpha = -0.1f * c - Dot(M, S) / speed;
      slip = sqrtf(kappa * kappa + alpha * alpha);
      u = speed * slip;
      frictionLimit = Fp * frictionCoefficient;
      if (!(frictionLimit > 0.0f)) frictionLimit = 0.0f;
      slipLimit = LibraryMax(0.25f * curve.scale * sqrtf(frictionLimit / (kt * r)), 0.001f);
      slipRatio = LibraryMin(slip, RESPONSE_END_RATIO * slipLimit);
      skidThreshold = soft ? RESPONSE_END_RATIO * slipLimit : slipLimit;
      curveFactor = ReadResponseCurve(curve, slipRatio * curve.knee / slipLimit);
      float xs = slip * curve.knee / slipLimit;
      if (xs > 0.001f) {
        float xl = xs * curve.samples[0] / curve.step;
        u = u * (xl - curveFactor) / xl;
      }
      f = LibraryMin(curveFactor * frictionLimit, forceCap);
      // With no slip at all there is nothing to pull toward.
      float targetLong = 0.0f, targetLat = 0.0f;
      if (slip > 0.0f) {
        targetLong = (f / slip) * kappa / kt / 2.0f;
        targetLat = (f / slip) * alpha / kt;
      }
      float rho = full ? 0.05f : 0.2f;
      longitudinalDeflection = eF + rho * (targetLong - eF);
      lateralDeflection = eS + rho * (targetLat - eS);
    }

    // 11. Wear, dirt and surface heat.
    if (full && !suppressed) {
      const float A = a.zoneArea;
      if (!soft) {
        if (sec.dirt != 0.0f) {
          sec.dirt -= (4e-8f / A) * frictionLimit * sec.dirt * l;
          if (sec.dirt < 0.01f) sec.dirt = 0.0f;
        }
        if (!punctured) {
#if defined(__SSE2__)
          // The zones' shares of the slip's energy, their surface heats and
          // their wear side by side, each lane the same operations as one
          // zone at a time below; the dirt takes the shares in turn. (The
          // fourth lane carries the section's next float along, unused.)
          const __m128 E = _mm_div_ps(
              _mm_mul_ps(_mm_mul_ps(_mm_set_ps(0.0f, zoneLoads[2], zoneLoads[1], zoneLoads[0]), _mm_set1_ps(f)),
                         _mm_set1_ps(u)),
              _mm_set1_ps(L));
          const __m128 gain = _mm_mul_ps(_mm_mul_ps(E, _mm_set1_ps(0.00032f)), _mm_set1_ps(type.heatConstant));
          const __m128 heated = _mm_add_ps(SectionLanes(sec, offsetof(TreadSection, surfaceHeat)), gain);
          float energy[4], out[4];
          _mm_storeu_ps(energy, E);
          _mm_storeu_ps(out, heated);
          for (int z = 0; z < TREAD_ZONES; ++z) sec.surfaceHeat[z] = out[z];
          // Clean tread stays clean while every share and the rate are
          // finite: each zone's step leaves a zero, cleared to +0.
          const float k = 1e-6f / A;
          const __m128 zero = _mm_setzero_ps();
          const bool finite = (_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(E, E), zero)) & 7) == 7 && k - k == 0.0f;
          if (sec.dirt == 0.0f && finite) {
            sec.dirt = 0.0f;
          } else {
            for (int z = 0; z < TREAD_ZONES; ++z) {
              sec.dirt -= k * sec.dirt * energy[z];
              if (sec.dirt < 0.01f) sec.dirt = 0.0f;
            }
          }
          if (!remote) {
            const __m128 old = SectionLanes(sec, offsetof(TreadSection, depth)), floor = _mm_set1_ps(0.2f * D0);
            __m128 depth = _mm_sub_ps(old, _mm_mul_ps(E, _mm_set1_ps(type.wearRate)));
            const __m128 worn = _mm_cmplt_ps(depth, floor);
            if (_mm_movemask_ps(worn) & 7) {
              depth = _mm_or_ps(_mm_and_ps(worn, floor), _mm_andnot_ps(worn, depth));
              punctured = 1;
            }
            // Most calls wear less than the depth's last bit: the ratio is
            // then exactly 1 and the heat stays as it is (a heat that is
            // not a number stays the same one).
            const __m128 ordinary = _mm_and_ps(_mm_cmpgt_ps(old, zero), _mm_cmplt_ps(old, _mm_set1_ps(HUGE_VALF)));
            const int rescale = (_mm_movemask_ps(_mm_cmpneq_ps(depth, old)) | ~_mm_movemask_ps(ordinary)) & 7;
            float was[4], now[4];
            _mm_storeu_ps(was, old);
            _mm_storeu_ps(now, depth);
            for (int z = 0; z < TREAD_ZONES; ++z) {
              sec.depth[z] = now[z];
              if (rescale & (1 << z)) sec.bulkHeat[z] *= now[z] / was[z];
            }
          }
#else
          for (int z = 0; z < TREAD_ZONES; ++z) {
            float E = zoneLoads[z] * f * u / L;
            sec.surfaceHeat[z] += E * 0.00032f * type.heatConstant;
            sec.dirt -= (1e-6f / A) * sec.dirt * E;
            if (sec.dirt < 0.01f) sec.dirt = 0.0f;
            if (!remote) {
              float old = sec.depth[z];
              sec.depth[z] -= E * type.wearRate;
              if (sec.depth[z] < 0.2f * D0) {
                sec.depth[z] = 0.2f * D0;
                punctured = 1;
              }
              // Most calls wear less than the depth's last bit: the ratio
              // is then exactly 1 and the heat stays as it is (a heat that
              // is not a number stays the same one).
              if (sec.depth[z] != old || !(old > 0.0f && old < HUGE_VALF)) sec.bulkHeat[z] *= sec.depth[z] / old;
            }
          }
#endif
        }
      } else {
        float target = (float)surface.dirtDeposit * 0.01f;
        if (sec.dirt < target) {
          sec.dirt += (6e-6f / A) * frictionLimit * target * l;
          if (sec.dirt > 0.24f) sec.dirt = 0.24f;
        }
      }
    }

    // 12. Tyre force.
    const Vec3 V = S * lateralDeflection + F * longitudinalDeflection;
    Vec3 T = S * (kt * lateralDeflection) + F * (2.0f * kt * longitudinalDeflection);
    if (full) T += (V - deflection) * inverseH * a.tyreDamping;
    deflection = V;
    wheelForce += T;
    *external += wheelForce;
    driveTorque -= Dot(T, F) * r;
    if (!full && groundRate < TWO_PI) driveTorque *= groundRate / TWO_PI;
    if (PhysicsObject* other = tyreProbe.hitObject) {
      Vec3 impulse = wheelForce * -h;
      other->receivedLinearImpulse += impulse;
      other->receivedAngularImpulse +=
          Cross(FixedDifference(tyreProbe.origin, other->predictedPosition), impulse);
    }
    contactPoint += V;
    tyreInContact = 1;
  }

  // 13. The tyre's outer face against walls and bodies.
  const Vec3 sidePoint = hub + D * (side * (halfWidth + a.wheelOffset));
  float e = Dot(sideSubStepPlanePoint - sidePoint, sideSubStepNormal);
  if (sideTouching && e > 0.0f) {
    PhysicsObject* other = sideProbe.hitObject;
    float k = car->stiffness, damping = car->damping;
    if (other) {
      k = LibraryMin(k, other->stiffness);
      damping = LibraryMin(damping, other->damping);
    }
    float rate = Clamp((e - sidePreviousDepth) / h, -CONTACT_RATE_LIMIT, CONTACT_RATE_LIMIT);
    float normalForce = k * e + damping * rate;
    sidePreviousDepth = e;
    Vec3 force = sideSubStepNormal * normalForce;
    Vec3 surfacePoint = sidePoint + sideSubStepNormal * e;
    float limit = sideSubStepFriction * car->friction * normalForce;
    if (limit * limit < 0.0001f) {
      sideAnchor = surfacePoint;
    } else {
      Vec3 friction = (sideAnchor - surfacePoint) * k;
      float frictionSq = LengthSq(friction);
      if (frictionSq > limit * limit) {
        friction = friction * (limit / sqrtf(frictionSq));
        sideAnchor = surfacePoint + Vec3{friction.x / k, friction.y / k, friction.z / k};   // as the body contacts
      }
      force += friction;
    }
    if (other) {
      Vec3 impulse = force * h;
      other->receivedLinearImpulse -= impulse;
      other->receivedAngularImpulse += Cross(impulse, FixedDifference(sideProbe.origin, other->predictedPosition));
    }
    wheelForce += force;
    sideInContact = 1;
  } else {
    sidePreviousDepth = 0.0f;
    sideInContact = 0;
    sideAnchor = sidePoint;
  }

  // 14. Suspension.
  if (suspensionType != 0) {
    const Vec3 axis = MatMul(orientation, travelAxis);
    float damping = compressionRate > 0.0f ? bumpDamping : reboundDamping;
    float suspension = springRate * compression - antiRollForce + damping * compressionRate;
    float n = Dot(axis, *external) - suspension;
    if ((n <= 0.0f && compression <= 0.0f) || (n > 0.0f && compression >= maxCompression)) n = 0.0f;
    wheelForce -= axis * n;
    if (full) {
      compressionRate = Clamp(compressionRate + n / wheelMass * h, -16.0f, 16.0f);
      if (suspensionState != DAMAGE_BROKEN) {
        float y = Dot(axis, wheelForce);
        if (y > strength) {
          float x = y / strength - 1.0f;
          suspensionBend += x * x * h * r * 0.04f;
          if (suspensionBend > 0.03f * r) {
            suspensionBend = 0.03f * r;
            BreakSuspension();
          } else {
            suspensionState = DAMAGE_BENT;
          }
        }
      }
      if (side != 0.0f) {
        float y = -Dot(D * side, wheelForce);
        if (y > strength) {
          float x = y / strength - 1.0f, x2 = x * x;
          float firstShare = 1.0f, secondShare = 0.0f;
          if (sideInContact && toeState != DAMAGE_BROKEN) {
            const Vec3 forward = {orientation.m[1], orientation.m[4], orientation.m[7]};
            const Vec3 up = {orientation.m[2], orientation.m[5], orientation.m[8]};
            toeAngle -= Dot(sideProbe.hitNormal, forward) * PI_3 * x2 * h;
            if (toeAngle > PI_8 || toeAngle < -PI_8) {
              toeAngle = toeAngle > 0.0f ? PI_8 : -PI_8;
              toeState = DAMAGE_BROKEN;
            } else {
              toeState = DAMAGE_BENT;
            }
            if (suspensionType == 4) {
              secondShare = 0.5f * (1.0f - Dot(sideProbe.hitNormal, up));
              firstShare = 1.0f - secondShare;
            }
          }
          if ((suspensionType == 3 || suspensionType == 4) && firstShare != 0.0f &&
              firstArmState != DAMAGE_BROKEN) {
            firstArmBend += x2 * firstShare * h * a.firstArmLength * 0.3f;
            float cap = 0.333f * a.firstArmLength;
            if (firstArmBend >= cap) {
              firstArmBend = cap;
              firstArmState = DAMAGE_BROKEN;
            } else {
              firstArmState = DAMAGE_BENT;
            }
          }
          if (suspensionType == 4 && secondShare != 0.0f && secondArmState != DAMAGE_BROKEN) {
            secondArmBend += x2 * secondShare * h * a.secondArmLength * 0.3f;
            float cap = 0.333f * a.secondArmLength;
            if (secondArmBend >= cap) {
              secondArmBend = cap;
              secondArmState = DAMAGE_BROKEN;
            } else {
              secondArmState = DAMAGE_BENT;
            }
          }
        }
      }
    }
  }

  // 15. The aerodynamic share and the weight.
  wheelForce += remembered;

  // 16. Soft ground holds the wheel back.
  if (tyreInContact && surface.groundDrag != 0.0f) {
    Vec3 z = (softAnchor - previousCentre) * kt;
    float limit = surface.groundDrag * load;
    if (limit * limit >= 0.0001f) {
      float zl = Length(z);
      if (zl > limit) {
        z = z * (limit / zl);
        softAnchor = previousCentre + z * (1.0f / kt);
      }
      wheelForce += z;
    } else {
      softAnchor = previousCentre;
    }
  } else {
    softAnchor = previousCentre;
  }

  // 17. Aligning torque of the front wheels.
  if (full && axle == 1)
    *steeringTorque += Dot(Cross(contactPoint - hub, wheelForce), MatMul(orientation, steeringAxis));

  // 18. Spin under drive and brake.
  // h and the inertia stay the same from call to call.
  float k;
  if (spinMemo.Holds(h, spinInertia, 0.0f)) {
    k = spinMemo.result;
  } else {
    k = h / spinInertia;
    spinMemo.Keep(h, spinInertia, 0.0f, k);
  }
  angularVelocity += k * driveTorque;
  float braking = k * brakeTorque;
  if (angularVelocity > 0.0f) angularVelocity = angularVelocity > braking ? angularVelocity - braking : 0.0f;
  else if (angularVelocity < 0.0f) angularVelocity = -angularVelocity > braking ? angularVelocity + braking : 0.0f;
  stepRotation = h * angularVelocity;
  if (!a.locked) {
    rotationAngle += stepRotation;
    if (rotationAngle > THIRTY_TWO_PI) rotationAngle -= SIXTY_FOUR_PI;
    else if (rotationAngle < -THIRTY_TWO_PI) rotationAngle += SIXTY_FOUR_PI;
  }

  // 19. What the next call starts from, worked out now while this call's
  // last results are still on their way.
  const float nextLean = lateralDeflection / (2.0f * r);
  leanMemo.Keep(lateralDeflection, r, 0.0f, nextLean);
  leanRoot = sqrtf(1.0f - nextLean * nextLean);
  if (!remote)
    sectionMemo.Keep(rotationAngle, 0.0f, 0.0f, (float)(RoundToInt((double)(16.0f * rotationAngle / TWO_PI)) & 15));
}

void Wheel::UpdateTemperatures(const AxlePart& a, float dt, float cooling, int singleSection) {
  const int n = singleSection ? 1 : TREAD_SECTIONS;
  const float r = a.tyreRadius, A = a.zoneArea;
  float airT = AirTemperature(), rimT = RimTemperature(a);
  float ratio = (ATMOSPHERE + pressure) / ATMOSPHERE;
  float Cs = A * RUBBER_HEAT * RUBBER_DENSITY * 0.001f * r;
  float Cw = 0.015f * r * a.sidewallArea * RUBBER_HEAT * RUBBER_DENSITY;
  float ht = dt * A * 10.0f;
  float ko = ht * cooling, ki = ht * ratio;
  float kc = (A / (0.001f * r)) * dt * 0.15f;
  float hw = dt * a.sidewallArea * 10.0f;
  float kwo = hw * cooling, kwi = hw * ratio;
  float bulkSum[TREAD_ZONES] = {}, depthSum[TREAD_ZONES] = {}, wallSum[2] = {}, dirtSum = 0.0f;
#if defined(__SSE2__)
  // Each section's three zones and a side wall side by side, the same
  // operations in the same order as one at a time below: the bulk and the
  // inner wall in one set of lanes, the surface and the outer wall in the
  // other. Only the air's heat adds up across them, in the same order.
  static_assert(sizeof(TreadSection) == 12 * sizeof(float), "a section is twelve floats");
  const __m128 zones = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  auto blend = [zones](__m128 zoneLanes, __m128 wallLane) {
    return _mm_or_ps(_mm_and_ps(zones, zoneLanes), _mm_andnot_ps(zones, wallLane));
  };
  const __m128 airV = _mm_set1_ps(airT), ambient = _mm_set1_ps(AMBIENT);
  const __m128 first = _mm_set_ps(kwi, ki, ki, ki), second = _mm_set_ps(kwi, kc, kc, kc);
  const __m128 outward = _mm_set_ps(kwo, ko, ko, ko), wallOut = _mm_set1_ps(kwo);
  const __m128 surfaceDivisor = _mm_set_ps(Cw, Cs, Cs, Cs), wallDivisor = _mm_set1_ps(Cw);
  __m128 bulkAndWall = _mm_setzero_ps(), surfaceAndWall = _mm_setzero_ps(), depths = _mm_setzero_ps();
  for (int i = 0; i < n; ++i) {
    TreadSection& s = sections[i];
    const __m128 depth = SectionLanes(s, offsetof(TreadSection, depth));            // depth 0-2, bulk 0
    const __m128 bulk = SectionLanes(s, offsetof(TreadSection, bulkHeat));          // bulk 0-2, surface 0
    const __m128 surface = SectionLanes(s, offsetof(TreadSection, surfaceHeat));    // surface 0-2, wall 0
    const __m128 walls = SectionLanes(s, offsetof(TreadSection, surfaceHeat[1]));  // surface 1-2, wall 0-1
    const __m128 heat1 = blend(bulk, surface);                                       // bulk 0-2, wall 0
    const __m128 heat2 = blend(surface, walls);                                      // surface 0-2, wall 1
    const __m128 capacity = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(depth, _mm_set1_ps(A)), _mm_set1_ps(RUBBER_DENSITY)),
                                       _mm_set1_ps(RUBBER_HEAT));
    const __m128 t1 = _mm_div_ps(heat1, blend(capacity, wallDivisor));   // tb 0-2, tw 0
    const __m128 t2 = _mm_div_ps(heat2, surfaceDivisor);                 // ts 0-2, tw 1
    const __m128 q1 = _mm_mul_ps(_mm_sub_ps(t1, airV), first);           // qi 0-2, wall 0's qi
    const __m128 q2 = _mm_mul_ps(_mm_sub_ps(t2, blend(t1, airV)), second);  // qc 0-2, wall 1's qi
    const __m128 new2 = _mm_add_ps(heat2, _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(ambient, t2), outward), q2));
    const __m128 gain1 = blend(q2, _mm_mul_ps(_mm_sub_ps(ambient, t1), wallOut));
    const __m128 new1 = _mm_add_ps(heat1, _mm_sub_ps(gain1, q1));
    float out1[4], out2[4], flow1[4], flow2[4];
    _mm_storeu_ps(out1, new1);
    _mm_storeu_ps(out2, new2);
    _mm_storeu_ps(flow1, q1);
    _mm_storeu_ps(flow2, q2);
    for (int z = 0; z < TREAD_ZONES; ++z) {
      s.bulkHeat[z] = out1[z];
      s.surfaceHeat[z] = out2[z];
      airHeat += flow1[z];
    }
    s.sidewallHeat[0] = out1[3];
    s.sidewallHeat[1] = out2[3];
    airHeat += flow1[3];
    airHeat += flow2[3];
    bulkAndWall = _mm_add_ps(bulkAndWall, t1);
    surfaceAndWall = _mm_add_ps(surfaceAndWall, t2);
    depths = _mm_add_ps(depths, depth);
    dirtSum += s.dirt;
  }
  float sums[4];
  _mm_storeu_ps(sums, bulkAndWall);
  for (int z = 0; z < TREAD_ZONES; ++z) bulkSum[z] = sums[z];
  wallSum[0] = sums[3];
  _mm_storeu_ps(sums, surfaceAndWall);
  wallSum[1] = sums[3];
  _mm_storeu_ps(sums, depths);
  for (int z = 0; z < TREAD_ZONES; ++z) depthSum[z] = sums[z];
#else
  for (int i = 0; i < n; ++i) {
    TreadSection& s = sections[i];
    for (int z = 0; z < TREAD_ZONES; ++z) {
      float tb = ZoneTemperature(a, s, z);
      float ts = s.surfaceHeat[z] / Cs;
      float qc = (ts - tb) * kc;
      float qi = (tb - airT) * ki;
      s.surfaceHeat[z] += (AMBIENT - ts) * ko - qc;
      s.bulkHeat[z] += qc - qi;
      airHeat += qi;
      bulkSum[z] += tb;
      depthSum[z] += s.depth[z];
    }
    for (int wall = 0; wall < 2; ++wall) {
      float tw = s.sidewallHeat[wall] / Cw;
      float qi = (tw - airT) * kwi;
      s.sidewallHeat[wall] += (AMBIENT - tw) * kwo - qi;
      airHeat += qi;
      wallSum[wall] += tw;
    }
    dirtSum += s.dirt;
  }
#endif
  const float inverseN = 1.0f / (float)n;
  const float f = 63.0f / (BURST - AMBIENT);
  auto code = [f](float t) {
    int32_t c = RoundToInt((double)((t - AMBIENT) * f));
    return (uint8_t)(c < 0 ? 0 : (c > 255 ? 255 : c));
  };
  const float D0 = 0.03f * r;
  for (int z = 0; z < TREAD_ZONES; ++z) {
    float bulk = bulkSum[z] * inverseN;
    if (bulk > BURST) punctured = 1;
    temperatureBytes[z] = code(bulk);
    float depth = depthSum[z] * inverseN;
    int32_t wear = RoundToInt((double)((depth - 0.2f * D0) * 7.0f / (D0 - 0.2f * D0)));
    wearBytes[z] = (uint8_t)(wear < 0 ? 0 : (wear > 7 ? 7 : wear));
  }
  temperatureBytes[3] = code(airT);
  temperatureBytes[4] = code(wallSum[0] * inverseN);
  temperatureBytes[5] = code(wallSum[1] * inverseN);
  temperatureBytes[6] = code(rimT);
  int32_t dirt = RoundToInt((double)(dirtSum * inverseN * 29.166668f));
  dirtByte = (uint8_t)(dirt < 0 ? 0 : (dirt > 7 ? 7 : dirt));

  float hr = a.rimWidth * a.rimRadius * TWO_PI * dt * 10.0f;
  float q = (rimT - airT) * hr * ratio;
  rimHeat += (AMBIENT - rimT) * hr * cooling * 0.25f - q;
  airHeat += q;
}

void Wheel::SpreadSections() {
  TreadSection& first = sections[0];
  for (int z = 0; z < TREAD_ZONES; ++z) {
    first.bulkHeat[z] /= 16.0f;
    first.surfaceHeat[z] /= 16.0f;
  }
  first.sidewallHeat[0] /= 16.0f;
  first.sidewallHeat[1] /= 16.0f;
  for (int i = 1; i < TREAD_SECTIONS; ++i) sections[i] = first;
}

void Wheel::GatherSections() {
  TreadSection& first = sections[0];
  for (int z = 0; z < TREAD_ZONES; ++z) {
    first.bulkHeat[z] *= 16.0f;
    first.surfaceHeat[z] *= 16.0f;
  }
  first.sidewallHeat[0] *= 16.0f;
  first.sidewallHeat[1] *= 16.0f;
}

int Wheel::IsWornTo(int percent) const {
  int limit = RoundToInt((double)((float)(100 - percent) * 0.07f));
  for (uint8_t b : wearBytes)
    if (b <= limit) return 1;
  return punctured ? 1 : 0;
}
