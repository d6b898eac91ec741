// Passes literal true and false to calls, alone or among other arguments, and also uses them in an
// initializer, an expression, a comment and a string, where the last two are only text.
void open(Socket* socket) {
    socket->setBlocking(false);
    connected.store(true, std::memory_order_release);
    flags.push_back(true);
    // close(socket, true) in a comment does not count
    log("close(socket, true)");
    bool ready = socket->isOpen() && true;
}
bool enabled(DisplayNode* node) {
    session->sendBool(".tlm.detailedMetrics.start", true);
    replyBool(request, false);
    writer->flag("isBold", false);
    std::vector<bool> taken(slots, false);
    return getScriptBool(node, "enabled", true);
}
Holder::Holder() : owned_(false) {}
void ended(Stream* stream) {
    stream->loadComplete(true);
    sink_->onEnd(false);
    listener_->focusChanged(true);
}
void library(Word* word, Word seen, Word next) {
    udat_toPattern(format, false, pattern, capacity, &status);
    // The false asks for the strong exchange, which does not fail spuriously; on a mismatch seen
    // receives the current value.
    __atomic_compare_exchange_n(word, &seen, next, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
