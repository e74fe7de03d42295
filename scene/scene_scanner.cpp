#include "scene/scene_scanner.h"

#include "scene/named_object_reader.h"
#include "scene/world_header_writer.h"

#include "textkit/text_ops.h"
#include "textkit/work_file.h"

namespace {

// Whether the world's name is one more name of a file the run reads (a hard link, say), which
// writing the world would destroy; the failure is then set as a world that cannot be created.
bool WorldIsAnInput(SceneState& p, const ShortText& world) {
    const ShortText inputs[] = {p.baseName + ".ASC", p.baseName + ".LST",
                                p.homeDir + "MATERIAL.DEF", kWorkFile};
    for (const ShortText& input : inputs) {
        if (!dos::SameFile({world.data, world.len}, {input.data, input.len})) continue;
        FailBecause(p.io, dos::kAccessDenied, "create", world,
                    ShortText("it is the same file as ") + ShortText(Spelled(input).c_str()));
        return true;
    }
    return false;
}

} // namespace

void SceneScanner(SceneState& p) {
    const ShortText world = p.baseName + ".WRL";
    // The new world is written under a name of its own and takes the world's name only once
    // complete: until then the last world stays as it was, whatever stops the run.
    const ShortText newWorld = world + kNewWorldSuffix;
    OpenForReading(p.sceneIn, p.baseName + ".ASC");
    if (p.io.code == 0 && newWorld.len < world.len + kNewWorldSuffix.len)
        FailBecause(p.io, dos::kPathNotFound, "create", world, "the name is too long");
    // A work file that a stopped run left would stop this one.
    if (p.io.code == 0) ClearLeftWorkFile(p.notes, world);
    // A scene that cannot be opened must not cost the world that is there.
    if (p.io.code == 0 && !WorldIsAnInput(p, world))
        CreateReplacementForWriting(p.sceneOut, newWorld, world);
    const bool created = p.sceneOut.state == FileState::Writing;
    if (TakeIoStatus(p.io) != 0) {
        KeepFailure(p.io);
        WriteLine(p.console, "Disk access error on phase 1.");
    } else {
        // AtEndOfFile also answers true once a failure is pending, which ends the scan.
        while (!AtEndOfFile(p.sceneIn)) {
            ReadLineInto(p.sceneIn, p.currentLine);
            DispatchSceneLine(p);
        }
        OpenWorld(p); // a scene without objects and ambient light still makes a world
        WriteLine(p.sceneOut, "} #The End of The WoRLd");
    }
    CloseLineFile(p.sceneIn);
    if (created)
        PutInPlace(p.sceneOut, newWorld, world);
    else
        CloseLineFile(p.sceneOut);
}

void DispatchSceneLine(SceneState& p) {
    static const ShortText kAmbient = "AMBIENT LIGHT COLOR";
    static const ShortText kNamedObject = "NAMED OBJECT";
    UpperTextInPlace(p.currentLine);
    if (FindText(kAmbient, p.currentLine) > 0)
        WorldHeaderWriter(p);
    else if (FindText(kNamedObject, p.currentLine) > 0)
        NamedObjectReader(p);
}
