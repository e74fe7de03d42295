// Phase 1: one forward pass over the scene that writes the world.
#pragma once

#include "scene/scene_state.h"

// Opens BASENAME.ASC, creates BASENAME.WRL, hands every line that opens a section to it, writes
// the end marker and closes the phase's files. When the files cannot be opened it says
// "Disk access error on phase 1."; the outcome travels through p.io.
void SceneScanner(SceneState& p);

// Upper-cases p.currentLine and calls the section the line opens, if any.
void DispatchSceneLine(SceneState& p);
