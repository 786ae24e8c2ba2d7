// A dashboard dial: a needle over a scale from 0 to its full-scale value
// with marks every major step, between a start and an end angle. Where
// and how large it is drawn, and its value, are set every frame.
#pragma once

struct Dial {
  float fullScale = 0.0f;
  float majorStep = 0.0f;
  const char* label = nullptr;   // drawn in the dial; null for none
  float startAngle = 0.0f;       // radians
  float endAngle = 0.0f;
  float value = 0.0f;
  float x = 0.0f, y = 0.0f, size = 0.0f;

  void Create(float full, float step, const char* text, float start, float end) {
    fullScale = full;
    majorStep = step;
    label = text;
    startAngle = start;
    endAngle = end;
    value = 0.0f;
  }
};
