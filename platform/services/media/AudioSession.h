#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace platform::services {

// What the application means to do with sound; the stand-in only records it.
enum class AudioSessionCategory { ambient, soloAmbient, playback, record, playAndRecord };
enum class AudioSessionMode { standard, moviePlayback, spokenAudio };

// The process's audio session: the category the application declares before it plays media.
// The desktop mixes every application's sound, so the stand-in accepts any category unless a
// refusal has been set (fault injection, as a device that denies the change). Thread-safe.
class AudioSession {
 public:
  // Created on first use and never destroyed.
  static AudioSession& shared();

  // Sets the category and mode (no options). Returns the refusal's reason, changing nothing,
  // while a refusal is set; none on success.
  std::optional<std::string> setCategory(AudioSessionCategory category, AudioSessionMode mode = AudioSessionMode::standard);
  AudioSessionCategory category() const;
  AudioSessionMode mode() const;

  // While set, every setCategory is refused with `reason`; none restores acceptance.
  void setRefusal(std::optional<std::string> reason);

 private:
  AudioSession() = default;

  mutable std::mutex mutex_;
  AudioSessionCategory category_ = AudioSessionCategory::soloAmbient;
  AudioSessionMode mode_ = AudioSessionMode::standard;
  std::optional<std::string> refusal_;
};

}  // namespace platform::services
