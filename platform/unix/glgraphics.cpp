// The graphics device over OpenGL 3.3 core through SDL. The back buffer is a
// framebuffer object of ours, copied to the window at Present. Rows of every
// framebuffer and texture are kept top first, and the clip origin is set to
// the upper left with depth 0..1, so the engine's matrices, pre-transformed
// pixels and texture rows land where it expects. Texture-stage states, alpha
// test, fog and blending become generated GLSL programs cached by the state
// they encode.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include "platform/unix/sdlstart.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/adapterlist.h"
#include "platform/drawwindow.h"
#include "platform/graphicsdevice.h"
#include "platform/vertexshader.h"

namespace {

// How far geometry moves right and down to put Direct3D's pixel centres on
// OpenGL's: half a pixel less 1/256.
constexpr float PIXEL_CENTRE_SHIFT = 0.5f - 1.0f / 256.0f;

// Render and stage states travel as 32-bit integers, and some of them (fog start, end and density,
// the mip bias) hold the bits of a float. Copying the bytes keeps the bit pattern, where a cast
// would convert the number: 0x3F800000 comes out as 1.0, not as 1065353216.0.
float BitsFloat(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// MakeRenderbuffer uses this to choose between depth storage and colour storage. It knows two
// formats more than DepthFormats offers, so those still get depth storage if they arrive through
// the present parameters.
bool IsDepthFormat(uint32_t f) {
  return f == FMT_D16 || f == FMT_D16_LOCKABLE || f == FMT_D24X8 || f == FMT_D24S8 || f == FMT_D32 ||
         f == FMT_D15S1 || f == FMT_D24X4S4;
}
// Has to agree with DepthGlFormat: the formats named here fall to its packed depth and stencil
// case, while the others get storage without stencil. AttachDepth, Clear and ApplyFixedState rely
// on that to leave stencil alone where there is none.
bool HasStencil(uint32_t f) { return f == FMT_D24S8 || f == FMT_D15S1 || f == FMT_D24X4S4; }

// Accepted both for the display and for the back buffer. The choice does not change the storage,
// since MakeRenderbuffer gives every colour buffer eight bits a channel.
const uint32_t DisplayFormats[] = {FMT_X8R8G8B8, FMT_A8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5};
const uint32_t DepthFormats[] = {FMT_D16, FMT_D16_LOCKABLE, FMT_D24X8, FMT_D24S8, FMT_D32};
const uint32_t TextureFormats[] = {FMT_A8R8G8B8, FMT_X8R8G8B8, FMT_R5G6B5, FMT_X1R5G5B5,
                                   FMT_A1R5G5B5, FMT_A4R4G4B4, FMT_DXT1,     FMT_DXT3};
// The array is taken by reference so that its length N is deduced, and a list can grow without a
// count to keep in step.
template <size_t N>
bool In(const uint32_t (&list)[N], uint32_t v) {
  return std::find(std::begin(list), std::end(list), v) != std::end(list);
}
// DXT textures need S3TC, which a context may lack; before any context
// exists the list is all there is to go by. The context's own extension list
// is read, once for each context.
bool HasS3tc() {
  static SDL_GLContext asked = nullptr;
  static bool has = false;
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  if (!context) return true;
  if (context != asked) {
    asked = context;
    has = false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // A core context gives its extension names one at a time by index; the single long string of
    // older OpenGL is not available there. The loop ends at the first match.
    for (GLint i = 0; i < count && !has; ++i) {
      const char* name = (const char*)glGetStringi(GL_EXTENSIONS, (GLuint)i);
      has = name && strcmp(name, "GL_EXT_texture_compression_s3tc") == 0;
    }
  }
  return has;
}
// The list is searched first, so HasS3tc is asked only for the two compressed formats.
bool TextureFormatOk(uint32_t f) {
  if (!In(TextureFormats, f)) return false;
  return (f != FMT_DXT1 && f != FMT_DXT3) || HasS3tc();
}

// How one engine format is stored by OpenGL (internal) and how its pixels lie in memory (format
// and type). Compressed formats leave the last two at 0, because the compressed upload calls take
// only the internal format.
struct GlFormat {
  GLenum internal, format, type;
  bool compressed;
};
// The engine names channels from the highest bit down. On a little-endian machine A8R8G8B8
// therefore has blue in its first byte, which is GL_BGRA with bytes. The 16-bit formats with an
// alpha or unused bit need the _REV types, which put the first component, blue, in the lowest
// bits; R5G6B5 has red on top and so takes plain GL_RGB.
GlFormat TextureGlFormat(uint32_t f) {
  switch (f) {
    case FMT_A8R8G8B8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false};
    case FMT_X8R8G8B8: return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, false};
    case FMT_R5G6B5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false};
    case FMT_X1R5G5B5: return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
    case FMT_A1R5G5B5: return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false};
    case FMT_A4R4G4B4: return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false};
    case FMT_DXT1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true};
    case FMT_DXT3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true};
    default: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false};
  }
}
// The default takes in each format that HasStencil accepts. A format moved out of it must keep a
// stencil part, or AttachDepth would attach it at a point that the storage cannot serve.
GLenum DepthGlFormat(uint32_t f) {
  switch (f) {
    case FMT_D16:
    case FMT_D16_LOCKABLE: return GL_DEPTH_COMPONENT16;
    case FMT_D32: return GL_DEPTH_COMPONENT32F;
    case FMT_D24X8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH24_STENCIL8;
  }
}

// SDL reports 0 for an unknown pixel format, which is taken as 32-bit colour. Otherwise only the
// bit depth counts: 16 and 15 have formats of their own, and other depths, 24 among them, become
// X8R8G8B8.
uint32_t SdlToFormat(uint32_t sdl) {
  if (sdl == 0) return FMT_X8R8G8B8;
  if (SDL_BITSPERPIXEL(sdl) == 16) return FMT_R5G6B5;
  if (SDL_BITSPERPIXEL(sdl) == 15) return FMT_X1R5G5B5;
  return FMT_X8R8G8B8;
}

// ---------------------------------------------------------------- resources

class GlSurface : public GfxSurface {
 public:
  // Decides how BindTarget attaches the surface: a renderbuffer by its name, a texture level by
  // face target, name and level.
  enum Kind { RENDERBUFFER, TEXTURE_LEVEL };
  // An owned surface lives by its reference count and starts with one reference, which belongs to
  // whoever created it. A texture's level is made with owned false, and its texture deletes it.
  GlSurface(Kind kind, GLuint name, GLenum target, int level, GfxSurfaceDesc desc, bool owned)
      : kind(kind), name(name), target(target), level(level), desc(desc), owned(owned) {}
  // A texture level carries its texture's name, which must not be deleted here; GlTexture deletes
  // that name itself.
  ~GlSurface() override {
    if (owned && kind == RENDERBUFFER) glDeleteRenderbuffers(1, &name);
  }
  void AddRef() override { ++refs; }
  // The count is copied to a local first, because the object may be gone when the result is
  // returned. Surfaces that are not owned may fall to zero or below and stay alive until their
  // texture goes, so a negative count is reported as 0.
  int Release() override {
    int left = --refs;
    if (left <= 0 && owned) delete this;
    return left < 0 ? 0 : left;
  }
  GfxSurfaceDesc Desc() const override { return desc; }
  Kind kind;
  GLuint name;
  GLenum target;
  int level;
  GfxSurfaceDesc desc;
  bool owned;
  int refs = 1;
};

// Creates storage for a colour or depth surface and returns it with one reference for the caller.
// Colour is held as RGBA8 whatever was asked, while the description keeps the requested format.
// The new renderbuffer stays bound on return.
GlSurface* MakeRenderbuffer(uint32_t format, int width, int height, uint32_t usage) {
  GLuint rb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  GLenum internal = IsDepthFormat(format) ? DepthGlFormat(format) : GL_RGBA8;
  glRenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
  return new GlSurface(GlSurface::RENDERBUFFER, rb, GL_RENDERBUFFER, 0,
                       {format, usage, POOL_DEFAULT, width, height}, true);
}

