// A display for the crawl's browser engine: the one $DISPLAY names, or, when there is none, an
// X server of the program's own (Xvfb) started for the run and stopped at its end.
#ifndef FRAME_CRAWL_DISPLAY_H_
#define FRAME_CRAWL_DISPLAY_H_

#include <sys/types.h>

#include <string>

namespace lanzhou {

class CrawlDisplay {
 public:
  CrawlDisplay() = default;
  ~CrawlDisplay() { Stop(); }
  CrawlDisplay(const CrawlDisplay&) = delete;
  CrawlDisplay& operator=(const CrawlDisplay&) = delete;

  // With $DISPLAY set, does nothing. Otherwise starts Xvfb on a display number it picks itself
  // and sets $DISPLAY to it. The server is in a process group of its own, so the terminal's
  // Ctrl-C reaches the program's stop request, not the display under the engine; and it goes
  // with the program should the program die. False with `error` set when it cannot start.
  bool Ensure(std::string& error);

  // Stops the server it started and unsets $DISPLAY. Call when nothing draws on the display
  // any more: the engine's windows lose their connection.
  void Stop();

  pid_t server() const { return pid_; }  // -1 when it started none

 private:
  pid_t pid_ = -1;
};

}  // namespace lanzhou

#endif  // FRAME_CRAWL_DISPLAY_H_
