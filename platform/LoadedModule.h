// A shared module opened while the program runs (the front ends of the tray programs, which
// bring the GUI libraries with them). The object owns the loader's handle; main thread.
#pragma once

#include <memory>
#include <string>

namespace quillbox::platform {

class LoadedModule {
  public:
    // Opens the module file at path (no search along library paths). A file that another user
    // could have put there or changed (owned by neither this user nor root, or writable by
    // others) is refused. Nothing, with the reason in error, when it cannot be loaded; the
    // loader's own text names the file and what is missing.
    static std::unique_ptr<LoadedModule> Open(const std::string& path, std::string& error);

    // Closes the handle. The code stays mapped (the libraries a front end brings may leave
    // threads and exit handlers behind that must not outlive their code).
    ~LoadedModule();
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // The address of the exported function name, or nullptr with the reason in error.
    void* Function(const char* name, std::string& error) const;

    // Only Open makes one.
    class OpenedKey {
        friend class LoadedModule;
        OpenedKey() = default;
    };
    LoadedModule(OpenedKey, void* handle) : handle_(handle) {}

  private:
    void* handle_;
};

}  // namespace quillbox::platform
