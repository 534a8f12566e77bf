#pragma once

#include "editor/Palette.h"

// The renderer's plots name the editor's palette by this older name.
namespace TessavorePalette = tessavore::editor::palette;
