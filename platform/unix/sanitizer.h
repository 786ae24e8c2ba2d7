// ZVR_ADDRESS_SANITIZER is 1 in builds under the address sanitizer (either
// compiler's way of saying so): only they define the runtime's hooks.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZVR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZVR_ADDRESS_SANITIZER)
#define ZVR_ADDRESS_SANITIZER 1
#endif
