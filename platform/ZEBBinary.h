// Byte strings and dates of the platform.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ZEBTypes.h"

// A byte string; bytes are indexed from 0.
class ZEB_PLATFORM_API ZEBBinary {
 public:
  ZEBBinary() = default;
  // A negative length or null bytes give an empty byte string.
  ZEBBinary(int length, const unsigned char* bytes);

  int getLength() const noexcept { return static_cast<int>(bytes_.size()); }
  // Null when empty.
  const unsigned char* getArray() const noexcept {
    return bytes_.empty() ? nullptr : bytes_.data();
  }
  unsigned char* getArray() noexcept { return bytes_.empty() ? nullptr : bytes_.data(); }
  unsigned char& operator[](int index) { return bytes_.at(static_cast<std::size_t>(index)); }
  unsigned char operator[](int index) const { return bytes_.at(static_cast<std::size_t>(index)); }
  // New bytes are zero; a negative length gives E_INVALIDARG. Never throws: when memory cannot
  // be had, E_OUTOFMEMORY and the bytes stay as they were. A shrink needs no memory.
  HRESULT Resize(int length);

  friend bool operator==(const ZEBBinary& a, const ZEBBinary& b) { return a.bytes_ == b.bytes_; }

 private:
  std::vector<unsigned char> bytes_;
};

// A byte string whose length is a 16-bit count, as the dictionary stores identifiers.
class ZEB_PLATFORM_API ZEBDbBinary {
 public:
  static constexpr int kMaxLength = 0xFFFF;

  ZEBDbBinary() = default;
  // Lengths outside 0..kMaxLength or null bytes give an empty byte string.
  ZEBDbBinary(int length, const unsigned char* bytes);

  std::uint16_t getLength() const noexcept { return static_cast<std::uint16_t>(bytes_.size()); }
  const unsigned char* getArray() const noexcept {
    return bytes_.empty() ? nullptr : bytes_.data();
  }
  unsigned char operator[](int index) const { return bytes_.at(static_cast<std::size_t>(index)); }
  // E_INVALIDARG (unchanged) for a length outside 0..kMaxLength; E_OUTOFMEMORY (unchanged) when
  // memory cannot be had.
  HRESULT Resize(int length);
  // Replace the bytes; E_INVALIDARG (unchanged) when they do not fit a 16-bit length,
  // E_OUTOFMEMORY (unchanged) when memory cannot be had.
  HRESULT Assign(int length, const unsigned char* bytes);

  friend bool operator==(const ZEBDbBinary& a, const ZEBDbBinary& b) {
    return a.bytes_ == b.bytes_;
  }

 private:
  std::vector<unsigned char> bytes_;
};

// A date: a signed 64-bit count of seconds since 1970-01-01 00:00:00 UTC.
class ZEB_PLATFORM_API ZEBTime {
 public:
  ZEBTime() = default;  // 1970-01-01 00:00:00 UTC
  explicit ZEBTime(std::int64_t seconds) noexcept : seconds_(seconds) {}

  std::int64_t Gettime_t() const noexcept { return seconds_; }
  void Settime_t(std::int64_t seconds) noexcept { seconds_ = seconds; }

  friend bool operator==(const ZEBTime& a, const ZEBTime& b) { return a.seconds_ == b.seconds_; }

 private:
  std::int64_t seconds_ = 0;
};
