// SPDX-License-Identifier: MIT
/* rs204: the mark on every function the library exports.  The library is built with hidden
 * visibility, so only what carries RS204_API is part of its shared object's interface. */
#ifndef RS204_EXPORT_H
#define RS204_EXPORT_H

#if defined(_WIN32) && defined(RS204_SHARED_BUILD)
#define RS204_API __declspec(dllexport)
#elif defined(__GNUC__) || defined(__clang__)
#define RS204_API __attribute__((visibility("default")))
#else
#define RS204_API
#endif

#endif
