// The vertex-shader assembler, the declaration of a vertex format and the
// processor-side run of an assembled shader.
#include "platform/vertexshader.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/graphicsdevice.h"

namespace {

// The sources field counts the operands after the destination, so ParseInstruction expects sources
// + 1 operands. For m4x4 that is 2: the vector and the first matrix row.
struct OpInfo {
  const char* name;
  GfxShaderOp op;
  int sources;
};
const OpInfo Ops[] = {
    {"mov", VSO_MOV, 1}, {"add", VSO_ADD, 2}, {"sub", VSO_SUB, 2}, {"mul", VSO_MUL, 2},
    {"mad", VSO_MAD, 3}, {"dp3", VSO_DP3, 2}, {"dp4", VSO_DP4, 2}, {"min", VSO_MIN, 2},
    {"max", VSO_MAX, 2}, {"rsq", VSO_RSQ, 1}, {"m4x4", VSO_M4X4, 2},
};

// Also drops '\r', because the assembler splits lines at '\n' alone and text with CR LF endings
// would otherwise keep one on each line. A string of blanks gives an empty one.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

int Component(char c) {
  switch (c) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
  }
}

// A register name with its number: "r11", "oPos", "oD0"; false when unknown.
bool ParseRegister(const std::string& name, GfxShaderFile* file, uint8_t* index) {
  if (name == "oPos") {
    *file = VSF_POSITION;
    *index = 0;
    return true;
  }
  if (name == "oFog") {
    *file = VSF_FOG;
    *index = 0;
    return true;
  }
  struct Prefix {
    const char* text;
    GfxShaderFile file;
    int count;
  };
  // Here count is the first number refused: c95 passes and c96 does not.
  static const Prefix prefixes[] = {{"oD", VSF_COLOUR, 2}, {"oT", VSF_TEXCOORD, 8}, {"v", VSF_INPUT, 16},
                                    {"r", VSF_TEMP, 12},   {"c", VSF_CONST, 96}};
  for (const Prefix& p : prefixes) {
    size_t n = strlen(p.text);
    // At most two characters may follow the prefix, so the value stays at 99 or less and fits the
    // uint8_t index. A bare prefix such as "r" falls through to the final false.
    if (name.compare(0, n, p.text) != 0 || name.size() == n || name.size() > n + 2) continue;
    int value = 0;
    for (size_t i = n; i < name.size(); ++i) {
      // The cast matters: isdigit is undefined for the negative values that a signed char can
      // hold.
      if (!isdigit((unsigned char)name[i])) return false;
      value = value * 10 + (name[i] - '0');
    }
    // No leading zeros: "r01" is not a register.
    if (name.size() == n + 2 && name[n] == '0') return false;
    if (value >= p.count) return false;
    *file = p.file;
    *index = (uint8_t)value;
    return true;
  }
  return false;
}

// Inputs and constants cannot be written, so they are refused here. Without a dot the whole
// register is written; "r0.xz" gives the mask 1 | 4 = 5.
bool ParseDest(const std::string& text, GfxShaderDest* dest) {
  size_t dot = text.find('.');
  std::string name = text.substr(0, dot);
  if (!ParseRegister(name, &dest->file, &dest->index)) return false;
  if (dest->file == VSF_INPUT || dest->file == VSF_CONST) return false;
  dest->mask = 0xF;
  if (dot == std::string::npos) {
    if (dest->file == VSF_FOG) dest->mask = 1;
    return true;
  }
  std::string letters = text.substr(dot + 1);
  if (letters.empty() || letters.size() > 4) return false;
  int last = -1, mask = 0;
  for (char c : letters) {
    int k = Component(c);
    // An unknown letter fails here too: Component returns -1 for it, and last is never below -1.
    if (k <= last) return false;  // in order, each once
    last = k;
    mask |= 1 << k;
  }
  // Fog is a scalar of which the run returns component x alone, so ".x" is the one mask it may
  // have.
  if (dest->file == VSF_FOG && mask != 1) return false;
  dest->mask = (uint8_t)mask;
  return true;
}

