/*
 * Exercises the desktop side of the LumNative service: saving pictures as JPEG, sharing, the
 * in-app review flow, the country code and opening links. Each test gets its own temporary folder
 * with a data folder inside it, so a file that lands one level too high can be noticed. The data
 * folder and the review outcome are static settings that outlive the service object, so the
 * fixture sets them before a test and puts them back afterwards. The review result arrives through
 * a callback that needs engine frames to run.
 */
#include "services/LumNative.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/device_info.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "tests/support/LogLines.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Fills all channels with one shade, then sets each fourth byte, from index 3 on, to 255 so the
// picture is opaque. A 64 x 48 picture takes 64 * 48 * 4 = 12288 bytes.
eng::Image Picture(int w, int h, uint8_t shade) {
  eng::Image image;
  image.width = w;
  image.height = h;
  image.rgba.assign(size_t(w) * h * 4, shade);
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  return image;
}

class LumNativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "voltara_native_XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside pattern itself, so pattern holds the real path
    // afterwards. On failure folder_ stays empty and the assertion below ends the set-up before
    // any path is built from it.
    folder_ = mkdtemp(pattern.data()) ? pattern : std::string();
    ASSERT_FALSE(folder_.empty());
    data_ = folder_ + "/data";
    fs::create_directories(data_);
    eng::Engine::Reset();
    eng::logsink::Clear();
    LumNative::SetDataFolder(data_);
    LumNative::SetReviewOutcome("success");
    native = LumNative::Instance();
  }
  void TearDown() override {
    eng::Engine::Shutdown();
    // The slots are cleared after the shutdown so that the next test's Instance call starts from
    // nothing.
    LumSingletonSlots::ClearAll();
    LumNative::SetDataFolder("");
    LumNative::SetReviewOutcome("success");
    fs::remove_all(folder_);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) eng::Engine::Get().Frame(1.0f / 60);
  }
  std::string folder_, data_;
  LumNative* native = nullptr;
};

TEST_F(LumNativeTest, SaveImageWritesOneJpegPerNameAndOverwritesIt) {
  const std::string first = native->SaveImage(Picture(64, 48, 40), "screenshot");
  EXPECT_EQ(first, data_ + "/screenshot.jpg");
  EXPECT_EQ(native->ImagePath("screenshot"), first);
  const std::string bytes1 = ReadAll(first);
  ASSERT_GE(bytes1.size(), 4u);
  EXPECT_EQ(static_cast<unsigned char>(bytes1[0]), 0xFF);  // a JPEG's start-of-image marker
  EXPECT_EQ(static_cast<unsigned char>(bytes1[1]), 0xD8);

  // A different size and shade make the encoded bytes differ, which proves the second call
  // replaced the content and did not just return the old path.
  const std::string second = native->SaveImage(Picture(200, 120, 200), "screenshot");
  EXPECT_EQ(second, first);
  EXPECT_NE(ReadAll(second), bytes1);
  // Only the picture is left: no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 1);
}

