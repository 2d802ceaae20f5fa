/*
 * Copies a rectangle of the root window into a vector over an X connection opened and closed
 * within the call. The vector is changed only once an image has arrived.
 */
#include "XScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool GrabScreenArea(int x, int y, int width, int height, std::vector<uint32_t>& pixels, std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
    {
        error = "no X display (DISPLAY is not set or the server is gone)";
        return false;
    }
    const Window root = DefaultRootWindow(display);
    XWindowAttributes screen {};
    XGetWindowAttributes(display, root, &screen);
    // XGetImage on an area beyond the root raises an X error, which by default ends the process,
    // so the bounds are checked first.
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > screen.width || y + height > screen.height)
    {
        error = "the area lies outside the screen";
        XCloseDisplay(display);
        return false;
    }
    // Everything drawn so far, the embedded view's own windows included.
    XSync(display, False);
    XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        error = "the X server returned no image";
        XCloseDisplay(display);
        return false;
    }
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // XGetPixel deals with the image's row padding and byte order; with width 800, column 5 of row
    // 2 lands at index 1605.
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column)] =
                static_cast<uint32_t>(XGetPixel(image, column, row) & 0xffffff);
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}
