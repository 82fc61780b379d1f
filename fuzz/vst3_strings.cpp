// SPDX-License-Identifier: MIT
// The controller's text operations: getParamValueByString with any UTF-16
// text (terminated, in a buffer of exactly its length), and
// getParamStringByValue with any parameter id and any value.
//
// Input: the parameter id (4 bytes), the value (8 bytes), then the text's
// 16-bit units.
//
// Checked: a text that reads as a number gives a normalised value (0 to 1,
// exactly a 32-bit float); one that does not leaves the value alone; an id
// outside 0 to 5 is refused. The display text of any value is plain ASCII,
// terminated within the String128, and reads back as a value; the texts are
// rounded, so that value may differ from the one shown (0.99999 shows as
// "-0.00 dB", which reads as 1), but its own text reads back as itself.
#include <cstring>
#include <vector>

#include "vst3_support.h"

using namespace fuzz::vst3;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const uint32_t id = in.u32();
    const double value = in.f64();
    std::vector<char16> text;
    while (in.remaining() >= 2) text.push_back(static_cast<char16>(in.u16()));
    // The host's text ends at its first NUL or at the end of the input.
    size_t length = 0;
    while (length < text.size() && text[length] != 0) ++length;
    text.resize(length);
    text.push_back(0);

    auto effect = makeEffect();
    IEditController* c = effect->controller();
    const bool valid = id < 6;

    double read = -5.0;
    const tresult r = c->vtbl->getParamValueByString(c, id, text.data(), &read);
    if (!valid) {
        FUZZ_CHECK(r == kInvalidArgument && read == -5.0);
    } else if (r == kResultOk) {
        FUZZ_CHECK(inRange(read) && static_cast<double>(static_cast<float>(read)) == read);
    } else {
        FUZZ_CHECK(r == kResultFalse && read == -5.0);
    }

    String128 shown;
    std::memset(shown, 0xAA, sizeof shown);
    const tresult s = c->vtbl->getParamStringByValue(c, id, value, shown);
    if (!valid) {
        FUZZ_CHECK(s == kInvalidArgument);
        return 0;
    }
    FUZZ_CHECK(s == kResultOk);
    size_t n = 0;
    while (n < 128 && shown[n] != 0) {
        FUZZ_CHECK(shown[n] < 0x80);
        ++n;
    }
    FUZZ_CHECK(n >= 1 && n < 128);
    double back = -5.0;
    FUZZ_CHECK(c->vtbl->getParamValueByString(c, id, shown, &back) == kResultOk);
    // One trip settles: the text of the value read back reads back as that
    // same value.
    String128 again;
    FUZZ_CHECK(c->vtbl->getParamStringByValue(c, id, back, again) == kResultOk);
    double settled = -5.0;
    FUZZ_CHECK(c->vtbl->getParamValueByString(c, id, again, &settled) == kResultOk);
    FUZZ_CHECK(settled == back);
    return 0;
}
