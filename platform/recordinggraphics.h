// The recording graphics backend for headless tests: adapters, modes and
// capabilities are set by the test; every device call is kept in order;
// buffers and texture levels are plain memory, and every draw keeps a copy of
// the vertices of its triangles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphicsdevice.h"
#include "platform/vertexshader.h"

struct RecordingAdapter {
  GfxAdapterIdentifier identifier;
  GfxDisplayMode desktop;
  std::vector<GfxDisplayMode> modes;
  GfxCaps caps;
  std::vector<uint32_t> displayFormats;  // accepted as display and back-buffer formats
  std::vector<uint32_t> depthFormats;    // accepted as depth-stencil formats
  std::vector<uint32_t> textureFormats;  // accepted as texture formats
};

struct RecordingSetup {
  std::vector<RecordingAdapter> adapters;
  int failSystem = 0;        // SysCreateGraphicsSystem gives null
  int failCreateDevice = 0;  // CreateDevice gives null
  int failBufferCreates = 0; // the next n buffer creations fail
  int failLocks = 0;         // the next n buffer locks fail
  int failShaderCreate = 0;  // not 0: the next vertex-shader creation gives this result
  int failTextureWidth = 0;  // not 0: creating a texture this wide fails
};

enum RecordedOp {
  REC_SET_RENDER_STATE, REC_SET_STAGE_STATE, REC_SET_TEXTURE, REC_SET_VERTEX_SHADER, REC_SET_TRANSFORM,
  REC_SET_VIEWPORT, REC_SET_RENDER_TARGET, REC_SET_STREAM, REC_SET_INDICES, REC_CLEAR, REC_BEGIN_SCENE,
  REC_END_SCENE, REC_PRESENT, REC_RESET, REC_DRAW, REC_DRAW_INDEXED, REC_CREATE_VERTEX_BUFFER,
  REC_CREATE_INDEX_BUFFER, REC_CREATE_TEXTURE, REC_CREATE_DEPTH_SURFACE, REC_SET_SHADER_CONSTANT,
  REC_CREATE_DEVICE,
  REC_LOCK_TEXTURE,   // a: lock flags, b: level, c: the texture's creation serial, d: its usage
  REC_CREATE_VERTEX_SHADER, REC_DELETE_VERTEX_SHADER,
};

struct RecordedCall {
  RecordedOp op;
  uint32_t a, b, c, d;
};

// A vertex shader made by a recording device: its handle, text and
// declaration; deleted once DeleteVertexShader took it.
struct RecordedShader {
  uint32_t handle;
  GfxShaderCode code;
  GfxVertexDeclaration declaration;
  int deleted;
};

struct RecordedDraw {
  uint32_t fvf;  // the vertex format or shader handle set
  float constants[96][4];  // the constant store at the draw
  int stride;
  int triangleCount;
  std::vector<uint8_t> vertices;  // three vertices of stride bytes per triangle, in index order
};

// Puts the recording backend back to one default adapter that offers what
// the engine asks for, and forgets every recorded call.
void SysResetRecordingGraphics();
RecordingSetup& SysRecordingSetup();
RecordingAdapter SysDefaultRecordingAdapter();
std::vector<RecordedCall>& SysRecordedCalls();
std::vector<RecordedDraw>& SysRecordedDraws();
std::vector<RecordedShader>& SysRecordedShaders();
// Register reg of the vertex-shader constant store as last set.
const float* SysRecordedConstant(int reg);
// The shader of a handle, null when the recording devices made none such.
const RecordedShader* SysRecordedShader(uint32_t handle);
int SysCountRecorded(RecordedOp op);
// Live resources made by recording devices (buffers, textures, surfaces).
int SysRecordingLiveResources();
