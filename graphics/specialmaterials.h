// The engine's special materials that drawing code asks for by purpose.
// Until the made textures exist ("TYRE", "PLAIN~W"), each is the engine's
// plain pre-lit material: the vertex colours alone.
#pragma once

struct Material;

// The tyre material of the "TYRE" texture.
Material* TyreMaterial();
// The plain white material of "PLAIN~W".
Material* PlainWhiteMaterial();
