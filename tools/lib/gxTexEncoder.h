// Encodes RGBA pictures in the console's texture formats (layouts in host/gfx/hostGxTexture.h),
// for the texture dictionaries the model writer puts down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The format named by text ("I4", "I8", "IA4", "IA8", "RGB565", "RGB5A3", "RGBA8", "C4",
// "C8", "C14X2", "CMPR", any case) and the palette format ("IA8", "RGB565", "RGB5A3");
// false when the text names none.
bool gxTexFormatFromName(const std::string& name, uint32_t* format);
bool gxTexPaletteFormatFromName(const std::string& name, uint32_t* paletteFormat);

// Encodes `rgba` (width x height x 4 bytes, rows top down) into the palette (palette formats
// only: all the format's entries, unused ones zero) and the texels of `mips` levels, each
// level the 2 x 2 average of the one before. Intensity is the luma (77 R + 150 G + 29 B) / 256;
// the intensity-only formats drop alpha. A palette takes the picture's colours in the
// order met; colours beyond its size take the nearest entry. A compressed sub-block with a
// texel whose alpha is below 128 uses the three-colour mode with that texel transparent.
// False for an unknown format or palette format, a size of
// 0 or a mip count the size does not allow.
bool gxTexEncode(uint32_t format, uint32_t paletteFormat, uint32_t width, uint32_t height,
                 uint32_t mips, const std::vector<uint8_t>& rgba, std::vector<uint8_t>* palette,
                 std::vector<uint8_t>* texels);
