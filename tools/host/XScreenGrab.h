// Reads back what the X server shows in an area of the screen: works on a
// bare virtual display (Xvfb) without a window manager or compositor. Kept
// apart from JUCE, whose names the X headers would collide with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels as 0xRRGGBB, row by row from the top; false with `error` set when
// there is no display or the area lies outside the screen.
bool GrabScreenArea(int x, int y, int width, int height, std::vector<uint32_t>& pixels, std::string& error);
