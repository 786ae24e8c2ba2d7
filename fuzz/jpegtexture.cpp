// libFuzzer target of the texture loader's JPEG path: the input is a picture
// file in data\pic, loaded through the texture cache onto the recording
// device, as any picture or a skin from another player would be. The loader
// either refuses it (the default texture) or makes a texture no larger than
// the device allows. The kit's data/skins/*.jpg make a good corpus.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/settingslinks.h"
#include "core/config.h"
#include "fuzz/fuzzfolder.h"
#include "graphics/renderengine.h"
#include "graphics/texture.h"
#include "platform/graphicsdevice.h"
#include "platform/recordinggraphics.h"

namespace {

// The loader reads data\pic and writes deb.log in the run's own folder.
bool Start() {
  MakeFuzzFolder("zvr_jpeg_fuzz", {"data/pic"});
  FuzzFolderScope inFolder;   // the device's start writes deb.log
  SysUseRecordingGraphics(true);
  ResetRenderEngineGlobals();
  LinkSettings();
  SetConfigDefaults();
  if (RenderEngine::PreInit(nullptr, 1, -1, 0, 0, 0) != 0 || RenderEngine::CreateDevice(nullptr, 1, 0) != 0)
    return false;
  // The device's start set these: after it, a largest side lower than the
  // loader's own (so scaled decodes run too) and no compressed copies.
  TextureUseDdsFolder = 0;
  MaxTextureSize = 512;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Start();
  if (!ready) abort();
  FuzzFolderScope inFolder;
  FILE* f = fopen("data/pic/fuzz.jpg", "wb");
  if (!f) abort();
  fwrite(data, 1, size, f);
  fclose(f);
  Texture* t = nullptr;
  int result = ResolveTexturePath("fuzz.jpg", FMT_UNKNOWN, &t);
  if (!t) abort();
  if (result == 0 && (t->width < 1 || t->height < 1 || t->width > MaxTextureSize || t->height > MaxTextureSize)) abort();
  if (result != 0 && t != FindCachedTexture("")) abort();
  RenderEngine::FreeAllTextures(1);
  // The recording device keeps every call: forget them, or memory grows.
  SysRecordedCalls().clear();
  SysRecordedDraws().clear();
  unlink("deb.log");
  return 0;
}
