// Failure injection: a test names a host call that must fail, and that call reports its failure
// the way the real interface would. Each host call that can fail asks HostCallFails(its name).
#pragma once
#include <string>

bool HostCallFails(const char* callName);
// Makes `callName` fail for its next `times` calls (negative: for every call until cleared).
void HostFailCall(const std::string& callName, int times = -1);
void HostClearFailures();
