// A program started by a live test: its standard output read line by line with a time limit,
// its standard error kept in a file, its end waited for with a time limit.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class ChildProcess {
 public:
  // Starts `program` with `args`; `env` is set on top of this process's environment (an empty
  // value removes the variable); `folder` is where it runs ("" here).
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::string& folder = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  // The next line of output; false when none came within `timeoutMs` or the output ended.
  bool ReadLine(std::string* line, int timeoutMs);
  // Reads lines until one equals `wanted`; false when it did not come in time.
  bool WaitForLine(const std::string& wanted, int timeoutMs, std::vector<std::string>* seen = nullptr);
  // Reads lines until one starts with `prefix` (kept in *line when given); false when none came
  // in time.
  bool WaitForLineStarting(const std::string& prefix, std::string* line, int timeoutMs);
  // Sends the program a signal; false when it is not running.
  bool Signal(int signal);
  // The exit status, or -1 when it had to be killed after `timeoutMs`.
  int Wait(int timeoutMs);
  std::string ErrorOutput() const;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::string errorPath_;
  int status_ = -2;
};
