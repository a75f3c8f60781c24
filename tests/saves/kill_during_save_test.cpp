// Saves killed half-way. A process saving over and over is killed with SIGKILL at a random moment,
// many times; the file it saves must then be the old one or the new one, whole (so the fourteen
// controls are all old or all new), and the temporary file the kill left must go at the next open.
// Settings itself is killed at random moments of a run that ends with OK the same way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "host/win/atomic_file.h"
#include "host/win/registry.h"
#include "tests/support/temp_folder.h"

namespace {
std::string Program(const std::string& name) { return std::string(std::getenv("DUNEX_BIN_DIR")) + "/" + name; }

// Starts `program argument` in the current folder; its stdout comes through *out when given.
pid_t Start(const std::string& program, const std::string& argument, int* out = nullptr) {
  int pipeFds[2] = {-1, -1};
  if (out && ::pipe(pipeFds) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (out) {
      ::dup2(pipeFds[1], 1);
      ::close(pipeFds[0]);
      ::close(pipeFds[1]);
    }
    std::string path = Program(program);
    ::execl(path.c_str(), path.c_str(), argument.empty() ? nullptr : argument.c_str(), nullptr);
    ::_exit(127);
  }
  if (out) {
    ::close(pipeFds[1]);
    *out = pipeFds[0];
  }
  return pid;
}

int RunToTheEnd(const std::string& program, const std::string& argument) {
  pid_t pid = Start(program, argument);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits until the process says it is saving (a line on its stdout).
bool WaitForLine(int fd) {
  char c;
  while (::read(fd, &c, 1) == 1)
    if (c == '\n') return true;
  return false;
}

void Kill(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A fresh current folder, in memory where the machine has /dev/shm: a kill tests the rename, not
// the disk, and the flushes of a disk would make every run slow.
class MemoryFolder {
 public:
  MemoryFolder() {
    struct stat st;
    std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm/" : ::testing::TempDir();
    path_ = base + "dunex_kill_" + std::to_string(::getpid());
    EXPECT_EQ(std::system(("rm -rf '" + path_ + "' && mkdir -p '" + path_ + "'").c_str()), 0);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) previous_ = cwd;
    EXPECT_EQ(::chdir(path_.c_str()), 0);
  }
  ~MemoryFolder() {
    if (!previous_.empty()) (void)::chdir(previous_.c_str());
    (void)std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_, previous_;
};

class KillDuringSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DUNEX_BIN_DIR"), nullptr);
    // The programs' leak checks at exit are other tests' business; here they only cost time.
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (!asan || !std::strstr(asan, "detect_leaks=0"))
      ::setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str(), 1);
    ::setenv("DUNEX_DRIVER", "headless", 1);
    ::setenv("DUNEX_REGISTRY", registry().c_str(), 1);
    ::setenv("DUNEX_RUNTIME", (folder_.path() + "/windows").c_str(), 1);
    std::random_device device;
    seed_ = device();
    random_.seed(seed_);
  }
  std::string registry() const { return folder_.path() + "/registry.reg"; }
  // The moment of the kill after the process said it saves: 0 to 20 ms.
  useconds_t Moment() { return std::uniform_int_distribution<useconds_t>(0, 20000)(random_); }

  // One file a loop saves, and the two contents it alternates between.
  struct Saved {
    std::string path, a, b;
  };
  // Kills `program loop` `kills` times while it saves its files over and over; each time every
  // file must be its `a` or its `b`, whole, and the temporary files left must go when `open` runs.
  void KillLoops(const std::string& program, const std::vector<Saved>& files, void (*open)(), int kills) {
    SCOPED_TRACE("random seed " + std::to_string(seed_));
    int killedMidSave = 0;
    for (int k = 0; k < kills; ++k) {
      int out = -1;
      pid_t pid = Start(program, "loop", &out);
      ASSERT_GT(pid, 0);
      ASSERT_TRUE(WaitForLine(out)) << program << " did not start saving";
      ::usleep(Moment());
      Kill(pid);
      ::close(out);
      for (const Saved& f : files) {
        std::string now = TempFolder::Read(f.path);
        ASSERT_TRUE(now == f.a || now == f.b) << "kill " << k << " left " << now.size() << " bytes of " << f.path;
        if (TempFolder::Read(f.path + ".tmp." + std::to_string(pid)) != "<missing>") ++killedMidSave;
      }
      open();
      for (const Saved& f : files)
        EXPECT_EQ(TempFolder::Read(f.path + ".tmp." + std::to_string(pid)), "<missing>")
            << "the killed save's temporary file of " << f.path << " stays";
    }
    std::printf("%s: %d of %d kills came during a write\n", program.c_str(), killedMidSave, kills);
  }

