// SPDX-License-Identifier: MIT
// Text handed to a host: copied with an explicit limit and terminated.
#pragma once

#include <cstddef>

namespace kresl5::core {

// Copies src into dst, cut to at most maxChars characters, and fills the rest
// of dst with NULs up to and including dst[maxChars]: exactly maxChars + 1
// units are written, so a buffer of maxChars + 1 is never overrun and always
// ends in a NUL. The characters are taken as they are (ASCII texts here);
// Char may be wider than char for hosts that take UTF-16. A null src writes
// the empty text.
template <typename Char>
void copyText(Char* dst, const char* src, size_t maxChars) {
    size_t i = 0;
    for (; src && i < maxChars && src[i] != '\0'; ++i)
        dst[i] = static_cast<Char>(static_cast<unsigned char>(src[i]));
    for (; i <= maxChars; ++i) dst[i] = Char(0);
}

} // namespace kresl5::core