TEST_F(LumNativeTest, SaveImageRefusesNamesThatWouldLeaveTheDataFolder) {
  // The names cover parent and nested paths, an absolute path, an empty name, a dot and a space.
  // Both calls answer a refused name with an empty string, so callers have to check for that
  // before using the path.
  for (const char* name : {"../escape", "sub/dir", "", "shot.jpg", "/etc/passwd", "a b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(native->SaveImage(Picture(8, 8, 1), name), "");
    EXPECT_EQ(native->ImagePath(name), "");
  }
  EXPECT_TRUE(fs::is_empty(data_));
  // This is where "../escape" would have ended up, one level above the data folder.
  EXPECT_FALSE(fs::exists(folder_ + "/escape.jpg"));
  EXPECT_EQ(native->SaveImage(eng::Image{}, "screenshot"), "");  // nothing to encode
}

TEST_F(LumNativeTest, SharingRecordsTheTextAndKeepsThePictureInTheDataFolder) {
  native->ShareTextNative("I made 2048!");
  EXPECT_EQ(native->LastShare().text, "I made 2048!");
  EXPECT_EQ(native->LastShare().imagePath, "");
  EXPECT_EQ(native->LastShare().count, 1);

  const std::string shot = native->SaveImage(Picture(32, 32, 90), "screenshot");
  native->ShareImageNative("Best score 1234", shot);
  const DesktopShareSdk::Share& share = native->LastShare();
  EXPECT_EQ(share.text, "Best score 1234");
  // The share points at a copy with a fixed name, not at screenshot.jpg, so saving a new
  // screenshot does not alter what was shared.
  EXPECT_EQ(share.imagePath, data_ + "/shared_image.jpg");
  EXPECT_EQ(ReadAll(share.imagePath), ReadAll(shot));
  EXPECT_EQ(share.count, 2);

  // A picture from outside is copied in under our own name; a missing one shares the text only.
  std::ofstream(folder_ + "/outside.jpg") << "picture";
  native->ShareImageNative("again", folder_ + "/outside.jpg");
  EXPECT_EQ(ReadAll(data_ + "/shared_image.jpg"), "picture");
  native->ShareImageNative("no picture", folder_ + "/missing.jpg");
  // A missing picture does not cancel the share: the text goes out, the path is left empty and the
  // log tells why.
  EXPECT_EQ(native->LastShare().text, "no picture");
  EXPECT_EQ(native->LastShare().imagePath, "");
  EXPECT_TRUE(LogHas("Share: no picture at"));
}

// One scripted ending of the review flow, with the result, the number of launches and the log
// lines it must produce.
struct ReviewCase {
  const char* outcome;
  bool success;
  // A failed request ends before the launch step, hence 0; a failed launch still counts as one.
  int launches;
  std::vector<std::string> logs;
};

TEST_F(LumNativeTest, TheReviewFlowReportsHowItEnded) {
  const std::vector<ReviewCase> cases = {
      {"success", true, 1, {"In App Review Flow 1", "In App Review Flow 2", "In App Review Flow 3", "In App Review Success"}},
      {"request-fail", false, 0, {"In App Review Flow 2", "In App Review Error 2 -1"}},
      {"launch-fail", false, 1, {"In App Review Flow 3", "In App Review Error 1 -2"}},
  };
  for (const ReviewCase& c : cases) {
    SCOPED_TRACE(c.outcome);
    // Without this the success line of the first case would still be in the log and break the
    // negative check in the failing ones.
    eng::logsink::Clear();
    ASSERT_TRUE(LumNative::SetReviewOutcome(c.outcome));
    // All cases share one service and its launch count keeps growing, so only the difference
    // belongs to this case.
    const int launchesBefore = native->ReviewStandIn().Launches();
    std::optional<bool> result;
    native->ShowNativeReview([&](bool ok) { result = ok; });
    EXPECT_FALSE(result.has_value());  // the platform answers later
    // The request and the launch are answered over later frames; four are enough for the whole
    // flow.
    Frames(4);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, c.success);
    EXPECT_EQ(native->ReviewStandIn().Launches() - launchesBefore, c.launches);
    for (const std::string& line : c.logs) EXPECT_TRUE(LogHas(line)) << line;
    if (!c.success) {
      EXPECT_FALSE(LogHas("In App Review Success"));
    }
  }
  // An unknown outcome name is reported with false, which is why the loop asserts the return
  // value.
  EXPECT_FALSE(LumNative::SetReviewOutcome("maybe"));
}

TEST_F(LumNativeTest, DeviceQueriesAndLinks) {
  EXPECT_FALSE(native->OSVersion().empty());
  eng::Device().localeCountry = "KR";
  EXPECT_EQ(native->UserLocaleCountryCode(), "KR");
  eng::Device().Detect();

  native->OpenUrl("https://voltara.example/store");
  EXPECT_EQ(native->LastOpenedUrl(), "https://voltara.example/store");
  native->OpenUrl("file:///etc/passwd");
  // A refused link leaves the last opened one in place, so this still shows the https address.
  EXPECT_EQ(native->LastOpenedUrl(), "https://voltara.example/store");
  EXPECT_TRUE(LogHas("refused to open a link"));
}

}  // namespace
