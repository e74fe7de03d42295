/*
 * Loads a texture file whole into memory and tells its kind by its leading bytes, not its
 * extension. PNG and JPEG keep their bytes, undecoded; anything else goes through stb_image and is
 * encoded again as PNG, with AppendBytes gathering the encoder's output.
 */
#include "gltf/image_files.h"

#include "platform/dos_files.h"
#include "textkit/notes.h"

#include <cstring>

// stb reports failures by its answers; what it reads is memory, never a file of its own.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_WRITE_NO_STDIO
#include <stb_image.h>
#include <stb_image_write.h>

namespace {

// The encoder may deliver its output in several pieces, so each goes on the end of the vector
// behind context.
void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* const from = static_cast<const unsigned char*>(data);
    out->insert(out->end(), from, from + size);
}

bool ReadWhole(const ShortText& name, std::vector<unsigned char>& bytes) {
    int fd = -1;
    if (dos::OpenFile({name.data, size_t(name.len)}, &fd) != 0) return false;
    unsigned char piece[65536];
    size_t got = 0;
    uint16_t code = 0;
    while ((code = dos::ReadFile(fd, piece, sizeof piece, &got)) == 0 && got > 0)
        bytes.insert(bytes.end(), piece, piece + got);
    dos::CloseFile(fd);
    return code == 0;
}

} // namespace

std::string ReadImage(const ShortText& name, ImageData& image) {
    // This first opening only tells "is not found" from a failure in ReadWhole, which opens the
    // file again.
    int fd = -1;
    if (dos::OpenFile({name.data, size_t(name.len)}, &fd) != 0) return "is not found";
    dos::CloseFile(fd);
    if (!ReadWhole(name, image.bytes)) return "cannot be read";
    const std::string spelled = Spelled(name);
    const size_t slash = spelled.find_last_of("/\\");
    image.fileName = slash == std::string::npos ? spelled : spelled.substr(slash + 1);
    // Cut at the last dot: WOOD.OLD.GIF gives WOOD.OLD, and a name without a dot stays whole.
    image.stem = image.fileName.substr(0, image.fileName.rfind('.'));
    const std::vector<unsigned char>& b = image.bytes;
    if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        image.mimeType = "image/png";
        return "";
    }
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        image.mimeType = "image/jpeg";
        return "";
    }
    int width = 0, height = 0, channels = 0;
    // stb takes the length as an int, so a larger size must stop before the cast.
    if (b.size() > size_t(INT32_MAX)) return "is too large";
    unsigned char* const pixels =
        stbi_load_from_memory(b.data(), int(b.size()), &width, &height, &channels, 0);
    if (!pixels) return std::string("cannot be read as an image (") + stbi_failure_reason() + ")";
    std::vector<unsigned char> png;
    const int written = stbi_write_png_to_func(AppendBytes, &png, width, height, channels, pixels,
                                               width * channels);
    // Freed before the result is checked, so a failed encoding releases the pixels too.
    stbi_image_free(pixels);
    if (!written) return "cannot be turned into PNG";
    image.bytes.swap(png);
    image.mimeType = "image/png";
    image.converted = true;
    return "";
}
