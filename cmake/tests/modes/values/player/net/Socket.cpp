void open(Socket* socket) {
    socket->setBlocking(false);
    connected.store(true, std::memory_order_release);
    flags.push_back(true);
    // close(socket, true) in a comment does not count
    log("close(socket, true)");
    bool ready = socket->isOpen() && true;
}
