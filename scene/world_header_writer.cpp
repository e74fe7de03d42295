/*
 * Turns each ambient light line into the current world material and makes sure the world has begun
 * with its fixed VRML 1.0 header, the material changing on each call and the header going out
 * once.
 */
#include "scene/world_header_writer.h"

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
    p.worldMaterial = WorldMaterialOf(p.currentLine);
    OpenWorld(p);
}

// The output's position serves as the flag, so repeated calls are harmless, but nothing may be
// written to the world before the first one. The Separator opened here stays open, and whoever
// ends the world must close it.
void OpenWorld(SceneState& p) {
    // The header is always the world's first lines: a world that holds anything has it.
    if (FilePosition(p.sceneOut) > 0) return;
    WriteLine(p.sceneOut, "#VRML V1.0 ascii");
    WriteLine(p.sceneOut, "#  This file was converted from 3D Studio ASCII file, using:");
    WriteLine(p.sceneOut, "");
    WriteLine(p.sceneOut, ShortText("#  ") + kDistributionAddress);
    WriteLine(p.sceneOut, "");
    WriteLine(p.sceneOut, "Separator { # The World");
    WriteLine(p.sceneOut, " ShapeHints {shapeType SOLID vertexOrdering COUNTERCLOCKWISE}");
    WriteLine(p.sceneOut, " DirectionalLight {");
    WriteLine(p.sceneOut, "   on TRUE");
    WriteLine(p.sceneOut, "   intensity 1");
    WriteLine(p.sceneOut, "   color 1 1 1");
    WriteLine(p.sceneOut, "   direction 0 0 -1 }");
    // -1.57 radians is about a quarter turn around x and brings 3D Studio's upward z axis onto
    // VRML's upward y. The light stands before it and so keeps its direction unturned.
    WriteLine(p.sceneOut, " Transform { rotation 1 0 0 -1.57 }");
    WriteLine(p.sceneOut, "");
}
