// peak_rss: runs a program and prints the peak resident set size of that process (its maximum
// resident set as the kernel reports it for a child that has ended) and the processor time it
// took (user and system), for bench/convert_memory.sh.
//
//   build/release/bench/peak_rss vlmxstore convert in.xml out.xml
//   peak_rss_kb 123456
//   cpu_seconds 0.231
//
// The exit status is the program's (127 when it could not be started).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: peak_rss PROGRAM [ARG...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return 127;
  std::printf("peak_rss_kb %ld\n", usage.ru_maxrss);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  std::printf("cpu_seconds %.3f\n", seconds(usage.ru_utime) + seconds(usage.ru_stime));
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
