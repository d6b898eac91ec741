// Connects and then closes a socket, each call ending in a boolean literal.
void open(Socket* socket) {
    socket->connect(host, true);
    close(socket, false);
}
