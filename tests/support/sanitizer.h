// Whether the program runs with the address sanitizer, asked at run time: the test code compiles alike in every
// build (tests/CMakeLists.txt), and only the sanitizer build links the sanitizer's runtime, whose functions the
// weak references below then find (without it they are null). That build also instruments the core library.
#pragma once

extern "C" int __asan_address_is_poisoned(void const volatile* address) __attribute__((weak));

namespace cltest {

inline bool UnderAddressSanitizer() { return __asan_address_is_poisoned != nullptr; }

// Whether the sanitizer holds the byte at the address closed (false without the sanitizer).
inline bool AddressIsPoisoned(const void* address) {
    return UnderAddressSanitizer() && __asan_address_is_poisoned(address) != 0;
}

}  // namespace cltest
