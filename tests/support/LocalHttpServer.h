#pragma once
// The updater's local HTTP server (tests/updater/http_server.py) for one
// test or benchmark: started on 127.0.0.1 on an ephemeral port over a
// folder, stopped when the object goes. Every request is logged, so a test
// can tell which files were fetched. Port() is 0 when it could not start.
//
// Given a certificate folder, it speaks HTTPS with a self-signed certificate
// for 127.0.0.1 that it makes there when it starts (needs openssl); Url()
// then gives https addresses.
//
// Needs VEX_SOURCE_DIR and VEX_PYTHON defined by the build.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

class LocalHttpServer {
 public:
  explicit LocalHttpServer(const std::string& root, const std::string& certificateFolder = {})
      : log_(root + ".requests.log"), scheme_(certificateFolder.empty() ? "http" : "https") {
    std::ofstream(log_).flush();
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string script = std::string(VEX_SOURCE_DIR) + "/tests/updater/http_server.py";
    std::vector<const char*> argv = {VEX_PYTHON,   script.c_str(), "--root",
                                     root.c_str(), "--log",        log_.c_str()};
    if (!certificateFolder.empty()) {
      argv.push_back("--tls-folder");
      argv.push_back(certificateFolder.c_str());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, VEX_PYTHON, &actions, nullptr, const_cast<char**>(argv.data()),
                    environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    pollfd wait{out[0], POLLIN, 0};
    char c;
    while (pid_ > 0 && poll(&wait, 1, 15000) == 1 && read(out[0], &c, 1) == 1 && c != '\n')
      line += c;
    close(out[0]);
    port_ = line.empty() ? 0 : std::atoi(line.c_str());
  }
  ~LocalHttpServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::remove(log_.c_str());
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  // One line per request so far: "<path> <Authorization or ->".
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string log_;
  std::string scheme_;
};
