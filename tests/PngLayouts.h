// PNG pictures in every layout the format has (bit depths, grey, palette,
// transparency, interlacing), written with libpng, for the tests of the
// module's picture reader and the seeds of its fuzz target. No JUCE.
#pragma once

#include <png.h>

#include <csetjmp>
#include <vector>

namespace pnglayouts
{
struct Layout
{
    const char* name;
    int colourType;
    int bitDepth;
    bool interlaced;
    bool transparency;  // a tRNS chunk: palette alphas, or one transparent grey or colour
};

inline const Layout kLayouts[] = {
    { "RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false },
    { "RGBA 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false },
    { "RGB 8", PNG_COLOR_TYPE_RGB, 8, false, false },
    { "RGB 16", PNG_COLOR_TYPE_RGB, 16, false, false },
    { "RGB 8, transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true },
    { "grey 1", PNG_COLOR_TYPE_GRAY, 1, false, false },
    { "grey 2", PNG_COLOR_TYPE_GRAY, 2, false, false },
    { "grey 4", PNG_COLOR_TYPE_GRAY, 4, false, false },
    { "grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false },
    { "grey 16", PNG_COLOR_TYPE_GRAY, 16, false, false },
    { "grey 8, transparent grey", PNG_COLOR_TYPE_GRAY, 8, false, true },
    { "grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false },
    { "grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false },
    { "palette 1", PNG_COLOR_TYPE_PALETTE, 1, false, false },
    { "palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false },
    { "palette 8", PNG_COLOR_TYPE_PALETTE, 8, false, false },
    { "palette 8 with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, true },
    { "RGBA 8 interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false },
    { "palette 4 with alphas, interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true },
};

inline void PNGCBAPI AppendBytes(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void PNGCBAPI FlushNothing(png_structp) {}

// Pixels that vary in every channel: a fixed pseudo-random sequence.
inline void FillRows(std::vector<unsigned char>& pixels, const Layout& layout)
{
    unsigned int state = 12345u;
    for (unsigned char& byte : pixels)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(state >> 16);
    }
    // Indexes within the palette: with 8 bits, keep them below its 200 entries.
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE && layout.bitDepth == 8)
        for (unsigned char& byte : pixels)
            byte = static_cast<unsigned char>(byte % 200);
}

// libpng's errors jump back here; the buffers live in the caller.
inline bool EncodeRows(png_structp png, png_infop info, const Layout& layout, int width, int height, png_bytep* rows,
                std::vector<unsigned char>* out, const png_color* palette, int paletteSize, const png_byte* alphas)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, out, AppendBytes, FlushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), layout.bitDepth,
                 layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, paletteSize);
    if (layout.transparency)
    {
        // The colour or grey of the first pixel is the transparent one.
        png_color_16 colour {};
        const int maxValue = (1 << layout.bitDepth) - 1;
        colour.gray = static_cast<png_uint_16>(rows[0][0] & maxValue);
        colour.red = rows[0][0];
        colour.green = rows[0][1];
        colour.blue = rows[0][2];
        png_set_tRNS(png, info, alphas, layout.colourType == PNG_COLOR_TYPE_PALETTE ? paletteSize : 0, &colour);
    }
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// A PNG of this layout and size, its pixels a fixed pseudo-random sequence.
inline bool EncodeLayout(const Layout& layout, int width, int height, std::vector<unsigned char>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const int channels = layout.colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : layout.colourType == PNG_COLOR_TYPE_RGB     ? 3
                         : layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                          : 1;
    const size_t rowBytes = (static_cast<size_t>(width) * channels * layout.bitDepth + 7) / 8;
    std::vector<unsigned char> pixels(rowBytes * static_cast<size_t>(height));
    FillRows(pixels, layout);
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(pixels.data() + rowBytes * static_cast<size_t>(y));
    const int paletteSize = layout.bitDepth == 8 ? 200 : 1 << layout.bitDepth;
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    for (int i = 0; i < paletteSize; ++i)
    {
        palette.push_back(
            { static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i), static_cast<png_byte>(i * 11) });
        alphas.push_back(static_cast<png_byte>(i * 53));
    }
    out.clear();
    const bool ok = info != nullptr
                    && EncodeRows(png, info, layout, width, height, rows.data(), &out, palette.data(), paletteSize,
                                  alphas.data());
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return ok;
}

}  // namespace pnglayouts
