#include "platform/services/media/FfmpegLibraries.h"

#include <dlfcn.h>

#include <string>

#include "platform/runtime/DebugLog.h"

namespace platform::services {
namespace {

#define WRENFOLD_TEXT(x) #x
#define WRENFOLD_SONAME(library, major) "lib" library ".so." WRENFOLD_TEXT(major)

FfmpegLibraries* load() {
  // The versions the program was built against; each library brings those it needs itself.
  void* handles[] = {
      dlopen(WRENFOLD_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
      dlopen(WRENFOLD_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
      dlopen(WRENFOLD_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
      dlopen(WRENFOLD_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
  };
  auto find = [&](const char* name) -> void* {
    for (void* handle : handles) {
      if (!handle) continue;
      if (void* symbol = dlsym(handle, name)) return symbol;
    }
    return nullptr;
  };
  auto* libraries = new FfmpegLibraries();
  bool complete = true;
#define WRENFOLD_FFMPEG_RESOLVE(name)                                           \
  libraries->name = reinterpret_cast<decltype(libraries->name)>(find(#name)); \
  if (!libraries->name) {                                                     \
    DebugLog::write("FFmpeg: no function", #name, "in its libraries");        \
    complete = false;                                                         \
  }
  WRENFOLD_FFMPEG_FUNCTIONS(WRENFOLD_FFMPEG_RESOLVE)
#undef WRENFOLD_FFMPEG_RESOLVE
  if (!complete) {
    delete libraries;
    return nullptr;
  }
  libraries->av_log_set_level(AV_LOG_QUIET);
  return libraries;
}

}  // namespace

const FfmpegLibraries* FfmpegLibraries::get() {
  static const FfmpegLibraries* libraries = load();
  return libraries;
}

}  // namespace platform::services
