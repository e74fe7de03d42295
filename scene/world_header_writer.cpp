#include "scene/world_header_writer.h"

#include "scene/world_lines.h"
#include "textkit/text_ops.h"

const char* const kDistributionAddress = "https://korvexa.example.org/";

ShortText WorldMaterialOf(const ShortText& line) {
    const ShortText triple = ExtractField("RED=", line, "G") + " " +
                             ExtractField("GREEN=", line, "B") + " " +
                             ExtractField("BLUE=", line, " ");
    return ShortText(" Material { ambientColor ") + triple + " diffuseColor " + triple +
           " specularColor " + triple + " emissiveColor 0 0 0 shininess 0.2 transparency 0 }";
}

void WorldHeaderWriter(SceneState& p) {
    PutWorldLine(p, "#VRML V1.0 ascii");
    PutWorldLine(p, "#  This file was converted from 3D Studio ASCII file, using:");
    PutWorldLine(p, "");
    PutWorldLine(p, ShortText("#  ") + kDistributionAddress);
    PutWorldLine(p, "");
    PutWorldLine(p, "Separator { # The World");
    p.worldMaterial = WorldMaterialOf(p.currentLine);
    PutWorldLine(p, " ShapeHints {shapeType SOLID vertexOrdering COUNTERCLOCKWISE}");
    PutWorldLine(p, " DirectionalLight {");
    PutWorldLine(p, "   on TRUE");
    PutWorldLine(p, "   intensity 1");
    PutWorldLine(p, "   color 1 1 1");
    PutWorldLine(p, "   direction 0 0 -1 }");
    PutWorldLine(p, " Transform { rotation 1 0 0 -1.57 }");
    PutWorldLine(p, "");
}
