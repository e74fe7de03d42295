/*
 * Reads on from an object's name line to its kind line, then hands a triangle mesh and its list
 * links to MeshWriter, which goes on from that same line.
 */
#include "scene/named_object_reader.h"

#include "scene/mesh_writer.h"
#include "scene/object_list.h"
#include "textkit/text_ops.h"

void NamedObjectReader(SceneState& p) {
    static const ShortText kNameKey = "NAMED OBJECT: \"";
    static const ShortText kQuote = "\"";
    static const ShortText kTriMesh = "TRI-MESH", kCamera = "CAMERA", kLight = "DIRECT LIGHT";

    // Cut before the loop overwrites p.currentLine, as LookUpObject later matches the list against
    // this name.
    p.objectName = ExtractField(kNameKey, p.currentLine, kQuote);
    // KindSearch: the lines up to the kind line belong to this object and are not dispatched.
    do {
        ReadUpperLineInto(p.sceneIn, p.currentLine);
        if (FindText(kTriMesh, p.currentLine) > 0) {
            ObjectLinks links;
            if (p.listPresent) links = LookUpObject(p);
            MeshWriter(p, links.hasAnchor, links.anchorUrl, links.hasTexture, links.textureName);
            return;
        }
        if (FindText(kCamera, p.currentLine) > 0 || FindText(kLight, p.currentLine) > 0) return;
    } while (!AtEndOfFile(p.sceneIn));
}