// Takes off the sign first, with any blanks after it, then the register, then the swizzle.
// "-r1.xy" gives negate 1 and the swizzle 0, 1, 1, 1.
bool ParseSource(const std::string& text, GfxShaderSource* source) {
  std::string t = text;
  source->negate = 0;
  if (!t.empty() && t[0] == '-') {
    source->negate = 1;
    t = Trim(t.substr(1));
  }
  size_t dot = t.find('.');
  if (!ParseRegister(t.substr(0, dot), &source->file, &source->index)) return false;
  if (source->file != VSF_INPUT && source->file != VSF_TEMP && source->file != VSF_CONST) return false;
  for (int i = 0; i < 4; ++i) source->swizzle[i] = (uint8_t)i;
  if (dot == std::string::npos) return true;
  std::string letters = t.substr(dot + 1);
  if (letters.empty() || letters.size() > 4) return false;
  for (size_t i = 0; i < 4; ++i) {
    int k = Component(letters[i < letters.size() ? i : letters.size() - 1]);
    if (k < 0) return false;
    source->swizzle[i] = (uint8_t)k;
  }
  return true;
}

// Keeps empty operands, so a stray comma raises the count: "mov r0, v0," gives three operands and
// ParseInstruction refuses it.
std::vector<std::string> SplitOperands(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    out.push_back(Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// May leave out partly filled when it returns false, so the caller must then drop it. The line
// comes in trimmed; a name without operands has no blank in it and fails at once.
bool ParseInstruction(const std::string& line, GfxShaderInstruction* out) {
  size_t space = line.find_first_of(" \t");
  if (space == std::string::npos) return false;
  std::string name = line.substr(0, space);
  const OpInfo* info = nullptr;
  for (const OpInfo& o : Ops)
    if (name == o.name) info = &o;
  if (!info) return false;
  std::vector<std::string> operands = SplitOperands(line.substr(space + 1));
  if ((int)operands.size() != info->sources + 1) return false;
  *out = GfxShaderInstruction{};
  out->op = info->op;
  out->sourceCount = info->sources;
  if (!ParseDest(operands[0], &out->dest)) return false;
  for (int i = 0; i < info->sources; ++i)
    if (!ParseSource(operands[(size_t)i + 1], &out->source[i])) return false;
  if (info->op == VSO_M4X4) {
    // The matrix is four constant rows, read as they stand.
    const GfxShaderSource& m = out->source[1];
    // The run reads the rows index to index + 3. With 92 the last row is c95; 93 would read past
    // the 96 constants.
    if (m.file != VSF_CONST || m.negate || m.index > 92) return false;
    // The run takes the rows straight from the constants without looking at the swizzle, so any
    // order but x, y, z, w must be refused here.
    for (int i = 0; i < 4; ++i)
      if (m.swizzle[i] != i) return false;
  }
  return true;
}

}  // namespace

// Builds into a local and moves it to out at the end, so a failure at any line leaves out empty.
// The text must not point into out->text, which is cleared before it is read.
int GfxAssembleVertexShader(const char* text, GfxShaderCode* out) {
  out->text.clear();
  out->instructions.clear();
  if (!text) return GFX_INVALID_DATA;
  GfxShaderCode code;
  code.text = text;
  bool versioned = false;
  size_t start = 0;
  const std::string all = text;
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    std::string line = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t comment = line.find(';');
    // The comment is cut before trimming, so a line with nothing but a comment counts as empty and
    // may stand before "vs.1.1".
    if (comment != std::string::npos) line.resize(comment);
    line = Trim(line);
    if (!line.empty()) {
      if (!versioned) {
        if (line != "vs.1.1") return GFX_INVALID_DATA;
        versioned = true;
      } else {
        GfxShaderInstruction instruction;
        if (!ParseInstruction(line, &instruction)) return GFX_INVALID_DATA;
        code.instructions.push_back(instruction);
      }
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Reached by text that is empty or holds only blanks and comments.
  if (!versioned) return GFX_INVALID_DATA;
  *out = std::move(code);
  return GFX_OK;
}

// Entries are packed without gaps while each kind keeps its fixed register. FVF_XYZ with
// FVF_DIFFUSE and one texture set gives position v0, diffuse v5, texture coordinates v8, then
// DECL_END. The fullest format takes 12 entries and the end mark, within the 17 there are.
GfxVertexDeclaration GfxDeclarationForFormat(uint32_t fvf) {
  GfxVertexDeclaration d{};
  d.stream = 0;
  int n = 0;
  uint32_t position = fvf & FVF_POSITION_MASK;
  if (position == FVF_XYZ) d.entries[n++] = {DECL_POSITION, 0, 0};
  else if (position == FVF_XYZRHW) d.entries[n++] = {DECL_POSITION_RHW, 0, 0};
  if (fvf & FVF_NORMAL) d.entries[n++] = {DECL_NORMAL, 3, 0};
  if (fvf & FVF_DIFFUSE) d.entries[n++] = {DECL_DIFFUSE, 5, 0};
  if (fvf & FVF_SPECULAR) d.entries[n++] = {DECL_SPECULAR, 6, 0};
  int sets = (int)((fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT);
  // Eight sets take v8 to v15, the last input register, so a larger count in the format is cut
  // off.
  for (int i = 0; i < sets && i < 8; ++i) d.entries[n++] = {DECL_TEXCOORD, (uint8_t)(8 + i), (uint8_t)i};
  d.entries[n] = {DECL_END, 0, 0};
  return d;
}

// Relies on the checks of the assembler: register numbers and files are used as array indices
// without a test.
void GfxRunVertexShader(const GfxShaderCode& code, const float inputs[16][4], const float constants[96][4],
                        GfxShaderOutputs* out) {
  float r[12][4] = {};
  // Outputs the shader does not write keep these values: position (0, 0, 0, 1), black colours with
  // w of 1, and fog 1.
  float pos[4] = {0, 0, 0, 1}, colour[2][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}}, tex[8][4], fog[4] = {1, 0, 0, 1};
  for (auto& t : tex) t[0] = t[1] = t[2] = 0, t[3] = 1;
  auto read = [&](const GfxShaderSource& s, float v[4]) {
    const float* base = s.file == VSF_INPUT ? inputs[s.index] : s.file == VSF_TEMP ? r[s.index] : constants[s.index];
    for (int i = 0; i < 4; ++i) v[i] = s.negate ? -base[s.swizzle[i]] : base[s.swizzle[i]];
  };
  for (const GfxShaderInstruction& in : code.instructions) {
    float a[4] = {}, b[4] = {}, c[4] = {}, result[4] = {};
    if (in.sourceCount > 0) read(in.source[0], a);
    // For m4x4 the second source names a row of constants, read below, rather than a vector.
    if (in.sourceCount > 1 && in.op != VSO_M4X4) read(in.source[1], b);
    if (in.sourceCount > 2) read(in.source[2], c);
    for (int i = 0; i < 4; ++i) {
      switch (in.op) {
        case VSO_MOV: result[i] = a[i]; break;
        case VSO_ADD: result[i] = a[i] + b[i]; break;
        case VSO_SUB: result[i] = a[i] - b[i]; break;
        case VSO_MUL: result[i] = a[i] * b[i]; break;
        case VSO_MAD: result[i] = a[i] * b[i] + c[i]; break;
        case VSO_DP3: result[i] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; break;
        case VSO_DP4: result[i] = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; break;
        case VSO_MIN: result[i] = a[i] < b[i] ? a[i] : b[i]; break;
        case VSO_MAX: result[i] = a[i] > b[i] ? a[i] : b[i]; break;
        // Takes the first component after the swizzle, so "rsq r0, r1.w" works on w, and all four
        // results are equal. An input of 0 gives infinity with IEEE floats.
        case VSO_RSQ: result[i] = 1.0f / std::sqrt(std::fabs(a[0])); break;
        case VSO_M4X4: {
          const float* row = constants[in.source[1].index + i];
          result[i] = a[0] * row[0] + a[1] * row[1] + a[2] * row[2] + a[3] * row[3];
          break;
        }
      }
    }
    float* d = in.dest.file == VSF_TEMP       ? r[in.dest.index]
               : in.dest.file == VSF_POSITION ? pos
               : in.dest.file == VSF_COLOUR   ? colour[in.dest.index]
               : in.dest.file == VSF_TEXCOORD ? tex[in.dest.index]
                                              : fog;
    // The result was computed in full before this write, so an instruction may use its destination
    // as a source: "mov r0, r0.yxzw" swaps x and y.
    for (int i = 0; i < 4; ++i)
      if (in.dest.mask & (1 << i)) d[i] = result[i];
  }
  memcpy(out->position, pos, sizeof pos);
  memcpy(out->colour, colour, sizeof colour);
  memcpy(out->texcoord, tex, sizeof tex);
  out->fog = fog[0];
}
