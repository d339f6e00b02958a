// Texture files of the console's TPL kind, the form the card file's icon and banner come in:
// a header (magic 0x0020AF30, image count, image table offset), one table entry (image header
// offset, no palette) and one 36-byte image header (height, width, format, texel offset,
// wrap, filters, level of detail, unpacked flag 0), then the texels at 64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One image of `rgba` (width x height x 4 bytes, rows top down) encoded in `format` (a
// console texture format, host/gfx/hostGxTexture.h). Empty when the format cannot encode it.
std::vector<uint8_t> tplWrite(uint32_t width, uint32_t height, uint32_t format,
                              const std::vector<uint8_t>& rgba);

// A picture described as text: a line "WIDTH HEIGHT", lines "C RRGGBBAA" giving a colour to
// the character C, a line "-", then HEIGHT rows of WIDTH characters. False with a message
// for a description that does not fit.
bool tplReadPicture(const std::string& text, uint32_t* width, uint32_t* height,
                    std::vector<uint8_t>* rgba, std::string* error);
