#include "engine/shared_library.h"

#include <dlfcn.h>

#include <chrono>

#include "engine/log.h"

namespace eng {

SharedLibrary::SharedLibrary(std::vector<std::string> names, std::function<void(Handle)> initialise)
    : names_(std::move(names)), initialise_(std::move(initialise)) {}

SharedLibrary::~SharedLibrary() {
  // The library stays mapped: its code may still be referenced by objects that outlive this one
  // (static destructors, threads of the library itself). Only a preload in flight is waited for.
  std::lock_guard<std::mutex> lock(mutex_);
  if (pending_.valid()) pending_.wait();
}

SharedLibrary::Result SharedLibrary::OpenFirst(const std::vector<std::string>& names,
                                               const std::function<void(Handle)>& initialise) {
  Result result;
  for (const std::string& name : names) {
    // Local symbols: nothing else in the process resolves against it by accident.
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      result.handle = handle;
      result.error.clear();
      if (initialise) initialise(handle);
      return result;
    }
    const char* why = dlerror();
    if (!result.error.empty()) result.error += "; ";
    result.error += why ? why : name + ": cannot be opened";
  }
  if (names.empty()) result.error = "no library name given";
  return result;
}

void SharedLibrary::Preload() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (done_ || pending_.valid()) return;
  pending_ = std::async(std::launch::async, [this] { return OpenFirst(names_, initialise_); });
}

bool SharedLibrary::Ready() {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_ || !pending_.valid() || pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

bool SharedLibrary::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!done_) {
    Result result = pending_.valid() ? pending_.get() : OpenFirst(names_, initialise_);
    done_ = true;
    handle_ = result.handle;
    error_ = std::move(result.error);
    if (!handle_) LogError("Cannot open the shared library " + (names_.empty() ? std::string("?") : names_.front()) + ": " + error_);
  }
  return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) {
  if (!Open()) return nullptr;
  return dlsym(handle_, name);
}

void* SharedLibrary::SymbolIn(Handle handle, const char* name) { return handle ? dlsym(handle, name) : nullptr; }

}  // namespace eng
