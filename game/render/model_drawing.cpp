#include "game/render/model_drawing.h"

uint8_t* primitiveListCursor = nullptr;
