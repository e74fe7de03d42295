#include "scene/scene_scanner.h"

#include "scene/named_object_reader.h"
#include "scene/world_header_writer.h"
#include "scene/world_lines.h"
#include "textkit/text_ops.h"

void SceneScanner(SceneState& p) {
    OpenForReading(p.sceneIn, p.baseName + ".ASC");
    CreateForWriting(p.sceneOut, p.baseName + ".WRL");
    if (TakeIoStatus(p.io) != 0) {
        KeepFailure(p.io);
        WriteLine(p.console, "Disk access error on phase 1.");
    } else {
        // AtEndOfFile also answers true once a failure is pending, which ends the scan.
        while (!AtEndOfFile(p.sceneIn)) {
            ReadLineInto(p.sceneIn, p.currentLine);
            DispatchSceneLine(p);
        }
        PutWorldLine(p, "} #The End of The WoRLd");
    }
    CloseLineFile(p.sceneIn);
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
