// Picture files as a damaged disk, a cut-short copy or a careless replacement
// leaves them, for the tests of the interface's picture loading: a bit
// flipped in the middle, the second half cut off, a picture of any size, and
// a PNG whose header declares a size its few bytes of pixels do not hold.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace hostilepictures
{
// Flips one bit of the byte in the middle of the file.
inline bool FlipMiddleBit(const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData(bytes) || bytes.getSize() == 0)
        return false;
    static_cast<char*>(bytes.getData())[bytes.getSize() / 2] ^= 0x10;
    return file.replaceWithData(bytes.getData(), bytes.getSize());
}

// Keeps the first half of the file.
inline bool CutToHalf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    return file.loadFileAsData(bytes) && file.replaceWithData(bytes.getData(), bytes.getSize() / 2);
}

// A sound, opaque PNG picture of that size.
inline bool WritePicture(const juce::File& file, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, false);
    image.clear(image.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream out;
    return juce::PNGImageFormat().writeImageToStream(image, out)
           && file.replaceWithData(out.getData(), out.getDataSize());
}

namespace detail
{
    inline uint32_t Crc32(const juce::MemoryBlock& bytes, size_t from)
    {
        uint32_t crc = 0xffffffffu;
        for (size_t i = from; i < bytes.getSize(); ++i)
        {
            crc ^= static_cast<uint8_t>(bytes[i]);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    inline void AppendBigEndian(juce::MemoryBlock& out, uint32_t value)
    {
        const uint8_t bytes[] = { static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                  static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value) };
        out.append(bytes, sizeof bytes);
    }

    inline void AppendChunk(juce::MemoryBlock& out, const char* type, const juce::MemoryBlock& data)
    {
        AppendBigEndian(out, static_cast<uint32_t>(data.getSize()));
        juce::MemoryBlock checked(type, 4);
        checked.append(data.getData(), data.getSize());
        out.append(checked.getData(), checked.getSize());
        AppendBigEndian(out, Crc32(checked, 0));
    }
}

namespace detail
{
    // A sound header (8-bit RGBA, width x height) and the given pixel data.
    inline bool WritePng(const juce::File& file, uint32_t width, uint32_t height, const juce::MemoryBlock& pixelData)
    {
        static const uint8_t kSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        juce::MemoryBlock png(kSignature, sizeof kSignature);
        juce::MemoryBlock header;
        AppendBigEndian(header, width);
        AppendBigEndian(header, height);
        const uint8_t layout[] = { 8, 6, 0, 0, 0 };  // 8 bits, RGBA, deflate, adaptive filters, not interlaced
        header.append(layout, sizeof layout);
        AppendChunk(png, "IHDR", header);
        AppendChunk(png, "IDAT", pixelData);
        AppendChunk(png, "IEND", {});
        return file.replaceWithData(png.getData(), png.getSize());
    }
}

// A PNG whose pixel data is a few bytes only: what a decoder allocates for
// the declared size is the whole cost of reading it.
inline bool WriteDeclaredSize(const juce::File& file, uint32_t width, uint32_t height)
{
    static const uint8_t kOneZeroByte[] = { 0x78, 0x9c, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01 };  // zlib
    return detail::WritePng(file, width, height, juce::MemoryBlock(kOneZeroByte, sizeof kOneZeroByte));
}

// A PNG whose few compressed bytes of pixel data inflate to `inflated` bytes
// of zeros, far more than its size holds: a decoder that inflates all of it
// spends the time that many bytes take.
inline bool WriteInflatingTo(const juce::File& file, uint32_t width, uint32_t height, size_t inflated)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zlib(compressed, 9);  // zlib's own format, as PNG has it
        const juce::HeapBlock<char> zeros(1 << 20, true);
        for (size_t done = 0; done < inflated; done += 1 << 20)
            zlib.write(zeros.get(), juce::jmin<size_t>(1 << 20, inflated - done));
    }
    return detail::WritePng(file, width, height, compressed.getMemoryBlock());
}
}
