#pragma once
// One virtual X server (Xvfb) for all the display tests of a test program:
// started by the first test that asks, started again when it has died, and
// stopped when the program exits (or, should the program die first, by the
// kernel: the server gets SIGTERM when its parent goes). A test program runs
// one suite under CTest, so a suite's tests share one server instead of
// each starting xvfb-run and a server of its own.
//
// The server picks a free display number itself (-displayfd), so programs
// run side by side never race for one, listens on its local socket only and
// admits only clients holding its cookie: a random one, in an authority file
// of its own whose entry serves any display number (the server reads every
// entry of its -auth file whatever the address; clients match a wildcard
// entry to any display). Clients get it through XAUTHORITY.
//
// A display left behind by one test holds nothing of it once its program
// has exited: the server frees a client's windows, grabs and selections
// when its connection closes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ShellCommand.h"

class SharedXServer {
 public:
  struct Client {
    std::string display;    // ":N"
    std::string authority;  // the XAUTHORITY file to hand the client
  };

  static SharedXServer& Get() {
    static SharedXServer server;
    return server;
  }

  // The running server, started when there is none; false with why set
  // when Xvfb is missing or does not come up.
  bool Connect(Client& client, std::string& why) {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) != 0) pid_ = -1;  // it died: start anew
    if (pid_ <= 0 && !Start(why)) return false;
    client = client_;
    return true;
  }

  // The server's process id (-1 when none runs); tests stop it to see it
  // started again.
  pid_t Pid() const { return pid_; }

  ~SharedXServer() {
    Stop();
    if (!client_.authority.empty() && getpid() == owner_) unlink(client_.authority.c_str());
  }
  SharedXServer(const SharedXServer&) = delete;
  SharedXServer& operator=(const SharedXServer&) = delete;

 private:
  SharedXServer() : owner_(getpid()) {}

  void Stop() {
    // A process forked from the owner (a death test's child) leaves the
    // server alone.
    if (pid_ <= 0 || getpid() != owner_) return;
    kill(pid_, SIGTERM);
    // Xvfb can take a SIGTERM and still go on waiting for its clients (one
    // that lands as it is about to wait: the program then waited at exit
    // for good on a loaded machine); after 10 s it is killed.
    pid_t ended = 0;
    for (int i = 0; i < 1000 && (ended = waitpid(pid_, nullptr, WNOHANG)) == 0; ++i) usleep(10000);
    if (ended == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  bool WriteAuthority(std::string& why) {
    if (!client_.authority.empty()) return true;
    char path[] = "/tmp/vex-xauth-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
      why = "no authority file could be made for the X server";
      return false;
    }
    unsigned char cookie[16] = {};
    const int random = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    const bool gotCookie =
        random >= 0 && read(random, cookie, sizeof cookie) == ssize_t(sizeof cookie);
    if (random >= 0) close(random);
    // One entry: family (wild), address, display number, auth name, data;
    // each field a big-endian 16-bit length and its bytes.
    std::vector<unsigned char> entry = {0xff, 0xff, 0, 0, 0, 0};
    const std::string name = "MIT-MAGIC-COOKIE-1";
    entry.push_back(0);
    entry.push_back(uint8_t(name.size()));
    entry.insert(entry.end(), name.begin(), name.end());
    entry.push_back(0);
    entry.push_back(uint8_t(sizeof cookie));
    entry.insert(entry.end(), cookie, cookie + sizeof cookie);
    const bool written =
        gotCookie && write(fd, entry.data(), entry.size()) == ssize_t(entry.size());
    close(fd);
    if (!written) {
      unlink(path);
      why = "no cookie could be written for the X server";
      return false;
    }
    client_.authority = path;
    return true;
  }

  bool Start(std::string& why) {
    const std::string found = RunShell("command -v Xvfb");
    const std::string xvfb = found.substr(0, found.find('\n'));
    if (xvfb.empty() || xvfb[0] != '/') {
      why = "Xvfb is not installed (scripts/deps.sh installs xvfb): no display to draw on";
      return false;
    }
    if (!WriteAuthority(why)) return false;
    char logPath[] = "/tmp/vex-xvfb-log-XXXXXX";
    const int log = mkstemp(logPath);
    int ready[2];
    if (log < 0 || pipe2(ready, O_CLOEXEC) != 0) {
      if (log >= 0) {
        close(log);
        unlink(logPath);
      }
      why = "no pipe or log file for starting Xvfb";
      return false;
    }
    unlink(logPath);  // kept open: read back if the server fails
    // Everything the child needs is made before the fork.
    // -noreset: by default the server resets when its last set-up client
    // leaves, and a reset drops every connection still in its setup; a
    // program starting under a busy machine's load sits there long enough
    // for a test's probe (xwininfo, xdotool) to come and go meanwhile.
    std::vector<std::string> words = {
        xvfb,  "-displayfd", "3",     "-screen",        "0", "1024x768x24", "-nolisten",
        "tcp", "-noreset",   "-auth", client_.authority};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);  // the parent went before the line above
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(log, 1);
      dup2(log, 2);
      dup2(ready[1], 3);
      close_range(4, ~0U, 0);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    if (pid > 0) {
      // The server writes its display number and a newline once it takes
      // connections; an end of file means it exited first.
      pollfd wait = {ready[0], POLLIN, 0};
      char c = 0;
      while (poll(&wait, 1, 30000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    }
    close(ready[0]);
    if (pid <= 0 || number.empty() || NotDigits(number)) {
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
      std::string said;
      char block[4096];
      lseek(log, 0, SEEK_SET);
      for (ssize_t got; (got = read(log, block, sizeof block)) > 0;)
        said.append(block, size_t(got));
      close(log);
      why = "Xvfb did not start:\n" + said;
      return false;
    }
    close(log);
    pid_ = pid;
    client_.display = ":" + number;
    return true;
  }

  static bool NotDigits(const std::string& text) {
    return text.find_first_not_of("0123456789") != std::string::npos;
  }

  pid_t owner_;
  pid_t pid_ = -1;
  Client client_;
};
