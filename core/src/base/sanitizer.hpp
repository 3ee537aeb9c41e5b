// Whether this build runs under AddressSanitizer, whose allocator replaces
// ours: memory tuning is skipped there so that its checks see every buffer.
#pragma once

namespace zintavel {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace zintavel
