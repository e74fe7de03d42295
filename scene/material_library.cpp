#include "scene/material_library.h"

#include "textkit/text_ops.h"

void MaterialLibrary(ProgramState& p, MeshJob& job) {
    static const ShortText kHead = "MATERIALNAME", kQuote = "\"";
    const ShortText libraryName = p.homeDir + "MATERIAL.DEF";
    // A read of the scene can fail after the material line was taken: FileExists would take
    // that failure, and the run would go on as if the scene ended here and report success.
    if (p.io.code != 0) return;
    if (!FileExists(p.io, libraryName)) return;

    const ShortText name = ExtractField(kQuote, p.currentLine, kQuote);
    Console& c = p.console;
    ClearToEndOfLine(c);
    WriteText(c, ShortText("  Trying to access material: ") + name);

    LineFile library(p.io);
    OpenForReading(library, libraryName);
    do {
        const ShortText line = UpperText(ReadLine(library));
        if (FindText(kHead, line) > 0 && FindText(name, line) > 0) {
            job.materialFound = true;
            for (ShortText& body : job.materialLines) body = ReadLine(library);
        }
    } while (!AtEndOfFile(library));
    CloseLineFile(library);

    if (job.materialFound) {
        WriteText(c, " found.");
        WriteText(c, '\r');
    } else {
        WriteText(c, " not found.");
        WriteText(c, '\r');
        WriteLine(c, "");
    }
}
