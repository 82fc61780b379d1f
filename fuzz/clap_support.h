// SPDX-License-Identifier: MIT
// The host side of the CLAP targets: one plug-in instance created through
// the library's clap_entry and its factory, the way a host creates it, and
// host records (event lists, streams) whose every byte is exactly as large
// as it claims, so that AddressSanitizer reports any read past them.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "clap_abi.h"
#include "fuzz_support.h"

extern "C" const clap_plugin_entry_t clap_entry;

namespace fuzz::clap {

class Instance {
public:
    Instance() {
        FUZZ_CHECK(clap_entry.init("Kresl5.clap"));
        const auto* factory = static_cast<const clap_plugin_factory_t*>(
            clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        FUZZ_CHECK(factory);
        host_.clap_version = CLAP_VERSION;
        host_.name = host_.vendor = host_.url = host_.version = "fuzz";
        host_.get_extension = [](const clap_host_t*, const char*) -> const void* {
            return nullptr;
        };
        host_.request_restart = host_.request_process =
            host_.request_callback = [](const clap_host_t*) {};
        plugin_ = factory->create_plugin(factory, &host_, "com.oakenpress.kresl5");
        FUZZ_CHECK(plugin_ && plugin_->init(plugin_));
        params_ = static_cast<const clap_plugin_params_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ = static_cast<const clap_plugin_state_t*>(
            plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        FUZZ_CHECK(params_ && state_);
    }
    ~Instance() {
        plugin_->destroy(plugin_);
        clap_entry.deinit();
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_plugin_params_t& params() const { return *params_; }
    const clap_plugin_state_t& state() const { return *state_; }

    double value(clap_id id) const {
        double v = -1.0;
        FUZZ_CHECK(params_->get_value(plugin_, id, &v));
        return v;
    }
    // Every stored value is one the plug-in can hold: within 0 to 1, no NaN,
    // a 32-bit float.
    void checkValues() const {
        for (clap_id i = 0; i < 6; ++i) {
            const double v = value(i);
            FUZZ_CHECK(v >= 0.0 && v <= 1.0);
            FUZZ_CHECK(static_cast<double>(static_cast<float>(v)) == v);
        }
    }

    std::vector<uint8_t> save() const {
        std::vector<uint8_t> out;
        const clap_ostream_t stream{
            &out, [](const clap_ostream_t* s, const void* data, uint64_t n) -> int64_t {
                auto* to = static_cast<std::vector<uint8_t>*>(s->ctx);
                const auto* from = static_cast<const uint8_t*>(data);
                to->insert(to->end(), from, from + n);
                return static_cast<int64_t>(n);
            }};
        FUZZ_CHECK(state_->save(plugin_, &stream));
        return out;
    }

private:
    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
};

// An event list of records each in a heap block of exactly its claimed size
// (at least a header's).
class Events {
public:
    Events() : input_{this, size, get} {}
    void add(const std::vector<uint8_t>& record) {
        records_.push_back(std::make_unique<HostBuffer>(record));
    }
    const clap_input_events_t* input() const { return &input_; }

private:
    static uint32_t size(const clap_input_events_t* list) {
        return static_cast<uint32_t>(static_cast<const Events*>(list->ctx)->records_.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* list, uint32_t index) {
        const auto& records = static_cast<const Events*>(list->ctx)->records_;
        if (index >= records.size()) return nullptr;
        return reinterpret_cast<const clap_event_header_t*>(records[index]->data());
    }
    std::vector<std::unique_ptr<HostBuffer>> records_;
    clap_input_events_t input_;
};

} // namespace fuzz::clap