class GlTexture : public GfxTexture {
 public:
  // Builds every level of every face at once and keeps them in levels_, one face after the other.
  // After this the vector never grows, so pointers from Find stay good for the life of the
  // texture.
  GlTexture(int width, int height, int levels, uint32_t usage, uint32_t format, int pool, bool cube)
      : cube(cube), format(format), usage(usage) {
    // Counts a full mip chain by halving the longer side down to 1. For 256 x 64 that is eight
    // halvings and so nine levels. A request of 0, a negative one or one beyond the chain gets the
    // full chain.
    int full = 1;
    for (int s = std::max(width, height); s > 1; s >>= 1) ++full;
    if (levels <= 0 || levels > full) levels = full;
    levelCount = levels;
    glGenTextures(1, &name);
    GLenum bindTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glBindTexture(bindTarget, name);
    glTexParameteri(bindTarget, GL_TEXTURE_BASE_LEVEL, 0);
    // OpenGL expects a chain down to 1 x 1 unless told otherwise. Without this limit a texture
    // with fewer levels would count as incomplete when a mip filter is used.
    glTexParameteri(bindTarget, GL_TEXTURE_MAX_LEVEL, levels - 1);
    GlFormat gf = TextureGlFormat(format);
    // Formats without alpha must read as opaque, since the stage formulas may use the texture's
    // alpha. The swizzle fixes it at 1 whatever the storage holds.
    if (format == FMT_X8R8G8B8 || format == FMT_X1R5G5B5 || format == FMT_R5G6B5)
      glTexParameteri(bindTarget, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
      int w = width, h = height;
      GLenum target = cube ? (GLenum)(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
      for (int level = 0; level < levels; ++level) {
        Level l;
        // The level's surface borrows the texture's name and is not owned, so releasing it never
        // deletes anything.
        l.surface = new GlSurface(GlSurface::TEXTURE_LEVEL, name, target, level,
                                  {format, usage, pool, w, h}, false);
        int size = GfxLevelSize(format, w, h);
        if (gf.compressed) {
          // A compressed level is uploaded as zeros and has known contents from the start. The
          // uncompressed path passes null, which leaves the card's pixels undefined until the
          // first unlock sends the memory copy.
          std::vector<uint8_t> zero((size_t)size, 0);
          glCompressedTexImage2D(target, level, gf.internal, w, h, 0, size, zero.data());
        } else {
          glTexImage2D(target, level, (GLint)gf.internal, w, h, 0, gf.format, gf.type, nullptr);
        }
        // Ordinary textures keep a zeroed copy in memory for locks to write. A render target gets
        // none, and its empty bits make UnlockRect refuse to upload when no read lock is open.
        if (!(usage & USAGE_RENDERTARGET)) l.bits.assign((size_t)size, 0);
        levels_.push_back(std::move(l));
        // Each side stops at 1 on its own, so 8 x 2 goes on as 4 x 1, 2 x 1 and 1 x 1.
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
      }
    }
    glBindTexture(bindTarget, 0);
  }
  // The level surfaces are deleted whatever their counts say. A pointer obtained from SurfaceLevel
  // is valid only as long as the texture is.
  ~GlTexture() override {
    for (Level& l : levels_) delete l.surface;
    glDeleteTextures(1, &name);
  }
  // Textures are not counted: the first release destroys the object, and the returned 0 says that
  // nothing is left.
  int Release() override {
    delete this;
    return 0;
  }
  int IsCube() const override { return cube; }
  int LevelCount() const override { return levelCount; }
  // Reads the first face, as the faces of a cube share their sizes. The level is not checked here
  // and must lie between 0 and LevelCount() - 1.
  GfxSurfaceDesc LevelDesc(int level) const override { return levels_[(size_t)level].surface->desc; }
  // One mip level of one face: its surface and the memory behind its locks.
  struct Level {
    GlSurface* surface;
    std::vector<uint8_t> bits;
    std::vector<uint8_t> readBack;  // a render target's pixels while read-locked
    bool readLocked = false;
  };
  // Gives null for a face or level out of range, which the callers turn into a failure. The index
  // follows the order of the constructor: in a cube with 4 levels, face 2, level 1 is entry 2 * 4
  // + 1 = 9.
  Level* Find(int face, int level) {
    if (face < 0 || face >= (cube ? 6 : 1) || level < 0 || level >= levelCount) return nullptr;
    return &levels_[(size_t)(face * levelCount + level)];
  }
  // Hands out a whole level, never a part of it. For an ordinary texture the pointer leads to the
  // memory copy, the flags are not looked at, and nothing reaches the card before UnlockRect. A
  // render target is copied back from the card into readBack instead.
  int LockRect(int face, int level, void** bits, int* pitch, uint32_t flags) override {
    Level* l = Find(face, level);
    if (!l) return GFX_FAILED;
    if (usage & USAGE_RENDERTARGET) {
      // A render target lives on the card only. Reading it back waits for
      // every drawing into it, as a read-only lock of a lockable target does.
      GlFormat gf = TextureGlFormat(format);
      // Writing to a render target by lock is refused, because UnlockRect has no path that would
      // send readBack to the card.
      if (!(flags & LOCK_READONLY) || gf.compressed) return GFX_FAILED;
      const GfxSurfaceDesc& d = l->surface->desc;
      // The buffer is sized before OpenGL writes into it. Its pointer holds until the same level
      // is locked for reading again or the texture is destroyed.
      l->readBack.assign((size_t)GfxLevelSize(format, d.width, d.height), 0);
      GLenum bindTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
      // The texture has to be bound to be read. The earlier binding of the active unit is
      // remembered and put back, so a lock leaves the unit as it found it.
      GLint previous = 0;
      glGetIntegerv(cube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &previous);
      glBindTexture(bindTarget, name);
      // Rows are to be written without padding. With OpenGL's usual alignment of 4, a row of three
      // 16-bit pixels, 6 bytes, would be stretched to 8 and the later rows would shift.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(l->surface->target, level, gf.format, gf.type, l->readBack.data());
      glBindTexture(bindTarget, (GLuint)previous);
      // Tells UnlockRect that this was a read and that there is nothing to upload.
      l->readLocked = true;
      *bits = l->readBack.data();
      *pitch = GfxLevelPitch(format, d.width);
      return GFX_OK;
    }
    if (l->bits.empty()) return GFX_FAILED;
    *bits = l->bits.data();
    *pitch = GfxLevelPitch(format, l->surface->desc.width);
    return GFX_OK;
  }
  // Sends the whole memory copy of the level to the card, however little of it was written. Locks
  // of ordinary textures are not tracked, so an unlock without a lock just uploads the same pixels
  // again.
  int UnlockRect(int face, int level) override {
    Level* l = Find(face, level);
    // The end of a read lock only clears the mark; the pixels came from the card and do not go
    // back.
    if (l && l->readLocked) {
      l->readLocked = false;
      return GFX_OK;
    }
    if (!l || l->bits.empty()) return GFX_FAILED;
    GLenum bindTarget = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLint previous = 0;
    glGetIntegerv(cube ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(bindTarget, name);
    // The same rule as for reading: rows in the memory copy follow each other without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GlFormat gf = TextureGlFormat(format);
    const GfxSurfaceDesc& d = l->surface->desc;
    // Compressed data goes by its byte count, which must fit the level's size exactly. Here it
    // does, because bits was sized by GfxLevelSize for the same width and height.
    if (gf.compressed)
      glCompressedTexSubImage2D(l->surface->target, level, 0, 0, d.width, d.height, gf.internal,
                                (GLsizei)l->bits.size(), l->bits.data());
    else
      glTexSubImage2D(l->surface->target, level, 0, 0, d.width, d.height, gf.format, gf.type, l->bits.data());
    glBindTexture(bindTarget, (GLuint)previous);
    return GFX_OK;
  }
  // Adds a reference for the caller to release. That reference does not keep the texture alive.
  GfxSurface* SurfaceLevel(int face, int level) override {
    Level* l = Find(face, level);
    if (!l) return nullptr;
    l->surface->AddRef();
    return l->surface;
  }
  GLuint name = 0;
  bool cube;
  uint32_t format, usage;
  int levelCount = 0;
  std::vector<Level> levels_;
};

// A buffer object with a copy in memory: locks write the copy, unlocks send
// the locked range.
template <class Base>
class GlBuffer : public Base {
 public:
  // The memory copy starts as zeros, while the card's storage is only reserved and has no defined
  // contents until an unlock sends some. Binding an index buffer changes the bound vertex array
  // object, so one must be bound before an index buffer is made; CreateIndexBuffer sees to it.
  GlBuffer(GLenum target, uint32_t length, uint32_t format) : target(target), format(format), bytes(length) {
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, length, nullptr, GL_DYNAMIC_DRAW);
  }
  ~GlBuffer() override { glDeleteBuffers(1, &name); }
  // As with textures there is no count, and the first release destroys the buffer.
  int Release() override {
    delete this;
    return 0;
  }
  // Allows one lock at a time and hands out a pointer into the memory copy. The last argument, the
  // lock flags, is not used.
  int Lock(uint32_t offset, uint32_t size, void** data, uint32_t) override {
    if (locked || offset > bytes.size()) return GFX_FAILED;
    // A size of 0 means everything from the offset to the end: in a buffer of 1000 bytes, offset
    // 200 locks 800.
    if (size == 0) size = (uint32_t)bytes.size() - offset;
    if (offset + size > bytes.size()) return GFX_FAILED;
    locked = true;
    // Unlock needs the range again, since it is not passed there.
    lockOffset = offset;
    lockSize = size;
    *data = bytes.data() + offset;
    return GFX_OK;
  }
  // Sends only the bytes locked. OpenGL keeps commands in order, so draws issued before this still
  // see the old contents.
  int Unlock() override {
    if (!locked) return GFX_FAILED;
    locked = false;
    glBindBuffer(target, name);
    glBufferSubData(target, lockOffset, lockSize, bytes.data() + lockOffset);
    return GFX_OK;
  }
  uint32_t Length() const override { return (uint32_t)bytes.size(); }
  GLenum target;
  uint32_t format;
  GLuint name = 0;
  std::vector<uint8_t> bytes;
  bool locked = false;
  uint32_t lockOffset = 0, lockSize = 0;
};
using GlVertexBuffer = GlBuffer<GfxVertexBuffer>;
using GlIndexBuffer = GlBuffer<GfxIndexBuffer>;

// ---------------------------------------------------------------- programs

struct ProgramUniforms {
  // A linked program with the places of its uniforms. A place of -1 means the program lacks that
  // uniform; OpenGL ignores a write to -1, which lets Prepare set most values without asking which
  // kind of program it has.
  GLuint program = 0;
  GLint world = -1, view = -1, projection = -1, viewport = -1, shift = -1, tfactor = -1, fogColour = -1,
        fogParams = -1, alphaRef = -1, constants = -1;
  // Has no initial values; ProgramFor fills each entry before the record is stored.
  GLint samplers[GFX_STAGE_COUNT];
};

// Names the GLSL variable behind a stage argument. The mask strips the modifier bits, which Arg
// handles, and an unknown source reads as the current colour.
const char* ArgName(uint32_t arg) {
  switch (arg & TA_SELECTMASK) {
    case TA_DIFFUSE: return "vDiffuse";
    case TA_CURRENT: return "cur";
    case TA_TEXTURE: return "tex";
    case TA_TFACTOR: return "uTFactor";
    case TA_SPECULAR: return "vSpecular";
    case TA_TEMP: return "temp";
    default: return "cur";
  }
}

// The texture variable gets its stage number, then alpha replication comes before the complement,
// so both together give one minus alpha. At stage 1, a complemented texture becomes "(vec4(1.0) -
// tex1)". The result is always a name or a bracketed term, so Op can join terms without upsetting
// precedence.
std::string Arg(uint32_t arg, int stage) {
  std::string base = ArgName(arg);
  if (base == "tex") base += std::to_string(stage);
  if (arg & TA_ALPHAREPLICATE) base = "vec4(" + base + ".a)";
  if (arg & TA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

std::string Op(uint32_t op, const std::string& a1, const std::string& a2, int stage) {
  std::string t = "tex" + std::to_string(stage);
  switch (op) {
    case TOP_SELECTARG1: return a1;
    case TOP_SELECTARG2: return a2;
    case TOP_MODULATE: return a1 + " * " + a2;
    case TOP_MODULATE2X: return "(" + a1 + " * " + a2 + ") * 2.0";
    case TOP_MODULATE4X: return "(" + a1 + " * " + a2 + ") * 4.0";
    case TOP_ADD: return a1 + " + " + a2;
    case TOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
    case TOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
    case TOP_SUBTRACT: return a1 + " - " + a2;
    // With both arguments at 0.5 this gives 0.5 + 0.5 - 0.25 = 0.75, a sum that cannot pass 1
    // while its inputs lie between 0 and 1.
    case TOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // GLSL's mix takes the second value in the proportion of the third, which is why a2 stands
    // first: an alpha of 0.25 gives a quarter of a1 and three quarters of a2. The other blends
    // differ only in where alpha comes from.
    case TOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case TOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case TOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case TOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    default: return a1 + " * " + a2;
  }
}

// ---------------------------------------------------------------- vertex shaders

// One vertex stage of GLSL 330 for an assembled vs.1.1 shader. The constant
// store is the uniform array c as the engine set it; temporaries start at 0
// and outputs at (0, 0, 0, 1), fog at 1. Inputs read the fixed path's
// attribute locations (position 0, normal 1, diffuse 2, specular 3,
// coordinates 4 on); an input without a declaration entry reads (0, 0, 0, 1).
struct GlShaderInput {
  // One vertex attribute as glVertexAttribPointer wants it. The offset counts from the start of a
  // vertex.
  GLuint location;
  // The number of components, or GL_BGRA for colours, whose bytes are stored blue first.
  GLint size;
  GLenum type;
  GLboolean normalised;
  size_t offset;
};
struct GlVertexShader {
  GLuint shader = 0;
  std::vector<GlShaderInput> inputs;  // the declared inputs the code reads
};

// Gives the GLSL name that TranslateShader declares for a register. The names must match the
// declarations it writes; each file not listed is taken as the fog output.
std::string ShaderRegister(GfxShaderFile file, int index) {
  switch (file) {
    case VSF_INPUT: return "v" + std::to_string(index);
    case VSF_TEMP: return "r" + std::to_string(index);
    case VSF_CONST: return "c[" + std::to_string(index) + "]";
    case VSF_POSITION: return "oPos";
    case VSF_COLOUR: return "oD" + std::to_string(index);
    case VSF_TEXCOORD: return "oT" + std::to_string(index);
    default: return "oFog";
  }
}

// Always writes four swizzle letters, so an operand is a vec4 whatever the instruction. A negated
// operand is bracketed so that a minus before it cannot join with its own: r1 with x repeated
// gives "(-r1.xxxx)". Swizzle entries must be 0 to 3, as they index the letters directly.
std::string ShaderSource(const GfxShaderSource& s) {
  static const char letters[] = "xyzw";
  std::string out = ShaderRegister(s.file, s.index) + ".";
  for (int i = 0; i < 4; ++i) out += letters[s.swizzle[i]];
  return s.negate ? "(-" + out + ")" : out;
}

// Works in passes: it finds the input registers the code reads, places them in the vertex by the
// declaration, then writes the inputs, the local registers, one pair of lines for each instruction
// and last the outputs. The inputs it returns are those that are both read and declared, and
// SetupAttributes enables exactly these.
std::string TranslateShader(const GfxShaderCode& code, const GfxVertexDeclaration& declaration,
                            std::vector<GlShaderInput>* inputs) {
  bool read[16] = {};
  for (const GfxShaderInstruction& in : code.instructions)
    for (int i = 0; i < in.sourceCount; ++i)
      if (in.source[i].file == VSF_INPUT) read[in.source[i].index] = true;
  std::string vs = "#version 330 core\n";
  // Where each register's element lies in the vertex.
  int declared[16];
  // -1 marks a register with no declaration entry.
  for (int& d : declared) d = -1;
  // Elements lie in the vertex in declaration order, so the offset moves on for every known
  // element, also for those the code never reads. Position, normal, diffuse and one coordinate set
  // start at 0, 12, 24 and 28.
  size_t offset = 0;
  for (int e = 0; e < GFX_DECL_MAX && declaration.entries[e].kind != DECL_END; ++e) {
    const GfxDeclEntry& entry = declaration.entries[e];
    GlShaderInput input{};
    input.offset = offset;
    switch (entry.kind) {
      case DECL_POSITION: input = {0, 3, GL_FLOAT, GL_FALSE, offset}; offset += 12; break;
      case DECL_POSITION_RHW: input = {0, 4, GL_FLOAT, GL_FALSE, offset}; offset += 16; break;
      case DECL_NORMAL: input = {1, 3, GL_FLOAT, GL_FALSE, offset}; offset += 12; break;
      case DECL_DIFFUSE: input = {2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset}; offset += 4; break;
      case DECL_SPECULAR: input = {3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offset}; offset += 4; break;
      case DECL_TEXCOORD: input = {4u + entry.set, 2, GL_FLOAT, GL_FALSE, offset}; offset += 8; break;
      default: break;
    }
    // The attribute location comes from the kind of element, not from the register number. When
    // two entries name the same register, the first one counts.
    if (entry.reg < 16 && read[entry.reg] && declared[entry.reg] < 0) {
      declared[entry.reg] = (int)input.location;
      inputs->push_back(input);
    }
  }
  // The attribute is called a plus the register number. It is separate from the local v of the
  // same number, so that an undeclared register can still exist as a local.
  for (int v = 0; v < 16; ++v)
    if (declared[v] >= 0)
      vs += "layout(location = " + std::to_string(declared[v]) + ") in vec4 a" + std::to_string(v) + ";\n";
  // The out variables must match the fixed vertex stage by name and type, since ProgramFor pairs
  // the same fragment text with either. The 96 constants match constants_ and the limit in
  // SetVertexShaderConstant.
  vs +=
      "uniform vec4 c[96];\n"
      "uniform vec2 uShift;\n"
      "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\nout float vDepth;\nout vec2 vTex[8];\n"
      "void main() {\n";
  // Where an attribute has fewer than four components, OpenGL fills in 0 for y and z and 1 for w,
  // so a declared position of three floats arrives with w at 1.
  for (int v = 0; v < 16; ++v)
    if (read[v])
      vs += "  vec4 v" + std::to_string(v) + " = " + (declared[v] >= 0 ? "a" + std::to_string(v) : "vec4(0.0, 0.0, 0.0, 1.0)") + ";\n";
  // Each register gets a starting value, because GLSL leaves a local without one undefined.
  for (int r = 0; r < 12; ++r) vs += "  vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
  vs += "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n  vec4 oFog = vec4(1.0);\n";
  for (int i = 0; i < 2; ++i) vs += "  vec4 oD" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
  for (int i = 0; i < 8; ++i) vs += "  vec4 oT" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
  vs += "  vec4 t;\n";
  static const char letters[] = "xyzw";
  // Each instruction becomes an expression e stored in t, then a masked copy from t to the
  // destination. The result is complete before a component is written, so an instruction may read
  // the register it writes.
  for (const GfxShaderInstruction& in : code.instructions) {
    std::string a = in.sourceCount > 0 ? ShaderSource(in.source[0]) : "";
    std::string b = in.sourceCount > 1 ? ShaderSource(in.source[1]) : "";
    std::string c = in.sourceCount > 2 ? ShaderSource(in.source[2]) : "";
    std::string e;
    switch (in.op) {
      case VSO_MOV: e = a; break;
      case VSO_ADD: e = a + " + " + b; break;
      case VSO_SUB: e = a + " - " + b; break;
      case VSO_MUL: e = a + " * " + b; break;
      case VSO_MAD: e = a + " * " + b + " + " + c; break;
      // A dot product is one number; vec4 spreads it to four components so that any write mask can
      // pick from it.
      case VSO_DP3: e = "vec4(dot(" + a + ".xyz, " + b + ".xyz))"; break;
      case VSO_DP4: e = "vec4(dot(" + a + ", " + b + "))"; break;
      case VSO_MIN: e = "min(" + a + ", " + b + ")"; break;
      case VSO_MAX: e = "max(" + a + ", " + b + ")"; break;
      // Uses only the first component after the swizzle, and its magnitude, so a negative input
      // does not reach inversesqrt.
      case VSO_RSQ: e = "vec4(inversesqrt(abs(" + a + ".x)))"; break;
      // A matrix product is four dot products with four constants in a row. The second operand is
      // used by its index alone, as a constant register: index 4 reads c[4] to c[7].
      case VSO_M4X4: {
        std::string m = std::to_string(in.source[1].index);
        e = "vec4(dot(" + a + ", c[" + m + "]), dot(" + a + ", c[" + m + " + 1]), dot(" + a + ", c[" + m +
            " + 2]), dot(" + a + ", c[" + m + " + 3]))";
        break;
      }
    }
    vs += "  t = " + e + ";\n";
    // The letters appear on both sides of the assignment, so a mask of x and z gives "r0.xz =
    // t.xz". At least one bit must be set, or the line would end in a dot without letters.
    std::string mask;
    for (int i = 0; i < 4; ++i)
      if (in.dest.mask & (1 << i)) mask += letters[i];
    vs += "  " + ShaderRegister(in.dest.file, in.dest.index) + "." + mask + " = t." + mask + ";\n";
  }
  // The shader's own registers are passed to the shared outputs. The pixel shift is multiplied by
  // w because the division by w comes later and would otherwise shrink it. Colours and fog are
  // clamped, and of the fog register only x counts.
  vs +=
      "  gl_Position = oPos;\n"
      "  gl_Position.xy += uShift * gl_Position.w;\n"
      "  vDiffuse = clamp(oD0, 0.0, 1.0);\n"
      "  vSpecular = clamp(oD1, 0.0, 1.0);\n"
      "  vFog = clamp(oFog.x, 0.0, 1.0);\n"
      "  vDepth = oPos.w;\n";
  // The fragment stage takes two coordinates for each set, so z and w are dropped.
  for (int i = 0; i < 8; ++i) vs += "  vTex[" + std::to_string(i) + "] = oT" + std::to_string(i) + ".xy;\n";
  vs += "}\n";
  return vs;
}

// ---------------------------------------------------------------- device

int PrimitiveVertices(int type, int count) {
  // Turns a count of primitives into a count of vertices. Ten primitives take 30 vertices as a
  // triangle list, 11 as a line strip and 12 as a triangle strip or fan, the last two through the
  // default.
  switch (type) {
    case PT_POINTLIST: return count;
    case PT_LINELIST: return count * 2;
    case PT_LINESTRIP: return count + 1;
    case PT_TRIANGLELIST: return count * 3;
    default: return count + 2;
  }
}
// An unknown type is drawn as a triangle list here, though PrimitiveVertices counts it as a strip;
// both functions need an entry for a new type.
GLenum PrimitiveMode(int type) {
  switch (type) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}
// Serves source and destination factors alike. A value not listed counts as one.
GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_ONE: return GL_ONE;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}
// The table is indexed by the engine's comparison number, 1 to 8. Slot 0 and numbers beyond the
// table let everything pass.
GLenum CompareFunc(uint32_t c) {
  static const GLenum f[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
                             GL_GEQUAL, GL_ALWAYS};
  return c <= 8 ? f[c] : GL_ALWAYS;
}
// Indexed by the engine's operation number. GL_INCR and GL_DECR stop at the ends of the range,
// while the last two wrap around. Slot 0 and numbers beyond the table keep the stencil value.
GLenum StencilOp(uint32_t s) {
  static const GLenum f[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                             GL_DECR_WRAP};
  return s <= 8 ? f[s] : GL_KEEP;
}
GLint AddressMode(uint32_t a) {
  switch (a) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Most setters only record what the engine asks for. The work happens in Prepare, which each draw
// call runs first: it picks or builds a program for the recorded states and sends states,
// uniforms, textures and attributes to OpenGL. Render target and depth surface are held by
// reference; the set textures, vertex buffer and index buffer are plain pointers, which must stay
// alive while set.
class GlDevice : public GfxDevice {
 public:
  // The context must already be current, as CreateDevice makes it. MakeBackBuffer comes last
  // because it needs the framebuffer names and binds the target that drawing starts with.
  GlDevice(SDL_Window* window, SDL_GLContext context, const GfxPresentParams& params)
      : window_(window), context_(context), states_(params.enableAutoDepthStencil) {
    // This call needs OpenGL 4.5 or the clip control extension, which CreateDevice checks before
    // it makes a device.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glGenVertexArrays(1, &vao_);
    // A core context does not draw without a bound vertex array object. This one serves every
    // draw, and SetupAttributes rewrites it each time.
    glBindVertexArray(vao_);
    glGenFramebuffers(1, &backFbo_);
    glGenFramebuffers(1, &targetFbo_);
    glGenSamplers(GFX_STAGE_COUNT, samplers_);
    // glClear ignores the viewport but obeys the scissor. With the scissor kept on and equal to
    // the viewport, a clear stays inside the viewport as the engine expects.
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_PROGRAM_POINT_SIZE);
    caps_ = QueryCaps();
    MakeBackBuffer(params);
  }
  // The context goes last, because the other deletions need it.
  ~GlDevice() override {
    DropBackBuffer();
    for (auto& p : programs_) glDeleteProgram(p.second.program);
    for (auto& v : shaders_) glDeleteShader(v.second.shader);
    glDeleteSamplers(GFX_STAGE_COUNT, samplers_);
    glDeleteFramebuffers(1, &backFbo_);
    glDeleteFramebuffers(1, &targetFbo_);
    glDeleteVertexArrays(1, &vao_);
    SDL_GL_DeleteContext(context_);
  }
  void Release() override { delete this; }

  // Static so that GlSystem can answer questions about capabilities before a device exists.
  // Without a current context it reports the preset size and unit count instead of asking OpenGL.
  static GfxCaps QueryCaps() {
    GfxCaps c{};
    c.caps2 = CAPS2_CANRENDERWINDOWED | CAPS2_DYNAMICTEXTURES;
    c.devCaps = DEVCAPS_HWTRANSFORMANDLIGHT;
    c.textureAddressCaps = PTADDRESSCAPS_WRAP | PTADDRESSCAPS_MIRROR | PTADDRESSCAPS_CLAMP | PTADDRESSCAPS_BORDER;
    c.srcBlendCaps = c.destBlendCaps = 0x3FF;
    c.textureOpCaps = 0x7F | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x8000;
    GLint size = 4096, units = 8;
    if (SDL_GL_GetCurrentContext()) {
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
      glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    }
    c.maxTextureWidth = c.maxTextureHeight = size;
    // Held to GFX_STAGE_COUNT because the texture, sampler and uniform arrays have that many
    // entries, however many units the card offers.
    c.maxSimultaneousTextures = c.maxTextureBlendStages = std::min<int>(units, GFX_STAGE_COUNT);
    c.vertexShaderVersion = GfxShaderVersion(1, 1);
    c.maxVertexShaderConst = 96;
    c.pixelShaderVersion = GfxShaderVersion(0, 0);
    return c;
  }

  // Sets up the back buffer, the optional depth buffer and everything that follows from their
  // size. The constructor and Reset both come here; in Reset, DropBackBuffer has to run first, or
  // the old surfaces would never be released.
  void MakeBackBuffer(const GfxPresentParams& p) {
    params_ = p;
    back_ = MakeRenderbuffer(p.backBufferFormat, p.backBufferWidth, p.backBufferHeight, USAGE_RENDERTARGET);
    depth_ = p.enableAutoDepthStencil ? MakeRenderbuffer(p.autoDepthStencilFormat, p.backBufferWidth,
                                                         p.backBufferHeight, USAGE_DEPTHSTENCIL)
                                      : nullptr;
    // The attachments are made once on a framebuffer of their own, so BindTarget only has to bind
    // it for the usual case.
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, back_->name);
    AttachDepth(depth_);
    // The back buffer is held twice, as back_ and as the current target, and so is the depth
    // buffer. Each holder has its own reference, which DropBackBuffer gives back.
    target_ = back_;
    back_->AddRef();
    currentDepth_ = depth_;
    if (depth_) depth_->AddRef();
    BindTarget();
    viewport_ = {0, 0, p.backBufferWidth, p.backBufferHeight, 0.0f, 1.0f};
    ApplyViewport();
    // Swaps wait for the display only in full screen with an interval of one; a window swaps at
    // once.
    SDL_GL_SetSwapInterval(!p.windowed && p.presentationInterval == PRESENT_INTERVAL_ONE ? 1 : 0);
  }
  // Gives back the device's references. A surface that the engine still holds from BackBuffer or
  // DepthStencilSurface lives on until it is released there.
  void DropBackBuffer() {
    if (target_) target_->Release();
    if (currentDepth_) currentDepth_->Release();
    if (back_) back_->Release();
    if (depth_) depth_->Release();
    target_ = back_ = depth_ = currentDepth_ = nullptr;
  }
  // Works on the framebuffer bound at the moment. Both depth and stencil are detached first;
  // otherwise a stencil part left from an earlier surface would remain when the new one has depth
  // only.
  static void AttachDepth(GlSurface* depth) {
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (!depth) return;
    GLenum point = HasStencil(depth->desc.format) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, depth->name);
  }
  // Makes the recorded target and depth surface current. The ready-made framebuffer is used only
  // when both are the device's own; any other pair, such as the back buffer with a different depth
  // surface, is attached afresh to the second framebuffer.
  void BindTarget() {
    if (target_ == back_ && currentDepth_ == depth_) {
      glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
      return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo_);
    if (target_->kind == GlSurface::RENDERBUFFER)
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target_->name);
    else
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target_->target, target_->name, target_->level);
    AttachDepth(currentDepth_);
  }
  // The values go in unchanged, since rows count from the top for both sides. The scissor follows
  // the viewport so that clears are limited to it as well.
  void ApplyViewport() {
    glViewport(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
    glDepthRange(viewport_.minZ, viewport_.maxZ);
  }

  // Loss comes before the need for a reset: the engine first waits for the loss to end and only
  // then is told to call Reset.
  int TestCooperativeLevel() override {
    if (lost_) return GFX_DEVICE_LOST;
    if (needsReset_) return GFX_DEVICE_NOT_RESET;
    return GFX_OK;
  }
  // Refused while the device is lost. Only the back buffer and depth buffer are made anew;
  // textures, buffers, shaders and recorded states stay as they were.
  int Reset(const GfxPresentParams* params) override {
    if (lost_) return GFX_DEVICE_LOST;
    SDL_GL_MakeCurrent(window_, context_);
    DropBackBuffer();
    MakeBackBuffer(*params);
    needsReset_ = false;
    return GFX_OK;
  }
  // Ending the loss does not clear needsReset_, so the engine sees a lost device, then one that
  // wants a reset, and a working one only after Reset.
  void SimulateLoss(int lost) override {
    if (lost) needsReset_ = true;
    lost_ = lost != 0;
  }
  GfxCaps Caps() override { return caps_; }
  // Each surface getter adds a reference that the caller has to release. DepthStencilSurface can
  // return null, when no depth surface is set.
  GfxSurface* BackBuffer() override {
    back_->AddRef();
    return back_;
  }
  GfxSurface* DepthStencilSurface() override {
    if (currentDepth_) currentDepth_->AddRef();
    return currentDepth_;
  }
  GfxSurface* RenderTarget() override {
    target_->AddRef();
    return target_;
  }
  // The caller receives the only reference. SetRenderTarget adds another for as long as the
  // surface is in use.
  GfxSurface* CreateDepthStencilSurface(int width, int height, uint32_t format) override {
    if (!In(DepthFormats, format) || width <= 0 || height <= 0) return nullptr;
    return MakeRenderbuffer(format, width, height, USAGE_DEPTHSTENCIL);
  }
  // A null target keeps the present one, but a null depth surface means drawing without depth.
  // References are added before the old ones are released, so that setting the same surface again
  // cannot destroy it in between. The viewport goes back to the whole new target.
  int SetRenderTarget(GfxSurface* target, GfxSurface* depth) override {
    if (target) {
      target->AddRef();
      target_->Release();
      target_ = static_cast<GlSurface*>(target);
    }
    if (depth) depth->AddRef();
    if (currentDepth_) currentDepth_->Release();
    currentDepth_ = static_cast<GlSurface*>(depth);
    BindTarget();
    viewport_ = {0, 0, target_->desc.width, target_->desc.height, 0.0f, 1.0f};
    ApplyViewport();
    return GFX_OK;
  }
  int SetViewport(const GfxViewport* v) override {
    viewport_ = *v;
    ApplyViewport();
    return GFX_OK;
  }
  GfxViewport Viewport() override { return viewport_; }
  // Clears the viewport's area of the current target. Depth or stencil that the current depth
  // surface does not have is left out without an error.
  int Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
    if (lost_) return GFX_DEVICE_LOST;
    GLbitfield mask = 0;
    if (flags & CLEAR_TARGET) {
      // OpenGL's clears obey the write masks, so each mask is opened before its buffer is cleared.
      // The colour and depth masks need no restoring, as ApplyFixedState sets them for every draw.
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF0000 clears
      // to full red with an alpha of 128/255.
      glClearColor(((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                   (colour >> 24) / 255.0f);
      mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & CLEAR_ZBUFFER) && currentDepth_) {
      glDepthMask(GL_TRUE);
      glClearDepth(z);
      mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & CLEAR_STENCIL) && currentDepth_ && HasStencil(currentDepth_->desc.format)) {
      glStencilMask(0xFFFFFFFF);
      glClearStencil((GLint)stencil);
      mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask) glClear(mask);
    return GFX_OK;
  }
  int BeginScene() override { return GFX_OK; }
  int EndScene() override { return GFX_OK; }
  // Copies the device's own back buffer to the window, whatever target is set at the time. A
  // device that is lost or waits for a reset shows nothing and reports the loss.
  int Present() override {
    if (lost_ || needsReset_) return GFX_DEVICE_LOST;
    int w = 0, h = 0;
    // Asks for the size in pixels, which can differ from the window's size on a display with
    // scaling.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, backFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor would also cut the copy into the window, so it is off until the copy is done.
    // When the sizes are equal the pixels are copied exactly, otherwise they are smoothed.
    glDisable(GL_SCISSOR_TEST);
    // Our rows run from the top; the window's from the bottom.
    glBlitFramebuffer(0, 0, back_->desc.width, back_->desc.height, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                      w == back_->desc.width && h == back_->desc.height ? GL_NEAREST : GL_LINEAR);
    glEnable(GL_SCISSOR_TEST);
    SDL_GL_SwapWindow(window_);
    // The copy changed both framebuffer bindings, and drawing has to go on in the recorded target.
    BindTarget();
    return GFX_OK;
  }

  // Only the length matters; usage, vertex format and pool are not used, as every buffer keeps its
  // memory copy.
  GfxVertexBuffer* CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, int) override {
    if (length == 0) return nullptr;
    return new GlVertexBuffer(GL_ARRAY_BUFFER, length, 0);
  }
  GfxIndexBuffer* CreateIndexBuffer(uint32_t length, uint32_t, uint32_t format, int) override {
    if (length == 0) return nullptr;
    // The index buffer binding is part of the vertex array object, so the device's own must be the
    // bound one when GlBuffer binds.
    glBindVertexArray(vao_);
    return new GlIndexBuffer(GL_ELEMENT_ARRAY_BUFFER, length, format);
  }
  // Sizes beyond the card's limit and formats it cannot take are answered with null before any
  // OpenGL object is made.
  GfxTexture* CreateTexture(int width, int height, int levels, uint32_t usage, uint32_t format, int pool) override {
    if (width <= 0 || height <= 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight ||
        !TextureFormatOk(format))
      return nullptr;
    return new GlTexture(width, height, levels, usage, format, pool, false);
  }
  GfxTexture* CreateCubeTexture(int edge, int levels, uint32_t usage, uint32_t format, int pool) override {
    if (edge <= 0 || edge > caps_.maxTextureWidth || !TextureFormatOk(format)) return nullptr;
    return new GlTexture(edge, edge, levels, usage, format, pool, true);
  }
  // There is a single stream, so the stream number is ignored. The buffer is not counted and must
  // outlive the draws that use it.
  int SetStreamSource(int, GfxVertexBuffer* buffer, int stride) override {
    stream_ = static_cast<GlVertexBuffer*>(buffer);
    stride_ = stride;
    return GFX_OK;
  }
  // The base vertex is kept for the draw call, which adds it to every index.
  int SetIndices(GfxIndexBuffer* buffer, int baseVertex) override {
    indices_ = static_cast<GlIndexBuffer*>(buffer);
    baseVertex_ = baseVertex;
    return GFX_OK;
  }
  // Translates, compiles and links once as a trial, so that a shader the driver refuses fails here
  // and not at the first draw. The handle is 0 unless everything succeeded.
  int CreateVertexShader(const GfxVertexDeclaration* declaration, const GfxShaderCode* code,
                         uint32_t* handle) override {
    *handle = 0;
    if (!declaration || !code || code->instructions.empty()) return GFX_INVALID_CALL;
    GlVertexShader made;
    std::string text = TranslateShader(*code, *declaration, &made.inputs);
    made.shader = CompileChecked(GL_VERTEX_SHADER, text);
    if (!made.shader) return GFX_INVALID_CALL;
    // A trial link with the plainest fragment stage finds what only linking shows.
    GLuint fragment = CompileChecked(GL_FRAGMENT_SHADER,
                                     "#version 330 core\nin vec4 vDiffuse;\nout vec4 o;\nvoid main() { o = vDiffuse; }\n");
    GLuint program = glCreateProgram();
    glAttachShader(program, made.shader);
    if (fragment) glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // The trial program has served its purpose, and deleting it also detaches the vertex shader,
    // which ProgramFor links again with real fragment stages.
    glDeleteProgram(program);
    if (fragment) glDeleteShader(fragment);
    if (!linked || !fragment) {
      glDeleteShader(made.shader);
      return GL_OUT_OF_MEMORY == glGetError() ? GFX_OUT_OF_MEMORY : GFX_INVALID_CALL;
    }
    // Starting at 1 and adding 2 gives 3, 5, 7 and so on. The low bit is how CurrentShader tells a
    // handle from a vertex format code, as both arrive through SetVertexShader.
    nextShader_ += 2;
    *handle = nextShader_;
    shaders_[*handle] = made;
    return GFX_OK;
  }
  // Programs linked with the shader are removed too, since they could not be reached any more.
  int DeleteVertexShader(uint32_t handle) override {
    auto found = shaders_.find(handle);
    if (found == shaders_.end()) return GFX_INVALID_CALL;
    char key[16];
    // Must match the start of the text ProgramKey writes. The space at the end stops handle 3 ("f3
    // ") from matching the programs of handle 0x31 ("f31 ").
    snprintf(key, sizeof key, "f%x ", handle);
    for (auto p = programs_.begin(); p != programs_.end();) {
      if (p->first.compare(0, strlen(key), key) == 0) {
        glDeleteProgram(p->second.program);
        // erase returns the next entry; stepping on from the removed one would be invalid.
        p = programs_.erase(p);
      } else {
        ++p;
      }
    }
    glDeleteShader(found->second.shader);
    shaders_.erase(found);
    // The current shader must not point at a deleted one, so the selection falls back to no
    // format.
    if (fvf_ == handle) fvf_ = 0;
    return GFX_OK;
  }
  // Takes a vertex format code or a handle from CreateVertexShader, and the next draw finds out
  // which it is.
  int SetVertexShader(uint32_t fvf) override {
    fvf_ = fvf;
    return GFX_OK;
  }
  // Null means the fixed path: the value is a format code, or a handle that no longer exists. The
  // pointer stays valid until that shader is deleted, as map entries do not move.
  const GlVertexShader* CurrentShader() const {
    if (!(fvf_ & 1)) return nullptr;
    auto found = shaders_.find(fvf_);
    return found == shaders_.end() ? nullptr : &found->second;
  }
  // Each register is four floats. Register 92 with a count of 4 just fits, and 93 with 4 is
  // refused. The values reach the card with the next draw.
  int SetVertexShaderConstant(int reg, const float* values, int count) override {
    if (reg < 0 || count < 0 || reg + count > 96) return GFX_FAILED;
    memcpy(constants_[reg], values, sizeof(float) * 4 * (size_t)count);
    return GFX_OK;
  }
  // Fails without a vertex buffer, for a count of zero or less, while the device is lost or when
  // no program can be built.
  int DrawPrimitive(int type, int startVertex, int count) override {
    if (!stream_ || count <= 0 || !Prepare(0)) return GFX_FAILED;
    glDrawArrays(PrimitiveMode(type), startVertex, PrimitiveVertices(type, count));
    return GFX_OK;
  }
  int DrawIndexedPrimitive(int type, int, int, int startIndex, int count) override {
    if (!stream_ || !indices_ || count <= 0 || !Prepare(0)) return GFX_FAILED;
    // Comes after Prepare, which binds the vertex array object that this binding belongs to.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->name);
    bool wide = indices_->format == FMT_INDEX32;
    // The start is given in bytes: index 30 lies at 60 with 16-bit indices and at 120 with 32-bit
    // ones. The engine's vertex range is not passed on.
    glDrawElementsBaseVertex(PrimitiveMode(type), PrimitiveVertices(type, count),
                             wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                             (const void*)(uintptr_t)((size_t)startIndex * (wide ? 4u : 2u)), baseVertex_);
    return GFX_OK;
  }
  int SetTransform(int which, const float* m) override {
    states_.SetTransform(which, m);
    return GFX_OK;
  }
  int GetTransform(int which, float* m) override {
    states_.GetTransform(which, m);
    return GFX_OK;
  }
  int SetRenderState(int state, uint32_t value) override { return states_.SetRenderState(state, value); }
  uint32_t GetRenderState(int state) override { return states_.GetRenderState(state); }
  int SetTextureStageState(int stage, int type, uint32_t value) override {
    return states_.SetStageState(stage, type, value);
  }
  uint32_t GetTextureStageState(int stage, int type) override { return states_.GetStageState(stage, type); }
  // Null empties the stage, which then reads as white in ProgramFor. The texture is not counted,
  // so it must be taken off the stage before it is released.
  int SetTexture(int stage, GfxTexture* texture) override {
    if (stage < 0 || stage >= GFX_STAGE_COUNT) return GFX_FAILED;
    textures_[stage] = static_cast<GlTexture*>(texture);
    return GFX_OK;
  }
  // Reads from the framebuffer bound now, the current target, with y counted from the top. The
  // packed type puts alpha in the top byte of each 32-bit value, so opaque red reads as
  // 0xFFFF0000.
  int ReadPixels(int x, int y, int width, int height, uint32_t* out) override {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, out);
    return glGetError() == GL_NO_ERROR ? GFX_OK : GFX_FAILED;
  }

  // ---- drawing

  uint32_t RS(int s) const { return states_.Render(s); }
  uint32_t TS(int stage, int t) const { return states_.Stage(stage, t); }

  // The first stage with a disabled colour operation ends the chain, even if later stages are set.
  int ActiveStages() const {
    int n = 0;
    while (n < GFX_STAGE_COUNT && TS(n, TSS_COLOROP) != TOP_DISABLE) ++n;
    return n;
  }

  // The fog kind: 0 none, 1 from the vertex (specular alpha), 2 vertex linear,
  // 3 vertex exp, 4 vertex exp2, 5-7 the same per pixel.
  int FogKind(bool rhw) const {
    // Per-pixel fog wins over vertex fog. Adding the table mode to 4 gives 5 for exponential, 6
    // for exponential squared and 7 for linear, the order in which ProgramFor reads them. Vertices
    // already transformed have no eye depth to work from, so theirs comes from specular alpha.
    if (!RS(RS_FOGENABLE)) return 0;
    uint32_t table = RS(RS_FOGTABLEMODE);
    if (table != FOG_NONE) return 4 + (int)table;
    if (rhw) return 1;
    uint32_t vertex = RS(RS_FOGVERTEXMODE);
    if (vertex == FOG_LINEAR) return 2;
    if (vertex == FOG_EXP) return 3;
    if (vertex == FOG_EXP2) return 4;
    return 1;
  }

  // Has to hold everything that changes the generated text; a state used in ProgramFor but absent
  // here would let two settings share one program. Colours, fog distances and the alpha reference
  // are uniforms and stay out, so changing them builds nothing.
  std::string ProgramKey(int stages, int fog) const {
    std::string key;
    char part[96];
    // The format or handle comes first because DeleteVertexShader searches by it. With the alpha
    // test off its function is written as 0, so that settings without effect do not multiply
    // programs.
    snprintf(part, sizeof part, "f%x s%d fog%d at%u sp%u|", fvf_, stages, fog,
             RS(RS_ALPHATESTENABLE) ? RS(RS_ALPHAFUNC) : 0u, RS(RS_SPECULARENABLE) ? 1u : 0u);
    key += part;
    for (int s = 0; s < stages; ++s) {
      GlTexture* t = textures_[s];
      // The last number tells no texture, a flat one or a cube, because the sampler's type is part
      // of the text. Which texture is set does not matter.
      snprintf(part, sizeof part, "%u,%u,%u,%u,%u,%u,%u,%d|", TS(s, TSS_COLOROP), TS(s, TSS_COLORARG1),
               TS(s, TSS_COLORARG2), TS(s, TSS_ALPHAOP), TS(s, TSS_ALPHAARG1), TS(s, TSS_ALPHAARG2),
               TS(s, TSS_TEXCOORDINDEX) & 7, t ? (t->cube ? 2 : 1) : 0);
      key += part;
    }
    return key;
  }

  // The compiled shader, 0 when it does not compile.
  static GLuint CompileChecked(GLenum kind, const std::string& text) {
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      glDeleteShader(shader);
      return 0;
    }
    return shader;
  }

  // Unlike CompileChecked, this reports the driver's message with the source and still returns the
  // shader. The link then fails, and ProgramFor turns that into a null result.
  static GLuint Compile(GLenum kind, const std::string& text) {
    GLuint shader = glCreateShader(kind);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024];
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      fprintf(stderr, "shader: %s\n%s\n", log, source);
    }
    return shader;
  }

  // Returns the program for the current states, building it on first use, or null when it does not
  // link. A failure is not stored, so the next draw with the same states tries again. The pointer
  // leads into the map and holds until DeleteVertexShader removes the entry.
  ProgramUniforms* ProgramFor(int stages, int fog) {
    std::string key = ProgramKey(stages, fog);
    auto found = programs_.find(key);
    if (found != programs_.end()) return &found->second;
    const GlVertexShader* shader = CurrentShader();
    bool rhw = !shader && (fvf_ & FVF_POSITION_MASK) == FVF_XYZRHW;
    // A vertex shader gives every stage its coordinates.
    int texCount = shader ? 8 : (int)((fvf_ & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);

    // The fixed vertex stage. Its text is built in any case but compiled only when no vertex
    // shader is set.
    std::string vs =
        "#version 330 core\n"
        "layout(location = 0) in vec4 aPos;\n"
        "layout(location = 2) in vec4 aDiffuse;\n"
        "layout(location = 3) in vec4 aSpecular;\n";
    // All eight sets are declared whatever the format carries; one without an array reads OpenGL's
    // constant attribute value.
    for (int i = 0; i < 8; ++i) vs += "layout(location = " + std::to_string(4 + i) + ") in vec2 aTex" + std::to_string(i) + ";\n";
    vs +=
        "uniform mat4 uWorld, uView, uProjection;\n"
        "uniform vec4 uViewport;\n"
        "uniform vec2 uShift;\n"
        "uniform vec4 uFogParams;\n"
        "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\nout float vDepth;\n"
        "out vec2 vTex[8];\n"
        "void main() {\n"
        "  vDiffuse = aDiffuse;\n  vSpecular = aSpecular;\n";
    for (int i = 0; i < 8; ++i) vs += "  vTex[" + std::to_string(i) + "] = aTex" + std::to_string(i) + ";\n";
    // Transformed vertices come in pixels with 1/w in the fourth component. They are turned back
    // into clip space: in a viewport 640 wide starting at 0, x = 480 gives 480 * 2 / 640 - 1 =
    // 0.5. Multiplying by w cancels the later division and keeps textures correct in perspective.
    // A stored 0 counts as w = 1.
    if (rhw) {
      vs +=
          "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
          "  vec2 ndc = vec2((aPos.x - uViewport.x) * 2.0 / uViewport.z - 1.0,\n"
          "                  1.0 - (aPos.y - uViewport.y) * 2.0 / uViewport.w);\n"
          "  gl_Position = vec4(ndc * w, aPos.z * w, w);\n"
          "  vDepth = aPos.z;\n";
    } else {
      vs +=
          "  vec4 eye = uView * (uWorld * vec4(aPos.xyz, 1.0));\n"
          "  gl_Position = uProjection * eye;\n"
          "  vDepth = eye.z;\n";
    }
    // Scaled by w so that the shift is still the same number of pixels after the division by w.
    vs += "  gl_Position.xy += uShift * gl_Position.w;\n";
    // uFogParams: start, end, density.
    if (fog == 1) vs += "  vFog = aSpecular.a;\n";
    else if (fog == 2) vs += "  vFog = clamp((uFogParams.y - vDepth) / (uFogParams.y - uFogParams.x), 0.0, 1.0);\n";
    else if (fog == 3) vs += "  vFog = clamp(exp(-uFogParams.z * vDepth), 0.0, 1.0);\n";
    else if (fog == 4) vs += "  vFog = clamp(exp(-pow(uFogParams.z * vDepth, 2.0)), 0.0, 1.0);\n";
    else vs += "  vFog = 1.0;\n";
    vs += "}\n";

    std::string fs =
        "#version 330 core\n"
        "in vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFog;\nin float vDepth;\nin vec2 vTex[8];\n"
        "uniform vec4 uTFactor;\nuniform vec4 uFogColour;\nuniform vec4 uFogParams;\nuniform float uAlphaRef;\n";
    // Only stages with a texture declare a sampler, and its type follows the kind of texture,
    // which ProgramKey records.
    for (int s = 0; s < stages; ++s) {
      GlTexture* t = textures_[s];
      if (t) fs += std::string("uniform ") + (t->cube ? "samplerCube" : "sampler2D") + " uTex" + std::to_string(s) + ";\n";
    }
    fs +=
        "out vec4 outColour;\n"
        "void main() {\n"
        "  vec4 cur = vDiffuse;\n  vec4 temp = vec4(0.0);\n";
    // Each stage writes its texture sample and then a new cur. Stage 0 with texture times current
    // and alpha disabled gives "cur = clamp(vec4((tex0 * cur).rgb, (cur).a), 0.0, 1.0);".
    for (int s = 0; s < stages; ++s) {
      std::string n = std::to_string(s);
      GlTexture* t = textures_[s];
      // Only the low three bits select a coordinate set. A set that the vertex format does not
      // carry reads as (0, 0).
      int coord = (int)(TS(s, TSS_TEXCOORDINDEX) & 7);
      std::string uv = coord < texCount ? "vTex[" + std::to_string(coord) + "]" : "vec2(0.0)";
      if (!t) fs += "  vec4 tex" + n + " = vec4(1.0);\n";
      else if (t->cube) fs += "  vec4 tex" + n + " = texture(uTex" + n + ", vec3(" + uv + ", 1.0));\n";
      else fs += "  vec4 tex" + n + " = texture(uTex" + n + ", " + uv + ");\n";
      std::string colour = Op(TS(s, TSS_COLOROP), Arg(TS(s, TSS_COLORARG1), s), Arg(TS(s, TSS_COLORARG2), s), s);
      uint32_t alphaOp = TS(s, TSS_ALPHAOP);
      std::string alpha = alphaOp == TOP_DISABLE
                              ? "cur"
                              : Op(alphaOp, Arg(TS(s, TSS_ALPHAARG1), s), Arg(TS(s, TSS_ALPHAARG2), s), s);
      // Colour and alpha are worked out from the old cur and assigned together, so the alpha
      // formula never sees the new colour. The clamp after every stage keeps a doubled product
      // from carrying more than 1 into the next.
      fs += "  cur = clamp(vec4((" + colour + ").rgb, (" + alpha + ").a), 0.0, 1.0);\n";
    }
    // Specular light is added after the stages and before fog, so fog covers highlights too.
    if (RS(RS_SPECULARENABLE)) fs += "  cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    // Fog per pixel uses the depth buffer's value, 0 to 1. The factor f is the share of the
    // pixel's own colour: with linear fog from 0.5 to 1.0, a depth of 0.75 leaves one half.
    if (fog >= 5) {
      fs += "  float d = gl_FragCoord.z;\n";
      if (fog == 5 + 2) fs += "  float f = clamp((uFogParams.y - d) / (uFogParams.y - uFogParams.x), 0.0, 1.0);\n";
      else if (fog == 5) fs += "  float f = clamp(exp(-uFogParams.z * d), 0.0, 1.0);\n";
      else fs += "  float f = clamp(exp(-pow(uFogParams.z * d, 2.0)), 0.0, 1.0);\n";
      fs += "  cur.rgb = mix(uFogColour.rgb, cur.rgb, f);\n";
    } else if (fog) {
      fs += "  cur.rgb = mix(uFogColour.rgb, cur.rgb, clamp(vFog, 0.0, 1.0));\n";
    }
    // Core OpenGL has no alpha test, so it is done by discarding. A test that always passes needs
    // no code.
    uint32_t test = RS(RS_ALPHATESTENABLE) ? RS(RS_ALPHAFUNC) : 0;
    if (test && test != CMP_ALWAYS) {
      // Indexed by the comparison number. CMP_NEVER has its own branch below, so its slot only
      // holds the place.
      static const char* ops[] = {"", "false", "<", "==", "<=", ">", "!=", ">="};
      // Alpha is rounded to a whole number from 0 to 255, so that comparison with the whole
      // reference value is exact, also for "equal": 0.5 becomes floor(128.0) = 128.
      fs += "  float a8 = floor(cur.a * 255.0 + 0.5);\n";
      if (test == CMP_NEVER) fs += "  discard;\n";
      else if (test < 8) fs += std::string("  if (!(a8 ") + ops[test] + " uAlphaRef)) discard;\n";
    }
    fs += "  outColour = cur;\n}\n";

    ProgramUniforms u;
    u.program = glCreateProgram();
    // A vertex shader made by the engine is linked as it is and shared between programs. Only a
    // stage compiled here may be deleted below; deleting the shared one would break later links.
    GLuint v = shader ? shader->shader : Compile(GL_VERTEX_SHADER, vs), f = Compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(u.program, v);
    glAttachShader(u.program, f);
    glLinkProgram(u.program);
    glDetachShader(u.program, v);
    if (!shader) glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(u.program, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(u.program);
      return nullptr;
    }
    // Names that the linked program does not use come back as -1. A program with an engine shader
    // has no matrices, and one with the fixed stage has no constants.
    u.world = glGetUniformLocation(u.program, "uWorld");
    u.view = glGetUniformLocation(u.program, "uView");
    u.projection = glGetUniformLocation(u.program, "uProjection");
    u.viewport = glGetUniformLocation(u.program, "uViewport");
    u.shift = glGetUniformLocation(u.program, "uShift");
    u.tfactor = glGetUniformLocation(u.program, "uTFactor");
    u.fogColour = glGetUniformLocation(u.program, "uFogColour");
    u.fogParams = glGetUniformLocation(u.program, "uFogParams");
    u.alphaRef = glGetUniformLocation(u.program, "uAlphaRef");
    u.constants = glGetUniformLocation(u.program, "c");
    for (int s = 0; s < GFX_STAGE_COUNT; ++s)
      u.samplers[s] = glGetUniformLocation(u.program, ("uTex" + std::to_string(s)).c_str());
    return &(programs_[key] = u);
  }

  static void ColourUniform(GLint at, uint32_t c) {
    if (at >= 0)
      glUniform4f(at, ((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f);
  }

  // Filters and addressing belong to the stage, not the texture, which is why they go into a
  // sampler object for each stage instead of the texture's own parameters.
  void SetupSampler(int s, GlTexture* t) {
    GLuint sm = samplers_[s];
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_S, AddressMode(TS(s, TSS_ADDRESSU)));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_T, AddressMode(TS(s, TSS_ADDRESSV)));
    glSamplerParameteri(sm, GL_TEXTURE_WRAP_R, AddressMode(TS(s, TSS_ADDRESSW)));
    uint32_t b = TS(s, TSS_BORDERCOLOR);
    float border[4] = {((b >> 16) & 255) / 255.0f, ((b >> 8) & 255) / 255.0f, (b & 255) / 255.0f, (b >> 24) / 255.0f};
    glSamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
    // Every filter from linear upward, the anisotropic ones included, is treated as linear.
    bool magLinear = TS(s, TSS_MAGFILTER) >= TEXF_LINEAR;
    bool minLinear = TS(s, TSS_MINFILTER) >= TEXF_LINEAR;
    // A texture with one level ignores the mip filter. Otherwise OpenGL wants the filter within a
    // level and between levels as one value, which the choice below combines.
    uint32_t mip = t->levelCount > 1 ? TS(s, TSS_MIPFILTER) : (uint32_t)TEXF_NONE;
    GLint minFilter = mip == TEXF_NONE ? (minLinear ? GL_LINEAR : GL_NEAREST)
                      : mip == TEXF_POINT ? (minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST)
                                          : (minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR);
    glSamplerParameteri(sm, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sm, GL_TEXTURE_MIN_FILTER, minFilter);
    glSamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, BitsFloat(TS(s, TSS_MIPMAPLODBIAS)));
    // The engine's highest level means the largest image allowed, counted from 0. A value of 2
    // therefore keeps sampling at level 2 or smaller, which is OpenGL's lower limit.
    glSamplerParameterf(sm, GL_TEXTURE_MIN_LOD, (float)TS(s, TSS_MAXMIPLEVEL));
  }

  // Describes the vertex layout to OpenGL for each draw, from the shader's inputs or from the
  // format code.
  void SetupAttributes(int baseOffset) {
    glBindVertexArray(vao_);
    // Must precede the pointer calls, because each of them remembers the buffer bound at that
    // moment.
    glBindBuffer(GL_ARRAY_BUFFER, stream_->name);
    // Arrays from the previous draw are switched off first; one left on would read past what the
    // new layout provides. The 12 are position, normal, two colours and eight coordinate sets.
    for (GLuint i = 0; i < 12; ++i) glDisableVertexAttribArray(i);
    if (const GlVertexShader* shader = CurrentShader()) {
      for (const GlShaderInput& in : shader->inputs) {
        glEnableVertexAttribArray(in.location);
        glVertexAttribPointer(in.location, in.size, in.type, in.normalised, stride_,
                              (const void*)((size_t)baseOffset + in.offset));
      }
      return;
    }
    // Values for vertices without colours: white diffuse and black specular. The specular alpha of
    // 1 also means no fog where fog is taken from it.
    glVertexAttrib4f(2, 1, 1, 1, 1);
    glVertexAttrib4f(3, 0, 0, 0, 1);
    // The offset runs on with every element present, so the calls below must keep the order of the
    // elements in the vertex. Position, normal, diffuse and one coordinate set start at 0, 12, 24
    // and 28 and make 36 bytes.
    size_t at = (size_t)baseOffset;
    auto pointer = [&](GLuint index, GLint size, GLenum type, GLboolean norm, size_t bytes) {
      glEnableVertexAttribArray(index);
      glVertexAttribPointer(index, size, type, norm, stride_, (const void*)at);
      at += bytes;
    };
    uint32_t position = fvf_ & FVF_POSITION_MASK;
    if (position == FVF_XYZRHW) pointer(0, 4, GL_FLOAT, GL_FALSE, 16);
    else if (position == FVF_XYZ) pointer(0, 3, GL_FLOAT, GL_FALSE, 12);
    if (fvf_ & FVF_NORMAL) pointer(1, 3, GL_FLOAT, GL_FALSE, 12);
    if (fvf_ & FVF_DIFFUSE) pointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    if (fvf_ & FVF_SPECULAR) pointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4);
    int texCount = (int)((fvf_ & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
    for (int i = 0; i < texCount && i < 8; ++i) pointer(4 + (GLuint)i, 2, GL_FLOAT, GL_FALSE, 8);
  }

  // Sends the states that are OpenGL switches rather than shader text. All of them are set for
  // each draw, so changes made by Clear or Present do not last.
  void ApplyFixedState() {
    if (RS(RS_ZENABLE) && currentDepth_) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(RS(RS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareFunc(RS(RS_ZFUNC)));
    if (RS(RS_ALPHABLENDENABLE)) {
      glEnable(GL_BLEND);
      glBlendFunc(BlendFactor(RS(RS_SRCBLEND)), BlendFactor(RS(RS_DESTBLEND)));
      // Indexed by the engine's operation number, 1 to 5; slot 0 and larger numbers add.
      static const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
      uint32_t op = RS(RS_BLENDOP);
      glBlendEquation(op <= 5 ? ops[op] : GL_FUNC_ADD);
    } else {
      glDisable(GL_BLEND);
    }
    // Culling happens on the screen, y down: "counter-clockwise" there is
    // clockwise in the rows-from-the-top framebuffer's own frame.
    uint32_t cull = RS(RS_CULLMODE);
    if (cull == CULL_NONE) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
      // Back faces are always the ones removed, and the choice of front face decides which winding
      // that is. Culling clockwise takes the opposite of the counter-clockwise setting.
      glFrontFace(cull == CULL_CCW ? FrontFaceForCcwCull : (FrontFaceForCcwCull == GL_CW ? GL_CCW : GL_CW));
    }
    uint32_t mask = RS(RS_COLORWRITEENABLE);
    // The bits enable red, green, blue and alpha from the lowest up, so a mask of 7 leaves alpha
    // untouched.
    glColorMask(mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
    uint32_t fill = RS(RS_FILLMODE);
    glPolygonMode(GL_FRONT_AND_BACK, fill == FILL_POINT ? GL_POINT : fill == FILL_WIREFRAME ? GL_LINE : GL_FILL);
    if (RS(RS_STENCILENABLE) && currentDepth_ && HasStencil(currentDepth_->desc.format)) {
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(CompareFunc(RS(RS_STENCILFUNC)), (GLint)RS(RS_STENCILREF), RS(RS_STENCILMASK));
      glStencilOp(StencilOp(RS(RS_STENCILFAIL)), StencilOp(RS(RS_STENCILZFAIL)), StencilOp(RS(RS_STENCILPASS)));
      glStencilMask(RS(RS_STENCILWRITEMASK));
    } else {
      glDisable(GL_STENCIL_TEST);
    }
    // A larger bias brings a surface nearer to the viewer, which is a negative offset in OpenGL,
    // where smaller depth is nearer. It applies to filled polygons only.
    int zbias = (int)RS(RS_ZBIAS);
    if (zbias) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(0.0f, (float)-zbias);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
  }

  // Brings OpenGL in line with everything recorded since the last draw. False means that nothing
  // may be drawn: the device is lost or no program could be built.
  bool Prepare(int baseOffset) {
    if (lost_) return false;
    int stages = ActiveStages();
    bool rhw = (fvf_ & FVF_POSITION_MASK) == FVF_XYZRHW;
    int fog = FogKind(rhw);
    ProgramUniforms* u = ProgramFor(stages, fog);
    if (!u) return false;
    // Must come before the uniforms, which go to the program in use.
    glUseProgram(u->program);
    // The engine's matrices are stored by rows for row vectors. Sent without transposing, OpenGL
    // reads them by columns for column vectors, and the two changes cancel.
    glUniformMatrix4fv(u->world, 1, GL_FALSE, states_.Transform(TS_WORLD));
    glUniformMatrix4fv(u->view, 1, GL_FALSE, states_.Transform(TS_VIEW));
    glUniformMatrix4fv(u->projection, 1, GL_FALSE, states_.Transform(TS_PROJECTION));
    float vw = (float)viewport_.width, vh = (float)viewport_.height;
    glUniform4f(u->viewport, (float)viewport_.x, (float)viewport_.y, vw, vh);
    // Pixel centres lie on integers here and on halves in OpenGL: everything
    // moves right and down by just under half a pixel (one step of the
    // rasteriser's 8 sub-pixel bits less), so that an edge on a whole pixel
    // never lands on a centre and the top-left rule holds as the engine
    // expects: a left or top edge at 5.0 takes pixel 5, a right or bottom
    // edge there leaves it. Rows grow down, clip y up.
    const float shift = 2.0f * PIXEL_CENTRE_SHIFT;
    // Clip space is 2 wide over the whole viewport, so one pixel is 2 / width. At 640 pixels the
    // shift is 0.9921875 / 640, about 0.00155. An empty viewport gets no shift, which avoids
    // dividing by zero.
    glUniform2f(u->shift, vw > 0 ? shift / vw : 0.0f, vh > 0 ? -shift / vh : 0.0f);
    ColourUniform(u->tfactor, RS(RS_TEXTUREFACTOR));
    ColourUniform(u->fogColour, RS(RS_FOGCOLOR));
    glUniform4f(u->fogParams, BitsFloat(RS(RS_FOGSTART)), BitsFloat(RS(RS_FOGEND)), BitsFloat(RS(RS_FOGDENSITY)), 0);
    glUniform1f(u->alphaRef, (float)(RS(RS_ALPHAREF) & 255));
    if (u->constants >= 0) glUniform4fv(u->constants, 96, &constants_[0][0]);
    // All stages are visited, not just the active ones, so that a texture from an earlier draw
    // does not stay bound on a stage now unused.
    for (int s = 0; s < GFX_STAGE_COUNT; ++s) {
      glActiveTexture(GL_TEXTURE0 + (GLenum)s);
      GlTexture* t = s < stages ? textures_[s] : nullptr;
      glBindTexture(GL_TEXTURE_2D, t && !t->cube ? t->name : 0);
      glBindTexture(GL_TEXTURE_CUBE_MAP, t && t->cube ? t->name : 0);
      if (t) {
        SetupSampler(s, t);
        glBindSampler((GLuint)s, samplers_[s]);
        if (u->samplers[s] >= 0) glUniform1i(u->samplers[s], s);
      }
    }
    // Locks bind textures on the active unit, so it is put back to the first one.
    glActiveTexture(GL_TEXTURE0);
    ApplyFixedState();
    SetupAttributes(baseOffset);
    return true;
  }

  static GLenum FrontFaceForCcwCull;

  SDL_Window* window_;
  SDL_GLContext context_;
  GfxPresentParams params_{};
  GfxCaps caps_{};
  GLuint vao_ = 0, backFbo_ = 0, targetFbo_ = 0;
  GLuint samplers_[GFX_STAGE_COUNT] = {};
  // back_ and depth_ are the surfaces made by MakeBackBuffer, and depth_ is null when no automatic
  // depth buffer was asked for. target_ and currentDepth_ are what drawing goes to now and hold
  // references of their own.
  GlSurface* back_ = nullptr;
  GlSurface* depth_ = nullptr;
  GlSurface* target_ = nullptr;
  GlSurface* currentDepth_ = nullptr;
  GfxViewport viewport_{};
  // lost_ stops clearing, drawing and presenting. needsReset_ outlasts it until Reset succeeds,
  // and stops presenting only.
  bool lost_ = false, needsReset_ = false;
  GfxKeptStates states_;
  // Not counted, and neither are stream_ and indices_: releasing one of these objects while it is
  // set leaves a dangling pointer for the next draw.
  GlTexture* textures_[GFX_STAGE_COUNT] = {};
  GlVertexBuffer* stream_ = nullptr;
  GlIndexBuffer* indices_ = nullptr;
  int stride_ = 0, baseVertex_ = 0;
  // A vertex format code, or a shader handle when the low bit is set.
  uint32_t fvf_ = 0;
  float constants_[96][4] = {};
  // Keyed by the text from ProgramKey. A map keeps its entries in place, so the pointers handed
  // out by ProgramFor survive later insertions.
  std::map<std::string, ProgramUniforms> programs_;
  std::map<uint32_t, GlVertexShader> shaders_;
  uint32_t nextShader_ = 1;  // handles are odd and never used twice
};

// With the clip origin at the upper left the rasteriser sees our rows as
// they are, so a triangle turning clockwise on the screen (y down) is front
// facing.
GLenum GlDevice::FrontFaceForCcwCull = GL_CW;

// ---------------------------------------------------------------- system

class GlSystem : public GfxAdapterListSystem<GlSystem> {
 public:
  // Lists the displays once, at most eight. SDL's video part must be running by then, which
  // CreateGlGraphicsSystem makes sure of.
  GlSystem() {
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n && i < 8; ++i) {
      Adapter a;
      const char* name = SDL_GetDisplayName(i);
      snprintf(a.identifier.driver, sizeof a.identifier.driver, "%s", SDL_GetCurrentVideoDriver());
      snprintf(a.identifier.description, sizeof a.identifier.description, "OpenGL on %s", name ? name : "display");
      SDL_DisplayMode desktop{};
      SDL_GetDesktopDisplayMode(i, &desktop);
      a.desktop = {desktop.w, desktop.h, desktop.refresh_rate, SdlToFormat(desktop.format)};
      int count = SDL_GetNumDisplayModes(i);
      bool usable = false;
      for (int m = 0; m < count; ++m) {
        SDL_DisplayMode mode{};
        // A mode that SDL cannot describe is passed over; the others are still listed.
        if (SDL_GetDisplayMode(i, m, &mode) != 0) continue;
        GfxDisplayMode g = {mode.w, mode.h, mode.refresh_rate, SdlToFormat(mode.format)};
        a.modes.push_back(g);
        // Small modes stay in the list. They only do not count towards deciding whether the
        // desktop mode has to be added.
        if (g.width >= 640 && g.height >= 480) usable = true;
      }
      // A display that lists no usable mode of its own (the offscreen driver
      // lists one of 0 x 0) still offers its desktop mode.
      if (!usable && a.desktop.width >= 640 && a.desktop.height >= 480) a.modes.push_back(a.desktop);
      adapters_.push_back(a);
    }
  }
  void Release() override { delete this; }
  struct Adapter {
    GfxAdapterIdentifier identifier{};
    GfxDisplayMode desktop{};
    std::vector<GfxDisplayMode> modes;
  };
  // Gives null for a number outside the list. The checks below use it to refuse an unknown
  // adapter.
  const Adapter* Find(int i) const { return i >= 0 && i < (int)adapters_.size() ? &adapters_[(size_t)i] : nullptr; }
  int AdapterCount() override { return (int)adapters_.size(); }
  // Before a device has been created no context is current, so the limits are the preset ones;
  // afterwards they come from the driver.
  int DeviceCaps(int i, GfxCaps* out) override {
    if (!Find(i)) return GFX_FAILED;
    *out = GlDevice::QueryCaps();
    return GFX_OK;
  }
  int CheckDeviceType(int i, uint32_t display, uint32_t back, int) override {
    return Find(i) && In(DisplayFormats, display) && In(DisplayFormats, back) ? GFX_OK : GFX_FAILED;
  }
  // The usage decides which list applies: depth formats for a depth buffer, texture formats for
  // everything else. The resource type is not used.
  int CheckDeviceFormat(int i, uint32_t display, uint32_t usage, int, uint32_t format) override {
    if (!Find(i) || !In(DisplayFormats, display)) return GFX_FAILED;
    if (usage & USAGE_DEPTHSTENCIL) return In(DepthFormats, format) ? GFX_OK : GFX_FAILED;
    return TextureFormatOk(format) ? GFX_OK : GFX_FAILED;
  }
  // Depth and colour formats need no matching, since colour storage is the same for all; a listed
  // depth format is enough.
  int CheckDepthStencilMatch(int i, uint32_t, uint32_t, uint32_t depth) override {
    return Find(i) && In(DepthFormats, depth) ? GFX_OK : GFX_FAILED;
  }
  // Makes a context for the window and hands it to the device, which deletes it at the end. The
  // window itself stays with its owner. Null comes back for an unknown adapter, for no window or
  // when the context will not do.
  GfxDevice* CreateDevice(int i, void* window, uint32_t, GfxPresentParams* params) override {
    SDL_Window* sdl = static_cast<SDL_Window*>(SysDrawWindowOf(window));
    if (!Find(i) || !sdl) return nullptr;
    // These attributes act only on contexts created after them, so they have to be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context) return nullptr;
    SDL_GL_MakeCurrent(sdl, context);
    // The version is read from the context itself, because a driver may give a newer one than
    // asked for. Version 3.3 counts as 33 and needs the extension, while from 45 on clip control
    // is built in.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 45 && !SDL_GL_ExtensionSupported("GL_ARB_clip_control")) {
      SDL_GL_DeleteContext(context);
      return nullptr;
    }
    return new GlDevice(sdl, context, *params);
  }

  std::vector<Adapter> adapters_;
};

}  // namespace

// Video has to start before the constructor, which asks SDL for its displays. Null means that it
// did not start; otherwise the caller owns the system and ends it with Release.
GfxSystem* CreateGlGraphicsSystem() {
  if (!SdlStartSubsystem(SDL_INIT_VIDEO)) return nullptr;
  return new GlSystem;
}

