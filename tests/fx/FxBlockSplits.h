// Ways of cutting one buffer into process calls, for the tests that check a
// runner gives the same output however its caller splits a buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct BlockSplit
{
    std::string name;
    std::vector<int64_t> pattern;  // call lengths, repeated; empty = the whole buffer at once
};

inline std::vector<BlockSplit> BlockSplits()
{
    return {
        { "whole", {} },
        { "sample by sample", { 1 } },
        { "uneven pieces", { 7, 1, 64, 3, 200, 16, 33, 0, 129, 2 } },
        { "odd pieces", { 5, 250, 11, 1, 512, 37 } },
    };
}

// Calls process(offset, length) for consecutive pieces covering [0, total).
inline void ForEachPiece(int64_t total, const BlockSplit& split,
                         const std::function<void(int64_t, int64_t)>& process)
{
    if (split.pattern.empty()) {
        process(0, total);
        return;
    }
    int64_t offset = 0;
    for (size_t k = 0; offset < total; k = (k + 1) % split.pattern.size()) {
        const int64_t len = split.pattern[k] < total - offset ? split.pattern[k] : total - offset;
        process(offset, len);
        offset += len;
    }
}

// Channel pointers into per-channel buffers at an offset.
inline std::vector<float*> ChannelPointers(std::vector<std::vector<float>>& channels, int64_t offset)
{
    std::vector<float*> p;
    for (auto& ch : channels)
        p.push_back(ch.data() + offset);
    return p;
}

// Deterministic test signal in [-1, 1).
inline std::vector<float> TestSignal(size_t n, uint32_t seed)
{
    std::vector<float> x(n);
    uint32_t s = seed * 2654435761u + 1u;
    for (auto& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}
