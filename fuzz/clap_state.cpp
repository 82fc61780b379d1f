// SPDX-License-Identifier: MIT
// State loads from a stream of any bytes, handed over in pieces of any size,
// failing or ending at any point.
//
// Input: one byte for the largest piece per read (0 means all at once), one
// byte for where the stream fails (255: never; otherwise reads fail once that
// many bytes went), then the stream's bytes.
//
// Checked: the plug-in never asks for or reads past what it is given; a load
// answers true exactly when 24 bytes arrived, and then each value is the
// stream's value clamped into 0 to 1 (a NaN as the default); otherwise every
// value is as before; the state saved afterwards loads back unchanged.
#include "clap_support.h"

namespace {

struct Source {
    const std::vector<uint8_t>* bytes;
    size_t at, piece, failAt;
};

int64_t readSource(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* s = static_cast<Source*>(stream->ctx);
    if (s->at >= s->failAt) return -1;
    size_t n = s->bytes->size() - s->at;
    if (n > size) n = static_cast<size_t>(size);
    if (n > s->piece) n = s->piece;
    if (n > s->failAt - s->at) n = s->failAt - s->at;
    // The plug-in's buffer must hold what it asked for: touch its last byte.
    if (size) static_cast<uint8_t*>(buffer)[size - 1] = 0xEE;
    if (n) std::memcpy(buffer, s->bytes->data() + s->at, n);
    s->at += n;
    return static_cast<int64_t>(n);
}

float expected(float v, int32_t index) {
    if (std::isnan(v)) return (index == 2 || index == 4) ? 0.0f : 1.0f;
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t piece = in.u8();
    const uint8_t fail = in.u8();
    const std::vector<uint8_t> bytes = in.rest();

    fuzz::clap::Instance instance;
    const std::vector<uint8_t> before = instance.save();
    Source source{&bytes, 0, piece ? piece : SIZE_MAX, fail == 255 ? SIZE_MAX : fail};
    const clap_istream_t stream{&source, readSource};
    const bool loaded = instance.state().load(instance.plugin(), &stream);
    const bool whole = bytes.size() >= 24 && source.failAt >= 24;
    FUZZ_CHECK(loaded == whole);
    FUZZ_CHECK(source.at <= 24);
    if (loaded) {
        for (int32_t i = 0; i < 6; ++i) {
            float v;
            std::memcpy(&v, bytes.data() + 4 * i, 4);
            FUZZ_CHECK(instance.value(static_cast<clap_id>(i)) == expected(v, i));
        }
    } else {
        FUZZ_CHECK(instance.save() == before);
    }
    instance.checkValues();

    const std::vector<uint8_t> saved = instance.save();
    FUZZ_CHECK(saved.size() == 24);
    Source again{&saved, 0, SIZE_MAX, SIZE_MAX};
    const clap_istream_t stream2{&again, readSource};
    FUZZ_CHECK(instance.state().load(instance.plugin(), &stream2));
    FUZZ_CHECK(instance.save() == saved);
    return 0;
}
