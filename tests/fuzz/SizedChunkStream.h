// A host's stream over a state chunk's own bytes that knows its size, as most
// hosts' streams do (JUCE's hosting gives the plug-in a plain IBStream). The
// plug-in then copies exactly these bytes, so a read past the chunk's end is a
// read past a heap block of exactly the chunk's size.
#pragma once

#include <juce_audio_processors/format_types/VST3_SDK/pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

class SizedChunkStream : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    SizedChunkStream(const uint8_t* bytes, size_t size) : bytes(bytes), size((Steinberg::int64) size) {}
    virtual ~SizedChunkStream() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override
    {
        if (Is(iid, Steinberg::FUnknown_iid) || Is(iid, Steinberg::IBStream_iid))
            *object = static_cast<Steinberg::IBStream*>(this);
        else if (Is(iid, Steinberg::ISizeableStream_iid))
            *object = static_cast<Steinberg::ISizeableStream*>(this);
        else
        {
            *object = nullptr;
            return Steinberg::kNoInterface;
        }
        addRef();
        return Steinberg::kResultOk;
    }
    // Lives on the caller's stack: the count only has to be plausible.
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return --references; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 wanted, Steinberg::int32* got) override
    {
        const Steinberg::int64 count = wanted > 0 ? std::min<Steinberg::int64>(wanted, size - position) : 0;
        if (count > 0)
            std::memcpy(buffer, bytes + position, (size_t) count);
        position += count;
        if (got != nullptr)
            *got = (Steinberg::int32) count;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write(void*, Steinberg::int32, Steinberg::int32* written) override
    {
        if (written != nullptr)
            *written = 0;
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 offset, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const Steinberg::int64 from = mode == kIBSeekCur ? position : mode == kIBSeekEnd ? size : 0;
        if (mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd)
            return Steinberg::kInvalidArgument;
        position = std::clamp<Steinberg::int64>(from + offset, 0, size);
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* result) override
    {
        if (result == nullptr)
            return Steinberg::kInvalidArgument;
        *result = position;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& result) override
    {
        result = size;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64) override { return Steinberg::kResultFalse; }

private:
    static bool Is(const Steinberg::TUID asked, const Steinberg::TUID known) { return std::memcmp(asked, known, sizeof(Steinberg::TUID)) == 0; }

    const uint8_t* bytes;
    Steinberg::int64 size;
    Steinberg::int64 position = 0;
    Steinberg::uint32 references = 1;
};
