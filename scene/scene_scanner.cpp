#include "scene/scene_scanner.h"

#include "scene/material_splice.h"
#include "scene/named_object_reader.h"
#include "scene/world_header_writer.h"
#include "textkit/text_ops.h"

void SceneScanner(ProgramState& p) {
    OpenForReading(p.sceneIn, p.baseName + ".ASC");
    CreateForWriting(p.sceneOut, p.baseName + ".WRL");
    if (TakeIoStatus(p.io) != 0) {
        WriteLine(p.console, "Disk access error on phase 1.");
    } else {
        // AtEndOfFile also answers true once a failure is pending, which ends the scan.
        while (!AtEndOfFile(p.sceneIn)) {
            ReadLineInto(p.sceneIn, p.currentLine);
            DispatchSceneLine(p);
        }
        WriteLine(p.sceneOut, "} #The End of The WoRLd");
    }
    CloseLineFile(p.sceneIn);
    CloseLineFile(p.sceneOut);
    EndMaterialSplices(p);
    if (p.listIn.state != FileState::Closed) CloseLineFile(p.listIn);
}

void DispatchSceneLine(ProgramState& p) {
    static const ShortText kAmbient = "AMBIENT LIGHT COLOR";
    static const ShortText kNamedObject = "NAMED OBJECT";
    UpperTextInPlace(p.currentLine);
    if (FindText(kAmbient, p.currentLine) > 0)
        WorldHeaderWriter(p);
    else if (FindText(kNamedObject, p.currentLine) > 0)
        NamedObjectReader(p);
}
