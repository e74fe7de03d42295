// Expected worlds and consoles of the scene, compactor and material tests: golden files, the
// fixed parts of a world, and phase 1 run on its own.
#pragma once

#include "scene/scene_scanner.h"
#include "scene/world_header_writer.h"
#include "tests/support.h"

#include <dirent.h>

#include <set>
#include <string>
#include <vector>

// Lines joined with CR LF after each one.
inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// A golden file of tests/fixtures/golden; "@DistributionAddress@" stands for the address.
inline std::string Golden(const std::string& name) {
    static const std::string kPlaceholder = "@DistributionAddress@";
    std::string text = Fixture("golden/" + name);
    for (size_t at; (at = text.find(kPlaceholder)) != std::string::npos;)
        text.replace(at, kPlaceholder.size(), kDistributionAddress);
    return text;
}

// The 14 lines that every ambient light line writes.
inline std::string WorldHeader() {
    return Lines({"#VRML V1.0 ascii",
                  "#  This file was converted from 3D Studio ASCII file, using:", "",
                  std::string("#  ") + kDistributionAddress, "", "Separator { # The World",
                  " ShapeHints {shapeType SOLID vertexOrdering COUNTERCLOCKWISE}",
                  " DirectionalLight {", "   on TRUE", "   intensity 1", "   color 1 1 1",
                  "   direction 0 0 -1 }", " Transform { rotation 1 0 0 -1.57 }", ""});
}

const std::string kEndOfWorld = "} #The End of The WoRLd\r\n";

// Ambient light color: Red=0.3 Green=0.3 Blue=0.3, as the scene line and as the line 2 that
// it gives every object block after it.
const std::string kAmbientLine = "Ambient light color: Red=0.3 Green=0.3 Blue=0.3";
const std::string kWorldMaterialLine =
    "  Material { ambientColor 0.3  0.3  0.3 diffuseColor 0.3  0.3  0.3 specularColor 0.3  0.3  "
    "0.3 emissiveColor 0 0 0 shininess 0.2 transparency 0 }";

// An object block as phase 1 writes it: head holds the lines between the first line and the
// point block (material, texture, anchor), tail those between the index block and the last.
inline std::string Block(const std::string& name, const std::vector<std::string>& head,
                         const std::vector<std::string>& points,
                         const std::vector<std::string>& indices,
                         const std::vector<std::string>& tail = {}) {
    std::vector<std::string> lines = {" Separator { #" + name};
    lines.insert(lines.end(), head.begin(), head.end());
    lines.push_back("  Separator { Coordinate3 {");
    lines.push_back("   point [");
    lines.insert(lines.end(), points.begin(), points.end());
    lines.push_back("  } # end of Coordinate3");
    lines.push_back("  MaterialBinding { value OVERALL }");
    lines.push_back("  IndexedFaceSet { coordIndex [");
    lines.insert(lines.end(), indices.begin(), indices.end());
    lines.push_back("   } # end of IndexedFaceSet");
    lines.push_back("  } # end of Mesh");
    lines.insert(lines.end(), tail.begin(), tail.end());
    lines.push_back(" } # end of " + name);
    lines.push_back("");
    return Lines(lines);
}

// What phase 1 leaves: the console text, the world file and the pending status.
struct Phase1Result {
    std::string console;
    std::string world;
    uint16_t status;
};

// Runs phase 1 alone on BASE.ASC in the current directory, set up as a run sets it up: the
// object list noted when present, the material library looked for in the current directory.
inline Phase1Result RunPhase1(const std::string& base = "SHIP") {
    CapturedRun run;
    SceneState& p = run.state().scene;
    p.baseName = base.c_str();
    p.listPresent = FileExists(p.io, p.baseName + ".LST");
    SceneScanner(p);
    const uint16_t status = TakeIoStatus(p.io);
    return {run.ConsoleText(), ReadBytes(base + ".WRL"), status};
}

// The names in the current directory.
inline std::set<std::string> FolderEntries() {
    std::set<std::string> names;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}
