/*
 * Answers one name question without blocking the player: run() asks the system resolver on its own
 * thread and posts the result as a message, which the player's side unpacks in deliver(). The
 * thread touches no listener; it only posts and then sets the finished flag. deliver() detaches
 * the listener before calling it, which keeps an answer and onLookupGone from both reaching it.
 */
#include "player/net/socket/NameLookupCore.h"

#include <netdb.h>
#include <sys/socket.h>

#include "platform/linux/shell/TSafeThread.h"
#include "platform/linux/port/SocketAddress.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

class LookupAnswerMessage final : public AsyncMessage {
public:
    LookupAnswerMessage(std::vector<std::string> answers, std::string error)
        : AsyncMessage(0), answers_(std::move(answers)), error_(std::move(error)) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<NameLookupCore*>(target)->deliver(answers_, error_);
    }

private:
    std::vector<std::string> answers_;
    std::string error_;
};

}  // namespace

NameLookupCore::NameLookupCore(CorePlayer* player, NameLookupListener* listener, std::string host,
                               NameQuestion question)
    : NetworkASyncObject(player), listener_(listener), host_(std::move(host)), question_(question) {
    networkRegistry().adopt(this);
}

// The join comes first because the thread reads host_ and posts through this object; it lasts as
// long as the resolver call does. A listener still set here has had neither an answer nor a
// detach.
NameLookupCore::~NameLookupCore() {
    if (thread_)
        thread_->join();
    if (NameLookupListener* l = listener_) {
        listener_ = nullptr;
        l->onLookupGone(id());
    }
    networkRegistry().remove(this);
}

bool NameLookupCore::start() {
    setWorkerFinished(false);
    thread_ = std::make_unique<TSafeThread>("Name lookup", [this] { run(); });
    if (!thread_->start()) {
        thread_.reset();
        setWorkerFinished(true);
        return false;
    }
    return true;
}

void NameLookupCore::run() {
    std::vector<std::string> answers;
    std::string error;
    if (question_ == NameQuestion::NameOfAddress) {
        std::vector<SocketAddress> address = SocketAddress::resolveNumeric(host_.c_str(), 0, SOCK_STREAM, AF_UNSPEC);
        char name[NI_MAXHOST];
        // Text that is no numeric address fails as EAI_NONAME without a query. NI_NAMEREQD makes a
        // nameless address an error; otherwise getnameinfo would hand back the address text as if
        // it were a name.
        int rc = address.empty() ? EAI_NONAME
                                 : getnameinfo(address.front().raw(), address.front().rawLength(), name, sizeof name,
                                               nullptr, 0, NI_NAMEREQD);
        if (rc == 0)
            answers.push_back(name);
        else
            error = gai_strerror(rc);
    } else {
        addrinfo hints{};
        hints.ai_family = question_ == NameQuestion::IPv6 ? AF_INET6 : AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        int rc = getaddrinfo(host_.c_str(), nullptr, &hints, &list);
        if (rc == 0) {
            for (addrinfo* a = list; a; a = a->ai_next) {
                std::string text = SocketAddress(a->ai_addr, a->ai_addrlen).text();
                bool seen = false;
                // The resolver may list an address more than once; it is reported once, in the
                // resolver's order.
                for (const std::string& s : answers)
                    seen = seen || s == text;
                if (!seen && !text.empty())
                    answers.push_back(text);
            }
            freeaddrinfo(list);
        } else {
            error = gai_strerror(rc);
        }
    }
    // Posted before the finished flag is set, so whoever sees the flag knows the answer is already
    // on its way.
    postToOwner(new LookupAnswerMessage(std::move(answers), std::move(error)));
    setWorkerFinished(true);
}

void NameLookupCore::detach() {
    listener_ = nullptr;
    if (!ownerReleased())
        releaseFromOwner();
}

void NameLookupCore::deliver(const std::vector<std::string>& answers, const std::string& error) {
    NameLookupListener* l = listener_;
    detach();
    if (l)
        l->onLookupAnswer(id(), answers, error);
}

}  // namespace tuvo
