// The material library HOMEDIR\MATERIAL.DEF: ready-made material bodies under head lines.
//
// A head line holds "MATERIALNAME" and the material's name anywhere, in any case; the six lines
// after it are its body, taken as they stand.
#pragma once

#include "run/program_state.h"
#include "scene/mesh_job.h"

// Looks up the material named in double quotes in the material line p.currentLine. Without a
// library it does nothing at all; otherwise it says on the console whether it was found and
// fills job.materialFound and job.materialLines from the last matching entry. Each lookup takes
// the library's stamp; a name looked up before in a library that has kept its stamp since, and
// was settled then (dos::StampSettled), is answered from p.materialMemos. Does nothing while a
// failure is pending, which stays pending.
void MaterialLibrary(ProgramState& p, MeshJob& job);
