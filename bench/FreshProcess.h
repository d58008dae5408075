// SecondsInFreshProcess: runs work once in a child process forked for it and returns the wall
// time work took there. A benchmark that builds a structure and frees it again measures a heap
// that the repetition before it shaped: a structure of large blocks finds its memory already
// faulted in, one of many small blocks finds them scattered over the free lists. A program builds
// once, in a heap that has seen neither; the child starts from the benchmark's heap as it is before
// any build (its inputs made), builds once and ends without freeing. POSIX only (fork).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

template <class Work>
double SecondsInFreshProcess(Work&& work) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (child == 0) {
    close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    work();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool sent = write(fds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  double seconds = -1;
  const bool received = read(fds[0], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
  close(fds[0]);
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !received) {
    std::fprintf(stderr, "the benchmark's child process failed\n");
    std::exit(1);
  }
  return seconds;
}
