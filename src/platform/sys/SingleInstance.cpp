/*
 * Uses a Unix socket in a folder to decide whether this start is the only instance. The first
 * start to bind it listens on its own thread and passes each later start's message to the handler.
 * A later start connects, sends its message and learns it is "another". A socket left with no
 * listener is unlinked and the bind tried once more. Release stops the listener through a wake
 * pipe before closing the socket and removing its file.
 */
#include "platform/sys/SingleInstance.h"

#include "platform/fs/Places.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvik {

namespace {

// A message longer than this reaches the handler as an empty string.
constexpr size_t kMaxMessage = 4096;

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // The path and its terminating NUL must fit in sun_path.
    if (path.size() >= sizeof addr->sun_path)
        return false;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        // MSG_NOSIGNAL makes a peer that has gone away give an error rather than a SIGPIPE that
        // would end the process. Partial sends loop until every byte is out.
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Connects to a running instance; -1 when nobody listens.
int Connect(const sockaddr_un& addr) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::string SingleInstance::SocketPathIn(const std::string& folder) {
    return JoinPath(folder, "orvik.sock");
}

SingleInstance::~SingleInstance() {
    Release();
}

SingleInstance::Result SingleInstance::Acquire(const std::string& folder,
                                               const std::string& message, MessageHandler handler,
                                               std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return failed;
    };
    if (!Places::EnsureFolder(folder, error))
        return failed;
    std::string path = SocketPathIn(folder);
    sockaddr_un addr;
    if (!MakeAddress(path, &addr))
        return fail(path + ": path too long for a socket");

    // Two rounds: the first may find a stale socket and unlink it, and the second binds in its
    // place.
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return fail(std::string("socket: ") + strerror(errno));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::listen(fd, 8) == 0) {
            // On failure the socket file just bound is removed, so the next start does not find a
            // socket nobody answers.
            if (::pipe2(wakeFd_, O_CLOEXEC) != 0) {
                ::close(fd);
                ::unlink(path.c_str());
                return fail(std::string("pipe: ") + strerror(errno));
            }
            listenFd_ = fd;
            path_ = path;
            handler_ = std::move(handler);
            // The thread starts only after listenFd_, wakeFd_, path_ and handler_ are set, because
            // Listen reads them.
            listener_ = std::thread([this] { Listen(); });
            return first;
        }
        int bindError = errno;
        ::close(fd);
        if (bindError != EADDRINUSE)
            return fail(path + ": " + strerror(bindError));
        // The address is in use, so a connect tells a live instance from a stale socket file.
        int peer = Connect(addr);
        if (peer >= 0) {
            bool sent = WriteAll(peer, message.data(), message.size());
            ::close(peer);
            if (!sent)
                return fail("the running instance did not take the message");
            return another;
        }
        // Nobody answers: a socket left by a crashed run.
        ::unlink(path.c_str());
    }
    return fail(path + ": cannot take over the socket");
}

void SingleInstance::Listen() {
    // Runs on the listener thread until Release writes to the wake pipe.
    for (;;) {
        // The wake pipe is checked first, so Release stops the loop even while connections are
        // pending.
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        int conn = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0)
            continue;
        // A later start writes its message and closes; a peer that stalls
        // is given one second.
        std::string message;
        char buffer[512];
        for (;;) {
            pollfd p = {conn, POLLIN, 0};
            // A timeout or a closed peer ends the read, and whatever arrived is still passed on.
            if (::poll(&p, 1, 1000) <= 0)
                break;
            ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            message.append(buffer, static_cast<size_t>(n));
            // An oversized message is dropped whole and delivered as an empty string.
            if (message.size() > kMaxMessage) {
                message.clear();
                break;
            }
        }
        ::close(conn);
        // Called on the listener thread, after the connection has been closed.
        if (handler_)
            handler_(message);
    }
}

// The thread is stopped before listenFd_ is closed, since Listen polls that descriptor. Only the
// instance that bound the socket removes its file. A second call finds the thread joined and the
// descriptors at -1, so it does nothing.
void SingleInstance::Release() {
    if (listener_.joinable()) {
        char c = 1;
        ssize_t ignored = ::write(wakeFd_[1], &c, 1);
        (void)ignored;
        listener_.join();
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(path_.c_str());
    }
    for (int& fd : wakeFd_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace orvik
