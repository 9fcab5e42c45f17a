/*
 * Parses the ad service's JSON configuration into AdServiceConfig member by member. Each default
 * is kept when a member is absent or of the wrong type. It also checks ad unit identifiers against
 * a fixed textual form.
 */
#include "platform/services/ads/AdServiceConfig.h"

#include <cctype>

#include "platform/json/JsonFile.h"
#include "platform/json/JsonValue.h"
#include "platform/runtime/DebugLog.h"

namespace platform::services {
namespace {

bool allDigits(const std::string& text, size_t from, size_t count) {
  // A run that would reach past the end is rejected, so callers need not check the length first.
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i) {
    // The cast to unsigned char keeps std::isdigit defined for bytes above 127.
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

}  // namespace

bool AdServiceConfig::isValidUnitId(const std::string& unitId) {
  static const std::string prefix = "ca-app-pub-";
  // The total length, 11 + 16 + 1 + 10 = 38, is checked first, which keeps the later index and
  // digit checks in bounds.
  return unitId.size() == prefix.size() + 16 + 1 + 10 && unitId.compare(0, prefix.size(), prefix) == 0 &&
         allDigits(unitId, prefix.size(), 16) && unitId[prefix.size() + 16] == '/' &&
         allDigits(unitId, prefix.size() + 17, 10);
}

AdServiceConfig AdServiceConfig::load(const std::filesystem::path& file) {
  AdServiceConfig config;
  const auto parsed = json::readJsonFile(file);
  if (!parsed.ok() || !parsed.value().asObject()) {
    DebugLog::write("Ad service configuration could not be read:", file.string());
    return config;
  }
  const json::Value& root = parsed.value();
  if (auto* id = root.findString("interstitialUnitId")) config.interstitialUnitId = *id;
  if (auto* id = root.findString("bannerUnitId")) config.bannerUnitId = *id;
  // A non-number keeps the current default of 1.5 rather than falling to zero.
  if (auto* delay = root.find("loadDelaySeconds")) config.loadDelaySeconds = delay->exactDouble().value_or(config.loadDelaySeconds);
  if (auto* fail = root.find("failLoads")) config.failLoads = fail->asBool().value_or(false);
  if (auto* fail = root.find("failPresentation")) config.failPresentation = fail->asBool().value_or(false);
  if (auto* ads = root.find("houseAds"); ads && ads->asArray()) {
    for (const auto& ad : *ads->asArray()) {
      const std::string* image = ad.findString("image");
      const std::string* bannerImage = ad.findString("bannerImage");
      const std::string* link = ad.findString("link");
      if (!image || !bannerImage || !link) {
        DebugLog::write("Ad service configuration: a house ad without its images or link is left out");
        continue;
      }
      // The brace order follows HouseAd's members (image, link, bannerImage), not the order in
      // which they were read.
      config.houseAds.push_back({*image, *link, *bannerImage});
    }
  }
  return config;
}

}  // namespace platform::services
