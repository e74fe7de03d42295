#include "textkit/work_file.h"

const ShortText kWorkFile = "TEMP.$$$";
const ShortText kNewWorldSuffix = ".$$$";

void PutWorldBack(IoStatus& io, const ShortText& worldName, bool newWorldCreated) {
    if (newWorldCreated) EraseFile(io, worldName);
    // The rename never replaces: should the incomplete world still be there, it fails and the
    // complete one stays in the work file.
    RenameFile(io, kWorkFile, worldName);
}
