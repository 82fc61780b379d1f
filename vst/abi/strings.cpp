/*
 * Fills caller-supplied text buffers by bounded copy or the core's float formatting.
 */
#include "audio_effect.h"
#include "kresl5/core/parameters.h"

namespace kresl5::vst {

void copyText(char* dst, const char* src, size_t maxChars) {
    size_t i = 0;
    for (; i < maxChars && src[i] != '\0'; ++i) dst[i] = src[i];
    // Writes through dst[maxChars], so a limit of 8 needs 9 bytes.
    for (; i <= maxChars; ++i) dst[i] = '\0';
}

void float2string(float value, char* text, VstInt32 maxLen) {
    core::displayText(value, text, maxLen);
}

} // namespace kresl5::vst
