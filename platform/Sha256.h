// SPDX-License-Identifier: MIT
#pragma once
// SHA-256 of a firmware file in the form sha256sum prints it, so a package
// maker can compare the file pack wrote, the file check read, the one the
// updater sent (its journal entry) and the one a customer has. Where the
// processor has the SHA instructions (x86-64 since about 2017) they do the
// work, about ten times faster than the portable code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class Sha256 {
public:
    enum class Engine { kFastest, kPortable };

    explicit Sha256(Engine engine = Engine::kFastest);

    void Update(std::span<const std::uint8_t> bytes);
    // Lower-case hexadecimal digits of everything given so far.
    std::string HexDigest() const;

    // Whether kFastest uses the processor's SHA instructions here.
    static bool HasShaInstructions();

    using State = std::array<std::uint32_t, 8>;
    using CompressFunction = void (*)(State& state, const std::uint8_t* blocks, std::size_t count);

private:
    static constexpr std::size_t kBlockSize = 64;

    CompressFunction m_compress;
    State m_state;
    std::array<std::uint8_t, kBlockSize> m_buffer{};
    std::size_t m_buffered = 0;
    std::uint64_t m_length = 0;  // bytes given so far
};

}  // namespace platform
