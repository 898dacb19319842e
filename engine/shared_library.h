#pragma once
// A shared library opened at run time instead of at exec. Libraries that only some paths need (the
// mixer, the HTTP client, each with a long tail of their own dependencies) then cost the start
// nothing: Preload opens one on a worker thread while the window comes up, and the first use waits
// for that, or opens it there and then when no preload ran.
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace eng {

class SharedLibrary {
 public:
  using Handle = void*;
  // The file names to try, in order (sonames: "libcurl.so.4"). `initialise` runs once right after
  // the library opened, on the thread that opened it (a preload's worker, then, before anything
  // else can use the library): a library's global set-up belongs there.
  explicit SharedLibrary(std::vector<std::string> names, std::function<void(Handle)> initialise = nullptr);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Starts opening the library on a worker thread; nothing when it is open or opening already.
  void Preload();
  // Whether Open would answer without waiting: no preload runs (any more).
  bool Ready();
  // Whether the library is open, waiting for a preload in flight and opening it now when none
  // ran. False when no name opens (logged once, with the loader's reason).
  bool Open();
  // The address of an exported symbol; null when the library is not open or lacks it.
  void* Symbol(const char* name);
  // The same for a handle given to `initialise`.
  static void* SymbolIn(Handle handle, const char* name);
  // The loader's reason when no name opened; empty otherwise.
  const std::string& Error() const { return error_; }

 private:
  struct Result {
    void* handle = nullptr;
    std::string error;
  };
  static Result OpenFirst(const std::vector<std::string>& names, const std::function<void(Handle)>& initialise);

  std::vector<std::string> names_;
  std::function<void(Handle)> initialise_;
  std::mutex mutex_;
  std::future<Result> pending_;
  bool done_ = false;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace eng
