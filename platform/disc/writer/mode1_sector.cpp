/*
 * Builds a complete raw Mode 1 sector in place, using lookup tables computed at compile time.
 * make_mode1_sector fills in sync and header, then the error detection code, then the P parity and
 * last the Q parity. This order is needed because each code covers bytes that the steps before it
 * wrote.
 */
#include "platform/disc/writer/mode1_sector.h"

#include <array>
#include <cstring>

#include "platform/disc/disc_source.h"

namespace platform::disc {
namespace {

constexpr std::size_t header_offset = 12;
constexpr std::size_t user_data_size = 2048;
constexpr std::size_t edc_offset = header_offset + 4 + user_data_size;  // 2064
constexpr std::size_t ecc_p_offset = 2076;
constexpr std::size_t ecc_q_offset = 2248;

struct Tables {
  std::array<uint32_t, 256> edc{};
  std::array<uint8_t, 256> ecc_forward{};
  std::array<uint8_t, 256> ecc_backward{};
};

constexpr Tables make_tables() {
  Tables tables;
  for (uint32_t i = 0; i < 256; ++i) {
    // Reflected form of the polynomial (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1).
    uint32_t edc = i;
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) != 0 ? 0xD8018001u : 0u);
    tables.edc[i] = edc;
    // Multiplication by alpha in GF(2^8) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1.
    const uint32_t doubled = (i << 1) ^ ((i & 0x80) != 0 ? 0x11Du : 0u);
    tables.ecc_forward[i] = static_cast<uint8_t>(doubled);
    // Maps i times (alpha + 1) back to i, which makes the table a division by alpha + 1. For i =
    // 0x80, doubled is 0x1D, so slot 0x9D holds 0x80. That product differs for every i, so each
    // slot is filled once.
    tables.ecc_backward[i ^ doubled] = static_cast<uint8_t>(i);
  }
  return tables;
}

constexpr Tables tables = make_tables();

// One pass of the Reed-Solomon product code over header and user data (ECMA-130 annex A).
void compute_ecc(const uint8_t* source, int major_count, int minor_count, int major_mult,
                 int minor_inc, uint8_t* dest) {
  const int size = major_count * minor_count;
  for (int major = 0; major < major_count; ++major) {
    // Even and odd values of `major` start on neighbouring bytes. With a multiplier of 86, major 3
    // starts at 1 * 86 + 1 = 87; with 2, the start is `major` itself.
    int index = (major >> 1) * major_mult + (major & 1);
    uint8_t ecc_a = 0;
    uint8_t ecc_b = 0;
    for (int minor = 0; minor < minor_count; ++minor) {
      const uint8_t value = source[index];
      index += minor_inc;
      // The Q pass runs diagonally and leaves the end of the block, so it wraps round. One
      // subtraction is enough because the step is smaller than the block.
      if (index >= size) index -= size;
      ecc_a ^= value;
      ecc_b ^= value;
      ecc_a = tables.ecc_forward[ecc_a];
    }
    // Solves for two parity bytes that bring both the plain XOR and the alpha-weighted sum of the
    // finished codeword to zero.
    ecc_a = tables.ecc_backward[tables.ecc_forward[ecc_a] ^ ecc_b];
    dest[major] = ecc_a;
    dest[major + major_count] = static_cast<uint8_t>(ecc_a ^ ecc_b);
  }
}

// Holds for 0 to 99: 59 becomes 0x59.
uint8_t bcd(int value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

}  // namespace

uint32_t mode1_edc(const std::byte* data, std::size_t size) {
  uint32_t edc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    edc = (edc >> 8) ^ tables.edc[(edc ^ std::to_integer<uint32_t>(data[i])) & 0xFF];
  }
  return edc;
}

void make_mode1_sector(int32_t address, std::byte* out) {
  // The zeros also serve as the user data, the outer two sync bytes and the gap between the
  // detection code and the P parity.
  std::memset(out, 0, bytes_per_sector);
  auto* bytes = reinterpret_cast<uint8_t*>(out);
  std::memset(bytes + 1, 0xFF, 10);
  bytes[12] = bcd(address / (60 * frames_per_second));
  bytes[13] = bcd(address / frames_per_second % 60);
  bytes[14] = bcd(address % frames_per_second);
  bytes[15] = 1;

  const uint32_t edc = mode1_edc(out, edc_offset);
  for (int i = 0; i < 4; ++i) bytes[edc_offset + i] = static_cast<uint8_t>(edc >> (8 * i));

  // P covers 86 * 24 = 2064 bytes, up to its own start. Q covers 52 * 43 = 2236 bytes, which
  // include the P parity, so it has to come second.
  compute_ecc(bytes + header_offset, 86, 24, 2, 86, bytes + ecc_p_offset);
  compute_ecc(bytes + header_offset, 52, 43, 86, 88, bytes + ecc_q_offset);
}

}  // namespace platform::disc
