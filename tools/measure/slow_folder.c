// A folder that stalls, for measure.sh: a FUSE pass-through of SOURCE at MOUNTPOINT
// whose reads wait, as those of a network home folder or of a disk spinning up do,
// for SECONDS after each SIGUSR1 the process gets. It reads past the kernel's page
// cache (direct I/O), so that every read of the game's comes here.
//   slow_folder SOURCE MOUNTPOINT SECONDS [FUSE options]
// Built by measure.sh with libfuse3 (Debian's fuse3 and libfuse3-dev).
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// Forwards file operations on the mount to the same names under the directory descriptor Source,
// delaying only reads. main opens Source, reads the stall length and installs the SIGUSR1 handler
// before handing control to fuse_main, whose callbacks use all three. Open and Create store a
// descriptor in fi->fh; later calls work on it until Release closes it, while calls without one
// resolve the path again. The signal handler and Read share nothing but StallUntil.
static int Source = -1;
static double StallSeconds = 4;
// Atomic because the handler may write it while FUSE threads read it. Zero lies in the past, so
// nothing waits before the first signal.
static _Atomic double StallUntil = 0;  // CLOCK_MONOTONIC seconds

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// A signal during a stall moves the end later: with 4 seconds, signals at 100 and 103 hold reads
// until 107.
static void StartStall(int signal) {
  (void)signal;
  StallUntil = Now() + StallSeconds;
}

// A path of the mount as one relative to the source folder.
static const char* Inside(const char* path) {
  while (*path == '/') ++path;
  // The leading slash has to go, since the *at calls ignore Source for an absolute path and would
  // reach the real root. "/a/b" becomes "a/b", and "/" becomes ".".
  return *path ? path : ".";
}

// FUSE expects failures as negative errno values; zero and byte counts pass through.
static int Result(int value) {
  return value < 0 ? -errno : value;
}

static int GetAttr(const char* path, struct stat* info, struct fuse_file_info* fi) {
  if (fi != NULL) return Result(fstat((int)fi->fh, info));
  return Result(fstatat(Source, Inside(path), info, AT_SYMLINK_NOFOLLOW));
}

static int ReadLink(const char* path, char* buffer, size_t size) {
  // readlinkat writes no terminator, so one byte is kept back for it; a longer target is cut.
  const ssize_t length = readlinkat(Source, Inside(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

static int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                   struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  const int fd = openat(Source, Inside(path), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -errno;
  // From here dir owns fd and closedir closes it; only when fdopendir fails must fd be closed by
  // hand.
  DIR* dir = fdopendir(fd);
  if (dir == NULL) {
    close(fd);
    return -errno;
  }
  for (struct dirent* entry; (entry = readdir(dir)) != NULL;)
    fill(buffer, entry->d_name, NULL, 0, 0);
  closedir(dir);
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  const int fd = openat(Source, Inside(path), fi->flags & ~O_NOFOLLOW);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  fi->direct_io = 1;
  return 0;
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  const int fd = openat(Source, Inside(path), fi->flags, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  fi->direct_io = 1;
  return 0;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset,
                struct fuse_file_info* fi) {
  (void)path;
  // The wait is computed anew each turn, so a signal that cuts usleep short or extends the stall
  // is honoured. The extra 1000 microseconds keep a tiny remainder from spinning.
  for (double wait; (wait = StallUntil - Now()) > 0;) usleep((useconds_t)(wait * 1e6) + 1000);
  return Result((int)pread((int)fi->fh, buffer, size, offset));
}

static int Write(const char* path, const char* buffer, size_t size, off_t offset,
                 struct fuse_file_info* fi) {
  (void)path;
  return Result((int)pwrite((int)fi->fh, buffer, size, offset));
}

static int Release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

static int Fsync(const char* path, int dataOnly, struct fuse_file_info* fi) {
  (void)path;
  return Result(dataOnly ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  if (fi != NULL) return Result(ftruncate((int)fi->fh, size));
  const int fd = openat(Source, Inside(path), O_WRONLY);
  if (fd < 0) return -errno;
  // The result is taken before close, which could change errno.
  const int result = Result(ftruncate(fd, size));
  close(fd);
  return result;
}

static int Unlink(const char* path) {
  return Result(unlinkat(Source, Inside(path), 0));
}

static int MakeDir(const char* path, mode_t mode) {
  return Result(mkdirat(Source, Inside(path), mode));
}

static int RemoveDir(const char* path) {
  return Result(unlinkat(Source, Inside(path), AT_REMOVEDIR));
}

static int Rename(const char* from, const char* to, unsigned int flags) {
  return Result(renameat2(Source, Inside(from), Source, Inside(to), flags));
}

static int Link(const char* from, const char* to) {
  return Result(linkat(Source, Inside(from), Source, Inside(to), 0));
}

static int Symlink(const char* target, const char* path) {
  // The target is stored as given, without Inside, because it is the link's text and not a path of
  // the mount.
  return Result(symlinkat(target, Source, Inside(path)));
}

static int Chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  if (fi != NULL) return Result(fchmod((int)fi->fh, mode));
  return Result(fchmodat(Source, Inside(path), mode, 0));
}

static int Utimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi) {
  if (fi != NULL) return Result(futimens((int)fi->fh, times));
  return Result(utimensat(Source, Inside(path), times, AT_SYMLINK_NOFOLLOW));
}

static const struct fuse_operations Operations = {
    .getattr = GetAttr,
    .readlink = ReadLink,
    .mkdir = MakeDir,
    .unlink = Unlink,
    .rmdir = RemoveDir,
    .symlink = Symlink,
    .rename = Rename,
    .link = Link,
    .chmod = Chmod,
    .truncate = Truncate,
    .open = Open,
    .read = Read,
    .write = Write,
    .release = Release,
    .fsync = Fsync,
    .readdir = ReadDir,
    .create = Create,
    .utimens = Utimens,
};

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: slow_folder SOURCE MOUNTPOINT SECONDS [FUSE options]\n");
    return 2;
  }
  Source = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (Source < 0) {
    perror(argv[1]);
    return 1;
  }
  StallSeconds = atof(argv[3]);
  signal(SIGUSR1, StartStall);
  // FUSE is given the mount point and the options only.
  argv[1] = argv[0];
  // SECONDS has been read by now, so its place can take the mount point. With one option argc is
  // 5, and fuse_main gets three entries: the first in the program name's place, then the mount
  // point and the option.
  argv[3] = argv[2];
  return fuse_main(argc - 2, argv + 2, &Operations, NULL);
}
