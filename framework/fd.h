#ifndef KELVORD_FRAMEWORK_FD_H
#define KELVORD_FRAMEWORK_FD_H

#include <sys/types.h>

// An owning descriptor handle: destruction closes the descriptor, copying
// duplicates it (moving hands it over without a new descriptor). Every
// descriptor a handle takes or makes is close-on-exec, so that the helper
// programs the gateway starts inherit none of its sockets and devices.
class Fd {
public:
    Fd() = default;
    // Takes ownership of `fd`. Explicit, so that passing a plain number where a
    // handle is expected never closes a descriptor its caller still owns.
    explicit Fd(int fd);
    Fd(const Fd& other);
    Fd(Fd&& other) noexcept;
    Fd& operator=(const Fd& other);
    Fd& operator=(Fd&& other) noexcept;
    ~Fd();

    // A close-on-exec duplicate that the caller owns; -1 when this owns nothing.
    int dup() const;
    int lowlevel_fd() const { return fd_; }
    bool is_valid() const { return fd_ >= 0; }
    explicit operator bool() const { return is_valid(); }

    // Closes the descriptor; -1 with errno EBADF when there is none.
    int close();
    // Closes the own descriptor and opens `path`; true when it now owns one.
    bool open(const char* path, int flags);
    bool NonBlock();

private:
    int fd_ = -1;
};

bool NonBlockMode(int fd);
bool BlockMode(int fd);
void SetCloexec(int fd, bool on);

ssize_t read(Fd& fd, void* buffer, unsigned length);
ssize_t write(Fd& fd, const void* buffer, unsigned length);
int close(Fd& fd);

#endif
