// The program lanzhou itself on a display of the test's own: started from a scratch folder,
// driven with xdotool, read back as a screen reader reads it and through the files it leaves.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/urlcache/url_cache_writer.h"
#include "tests/program/program_driver.h"
#include "tests/support/sandbox.h"
#include "tests/support/wait_until.h"

namespace lanzhou {
namespace {

namespace fs = std::filesystem;
using testing::Accessible;
using testing::RunningProgram;
using testing::RunTool;
using testing::Sandbox;
using testing::WaitUntil;

const std::string kTitle = "岚舟整站下载工具 v2.0";
const std::string kMessageCaption = "信息：";
// The capture window's client area: its outer 1000 x 700 less the frame.
constexpr int kCaptureWidth = 994;
constexpr int kCaptureHeight = 672;

// Places inside the main window's client area: the middle of each control.
struct Point {
  int x, y;
};
constexpr Point kAddressBox = {54 + 153, 128 + 13};
constexpr Point kStart = {23 + 56, 209 + 21};
constexpr Point kOpenFolder = {242 + 56, 209 + 21};
constexpr Point kCopyLog = {8 + 8 + 80 + 40, 29 + 8 + 216 + 16};
constexpr Point kCloseLog = {8 + 8 + 176 + 40, 29 + 8 + 215 + 16};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The push buttons in table order: 按钮1, 按钮2, 按钮3, 按钮5 (copy), 按钮4 (close).
Accessible Button(const RunningProgram& p, int n) { return p.Nth("push button", n, kTitle); }

// The log box, and the log panel's group box (showing only while the panel is shown).
Accessible LogBox(const RunningProgram& p) {
  for (const Accessible& a : p.Tree(kTitle)) {
    if (a.role == "text" && a.name == "生成日志") return a;
  }
  return {};
}
bool LogPanelShown(const RunningProgram& p) {
  for (const Accessible& a : p.Tree(kTitle)) {
    if (a.role == "panel" && a.name == "生成日志") return a.Has("showing");
  }
  return false;
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    run_ = sandbox_.Native("run");
    temp_ = sandbox_.Native("tp/Temp");
    cache_ = sandbox_.Native("tp/Temporary Internet Files/Content.IE5");
    fs::create_directories(run_);
  }

  // Starts the program and waits for its main window.
  void Start() {
    program_ = std::make_unique<RunningProgram>(run_, temp_);
    ASSERT_TRUE(WaitUntil([&] { return !(main_ = program_->WindowNamed(kTitle)).empty(); }))
        << program_->ErrorOutput();
    ASSERT_TRUE(WaitUntil([&] { return !Button(*program_, 0).name.empty(); }));
  }

  // Closes the main window with Esc and waits for the program to end.
  int CloseWithEscape() {
    program_->Key(main_, "Escape");
    return program_->WaitForExit();
  }

  void CacheUrl(const std::string& address, const std::string& body) {
    CacheStatus status;
    auto writer = UrlCacheWriter::Open(cache_, &status);
    ASSERT_TRUE(writer) << status.message;
    CachedResponse response;
    response.headers = {{"Content-Type", "text/html"}};
    response.body = body;
    ASSERT_TRUE(writer->AddUrl(address, response, nullptr).ok());
  }

  void Screenshot(const std::string& name) {
    fs::create_directories(SCREENSHOT_DIR);
    program_->Screenshot(main_, std::string(SCREENSHOT_DIR) + "/" + name);
  }

  Sandbox sandbox_;
  std::string run_, temp_, cache_;
  std::unique_ptr<RunningProgram> program_;
  std::string main_;
};

// A stand-in preview server: a copy of sleep named webserver.exe, started from the run folder.
pid_t StartFakeServer(const std::string& run) {
  std::string sleep_path = RunTool({"sh", "-c", "command -v sleep"});
  sleep_path.erase(sleep_path.find_last_not_of('\n') + 1);
  fs::copy_file(sleep_path, run + "/webserver.exe");
  std::string program = run + "/webserver.exe";
  std::string seconds = "600";
  char* argv[] = {program.data(), seconds.data(), nullptr};
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ);
  return pid;
}