  MemoryFolder folder_;
  unsigned seed_ = 0;
  std::mt19937 random_;
};

void OpenRegistry() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key) == ERROR_SUCCESS) RegCloseKey(key);
}

// The game's next start reads config.dat and the save slots, and the stale temporary files go.
void OpenConfigDat() { EXPECT_EQ(RunToTheEnd("save_loop_game", "open"), 0); }

const char kOtherLines[] =
    "; kept by hand\n[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=hex(7):41,00\nnot a value line\n";

TEST_F(KillDuringSaveTest, TheRegistryIsTheOldOrTheNewFileWheneverSettingsSaveIsKilled) {
  // The two files the loop alternates between; both keep the lines that are not Settings' own.
  TempFolder::Write(registry(), kOtherLines);
  ASSERT_EQ(RunToTheEnd("save_loop_settings", "b"), 0);
  const std::string b = TempFolder::Read(registry());
  TempFolder::Write(registry(), kOtherLines);
  ASSERT_EQ(RunToTheEnd("save_loop_settings", "a"), 0);
  const std::string a = TempFolder::Read(registry());
  ASSERT_NE(a, b);
  ASSERT_EQ(a.rfind(kOtherLines, 0), 0u) << a;
  KillLoops("save_loop_settings", {{registry(), a, b}}, OpenRegistry, 10);
}

TEST_F(KillDuringSaveTest, ConfigDatAndTheSaveSlotsAreOldOrNewFilesWheneverTheGameSaveIsKilled) {
  const std::string config = folder_.path() + "/config.dat", slots = folder_.path() + "/savedata/savedata.dat";
  ASSERT_EQ(RunToTheEnd("save_loop_game", "b"), 0);
  const std::string configB = TempFolder::Read(config), slotsB = TempFolder::Read(slots);
  ASSERT_EQ(RunToTheEnd("save_loop_game", "a"), 0);
  const std::string configA = TempFolder::Read(config), slotsA = TempFolder::Read(slots);
  ASSERT_EQ(configA.size(), 999u);
  ASSERT_NE(configA, configB);
  ASSERT_NE(slotsA, slotsB);
  KillLoops("save_loop_game", {{config, configA, configB}, {slots, slotsA, slotsB}}, OpenConfigDat, 10);
}

// Settings itself: "Default Keys" and OK, killed at random moments of its run.
TEST_F(KillDuringSaveTest, SettingsKilledAnyTimeLeavesTheOldOrTheNewControls) {
  SCOPED_TRACE("random seed " + std::to_string(seed_));
  std::string script = folder_.path() + "/script.txt";
  TempFolder::Write(script, "click 1038\nclick 1\n");
  ::setenv("DUNEX_DIALOG_SCRIPT", script.c_str(), 1);
  TempFolder::Write(registry(), kOtherLines);
  ASSERT_EQ(RunToTheEnd("save_loop_settings", "b"), 0);  // set 1: not what "Default Keys" gives
  const std::string old = TempFolder::Read(registry());
  ASSERT_EQ(RunToTheEnd("Settings", ""), 0);
  const std::string saved = TempFolder::Read(registry());
  ASSERT_NE(saved, old);
  // A run is a few hundred milliseconds; kills fall anywhere in it, the save included.
  for (int k = 0; k < 6; ++k) {
    TempFolder::Write(registry(), old);
    pid_t pid = Start("Settings", "");
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 400000)(random_));
    Kill(pid);
    std::string now = TempFolder::Read(registry());
    ASSERT_TRUE(now == old || now == saved) << "kill " << k << " left " << now.size() << " bytes";
  }
  ::unsetenv("DUNEX_DIALOG_SCRIPT");
}
}  // namespace
