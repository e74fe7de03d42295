/*
 * Gathers the block in a stack buffer and hands it over in one ReplaceHeld call, which must come
 * before Settle ends the hold.
 */
#include "scene/material_splice.h"

#include <cstring>

void MaterialSplice(SceneState& p, const MeshJob& job) {
    if (p.io.code != 0) return;
    // Eight lines of at most 255 bytes, each with CR LF: put checks no bound.
    char bytes[8 * (ShortText::kCapacity + 2)];
    size_t length = 0;
    const auto put = [&](const char* text, size_t count) {
        std::memcpy(bytes + length, text, count);
        std::memcpy(bytes + length + count, "\r\n", 2);
        length += count + 2;
    };
    put("  Material {", 12);
    for (const ShortText& body : job.materialLines) {
        const ShortText line = ShortText("   ") + body; // cut at 255 as a line is
        put(line.data, line.len);
    }
    put("  }", 3);
    // Starting at secondEnd makes the range empty, so the second line stays.
    const uint64_t from = job.secondHoldsMaterial ? job.secondAt : job.secondEnd;
    ReplaceHeld(p.sceneOut, from, job.secondEnd, bytes, length);
}
