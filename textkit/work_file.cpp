#include "textkit/work_file.h"

#include "platform/dos_files.h"

#include <cerrno>

const ShortText kWorkFile = "TEMP.$$$";
const ShortText kNewWorldSuffix = ".$$$";
const ShortText kWorkFileMark = "#korvexa work file: erased by the next run when its own is gone";

namespace {

dos::Name NameOf(const ShortText& text) { return {text.data, text.len}; }

} // namespace

void ClearLeftWorkFile(Notes& notes, const ShortText& world) {
    const ShortText mark = kWorkFileMark + "\r\n";
    if (!dos::LeftBehind(NameOf(kWorkFile), NameOf(world), mark.data, mark.len)) return;
    if (dos::EraseFile(NameOf(kWorkFile)) != 0) return;
    Note(notes, Spelled(kWorkFile) + ", left by a run that was stopped, is erased");
}

void LinkWorkFile(IoStatus& io, const ShortText& world) {
    const ShortText mark = kWorkFileMark + "\r\n";
    const uint16_t code = dos::LinkFile(NameOf(world), NameOf(kWorkFile), mark.data, mark.len);
    if (code == 0) return;
    const bool first = io.code == 0;
    FailWith(io, code, "rename", world, errno);
    if (first) io.last.newName = kWorkFile;
}
