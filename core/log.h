// deb.log, the fatal-error box and card_cfg.txt.
#pragma once

void DeleteLog();
// Appends one line to deb.log (colour codes removed); the file is opened,
// appended and closed for every line.
void LogLine(const char* text);
void LogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs the text, then shows it in the error box (and on stderr).
void ShowErrorBox(const char* text);

struct CardConfigBlock {
  int maxTextureSize;
  int textureCompress;
  int use2xTex;
  int multiTexture;
  int vertexShaders;
  int hardwareTnl;
};
extern CardConfigBlock CardConfig;
void LoadCardConfig();
int SaveCardConfig();
// Lowers the graphics settings the device cannot do.
void ProbeCardCaps();
