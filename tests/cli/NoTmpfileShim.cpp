// Preloaded (LD_PRELOAD) into a program to imitate a file system without
// unnamed temporary files: every open with O_TMPFILE fails with EOPNOTSUPP,
// and every other open goes on as usual.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace
{
bool WantsTmpfile(int flags)
{
    // O_TMPFILE includes O_DIRECTORY: all of its bits must be set.
    return (flags & O_TMPFILE) == O_TMPFILE;
}

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || WantsTmpfile(flags) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}

template <typename Open>
Open Next(const char* name)
{
    return reinterpret_cast<Open>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C"
{
    int open(const char* path, int flags, ...)
    {
        va_list args;
        va_start(args, flags);
        const mode_t mode = ModeOf(flags, args);
        va_end(args);
        if (WantsTmpfile(flags)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
    }

    int open64(const char* path, int flags, ...)
    {
        va_list args;
        va_start(args, flags);
        const mode_t mode = ModeOf(flags, args);
        va_end(args);
        if (WantsTmpfile(flags)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
    }

    int openat(int folder, const char* path, int flags, ...)
    {
        va_list args;
        va_start(args, flags);
        const mode_t mode = ModeOf(flags, args);
        va_end(args);
        if (WantsTmpfile(flags)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return Next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
    }

    int openat64(int folder, const char* path, int flags, ...)
    {
        va_list args;
        va_start(args, flags);
        const mode_t mode = ModeOf(flags, args);
        va_end(args);
        if (WantsTmpfile(flags)) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return Next<int (*)(int, const char*, int, ...)>("openat64")(folder, path, flags, mode);
    }
}
