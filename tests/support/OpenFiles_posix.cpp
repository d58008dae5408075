/*
 * Counts the entries of /proc/self/fd, one per open descriptor, or returns -1 when it can't be
 * opened.
 */
#include <dirent.h>

#include "support/OpenFiles.h"

int OpenFileCount() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count - 1;  // the directory's own descriptor
}
