// The updater's transfer code against curl's own command-line tool: both
// download the same 200 MB file from the local server (loopback) to disk.
// The updater flushes a download to the disk before it renames it into
// place, so the baseline flushes curl's file too (the same durable result);
// "nosync-floor" is curl alone, which leaves the bytes in the page cache.
// A second benchmark runs the transfer of a 20 MB and a 200 MB file in child
// processes and reports their peak resident memory: it must not grow with
// the file (the body is streamed to disk).
// MakeFolders: the folders above an index path n levels deep, made by
// GameTree::MakeParentFolders (which checks every level against the game
// root) against a bare walk of mkdirat/openat down the same names. A ratio
// that stays flat from 250 to 2,000 levels shows the work grows with the
// depth, not with its square or cube.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchRatio.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"
#include "updater/http/HttpTransfer.h"
#include "updater/update/GamePaths.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("Download200MB", 1.2);
VEX_BENCH_GOAL("MakeFolders", 1.3);
// A floor stays under what it is the floor of.
VEX_BENCH_GOAL("Download200MB nosync-floor", 1);

namespace {

struct Setup {
  TempFolder folder;
  std::unique_ptr<LocalHttpServer> server;
  Setup() {
    folder.MakeFolders("www");
    for (const auto& [name, megabytes] : {std::pair{"big.bin", 200}, {"small.bin", 20}}) {
      const int fd = open((folder / "www/" + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
      std::string block(1 << 20, '\0');
      for (size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 11);
      for (int i = 0; i < megabytes; ++i)
        if (write(fd, block.data(), block.size()) != ssize_t(block.size())) std::abort();
      close(fd);
    }
    server = std::make_unique<LocalHttpServer>(folder / "www");
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

// The transfer's error text, when it fails.
bool DownloadWithUpdater(const std::string& url, const std::string& target,
                         std::string* error = nullptr) {
  updater::HttpTransfer transfer({url, target, {}, {}, -1});
  const auto outcome = transfer.Run(nullptr);
  if (error) *error = outcome.error;
  return outcome.ok();
}

enum class Side { kOurs, kCurlSynced, kCurlAlone };

bool DownloadWithCurl(const std::string& url, const std::string& target, bool sync) {
  pid_t pid;
  const char* argv[] = {"curl", "-s", "-f", "-o", target.c_str(), url.c_str(), nullptr};
  int status = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return false;
  if (!sync) return true;
  const int fd = open(target.c_str(), O_RDONLY);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return synced;
}

void Download(benchmark::State& state, Side side) {
  Setup& setup = Shared();
  if (setup.server->Port() == 0) {
    FailBenchmark(state, "the local HTTP server did not start");
    return;
  }
  const std::string url = setup.server->Url("/big.bin");
  const std::string target = setup.folder / "out.bin";
  for (auto _ : state) {
    std::string error = "curl failed";
    const bool ok = side == Side::kOurs ? DownloadWithUpdater(url, target, &error)
                                        : DownloadWithCurl(url, target, side == Side::kCurlSynced);
    // A failed benchmark may not pause its timing: it stops here.
    if (!ok) {
      FailBenchmark(state, "the download failed: " + error);
      break;
    }
    state.PauseTiming();
    unlink(target.c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 200 * (1 << 20));
}

void BM_Download200MB_ours(benchmark::State& state) { Download(state, Side::kOurs); }
void BM_Download200MB_baseline(benchmark::State& state) { Download(state, Side::kCurlSynced); }
void BM_Download200MB_nosync(benchmark::State& state) { Download(state, Side::kCurlAlone); }
BENCHMARK(BM_Download200MB_ours)
    ->Name("Download200MB/ours")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Download200MB_baseline)
    ->Name("Download200MB/baseline")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Download200MB_nosync)
    ->Name("Download200MB/nosync-floor")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Peak resident memory (KiB) of a child process that downloads one file.
long ChildPeakKilobytes(const std::string& url, const std::string& target) {
  const pid_t pid = fork();
  if (pid == 0) _exit(DownloadWithUpdater(url, target) ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  unlink(target.c_str());
  return usage.ru_maxrss;
}

void BM_DownloadPeakMemory(benchmark::State& state) {
  Setup& setup = Shared();
  long small = 0, big = 0;
  for (auto _ : state) {
    small = ChildPeakKilobytes(setup.server->Url("/small.bin"), setup.folder / "small.out");
    big = ChildPeakKilobytes(setup.server->Url("/big.bin"), setup.folder / "big.out");
  }
  if (small < 0 || big < 0) FailBenchmark(state, "the download failed");
  state.counters["peak_KiB_20MB"] = double(small);
  state.counters["peak_KiB_200MB"] = double(big);
  state.counters["growth_KiB"] = double(big - small);
}
BENCHMARK(BM_DownloadPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void RemoveTree(const std::string& path) {
  nftw(
      path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
      64, FTW_DEPTH | FTW_PHYS);
}

// The baseline: "Data", then depth levels of "d", one descriptor per
// level, no checks.
bool MakeFoldersBare(const std::string& root, int depth) {
  int folder = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i <= depth && folder >= 0; ++i) {
    const char* name = i == 0 ? "Data" : "d";
    if (mkdirat(folder, name, 0755) != 0 && errno != EEXIST) break;
    const int next = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(folder);
    folder = next;
  }
  if (folder < 0) return false;
  close(folder);
  return true;
}

void MakeFolders(benchmark::State& state, bool ours) {
  TempFolder folder;
  folder.MakeFolders("game/Bin");
  updater::GameTree tree;
  if (!tree.Open(folder / "game/Bin")) {
    FailBenchmark(state, "no game tree");
    return;
  }
  const int depth = int(state.range(0));
  std::string name = "../Data/";
  for (int i = 0; i < depth; ++i) name += "d/";
  std::string full;
  if (!tree.Resolve(name + "x.pak", full)) {
    FailBenchmark(state, "the path does not resolve");
    return;
  }
  const std::string data = folder / "game/Data";
  for (auto _ : state) {
    const bool made = ours ? tree.MakeParentFolders(full) : MakeFoldersBare(tree.Root(), depth);
    state.PauseTiming();
    struct stat st;
    const bool there =
        made && stat(full.substr(0, full.rfind('/')).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    RemoveTree(data);
    state.ResumeTiming();
    if (!there) {
      FailBenchmark(state, "the folders were not made");
      break;
    }
  }
}

void BM_MakeFolders_ours(benchmark::State& state) { MakeFolders(state, true); }
void BM_MakeFolders_baseline(benchmark::State& state) { MakeFolders(state, false); }
BENCHMARK(BM_MakeFolders_ours)
    ->Name("MakeFolders/ours")
    ->Arg(250)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeFolders_baseline)
    ->Name("MakeFolders/baseline")
    ->Arg(250)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

VEX_BENCH_MAIN()
