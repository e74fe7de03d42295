#include "scene/world_header_writer.h"

#include "textkit/text_ops.h"

ShortText WorldMaterialOf(const ShortText& line) {
    const ShortText triple = ExtractField("RED=", line, "G") + " " +
                             ExtractField("GREEN=", line, "B") + " " +
                             ExtractField("BLUE=", line, " ");
    return ShortText(" Material { ambientColor ") + triple + " diffuseColor " + triple +
           " specularColor " + triple + " emissiveColor 0 0 0 shininess 0.2 transparency 0 }";
}

void WorldHeaderWriter(ProgramState& p) {
    LineFile& out = p.sceneOut;
    WriteLine(out, "#VRML V1.0 ascii");
    WriteLine(out, "#  This file was converted from 3D Studio ASCII file, using:");
    WriteLine(out, "");
    WriteLine(out, ShortText("#  ") + kDistributionAddress);
    WriteLine(out, "");
    WriteLine(out, "Separator { # The World");
    p.worldMaterial = WorldMaterialOf(p.currentLine);
    WriteLine(out, " ShapeHints {shapeType SOLID vertexOrdering COUNTERCLOCKWISE}");
    WriteLine(out, " DirectionalLight {");
    WriteLine(out, "   on TRUE");
    WriteLine(out, "   intensity 1");
    WriteLine(out, "   color 1 1 1");
    WriteLine(out, "   direction 0 0 -1 }");
    WriteLine(out, " Transform { rotation 1 0 0 -1.57 }");
    WriteLine(out, "");
}
