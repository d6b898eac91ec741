// A server on loopback that answers every connection with the bytes it is
// given, whatever the request was, and closes it: for responses no real
// server library would send (broken status lines, folded headers, bodies
// short of their length). One thread, for the life of the holder.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace tuvo::testing {

class RawHttpServer {
public:
    RawHttpServer() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listen_, 8) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawHttpServer() {
        stopping_ = true;
        // Wakes the wait for a connection.
        if (listen_ >= 0)
            shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (listen_ >= 0)
            close(listen_);
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    // 0 when the server could not start.
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void setResponse(std::string response) {
        std::lock_guard<std::mutex> hold(lock_);
        response_ = std::move(response);
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd waiting{listen_, POLLIN, 0};
            if (poll(&waiting, 1, 1000) != 1)
                continue;
            int c = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            // The request's head (or whatever came within two seconds).
            std::string request;
            pollfd p{c, POLLIN, 0};
            while (request.find("\r\n\r\n") == std::string::npos && poll(&p, 1, 2000) == 1) {
                char buffer[2048];
                ssize_t got = read(c, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
            }
            std::string response;
            {
                std::lock_guard<std::mutex> hold(lock_);
                response = response_;
            }
            for (size_t at = 0; at < response.size();) {
                ssize_t sent = send(c, response.data() + at, response.size() - at, MSG_NOSIGNAL);
                if (sent <= 0)
                    break;
                at += size_t(sent);
            }
            shutdown(c, SHUT_WR);
            close(c);
        }
    }

    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;
    std::string response_;
    std::thread thread_;
};

}  // namespace tuvo::testing
