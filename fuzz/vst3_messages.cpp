// SPDX-License-Identifier: MIT
// Messages that a host (or anything holding the component's connection
// point) hands to the component's notify: any id, any attributes of any id,
// type and value, or none.
//
// Input: one byte choosing the message id (even: the value message's id, odd:
// the text that follows, up to 40 bytes with its length first), then
// attributes until the input ends: a byte with the type (bit 0: float, else
// integer) and the id (bits 1-2: "id", "value", "ID", or a text of up to 40
// bytes with its length first), then 8 bytes of value.
//
// Checked: notify answers kResultOk exactly for the value message with an
// integer "id" of a parameter and a float "value"; the state saved after it
// then holds that value as the component stores it (clamped, a NaN the
// default), and every other value as before; anything else changes nothing
// and answers kResultFalse. A null message answers kInvalidArgument.
#include <cstring>
#include <string>

#include "vst3_support.h"

namespace {

std::string textFrom(fuzz::Reader& in) {
    const std::vector<uint8_t> b = in.bytes(in.u8() % 41);
    return std::string(b.begin(), b.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz::vst3;
    fuzz::Reader in(data, size);
    auto effect = makeEffect();
    void* obj = nullptr;
    FUnknown* component = asUnknown(effect->component());
    FUZZ_CHECK(component->vtbl->queryInterface(
                   component, reinterpret_cast<const char*>(kIConnectionPointIid.bytes), &obj) ==
               kResultOk);
    auto* point = static_cast<IConnectionPoint*>(obj);
    FUZZ_CHECK(point->vtbl->notify(point, nullptr) == kInvalidArgument);

    IMessage* message = Message::create();
    FUZZ_CHECK(message != nullptr);
    const std::string id = in.u8() % 2 == 0 ? std::string("kresl5.value") : textFrom(in);
    message->vtbl->setMessageID(message, id.c_str());
    IAttributeList* attributes = message->vtbl->getAttributes(message);
    while (!in.empty()) {
        const uint8_t kind = in.u8();
        const bool isFloat = kind & 1;
        const char* names[] = {"id", "value", "ID"};
        const std::string name = (kind >> 1) % 4 < 3 ? names[(kind >> 1) % 4] : textFrom(in);
        const uint64_t bits = in.u64();
        if (isFloat) {
            double v;
            std::memcpy(&v, &bits, sizeof v);
            attributes->vtbl->setFloat(attributes, name.c_str(), v);
        } else {
            attributes->vtbl->setInt(attributes, name.c_str(), static_cast<int64>(bits));
        }
    }
    int64 index = 0;
    double value = 0.0;
    const bool hasIndex = attributes->vtbl->getInt(attributes, "id", &index) == kResultOk;
    const bool hasValue = attributes->vtbl->getFloat(attributes, "value", &value) == kResultOk;

    const std::vector<uint8_t> before = effect->state();
    const tresult r = point->vtbl->notify(point, message);
    const char* sent = message->vtbl->getMessageID(message); // as far as the id was kept
    const bool known = sent && std::strcmp(sent, "kresl5.value") == 0 && hasIndex && hasValue &&
                       index >= 0 && index < 6;
    FUZZ_CHECK(r == (known ? kResultOk : kResultFalse));
    std::vector<uint8_t> expected = before;
    if (known) {
        const float stored = normalised(static_cast<int32_t>(index), value);
        std::memcpy(expected.data() + 4 * index, &stored, 4);
    }
    FUZZ_CHECK(effect->state() == expected);

    kresl5::vst3::release(message);
    kresl5::vst3::release(point);
    return 0;
}
