// Texture images as glTF takes them: PNG and JPEG as they are, anything stb_image reads (GIF,
// BMP, TGA and others) turned into PNG.
#pragma once

#include "textkit/short_text.h"

#include <string>
#include <vector>

struct ImageData {
    std::string mimeType; // image/png or image/jpeg
    std::vector<unsigned char> bytes;
    std::string fileName;   // the file's name as it lies in its folder
    std::string stem;       // that name without its extension
    bool converted = false; // bytes is a PNG made of another kind of image
};

// Reads the image file of that name (found without regard to case). Answers "" when it is
// usable, else why not, as words that follow its name ("is not found", "cannot be read").
std::string ReadImage(const ShortText& name, ImageData& image);
