// SPDX-License-Identifier: MIT
#pragma once
// Where a firmware transfer reports its progress: the window's progress bar in
// the interactive run, a test recorder elsewhere.

#include <cstdint>

class IProgressSink {
public:
    virtual ~IProgressSink() = default;
    // The transfer runs from 0 to upper bytes.
    virtual void SetRange(std::uint32_t upper) = 0;
    // Bytes sent so far.
    virtual void SetPosition(std::uint32_t position) = 0;
    // The transfer has ended, whole or not: the last position given stands.
    virtual void Finish() {}
};
