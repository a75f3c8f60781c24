// The end of the process. Every exit of the game goes through HostExitProcess, so tests can put a
// hook in its way and watch the shut-down road instead of losing the test process.
#pragma once
#include <functional>

[[noreturn]] void HostExitProcess(int status);
// A hook that runs instead of the real exit; it must not return (a test hook throws).
void HostSetExitHook(std::function<void(int)> hook);
