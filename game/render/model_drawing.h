// Model polygon lists and the model renderers.
#pragma once
#include <cstdint>

// Read cursor of the model renderers over a primitive list.
extern uint8_t* primitiveListCursor;
