// Result codes, interface ids and the export macro of the platform.
//
// Every operation of the platform and of the components built on it reports through a 32-bit
// signed result code: zero and positive values are successes, negative values failures.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>

#if defined(_WIN32)
#define ZEB_PLATFORM_API __declspec(dllexport)
#else
#define ZEB_PLATFORM_API __attribute__((visibility("default")))
#endif

using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// A failure the operation has no code for: an exception that no published entry point lets out.
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// The entity was deleted through a transaction or its session was closed.
inline constexpr HRESULT E_ZEB_ENTITY_DELETED = static_cast<HRESULT>(0x8004D001u);

// The 8-bit boolean of attribute values: zero is false.
using ZEBBoolean = unsigned char;

inline constexpr bool SUCCEEDED(HRESULT result) {
  return result >= 0;
}
inline constexpr bool FAILED(HRESULT result) {
  return result < 0;
}

// A 16-byte identifier of an interface or a class.
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
  }
};
static_assert(sizeof(GUID) == 16, "an interface id is 16 bytes");

using IID = GUID;
using CLSID = GUID;

struct ZEBGuidHash {
  std::size_t operator()(const GUID& id) const noexcept {
    std::uint64_t halves[2];
    std::memcpy(halves, &id, sizeof halves);
    return std::hash<std::uint64_t>{}(halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ull));
  }
};
