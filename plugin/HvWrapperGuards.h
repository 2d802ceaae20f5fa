// What the mended copy of JUCE's VST 3 client layer asks of the plug-in: which
// thread is the host's UI thread, and whether a state chunk's trailer fits.
// C linkage, since the client layer declares them itself inside JUCE's
// namespace.
#pragma once

#include <cstddef>
#include <cstdint>

// The host creates its plug-in instances on its UI thread: each creation
// notes the creating thread as the host's.
void HvNoteHostUiThread() noexcept;

extern "C" {
// Lock-free: true on the thread that created the latest instance.
bool HvIsHostUiThread() noexcept;

// A JUCE state chunk ends with a private-data block, its 8-byte size and the
// marker text, and begins that tail with 8 more bytes. True when a tail of
// that claimed size fits in a chunk of chunkSize bytes; a chunk whose tail
// does not fit is corrupt (logged here) and must be ignored whole.
bool HvJuceChunkTrailerFits(std::uint64_t chunkSize, std::uint64_t trailerSize, size_t markerSize) noexcept;
}
