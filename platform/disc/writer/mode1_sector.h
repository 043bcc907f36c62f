#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::disc {

// Builds a raw Mode 1 sector (bytes_per_sector bytes) at absolute address `address` holding
// 2048 bytes of zeros: sync, header, user data, error detection and correction codes.
void make_mode1_sector(int32_t address, std::byte* out);

// The error detection code over `size` bytes, as stored little-endian after the user data.
uint32_t mode1_edc(const std::byte* data, std::size_t size);

}  // namespace platform::disc
