/*
 * Forks a child program and lets the parent follow it. Standard output comes through a pipe into
 * pending_, from which ReadLine cuts lines; standard error goes to a temporary file that
 * ErrorOutput rereads from the start on each call. Wait reaps the child and clears pid_, after
 * which Signal fails but buffered or piped output can still be read.
 */
#include "tests/sdl/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::string& folder) {
  char errorName[] = "/tmp/dunex-child-XXXXXX";
  int errorFd = ::mkstemp(errorName);
  if (errorFd < 0) return;
  errorPath_ = errorName;
  int fds[2];
  if (::pipe(fds) != 0) {
    ::close(errorFd);
    return;
  }
  // Both processes hold both pipe ends after this; the parent must close its copy of the write
  // end, or its reads would never see the end of output.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(errorFd, 2);
    ::close(fds[0]);
    ::close(fds[1]);
    // Runs in the child only, so the parent's own environment stays as it was.
    for (const auto& [name, value] : env) {
      if (value.empty())
        ::unsetenv(name.c_str());
      else
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Setup failures surface as exit statuses from Wait: 126 for the folder, 127 for the exec.
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  ::close(errorFd);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = pid;
  out_ = fds[0];
}

ChildProcess::~ChildProcess() {
  // A zero limit polls once, then kills a child that is still running.
  Wait(0);
  if (out_ >= 0) ::close(out_);
  if (!errorPath_.empty()) ::unlink(errorPath_.c_str());
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
  const long long end = NowMs() + timeoutMs;
  for (;;) {
    // Looked up before the clock, so a line already buffered is returned even with a limit of 0.
    size_t newline = pending_.find('\n');
    if (newline != std::string::npos) {
      *line = pending_.substr(0, newline);
      pending_.erase(0, newline + 1);
      return true;
    }
    long long left = end - NowMs();
    if (out_ < 0 || left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[512];
    ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      continue;
    }
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool ChildProcess::WaitForLine(const std::string& wanted, int timeoutMs, std::vector<std::string>* seen) {
  const long long end = NowMs() + timeoutMs;
  std::string line;
  // The limit covers the whole search: of 1000 ms, a line arriving after 300 leaves 700 for the
  // next.
  while (ReadLine(&line, static_cast<int>(std::max(end - NowMs(), 0LL)))) {
    if (seen) seen->push_back(line);
    if (line == wanted) return true;
  }
  return false;
}

bool ChildProcess::WaitForLineStarting(const std::string& prefix, std::string* line, int timeoutMs) {
  const long long end = NowMs() + timeoutMs;
  std::string l;
  while (ReadLine(&l, static_cast<int>(std::max(end - NowMs(), 0LL)))) {
    if (l.rfind(prefix, 0) == 0) {
      if (line) *line = l;
      return true;
    }
  }
  return false;
}

bool ChildProcess::Signal(int signal) { return pid_ > 0 && ::kill(pid_, signal) == 0; }

int ChildProcess::Wait(int timeoutMs) {
  // -2 marks a child that never started; after a finished wait, later calls repeat the stored
  // result.
  if (pid_ <= 0) return status_ == -2 ? -1 : status_;
  const long long end = NowMs() + timeoutMs;
  int status = 0;
  for (;;) {
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (NowMs() >= end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      status_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  // Death by a signal also gives -1, the same as a timeout.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

std::string ChildProcess::ErrorOutput() const {
  std::ifstream in(errorPath_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
