#include "platform/LoadedModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Path.h"

namespace quillbox::platform {

namespace {

std::string LoaderError(const std::string& fallback) {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::Open(const std::string& path, std::string& error) {
    const std::string native = ToNativePath(path);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        error = native + ": " + std::strerror(errno);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = native + ": not a file";
        return nullptr;
    }
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & S_IWOTH) != 0) {
        error = native + ": refused, the file belongs to another user or others may change it";
        return nullptr;
    }
    ::dlerror();
    void* handle = ::dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        error = LoaderError(native + ": cannot be loaded");
        return nullptr;
    }
    return std::make_unique<LoadedModule>(OpenedKey{}, handle);
}

LoadedModule::~LoadedModule() {
    ::dlclose(handle_);
}

void* LoadedModule::Function(const char* name, std::string& error) const {
    ::dlerror();
    void* address = ::dlsym(handle_, name);
    if (address == nullptr) {
        error = LoaderError(std::string(name) + ": not found");
    }
    return address;
}

}  // namespace quillbox::platform
