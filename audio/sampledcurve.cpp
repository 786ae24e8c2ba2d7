/*
 * Turns knots into a short integer waveform in stages that hand on through the struct. Read fills
 * the read arrays, Build sorts them into the working arrays and derives one cubic per knot, and
 * Render evaluates the cubics at 44,100 Hz. Read leaves built and the samples alone, so the old
 * waveform stays until Build and then Render are called.
 */
#include "audio/sampledcurve.h"

#include <cmath>

#include "core/datafile.h"

namespace {
constexpr float SAMPLE_RATE = 44100.0f;
constexpr int KNOT_BYTES = 16;
}  // namespace

void SampledCurve::Reset() {
  count = 0;
  built = 0;
  Clear();
}

void SampledCurve::Clear() {
  renderedLength = 0;
  for (int32_t& s : samples) s = 0;
}

int SampledCurve::Read(DataFile* stream) {
  int32_t n = stream->ReadInt();
  if (stream->overran) {
    count = 0;
    return 0;
  }
  if (n < 0) n = 0;
  // A damaged count must not spin through millions of empty reads: the
  // knots that the stream can still hold are all it can have.
  long left = stream->Remaining();
  bool cut = false;
  // With 40 bytes left and a count of 5, n drops to 40 / 16 = 2; the 8 spare bytes cannot fill the
  // last read below, so Read returns 0.
  if (left >= 0 && (long)n > left / KNOT_BYTES) {
    n = (int32_t)(left / KNOT_BYTES);
    cut = true;
  }
  int kept = 0;
  for (int32_t i = 0; i < n; ++i) {
    float kx = stream->ReadFloat(), kv = stream->ReadFloat(), ks = stream->ReadFloat(), ke = stream->ReadFloat();
    if (stream->overran) break;
    if (kept < CURVE_MAX_KNOTS) {
      readX[kept] = kx;
      readValue[kept] = kv;
      readStart[kept] = ks;
      readEnd[kept] = ke;
      ++kept;
    }
  }
  count = kept;
  if (cut) {
    // Consume the tail so that the stream reports its overrun.
    char rest[KNOT_BYTES];
    stream->ReadBytes(rest, KNOT_BYTES);
  }
  return stream->overran ? 0 : 1;
}

void SampledCurve::Build() {
  built = 0;
  if (count <= 0) return;
  if (count == 1) {
    x[0] = readX[0];
    value[0] = readValue[0];
    startTerm[0] = readStart[0];
    endTerm[0] = readEnd[0];
    segments[0] = {0.0f, 0.0f, 0.0f, 0.0f};
    built = 1;
    return;
  }
  // Insertion sort by x; a knot goes before an equal x already placed.
  for (int i = 0; i < count; ++i) {
    int j = i;
    while (j > 0 && x[j - 1] >= readX[i]) {
      x[j] = x[j - 1];
      value[j] = value[j - 1];
      startTerm[j] = startTerm[j - 1];
      endTerm[j] = endTerm[j - 1];
      --j;
    }
    x[j] = readX[i];
    value[j] = readValue[i];
    startTerm[j] = readStart[i];
    endTerm[j] = readEnd[i];
  }
  BuildSegments();
}

void SampledCurve::BuildSegments() {
  built = 0;
  if (count <= 0) return;
  // Ends the curve at 0, level with the zero samples that follow it.
  value[count - 1] = 0.0f;
  float previousX = 0.0f, previousValue = 0.0f;
  for (int i = 0; i < count; ++i) {
    float dx = x[i] - previousX;
    // The negated test also stops on a NaN. The first knot is measured from 0, so an x of 0 or two
    // equal ones leave the curve unbuilt.
    if (!(dx >= 1e-6f)) return;
    // Render runs each cubic over s from 0 to 1, so slopes are scaled by the width: 100 per second
    // over 0.002 s becomes 0.2.
    segments[i].SetHermite(previousValue, value[i], dx * startTerm[i], dx * endTerm[i]);
    previousX = x[i];
    previousValue = value[i];
  }
  built = 1;
}

void SampledCurve::Render() {
  if (!built) {
    Clear();
    return;
  }
  renderedLength = 0;
  int segment = 0;
  for (int i = 0; i < CURVE_SAMPLES; ++i) {
    float t = (float)i / SAMPLE_RATE;
    while (segment < count && x[segment] < t) ++segment;
    if (segment >= count || count == 1) {
      samples[i] = 0;
      continue;
    }
    float start = segment == 0 ? 0.0f : x[segment - 1];
    float s = (t - start) / (x[segment] - start);
    const FloatCubic& c = segments[segment];
    float v = ((c.a * s + c.b) * s + c.c) * s + c.d;
    samples[i] = (int32_t)lrintf(v * 32767.0f);
    // A last knot at 0.0101 s covers i up to 445, giving a length of 446.
    renderedLength = i + 1;
  }
}

void SampledCurve::SetKnots(std::initializer_list<std::array<float, 4>> knots) {
  Reset();
  for (const auto& k : knots) {
    if (count >= CURVE_MAX_KNOTS) break;
    readX[count] = k[0];
    readValue[count] = k[1];
    readStart[count] = k[2];
    readEnd[count] = k[3];
    ++count;
  }
  Build();
  Render();
}
