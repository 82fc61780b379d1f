// SPDX-License-Identifier: MIT
// Shared pieces of the fuzz targets: a reader that turns the fuzzer's bytes
// into values, a check that stops the run with a message, and host buffers
// allocated to exactly the size a request promises, so that AddressSanitizer
// reports the first byte written or read past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz {

// Stops the run: libFuzzer keeps the input that got here as a crash.
[[noreturn]] inline void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) ::fuzz::fail(__FILE__, __LINE__, #condition);                            \
    } while (0)

// Reads values from the front of the input, little-endian; once the input is
// used up every value reads as zero and every byte run as empty.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    size_t remaining() const { return size_ - at_; }

    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(u8()) << (8 * i);
        return v;
    }
    uint64_t u64() {
        const uint64_t lo = u32();
        return lo | (static_cast<uint64_t>(u32()) << 32);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        const uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double f64() {
        const uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Up to n bytes, fewer when the input runs out.
    std::vector<uint8_t> bytes(size_t n) {
        const size_t take = n < remaining() ? n : remaining();
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + take);
        at_ += take;
        return out;
    }
    // Everything that is left.
    std::vector<uint8_t> rest() { return bytes(remaining()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A host buffer of exactly `size` bytes on the heap (a zero-sized one is a
// valid pointer that owns no byte), so any access past it is reported.
class HostBuffer {
public:
    explicit HostBuffer(size_t size, uint8_t fill = 0) : size_(size) {
        // Under AddressSanitizer malloc(0) gives a pointer that owns no byte.
        data_ = static_cast<uint8_t*>(std::malloc(size));
        if (!data_) std::abort();
        if (size) std::memset(data_, fill, size);
    }
    explicit HostBuffer(const std::vector<uint8_t>& content) : HostBuffer(content.size()) {
        if (!content.empty()) std::memcpy(data_, content.data(), content.size());
    }
    ~HostBuffer() { std::free(data_); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    uint8_t* data() { return data_; }
    char* text() { return reinterpret_cast<char*>(data_); }
    size_t size() const { return size_; }
    std::vector<uint8_t> snapshot() const { return std::vector<uint8_t>(data_, data_ + size_); }

private:
    uint8_t* data_;
    size_t size_;
};

// Length of a text within the first `limit` bytes; `limit` when no NUL is there.
inline size_t boundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return n;
}

inline uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

} // namespace fuzz