TEST_F(ProgramTest, HelpersAtStartSkinInMemoryAndEverythingGoneAfterEscape) {
  sandbox_.Write("run/pasco.exe", "a dumper of other content");
  Start();
  // Written when missing, kept when present, whatever it holds.
  EXPECT_EQ(Read(run_ + "/pasco.exe"), "a dumper of other content");
  EXPECT_EQ(Read(run_ + "/cygwin1.dll"), Read(CYGWIN1_PATH));
  // The skin library is mapped from an anonymous memory file and stands in no folder.
  std::string maps = Read("/proc/" + std::to_string(program_->pid()) + "/maps");
  EXPECT_NE(maps.find("/memfd:lanzhou-module"), std::string::npos);
  EXPECT_EQ(maps.find("lanzhou-skin"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(run_)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cygwin1.dll", "lanzhou", "pasco.exe", "system32"}));
  // The texts of start-up.
  EXPECT_EQ(Button(*program_, 0).name, "①.开始偷网页");
  EXPECT_TRUE(Button(*program_, 0).Has("sensitive"));
  EXPECT_FALSE(Button(*program_, 1).Has("sensitive"));
  EXPECT_FALSE(Button(*program_, 2).Has("sensitive"));
  EXPECT_FALSE(LogPanelShown(*program_));
  Screenshot("main-window.png");

  // A server the program did not start (another instance's, say) is not the program's to end;
  // its file goes with the other helpers all the same, as no other instance of the folder runs.
  pid_t server = StartFakeServer(run_);
  ASSERT_GT(server, 0);
  EXPECT_EQ(CloseWithEscape(), 0) << program_->ErrorOutput();
  EXPECT_EQ(waitpid(server, nullptr, WNOHANG), 0) << "a server the program did not start runs on";
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  for (const char* name : {"pasco.exe", "cygwin1.dll", "webserver.exe"}) {
    EXPECT_FALSE(fs::exists(run_ + "/" + name)) << name;
  }
}

TEST_F(ProgramTest, ButtonsThroughAWholeCaptureThenCopyCloseAndOpenFolder) {
  setenv("TMP", temp_.c_str(), 1);
  CacheUrl("http://www.example.com/old.htm", "left from before");
  Start();
  program_->Click(main_, kAddressBox.x, kAddressBox.y);
  program_->Key(main_, "ctrl+a");
  program_->Type(main_, "www.example.com");
  ASSERT_TRUE(
      WaitUntil([&] { return program_->Nth("text", 0, kTitle).text == "www.example.com"; }));
  program_->Click(main_, kStart.x, kStart.y);

  // The scheme message, answered with Enter.
  std::string message;
  ASSERT_TRUE(
      WaitUntil([&] { return !(message = program_->WindowNamed(kMessageCaption)).empty(); }));
  program_->Key(message, "Return");
  ASSERT_TRUE(WaitUntil([&] { return program_->WindowNamed(kMessageCaption).empty(); }));

  // The capture window: the user browses, then closes it with Esc.
  std::string capture;
  ASSERT_TRUE(WaitUntil(
      [&] { return !(capture = program_->WindowSized(kCaptureWidth, kCaptureHeight)).empty(); }));
  EXPECT_EQ(program_->Nth("text", 0, kTitle).text, "http://www.example.com");
  EXPECT_EQ(Button(*program_, 0).name, "正在获取..");
  EXPECT_FALSE(Button(*program_, 0).Has("sensitive"));
  EXPECT_FALSE(Button(*program_, 1).Has("sensitive"));
  CacheUrl("http://www.example.com/index.htm", "<a href=\"http://www.example.com/a/b.htm\">b</a>");
  CacheUrl("http://www.example.com/a/b.htm", "page b");
  program_->Key(capture, "Escape");

  // The run ends: start disabled with its last caption, preview and open-folder enabled, the
  // log panel shown.
  ASSERT_TRUE(WaitUntil([&] { return LogPanelShown(*program_); })) << program_->ErrorOutput();
  EXPECT_EQ(Button(*program_, 0).name, "执行完毕..");
  EXPECT_FALSE(Button(*program_, 0).Has("sensitive"));
  EXPECT_TRUE(Button(*program_, 1).Has("sensitive"));
  EXPECT_TRUE(Button(*program_, 2).Has("sensitive"));
  EXPECT_EQ(Read(run_ + "/WWW/index.htm"), "<a href=\"/a/b.htm\">b</a>");
  EXPECT_EQ(Read(run_ + "/WWW/a/b.htm"), "page b");
  EXPECT_FALSE(fs::exists(run_ + "/WWW/old.htm")) << "the cache was cleared first";
  Screenshot("main-window-log.png");

  // Copy-log: another program reads the log from the clipboard.
  std::string log = LogBox(*program_).text;
  EXPECT_NE(log.find("恭喜！恭喜！偷站成功"), std::string::npos) << log;
  program_->Click(main_, kCopyLog.x, kCopyLog.y);
  std::string pasted;
  EXPECT_TRUE(WaitUntil([&] {
    pasted = RunTool({"xclip", "-o", "-selection", "clipboard"});
    return !pasted.empty();
  }));
  std::string pasted_plain = pasted;
  std::erase(pasted_plain, '\r');
  std::string log_plain = log;
  std::erase(log_plain, '\r');
  EXPECT_EQ(pasted_plain, log_plain);

  // Close-log: the panel goes and the log is empty.
  program_->Click(main_, kCloseLog.x, kCloseLog.y);
  EXPECT_TRUE(WaitUntil([&] { return !LogPanelShown(*program_); }));
  EXPECT_EQ(LogBox(*program_).text, "");

  // Open-folder enables the start button again, with the caption the run left.
  program_->Click(main_, kOpenFolder.x, kOpenFolder.y);
  EXPECT_TRUE(WaitUntil([&] { return Button(*program_, 0).Has("sensitive"); }));
  EXPECT_EQ(Button(*program_, 0).name, "执行完毕..");
  EXPECT_EQ(CloseWithEscape(), 0) << program_->ErrorOutput();
}

// The text of the message box on screen, or empty.
std::string MessageText(const RunningProgram& p) {
  bool in_alert = false;
  for (const Accessible& a : p.Tree()) {
    if (a.role == "alert") in_alert = true;
    if (in_alert && a.role == "label") return a.name;
  }
  return {};
}

// The Start messages as a user meets them: each one read and answered with Enter, then the
// address box checked while the capture window is open (or, when refused, right away).
TEST_F(ProgramTest, StartMessagesAnsweredAsAUserWould) {
  setenv("TMP", temp_.c_str(), 1);
  const std::string no_dot = "请输入正确的域名!";
  const std::string http = "请在域名前加上 http://。现在自动为您加上";
  const std::string www = "顶级域名请加WWW。现在自动为您加上";
  struct {
    std::string typed;
    std::vector<std::string> messages;
    std::string address;
  } cases[] = {
      {"example.com", {http, www}, "http://www.example.com"},
      {"www.example.com", {http}, "http://www.example.com"},
      {"http://example.com/a.htm", {}, "http://example.com/a.htm"},
      {"HTTP://Example.com", {http, www}, "http://www.http://example.com"},
      {"https://Example.com", {www}, "https://www.example.com"},
      {"localhost", {no_dot}, "localhost"},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    program_->Click(main_, kAddressBox.x, kAddressBox.y);
    program_->Key(main_, "ctrl+a");
    program_->Type(main_, c.typed);
    ASSERT_TRUE(WaitUntil([&] { return program_->Nth("text", 0, kTitle).text == c.typed; }));
    program_->Click(main_, kStart.x, kStart.y);
    for (const std::string& expected : c.messages) {
      std::string box;
      ASSERT_TRUE(
          WaitUntil([&] { return !(box = program_->WindowNamed(kMessageCaption)).empty(); }));
      // The box can be listed before its text is: wait for the text, then compare.
      std::string text;
      WaitUntil([&] { return !(text = MessageText(*program_)).empty(); });
      EXPECT_EQ(text, expected);
      program_->Key(box, "Return");
      ASSERT_TRUE(WaitUntil([&] { return program_->WindowNamed(kMessageCaption) != box; }));
    }
    if (c.messages == std::vector<std::string>{no_dot}) {  // refused: nothing else happens
      EXPECT_EQ(program_->Nth("text", 0, kTitle).text, c.address);
      EXPECT_TRUE(Button(*program_, 0).Has("sensitive"));
      continue;
    }
    std::string capture;
    ASSERT_TRUE(WaitUntil(
        [&] { return !(capture = program_->WindowSized(kCaptureWidth, kCaptureHeight)).empty(); }));
    // Read as a screen reader does, which may lag behind the window for a moment.
    std::string address;
    WaitUntil([&] { return (address = program_->Nth("text", 0, kTitle).text) == c.address; });
    EXPECT_EQ(address, c.address);
    program_->Key(capture, "Escape");
    ASSERT_TRUE(WaitUntil([&] { return LogPanelShown(*program_); }));
    // Back to a window that takes a new address: log closed, start enabled.
    program_->Click(main_, kCloseLog.x, kCloseLog.y);
    ASSERT_TRUE(WaitUntil([&] { return !LogPanelShown(*program_); }));
    program_->Click(main_, kOpenFolder.x, kOpenFolder.y);
    ASSERT_TRUE(WaitUntil([&] { return Button(*program_, 0).Has("sensitive"); }));
  }
  EXPECT_EQ(CloseWithEscape(), 0) << program_->ErrorOutput();
}

// A server that takes connections and never answers, and counts them.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 4);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      int client;
      while ((client = accept(fd_, nullptr, nullptr)) >= 0) ++connections_;
    });
  }
  ~SilentServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  int connections() const { return connections_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

TEST_F(ProgramTest, TheProgramEndsAtOnceWhileARunWaitsForTheNetwork) {
  setenv("TMP", temp_.c_str(), 1);
  SilentServer server;
  Start();
  program_->Click(main_, kAddressBox.x, kAddressBox.y);
  program_->Key(main_, "ctrl+a");
  program_->Type(main_, "http://www.example.com/");
  program_->Click(main_, kStart.x, kStart.y);
  std::string capture;
  ASSERT_TRUE(WaitUntil(
      [&] { return !(capture = program_->WindowSized(kCaptureWidth, kCaptureHeight)).empty(); }));
  {
    CacheStatus status;
    auto writer = UrlCacheWriter::Open(cache_, &status);
    ASSERT_TRUE(writer) << status.message;
    ASSERT_TRUE(
        writer->AddRedirect("http://127.0.0.1:" + std::to_string(server.port()) + "/moved").ok());
  }
  program_->Key(capture, "Escape");
  // The run now waits for an answer that never comes; the user closes the program, which stops
  // the run and ends through its usual way out: the helpers go as at every close.
  ASSERT_TRUE(WaitUntil([&] { return server.connections() > 0; }));
  EXPECT_EQ(CloseWithEscape(), 0) << program_->ErrorOutput();
  EXPECT_EQ(program_->ErrorOutput().find("运行时出错"), std::string::npos);
  for (const char* name : {"pasco.exe", "cygwin1.dll"}) {
    EXPECT_FALSE(fs::exists(run_ + "/" + name)) << name;
  }
}

}  // namespace
}  // namespace lanzhou
