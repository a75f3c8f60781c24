// The end of the process. Every exit of the game goes through HostExitProcess, so tests can put a
// hook in its way and watch the shut-down road instead of losing the test process.
#pragma once
#include <functional>
#include <string>

[[noreturn]] void HostExitProcess(int status);
// A hook that runs instead of the real exit; it must not return (a test hook throws).
void HostSetExitHook(std::function<void(int)> hook);

// A program that tells its user how it ended names itself here. From then on the real exit writes
// one line on standard error: "<name>: ended, status <n>: <why>", where why is the last reason
// noted, or "quit" for status 0 and "stopped" for any other.
void HostAnnounceExit(const std::string& programName);
void HostNoteExitReason(const std::string& why);
// The same end from a signal handler: the end line written with write(2) and _exit, nothing else
// (no hook, no buffered output, no exit handlers).
[[noreturn]] void HostExitProcessAtOnce(int status, const char* why);
