// A picture the platform draws into, to hold what a window shows against: a white 32-bit
// bitmap in a memory device context, handed to the drawing (transparent background, black text),
// its pixels read back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vcl/runtime/win.h"

namespace test_drawing {

// The pixels (0x00RRGGBB, top row first) of a white picture of the size after `draw` drew on it.
std::vector<uint32_t> DrawnOnWhite(int width, int height, const std::function<void(HDC)>& draw);

}  // namespace test_drawing
