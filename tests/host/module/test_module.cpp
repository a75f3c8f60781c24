// A module with one C-linkage export, loaded by the host tests as "host_test_module.dll".
extern "C" int TestModuleAnswer() { return 42; }
