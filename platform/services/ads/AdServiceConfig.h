#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform::services {

// One house ad: its artwork for each size it is shown at, packaged images named in
// resources/ads/ (`image` 320 × 480 for a full-screen page, `bannerImage` 320 × 50 for a
// banner), and the address it leads to.
struct HouseAd {
  std::string image;
  std::string link;
  std::string bannerImage;
};

// The packaged configuration of the local ad service, resources/ads/ads-config.json:
//   {"interstitialUnitId": "ca-app-pub-…/…", "bannerUnitId": "ca-app-pub-…/…",
//    "loadDelaySeconds": 1.5, "failLoads": false, "failPresentation": false,
//    "houseAds": [{"image": "house-wrenfold", "bannerImage": "house-wrenfold-banner",
//                  "link": "https://…"}]}
struct AdServiceConfig {
  std::string interstitialUnitId;
  std::string bannerUnitId;
  double loadDelaySeconds = 1.5;
  bool failLoads = false;
  bool failPresentation = false;
  std::vector<HouseAd> houseAds;

  // Reads the file; a missing or malformed file (or member) keeps the defaults above, with
  // empty unit identifiers and no house ads, and writes a debug line. A house ad without
  // both images or its link is left out, with a debug line.
  static AdServiceConfig load(const std::filesystem::path& file);
  // Whether `unitId` has the form of an ad unit: "ca-app-pub-", 16 digits, "/", 10 digits.
  static bool isValidUnitId(const std::string& unitId);
};

}  // namespace platform::services
