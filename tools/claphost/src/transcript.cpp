// SPDX-License-Identifier: MIT
#include <cstdio>
#include <sstream>

#include "kresl5/claphost.h"

namespace kresl5::host {

namespace {

// Builds the text report on one CLAP file in a single pass: the entry and factory first, then the
// descriptors, then an instance created from the same module for parameters, ports, latency, tail
// and saved state. The small helpers turn strings, port flags and numbers into fixed forms, so
// nulls and empty sets still print something. An empty return means failure, which main tests for,
// so a successful run returns a non-empty text. The module is opened before the instance and
// outlives it, since locals are destroyed in reverse order.
std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "(null)"; }

// Bits missing from the table are ignored, so a value with only such bits reads "none". Main and
// 64-bit together give "main 64-bit".
std::string portFlags(uint32_t flags) {
    std::string out;
    const std::pair<uint32_t, const char*> names[] = {
        {CLAP_AUDIO_PORT_IS_MAIN, "main"},
        {CLAP_AUDIO_PORT_SUPPORTS_64BITS, "64-bit"},
        {CLAP_AUDIO_PORT_PREFERS_64BITS, "prefers-64-bit"},
        {CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE, "common-sample-size"}};
    for (const auto& [bit, name] : names)
        if (flags & bit) out += std::string(out.empty() ? "" : " ") + name;
    return out.empty() ? "none" : out;
}

std::string number(double v) {
    // Nine significant digits with sign, point and exponent stay well under 32 characters; 0.1
    // prints as "0.1" and a third as "0.333333333".
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

} // namespace

std::string transcript(const std::string& path, std::string& error) {
    auto module = ClapModule::open(path, error);
    if (!module) return {};
    std::ostringstream out;
    const clap_plugin_entry_t& e = module->entry();
    out << "file           " << path << "\n";
    out << "entry version  " << e.clap_version.major << "." << e.clap_version.minor << "."
        << e.clap_version.revision << "\n";
    const clap_plugin_factory_t* f = module->factory();
    if (!f) {
        error = "the entry offers no plug-in factory";
        return {};
    }
    const uint32_t count = f->get_plugin_count(f);
    out << "plug-ins       " << count << "\n";
    for (uint32_t i = 0; i < count; ++i) {
        const clap_plugin_descriptor_t* d = f->get_plugin_descriptor(f, i);
        // A null descriptor leaves a gap in the printed indices, while the count above stays as
        // the factory reported it.
        if (!d) continue;
        out << "descriptor     " << i << "\n";
        out << "  id           " << quoted(d->id) << "\n";
        out << "  name         " << quoted(d->name) << "\n";
        out << "  vendor       " << quoted(d->vendor) << "\n";
        out << "  version      " << quoted(d->version) << "\n";
        out << "  description  " << quoted(d->description) << "\n";
        // One space shorter than the other labels, because each feature brings its own leading
        // space. The array ends at a null pointer, and a null array prints no features.
        out << "  features    ";
        for (const char* const* feature = d->features; feature && *feature; ++feature)
            out << " " << *feature;
        out << "\n";
    }
    auto instance = ClapInstance::create(*module, error);
    if (!instance) return {};
    if (const clap_plugin_params_t* p = instance->params()) {
        const uint32_t n = p->count(instance->plugin());
        out << "parameters     " << n << "\n";
        for (uint32_t i = 0; i < n; ++i) {
            clap_param_info_t info{};
            if (!p->get_info(instance->plugin(), i, &info)) continue;
            char line[512];
            // The strings made by number() and text() are temporaries that live until this whole
            // statement ends, so their c_str() pointers stay valid during the call.
            std::snprintf(line, sizeof line, "  %u %-8s min %s max %s default %s%s text \"%s\"\n",
                          info.id, info.name, number(info.min_value).c_str(),
                          number(info.max_value).c_str(), number(info.default_value).c_str(),
                          (info.flags & CLAP_PARAM_IS_AUTOMATABLE) ? " automatable" : "",
                          instance->text(info.id, instance->value(info.id)).c_str());
            out << line;
        }
    } else {
        out << "parameters     (no params extension)\n";
    }
    if (const clap_plugin_audio_ports_t* a = instance->audioPorts()) {
        for (bool input : {true, false}) {
            const uint32_t n = a->count(instance->plugin(), input);
            for (uint32_t i = 0; i < n; ++i) {
                clap_audio_port_info_t info{};
                if (!a->get(instance->plugin(), i, input, &info)) continue;
                out << (input ? "input port     " : "output port    ") << info.id << " \""
                    << info.name << "\" " << info.channel_count << " channels "
                    << (info.port_type ? info.port_type : "(no type)") << " flags "
                    << portFlags(info.flags) << " in-place pair " << info.in_place_pair << "\n";
            }
        }
    }
    for (const char* id : {CLAP_EXT_LATENCY, CLAP_EXT_TAIL}) {
        // The CLAP latency and tail structs each hold one get function taking the plug-in and
        // returning a uint32_t, so the latency type serves to read both.
        const auto* ext = instance->extension<clap_plugin_latency_t>(id);
        out << (id == CLAP_EXT_LATENCY ? "latency        " : "tail           ")
            << (ext ? std::to_string(ext->get(instance->plugin())) : "(none)") << "\n";
    }
    const std::vector<unsigned char> state = instance->save();
    out << "state          " << state.size() << " bytes:";
    for (size_t i = 0; i < state.size(); ++i) {
        char hex[4];
        // The bytes are unsigned, so 0xF0 widens to 240 and prints as two digits; a signed char
        // would widen to a negative number and print eight.
        std::snprintf(hex, sizeof hex, "%02X", state[i]);
        // A wider gap opens each group of four: five bytes print as "  00 01 02 03  04".
        out << (i % 4 == 0 ? "  " : " ") << hex;
    }
    out << "\n";
    // Read last, so what the host recorded during the steps above is already in these numbers.
    out << "host calls     " << instance->hostRecord().extensionQueries << " extension queries, "
        << instance->hostRecord().requests << " requests\n";
    return out.str();
}

} // namespace kresl5::host
