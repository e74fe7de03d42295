// The state of phase 1, shared by its sections.
//
// One plain record, passed by reference, so that a phase can be driven from a test. It holds two
// line files (half a megabyte of buffers): keep it off small stacks.
#pragma once

#include "platform/dos_files.h"
#include "textkit/console.h"
#include "textkit/line_file.h"
#include "textkit/notes.h"
#include "textkit/short_text.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The object list as last read: each object value with the link and texture of its first line,
// upper case as cut from the line. The values lie one after another in one text, so that a long
// list takes a few allocations, not three a line.
struct ListEntry {
    uint32_t at;                  // where its values start in values
    uint8_t object, url, texture; // their lengths, in this order
};
struct ObjectListState {
    bool loaded = false; // entries stand for the file with stamp, while it is unchanged
    dos::FileStamp stamp;
    dos::NameMemo memo;
    std::string values;
    std::vector<ListEntry> lines;
    std::unordered_map<std::string_view, uint32_t> firstLine; // object value -> its first line
};

// What a lookup in the material library gave.
struct MaterialAnswer {
    bool found = false;
    uint32_t headLine = 0; // the number in the library's lines of the head that won
    ShortText lines[6];
};

// The material library as last read: its lines, its head lines (those holding "MATERIALNAME"
// upper-cased) with an index of the four-byte pieces of their texts, and the answers given.
struct LibraryHead {
    uint32_t line; // its number in lines
    std::string upper;
};
struct LibraryState {
    bool looked = false;  // what was read stands for the file with stamp, while it is unchanged
    bool present = false; // it is there and could be read
    dos::FileStamp stamp;
    dos::NameMemo memo;
    std::vector<std::string> lines;
    std::vector<LibraryHead> heads;
    std::unordered_map<uint32_t, std::vector<uint32_t>> piecesOfHeads; // piece -> heads, in order
    std::unordered_map<std::string, MaterialAnswer> answers;
    std::unordered_set<std::string> warned; // names whose entry was warned of, over every read
};

struct SceneState {
    SceneState(IoStatus& status, Console& out, Notes& errorNotes)
        : io(status), console(out), notes(errorNotes) {}

    IoStatus& io;
    Console& console;
    Notes& notes;

    ShortText baseName;       // the source's name without extension, upper case
    ShortText homeDir;        // where MATERIAL.DEF lives: "" or ending in a backslash
    bool listPresent = false; // BASENAME.LST existed before phase 1

    LineFile sceneIn{io};  // the scene
    LineFile sceneOut{io}; // the world

    ObjectListState list;
    LibraryState library;

    // Hashes of the texts after the first "{ #" of the world's lines so far (upper-cased), which
    // a material splice looks for; a line without the key counts for the empty text.
    std::unordered_set<uint64_t> worldKeys;
    bool emptyKeyNoted = false;

    ShortText currentLine; // the line last read, upper-cased
    ShortText objectName;  // the named object being read, upper case
    ShortText worldMaterial;
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    int32_t meshCount = 0; // meshes written to the world
};
