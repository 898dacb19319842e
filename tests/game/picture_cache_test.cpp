// The picture loader against a loopback picture server: hostile addresses never place a file
// outside the cache folder, only http(s) is fetched, a cached picture is used again, and a picture
// that cannot be fetched or decoded leaves the image as it was and still calls back once.
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "network_fixture.h"
#include "engine/ui/image.h"
#include "server/LumPicture.h"
#include "tests/support/LogLines.h"

namespace fs = std::filesystem;

namespace network_test {
namespace {

// Binary mode keeps the bytes exact. A file that can't be opened gives an empty string rather than
// an error, which is why the tests check HasPicture() first.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Serves the same PNG at every path, except "/broken" (not a picture) and "/missing" (404).
class PictureServer {
 public:
  // The asset is read once, before the server thread exists. After that the handler only reads
  // png_, so it needs no lock.
  PictureServer() : png_(ReadBytes(std::string(VOLTARA_GENERATED_ASSETS) + "/Sprites/Icons/coin.png")) {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (req.path == "/missing") {
        res.status = 404;
        return;
      }
      if (req.path == "/broken") {
        res.set_content("<html>not a picture</html>", "text/html");
        return;
      }
      res.set_content(png_, "image/png");
    });
    // Each connection closes after one request, so stop() doesn't have to wait for an idle
    // kept-alive connection to time out.
    server_.set_keep_alive_max_count(1);
    // Binding happens here rather than in the thread, so port_ is final before url() can be
    // called. The system picks a free port.
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The constructor returns only once the server is running. Otherwise a first request could
    // come too early, and a stop() issued before the loop runs could leave join() waiting.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // stop() makes the listening loop return. The join must follow before the members go, because
  // destroying a joinable std::thread ends the process.
  ~PictureServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Fails when the asset could not be read; every path would then serve an empty body and the
  // tests would fail for the wrong reason.
  bool HasPicture() const { return png_.size() > 8; }
  // Raised on the server's threads and read by the test thread, hence atomic.
  std::atomic<int> requests{0};

 private:
  std::string png_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class PictureCacheTest : public NetworkFixture {
 protected:
  void SetUp() override {
    NetworkFixture::SetUp();
    // Only the path is set here. The folder is not created, so its absence later shows that
    // nothing was cached.
    cacheDir = data.path() + "/PictureCache";
    LumPicture::SetCacheFolder(cacheDir);
    image = eng::Engine::Get().SceneRoot()->Add<eng::ui::Image>("imgPicture");
    image->size = {100, 100};
    // A marker: the tests compare this pointer with image->sprite to tell whether a load replaced
    // the picture.
    original = eng::Sprite::Placeholder("before", 4, 4);
    image->sprite = original;
    picture = LumPicture::Attach(image);
  }
  // loadingCount is static and outlives the fixture. It is checked after the base has cancelled
  // open requests, then zeroed so that one failing test doesn't fail the next.
  void TearDown() override {
    LumPicture::SetCacheFolder("");
    NetworkFixture::TearDown();
    EXPECT_EQ(LumPicture::loadingCount, 0);
    LumPicture::loadingCount = 0;
  }
  // Loads `url` and runs frames until the callback ran; the number of callbacks.
  int Load(const std::string& url) {
    // Stays 0 if no callback comes within ten seconds, so expecting exactly 1 catches both a lost
    // and a repeated callback.
    int calls = 0;
    picture->SetPicture(LumPicture::ImageType::UIImage, url, [&calls] { ++calls; });
    PumpUntil([&] { return calls > 0; }, 10);
    for (int i = 0; i < 5; ++i) eng::Engine::Get().Frame(kFrame);  // a second call would show now
    return calls;
  }
  // Every file under the data folder that is not a cache file.
  std::vector<std::string> FilesOutsideCache() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(data.path())) {
      if (!e.is_regular_file()) continue;
      // Only direct children of the cache folder count as cache files; one in a subfolder of it
      // would be reported as outside.
      if (fs::path(e.path()).parent_path() != fs::path(cacheDir)) out.push_back(e.path().string());
    }
    return out;
  }

  std::string cacheDir;
  eng::ui::Image* image = nullptr;
  std::shared_ptr<eng::Sprite> original;
  LumPicture* picture = nullptr;
};

