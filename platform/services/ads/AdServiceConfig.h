#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::services {

// One house ad: a packaged image (a name in resources/ads/) and the address it leads to.
struct HouseAd {
  std::string image;
  std::string link;
};

// The packaged configuration of the local ad service, resources/ads/ads-config.json:
//   {"interstitialUnitId": "ca-app-pub-…/…", "bannerUnitId": "ca-app-pub-…/…",
//    "loadDelaySeconds": 1.5, "failLoads": false, "failPresentation": false,
//    "houseAds": [{"image": "house-wrenfold", "link": "https://…"}]}
struct AdServiceConfig {
  std::string interstitialUnitId;
  std::string bannerUnitId;
  double loadDelaySeconds = 1.5;
  bool failLoads = false;
  bool failPresentation = false;
  std::vector<HouseAd> houseAds;

  // Reads the file; a missing or malformed file (or member) keeps the defaults above, with
  // empty unit identifiers and no house ads, and writes a debug line.
  static AdServiceConfig load(const std::filesystem::path& file);
  // Whether `unitId` has the form of an ad unit: "ca-app-pub-", 16 digits, "/", 10 digits.
  static bool isValidUnitId(const std::string& unitId);
};

}  // namespace platform::services
