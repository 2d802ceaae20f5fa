// Writes the seeds of the picture reader's fuzz target into the folder named
// on the command line: sound PNGs of three layouts (a strip of four RGBA
// frames, 16-bit grey interlaced, a 4-bit palette with alphas), and one whose
// last chunk is cut short before its checksum, which once made the reader's
// walk over the chunks read past the file's end.
#include "PngLayouts.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The picture without its closing chunk, then a chunk that declares 25 bytes
// of data and ends two bytes short of its checksum.
std::vector<unsigned char> CutShortAfterItsPixels(std::vector<unsigned char> png)
{
    const size_t closingChunk = 12;
    png.resize(png.size() - closingChunk);
    const unsigned char header[8] = { 0, 0, 0, 25, 'z', 'z', 'z', 'z' };
    png.insert(png.end(), header, header + sizeof header);
    png.insert(png.end(), 25 + 4 - 2, 0);
    return png;
}

struct Seed
{
    const char* file;
    pnglayouts::Layout layout;
    int width;
    int height;
};

const Seed kSeeds[] = {
    { "rgba-strip.png", { "RGBA 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false }, 8, 24 },
    { "grey16-interlaced.png", { "grey 16, interlaced", PNG_COLOR_TYPE_GRAY, 16, true, false }, 4, 4 },
    { "palette-transparent.png", { "palette 4 with alphas", PNG_COLOR_TYPE_PALETTE, 4, false, true }, 5, 3 },
};
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s SEED-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<unsigned char> png;
    for (const Seed& seed : kSeeds)
        if (!pnglayouts::EncodeLayout(seed.layout, seed.width, seed.height, png)
            || !WriteFile(folder + "/" + seed.file, png))
        {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.file);
            return 1;
        }
    // The 16-bit grey, cut short.
    if (!pnglayouts::EncodeLayout(kSeeds[1].layout, kSeeds[1].width, kSeeds[1].height, png)
        || !WriteFile(folder + "/checksum-cut-short.png", CutShortAfterItsPixels(png)))
    {
        std::fprintf(stderr, "cannot write %s/checksum-cut-short.png\n", folder.c_str());
        return 1;
    }
    return 0;
}
