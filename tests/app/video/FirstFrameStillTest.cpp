/*
 * Checks how still images are made from videos: the platform's first-frame PNG, the fitting of a
 * PNG to a maximum side, the app's firstFrameExtractor that combines the two, the data address
 * stillImage wraps the bytes in, and the video screen showing the result on its play button after
 * a file is picked. A small helper reads width and height from a PNG header, so sizes can be
 * compared without decoding pixels.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/App/ScreenFactory.h"
#include "app/ViewControllers/Video/FirstFrameStill.h"
#include "app/ViewControllers/Video/VideoChooseViewController.h"
#include "platform/services/media/StillImage.h"
#include "platform/services/media/VideoFile.h"
#include "platform/ui/DocumentPickerController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "platform/web/DataUrl.h"
#include "tests/app/ui/AppResources.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TempDir.h"

namespace wrenfold {
namespace {

namespace ui = platform::ui;

// A video shipped in the source tree; the expected sizes below depend on its first frame being 390
// by 844.
const std::string kVideo = WRENFOLD_SOURCE_DIR "/resources/launch-video.mp4";

// Width and height from a PNG's header; none when the bytes do not start like a PNG.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(const std::string& png) {
  // Twenty-four bytes cover the PNG signature plus the width and height words at offsets 16 and 20
  // of the header chunk; shorter input or another start gives none.
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  auto word = [&](size_t at) {
    uint32_t value = 0;
    // Assembles the word most significant byte first, as PNG stores integers; the unsigned cast
    // keeps bytes above 127 from sign-extending. For example, bytes 00 00 01 86 give 390.
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  return std::make_pair(word(16), word(20));
}

TEST(FirstFrameStillTest, AVideoGivesItsFirstFrameFittedToTheButton) {
  const auto full = platform::services::VideoFile::firstFramePng(kVideo);
  ASSERT_TRUE(full);
  EXPECT_EQ(pngSize(*full), std::make_pair(390u, 844u));

  const auto still = firstFrameExtractor()(kVideo);
  ASSERT_TRUE(still);
  // The extractor fits the frame to a longest side of 600: 844 becomes 600 and 390 × 600 / 844 =
  // 277.25, which becomes 277.
  EXPECT_EQ(pngSize(*still), std::make_pair(277u, 600u));
}

TEST(FirstFrameStillTest, FittingKeepsSmallPicturesAndRejectsWhatIsNotAPng) {
  const auto full = platform::services::VideoFile::firstFramePng(kVideo);
  ASSERT_TRUE(full);
  struct Case {
    std::string bytes;
    int maxSide;
    std::optional<std::pair<uint32_t, uint32_t>> size;
  };
  // With a limit of 844 or 2000, the picture already fits and keeps its size. A limit of 100 gives
  // 46 by 100, since 390 × 100 / 844 ≈ 46.2. A limit of 1 still gives 1 by 1, while a limit of 0
  // is rejected. A PNG cut to 40 bytes is rejected even though its header still parses.
  const Case cases[] = {
      {*full, 844, std::make_pair(390u, 844u)},
      {*full, 2000, std::make_pair(390u, 844u)},
      {*full, 100, std::make_pair(46u, 100u)},
      {*full, 1, std::make_pair(1u, 1u)},
      {*full, 0, std::nullopt},
      {full->substr(0, 40), 100, std::nullopt},
      {"not a picture at all", 100, std::nullopt},
      {"", 100, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto fitted = platform::services::StillImage::fitPng(c.bytes, c.maxSide);
    // Mapping a rejected result to none lets rejection and an expected none compare equal.
    EXPECT_EQ(fitted ? pngSize(*fitted) : std::nullopt, c.size) << c.maxSide << " " << c.bytes.size();
  }
  // A picture that already fits comes back byte for byte unchanged, not re-encoded.
  EXPECT_EQ(platform::services::StillImage::fitPng(*full, 844), *full) << "unchanged when it fits";
}

TEST(FirstFrameStillTest, FilesThatAreNotVideosGiveNoStill) {
  testsupport::TempDir folder;
  // Three inputs that are not videos: a text file, an empty file, and a file that does not exist.
  std::ofstream(folder / "notes.mp4") << "just some text, not a video";
  std::ofstream(folder / "empty.mp4");
  for (const auto& file : {folder / "notes.mp4", folder / "empty.mp4", folder / "missing.mp4"}) {
    EXPECT_FALSE(firstFrameExtractor()(file.string())) << file;
  }
}

TEST(FirstFrameStillTest, TheStillImageCarriesItsBytesInADataAddress) {
  // Lengths 0 to 3 cover every remainder of a byte count divided by three in base64. The last
  // string passes its length explicitly so that its embedded zero byte is kept.
  for (const std::string& png : {std::string(""), std::string("a"), std::string("ab"), std::string("abc"),
                                std::string("\x89PNG\r\n\x1a\n\xff\x00", 10)}) {
    const auto image = stillImage(png);
    ASSERT_EQ(image.kind(), ui::Image::Kind::Loaded);
    EXPECT_EQ(image.data()->mimeType, "image/png");
    // Round trip: decoding the address must give back the media type and the exact bytes.
    const auto decoded = platform::web::decodeDataUrl(image.data()->address);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->mediaType, "image/png");
    EXPECT_EQ(decoded->bytes, png);
  }
}

// The screen with the real extractor: a picked video shows its first frame.
struct VideoStillOnScreenTest : testsupport::MainQueueTest {
  void SetUp() override {
    MainQueueTest::SetUp();
    apptest::usePackagedResources();
  }
};

TEST_F(VideoStillOnScreenTest, APickedVideoShowsItsFirstFrame) {
  auto window = std::make_shared<ui::Window>();
  auto screen = instantiateScreen<VideoChooseViewController>(kMainLayout);
  window->setRootViewController(screen);
  // Tapping select presents the source sheet; action 1 opens the files picker, which is then
  // answered with the shipped video.
  screen->selectButton->sendActions(ui::ControlEvent::PrimaryAction);
  std::dynamic_pointer_cast<ui::AlertController>(screen->presentedViewController())->userSelectedAction(1);
  std::dynamic_pointer_cast<ui::DocumentPickerController>(screen->presentedViewController())->userPicked({kVideo});
  // The loading indicator hides once the still has been handled on the main queue, so waiting on
  // it waits for the extraction.
  ASSERT_TRUE(testsupport::runMainUntil([&] { return screen->loadingIndicator->isHidden(); }));
  const auto still = screen->videoIconButton->backgroundImage();
  ASSERT_EQ(still.kind(), ui::Image::Kind::Loaded);
  // The same 277 by 600 size as the extractor test, so the screen's default extractor fits the
  // frame in the same way.
  EXPECT_EQ(pngSize(still.data()->bytes), std::make_pair(277u, 600u));
}

}  // namespace
}  // namespace wrenfold
