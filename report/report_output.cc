#include "report/report_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "runtime/write_all.h"

namespace lanzhou::report {

void ReportOutput::WriteOut() {
  // After a failure the rest is dropped: the file is not kept anyway.
  if (!failed_ && !WriteAll(fd_, text_.data(), text_.size())) failed_ = true;
  text_.clear();
}

bool ReportOutput::Finish() {
  if (fd_ >= 0) WriteOut();
  return !failed_;
}

ReplacedFile::ReplacedFile(const std::string& folder, const std::string& name)
    : target_(folder + "/" + name), temporary_(folder + "/." + name + ".new") {
  // A temporary file left by an earlier run that died is replaced; a link there is removed,
  // not followed.
  unlink(temporary_.c_str());
  fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

ReplacedFile::~ReplacedFile() {
  if (fd_ >= 0) Commit(false);
}

bool ReplacedFile::Commit(bool written) {
  if (fd_ < 0) return false;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (written && closed && std::rename(temporary_.c_str(), target_.c_str()) == 0) return true;
  unlink(temporary_.c_str());
  return false;
}

}  // namespace lanzhou::report
