#include "scene/material_library.h"

#include "textkit/text_ops.h"

void MaterialLibrary(ProgramState& p, MeshJob& job) {
    static const ShortText kHead = "MATERIALNAME", kQuote = "\"";
    const ShortText libraryName = p.homeDir + "MATERIAL.DEF";
    // A read of the scene can fail after the material line was taken: taking the status here
    // would let the run go on as if the scene ended there and report success.
    if (p.io.code != 0) return;
    // A library that cannot be opened for reading is no library: that failure is taken.
    LineFile library(p.io);
    OpenForReading(library, libraryName);
    if (TakeIoStatus(p.io) != 0) return;

    const ShortText name = ExtractField(kQuote, p.currentLine, kQuote);
    Console& c = p.console;
    ClearToEndOfLine(c);
    WriteText(c, ShortText("  Trying to access material: ") + name);

    do {
        const ShortText line = ReadLine(library);
        if (FindInUpper(kHead, line) > 0 && FindInUpper(name, line) > 0) {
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
