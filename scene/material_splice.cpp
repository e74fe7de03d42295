#include "scene/material_splice.h"

#include "scene/world_lines.h"
#include "textkit/text_ops.h"
#include "textkit/work_file.h"

#include <memory>

namespace {

const ShortText kMaterialKey = "MATERIAL {", kBodyIndent = "   ";

// The eight lines of the material block.
void MaterialBlock(const MeshJob& job, ShortText* lines) {
    lines[0] = "  Material {";
    for (int i = 0; i < 6; i++) lines[1 + i] = kBodyIndent + job.materialLines[i];
    lines[7] = "  }";
}

// The material put into the block where the world's buffer still holds it: the lines from the
// block's second line on are as the block wrote them.
bool SpliceInBuffer(SceneState& p, const MeshJob& job) {
    const ShortText header = ShortText(" Separator { #") + p.objectName;
    const ShortText second = ShortText(" ") + p.worldMaterial;
    const uint64_t from = job.blockStart + header.len + 2, to = from + second.len + 2;
    ShortText lines[9];
    int count = 0;
    if (FindText(kMaterialKey, UpperText(second)) == 0) lines[count++] = second;
    MaterialBlock(job, lines + count);
    count += 8;
    char bytes[9 * (ShortText::kCapacity + 2)];
    size_t length = 0;
    for (int i = 0; i < count; i++) {
        std::memcpy(bytes + length, lines[i].data, lines[i].len);
        bytes[length + lines[i].len] = '\r';
        bytes[length + lines[i].len + 1] = '\n';
        length += size_t(lines[i].len) + 2;
    }
    if (!ReplaceHeld(p.sceneOut, from, to, bytes, length)) return false;
    for (int i = 0; i < count; i++) NoteWorldLine(p, lines[i]);
    return true;
}

// The splice as first designed: the world renamed to the work file and copied back line by line
// under its name, the block put in after the first line of the object's key.
void SpliceThroughWorkFile(SceneState& p, const MeshJob& job) {
    const ShortText& world = p.worldFile; // phase 1's new world, not yet under its name
    LineFile& out = p.sceneOut;
    FlushLineFile(out);
    if (p.io.code == 0) RenameFile(p.io, world, kWorkFile);
    if (p.io.code != 0) return; // the world is as it was, and so is a work file that was there
    CloseLineFile(out);
    auto in = std::make_unique<LineFile>(p.io);
    if (p.io.code == 0) OpenForReading(*in, kWorkFile);
    if (p.io.code == 0) CreateNewForWriting(out, world, *in);
    out.name = p.baseName + ".WRL"; // failures name the world: the file the user knows
    if (p.io.code != 0) {
        if (in->state != FileState::Closed) CloseLineFile(*in);
        return PutWorldBack(p.io, world, false);
    }

    ShortText line;
    do {
        ReadLineInto(*in, line);
        WriteLine(out, line);
    } while (WorldKeyOf(line) != p.objectName && !AtEndOfFile(*in));
    ReadLineInto(*in, line);
    if (FindText(kMaterialKey, UpperText(line)) == 0) WriteLine(out, line);
    ShortText block[8];
    MaterialBlock(job, block);
    for (const ShortText& blockLine : block) PutWorldLine(p, blockLine);
    // The world's lines are all as WriteLine wrote them: the rest goes across as it stands.
    CopyRest(*in, out);

    CloseLineFile(*in);
    FlushLineFile(out);
    if (p.io.code == 0) return EraseFile(p.io, kWorkFile);
    CloseLineFile(out);
    PutWorldBack(p.io, world, true);
}

} // namespace

void MaterialSplice(SceneState& p, const MeshJob& job) {
    if (p.io.code != 0) return;
    if (job.ownHeaderFirst && SpliceInBuffer(p, job)) return;
    SpliceThroughWorkFile(p, job);
}
