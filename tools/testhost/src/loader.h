// Loads a shared library by path and looks up exported functions: the one
// place where the host touches the operating system.
#pragma once

#include <memory>
#include <string>

namespace kresl5::host {

class Library {
public:
    // Null with error set when the library cannot be loaded. The path is
    // UTF-8 on every system.
    static std::unique_ptr<Library> open(const std::string& path, std::string& error);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The address of an exported function, or null.
    void* symbol(const char* name) const;

private:
    explicit Library(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace kresl5::host