TEST(PictureCachePaths, HashedNamesStayInTheFolderAndOnlyHttpIsFetched) {
  LumPicture::SetCacheFolder("/tmp/voltara_pictures");
  struct Case {
    const char* url;
    LumPicture::Source source;
  };
  const Case cases[] = {
      {"http://example.com/a.png", LumPicture::Source::Http},
      {"HTTPS://example.com/a.png?x=1", LumPicture::Source::Http},
      {"http://example.com/../../../../etc/passwd", LumPicture::Source::Http},
      {"http://example.com/%2e%2e%2f%2e%2e%2fvoltara.db", LumPicture::Source::Http},
      {"http://example.com/dir/..\\..\\..\\x.png", LumPicture::Source::Http},
      {"http://example.com/?name=/../../home/.bashrc", LumPicture::Source::Http},
      {"http://example.com/", LumPicture::Source::Http},
      {"file:///etc/passwd", LumPicture::Source::Refused},
      {"ftp://example.com/a.png", LumPicture::Source::Refused},
      {"javascript:alert(1)", LumPicture::Source::Refused},
      {"data:image/png;base64,iVBORw0KGgo=", LumPicture::Source::Refused},
      {"gopher://example.com/a.png", LumPicture::Source::Refused},
      {"http:/example.com/a.png", LumPicture::Source::Refused},
      {"http://", LumPicture::Source::Refused},
      {"http:///etc/passwd", LumPicture::Source::Refused},
      {"http://exa mple.com/a.png", LumPicture::Source::Refused},
      {"", LumPicture::Source::Refused},
      {"/data/screenshot.jpg", LumPicture::Source::LocalFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(LumPicture::Classify(c.url), c.source);
    const std::string path = LumPicture::CachePathFor(c.url);
    // Refused addresses and local files have no cache path at all, so the name checks below apply
    // to Http only.
    if (c.source != LumPicture::Source::Http) {
      EXPECT_TRUE(path.empty());
      continue;
    }
    const fs::path p(path);
    // Comparing the whole parent catches both an extra folder level and a ".." left in the path.
    EXPECT_EQ(p.parent_path(), fs::path("/tmp/voltara_pictures"));
    const std::string name = p.filename().string();
    // Exactly 64 lowercase hex digits leave no room for a slash, a dot or an extension taken from
    // the address.
    EXPECT_EQ(name.size(), 64u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  // Different addresses, different files.
  EXPECT_NE(LumPicture::CachePathFor("http://a.example/x/p.png"), LumPicture::CachePathFor("http://a.example/y/p.png"));
  // The folder setting is static and this test has no TearDown to reset it.
  LumPicture::SetCacheFolder("");
}

TEST_F(PictureCacheTest, HostileAddressesAreCachedOnlyInsideTheFolderAndReused) {
  PictureServer server;
  ASSERT_TRUE(server.HasPicture());
  // Three ways to climb: plain dot segments, encoded slashes with more dots in the query, and
  // backslashes.
  const std::string hostile[] = {
      server.url() + "/../../../escape.png",
      server.url() + "/a/..%2F..%2F..%2Fescape.png?to=../../../../tmp/escape.png",
      server.url() + "/pictures\\..\\..\\escape.png",
  };
  // A snapshot, so that files already in the data folder before the loads don't count as escapes.
  const std::vector<std::string> othersBefore = FilesOutsideCache();
  for (const std::string& url : hostile) {
    SCOPED_TRACE(url);
    // The previous round replaced the sprite; without this reset the check below would pass on the
    // old picture.
    image->sprite = original;
    EXPECT_EQ(Load(url), 1);
    EXPECT_NE(image->sprite, original) << "the picture was shown";
    EXPECT_TRUE(fs::exists(LumPicture::CachePathFor(url)));
  }
  EXPECT_EQ(FilesOutsideCache(), othersBefore) << "no file was written beside the cache";
  // FilesOutsideCache() looks only under the data folder. Two steps up from PictureCache leads to
  // that folder's parent, so escape.png is looked for there separately.
  EXPECT_FALSE(fs::exists(fs::path(data.path()).parent_path() / "escape.png"));

  // The same address again comes from the cache without a request.
  const int before = server.requests.load();
  // With the marker back, a changed sprite proves the cached file was shown, while the unchanged
  // request count proves the server wasn't asked.
  image->sprite = original;
  EXPECT_EQ(Load(hostile[0]), 1);
  EXPECT_NE(image->sprite, original);
  EXPECT_EQ(server.requests.load(), before);
}

TEST_F(PictureCacheTest, FailuresKeepThePictureCallBackOnceAndCacheNothing) {
  PictureServer server;
  // One case per way to fail: a 404, a 200 whose body is no picture, two refused schemes, and a
  // local path with no file behind it.
  const std::string cases[] = {server.url() + "/missing", server.url() + "/broken", "file:///etc/hostname",
                               "ftp://127.0.0.1/a.png", data.path() + "/no_such_file.png"};
  for (const std::string& url : cases) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Load(url), 1);
    // The sprite is never reset in this loop, since each case must leave it untouched.
    EXPECT_EQ(image->sprite, original);
    EXPECT_FALSE(picture->IsLoading());
  }
  // Passes for a missing folder as well as an empty one. The exists() test comes first because
  // is_empty() throws on a missing path.
  EXPECT_FALSE(fs::exists(cacheDir) && !fs::is_empty(cacheDir));
  EXPECT_TRUE(LogHas("only http and https are fetched"));
}

TEST_F(PictureCacheTest, LocalFilesAreReadInPlaceAndAnInactiveObjectWaits) {
  const std::string local = data.path() + "/screenshot.png";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // loader opens it.
  std::ofstream(local, std::ios::binary) << ReadBytes(std::string(VOLTARA_GENERATED_ASSETS) + "/Sprites/Icons/coin.png");

  image->SetActive(false);
  int calls = 0;
  picture->SetPicture(LumPicture::ImageType::UIImage, local, [&calls] { ++calls; });
  // Thirty frames are half a second of engine time, run without sleeping. The load must stay
  // pending throughout, with neither a callback nor a new sprite.
  for (int i = 0; i < 30; ++i) eng::Engine::Get().Frame(kFrame);
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(picture->HasPendingLoad());
  EXPECT_EQ(image->sprite, original);

  // Activation alone must start the waiting load; SetPicture is not called again.
  image->SetActive(true);
  PumpUntil([&] { return calls > 0; }, 5);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(image->sprite, original);
  EXPECT_FALSE(fs::exists(cacheDir)) << "a local file is never copied";
}

}  // namespace
}  // namespace network_test
