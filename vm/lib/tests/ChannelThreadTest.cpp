// Message channels between VMs on two threads: values of every kind cross
// in both directions, arrive in order and as their own copies (or, for
// shareable byte arrays, Mutexes and Conditions, as the one object that
// stands for the shared record in the receiving VM); queue limits block the
// sender as documented; termination ends a blocked receive. Threads meet
// only through the channels themselves.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "vm/builtins/workers/ChannelValue.h"
#include "vm/builtins/workers/MessageChannelCore.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/lib/tests/WorkerVMSupport.h"

namespace tuvo::test {
namespace {

// Runs two VMs on two threads over one heap, joined by a pair of one-way channels, and checks what
// crosses between them. Both VMs load this same program but play different parts: the sender
// builds the list of values, while the receiver describes and remembers what arrives, and both can
// change or read the shared bytes. The registry, workers and channels are set up before the
// threads start and taken down after they are joined. Most results are left in local strings and
// compared after the joins.
const char* kValuesProgram = R"AS(
import zarvel.utils.ByteArray;
var shared:ByteArray;
var copied:ByteArray;
// The values the sender sends, in order.
function values():Array {
    shared = new ByteArray();
    shared.shareable = true;
    shared.writeUTFBytes("abcd");
    copied = new ByteArray();
    copied.writeUTFBytes("xyz");
    return ["text", 42, -7.25, true, null, undefined, {a: 1, b: [2, 3], c: {d: "e"}}, shared, copied, shared];
}
function describe(v:*):String {
    if (v is ByteArray) {
        var b:ByteArray = v;
        b.position = 0;
        return "bytes(" + b.shareable + "," + b.readUTFBytes(b.length) + ")";
    }
    if (v === null) return "null";
    if (v === undefined) return "undefined";
    if (typeof v == "object") return "{a:" + v.a + ",b:" + v.b + ",c.d:" + v.c.d + "}";
    return typeof v + ":" + v;
}
var last:*;
var seen:Array = [];
function keep(v:*):String {
    var again:Boolean = v is ByteArray && seen.indexOf(v) >= 0;
    seen.push(v);
    last = v;
    return describe(v) + (again ? " again" : "");
}
// Changes the shared bytes where both see them.
function changeShared():String { shared.position = 0; shared.writeUTFBytes("Z"); shared.length = 2; return "changed"; }
function changeReceived():String { last.position = 1; last.writeUTFBytes("Q"); return "changed"; }
function sharedText():String { shared.position = 0; return shared.readUTFBytes(shared.length) + "/" + shared.length; }
function receivedText():String { last.position = 0; return last.readUTFBytes(last.length) + "/" + last.length; }
// Compression replaces the storage: refused once another worker holds the
// bytes, allowed on a shareable array nobody else has.
function compressed(b:ByteArray):String {
    try { b.compress(); b.uncompress(); return "compressed " + b.length; } catch (e:Error) { return "" + e.errorID; }
}
function compressShared():String { return compressed(shared); }
function compressUnsent():String { var b:ByteArray = new ByteArray(); b.shareable = true; b.writeUTFBytes("abc"); return compressed(b); }
)AS";

// Owns what both threads use, so it must be declared before them and outlive their joins. Each
// retain in the constructor is matched by a release in the destructor, and the registry goes last
// because ending the workers still needs it.
struct SenderAndReceiver {
    SenderAndReceiver() {
        registry = WorkerRegistry::create();
        registry->retain();
        sender = registry->createIsolate(nullptr);
        receiver = registry->createIsolate(sender);
        registry->setState(sender, kWorkerRunning);
        registry->setState(receiver, kWorkerRunning);
        // The ids are copied so that the destructor can end the workers without reading the
        // isolate pointers after their VMs are gone.
        senderId = sender->id();
        receiverId = receiver->id();
        // The first id is the sending side and the second the receiving one, so each channel
        // carries values one way only.
        forth = MessageChannelCore::create(sender->id(), receiver->id());
        back = MessageChannelCore::create(receiver->id(), sender->id());
        forth->retain();
        back->retain();
    }
    ~SenderAndReceiver() {
        forth->release();
        back->release();
        // The workers end in reverse order of their making: the receiver was created from the
        // sender.
        endWorker(registry, receiverId);
        endWorker(registry, senderId);
        registry->release();
    }
    WorkerRegistry* registry;
    WorkerIsolate* sender;
    WorkerIsolate* receiver;
    int32_t senderId;
    int32_t receiverId;
    MessageChannelCore* forth;
    MessageChannelCore* back;
};

ScriptValue toText(WorkerVM& vm, const std::string& s) {
    return stringToValue(vm.core()->internStringLatin1(s.c_str()));
}

// The threads take turns through messages alone. The sender queues ten values, the receiver
// answers each one, then changes the shared bytes and says so; the sender reads them, changes them
// in turn and says so, and the receiver reads last.
TEST(ChannelThread, ValuesCrossInOrderAsCopiesOrAsTheSharedObject) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kValuesProgram);
    SenderAndReceiver w;
    std::vector<std::string> received, replies;
    std::string senderAfter, receiverAfter, unsentCompress, sharedCompress;
    std::thread a([&] {
        EnterFrame frame;
        // Each VM is built and destroyed on the thread that runs it; the heap, the compiled
        // program and the channels are what the two threads share.
        WorkerVM vm(scope.heap, w.sender, program);
        // This array is shareable but was never sent, so compressing it is allowed, and unpacking
        // it again gives back its 3 bytes.
        unsentCompress = vm.call("compressUnsent");
        ScriptValue list = vm.global("values");
        CatchFrame catcher(vm.core());
        try {
            ScriptValue self = vm.toplevel()->global()->toValue();
            // The argument array starts with the receiver object (this), which the count leaves
            // out, so a call with no arguments still passes one value.
            ScriptValue array = objectOf(list)->call(0, &self);
            for (int i = 0; i < 10; ++i) {
                ScriptValue v = vm.toplevel()->getPublicProperty(array, vm.core()->internStringLatin1(std::to_string(i).c_str()));
                // With -1 the send does not wait for the receiver, so all ten values can be queued
                // before the first is taken.
                EXPECT_TRUE(w.forth->send(vm.toplevel(), v, -1));
            }
        } catch (ScriptThrow& thrown) {
            catcher.beginCatch(thrown);
            ADD_FAILURE() << "sending threw " << vm.describe(catcher.exception()->value());
        }
        // The receiver answers each value, then asks for a change.
        for (int i = 0; i < 10; ++i)
            replies.push_back(vm.describe(w.back->receive(vm.toplevel(), true)));
        EXPECT_EQ(vm.describe(w.back->receive(vm.toplevel(), true)), "changed in receiver");
        // Safe to read only now: the message just received was sent after the other side's write.
        // That write put Q at index 1, turning "abcd" into "aQcd".
        senderAfter = vm.call("sharedText");
        // The receiver holds these bytes by now, so compression is refused with 3735 and leaves
        // them as they were for the change that follows.
        sharedCompress = vm.call("compressShared");
        vm.call("changeShared");
        // Limit 0 keeps this thread here until the message is taken, so the sender's VM does not
        // end while it is still queued.
        EXPECT_TRUE(w.forth->send(vm.toplevel(), toText(vm, "changed in sender"), 0));
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.receiver, program);
        for (int i = 0; i < 10; ++i) {
            ScriptValue v = w.forth->receive(vm.toplevel(), true);
            // Slot 0 is this and slot 1 the value, hence the count of 1 in the call below.
            ScriptValue args[2] = {vm.toplevel()->global()->toValue(), v};
            std::string text;
            CatchFrame catcher(vm.core());
            try {
                text = vm.describe(objectOf(vm.global("keep"))->call(1, args));
            } catch (ScriptThrow& thrown) {
                catcher.beginCatch(thrown);
                text = "threw";
            }
            // A throw is recorded as text and the loop goes on, so the sender still gets its ten
            // answers and does not block forever.
            received.push_back(text);
            w.back->send(vm.toplevel(), toText(vm, "ok " + std::to_string(i)), -1);
        }
        // The last value kept is the tenth, the shared array sent a second time, so the write
        // lands in the bytes the sender also sees.
        vm.call("changeReceived");
        w.back->send(vm.toplevel(), toText(vm, "changed in receiver"), -1);
        EXPECT_EQ(vm.describe(w.forth->receive(vm.toplevel(), true)), "changed in sender");
        receiverAfter = vm.call("receivedText");
    });
    a.join();
    b.join();
    // The array inside the object prints as its joined elements, "2,3". The tenth value is marked
    // "again" because the receiver gets the object it already had for the eighth; the unshared
    // array is a copy and carries no mark.
    std::vector<std::string> expected = {
        "string:text", "number:42", "number:-7.25", "boolean:true", "null", "undefined", "{a:1,b:2,3,c.d:e}",
        "bytes(true,abcd)", "bytes(false,xyz)", "bytes(true,abcd) again"};
    EXPECT_EQ(received, expected);
    ASSERT_EQ(replies.size(), 10u);
    EXPECT_EQ(replies[9], "ok 9");
    // One write in place seen by the other side, then a length change.
    EXPECT_EQ(senderAfter, "aQcd/4");
    // The sender wrote Z at index 0 and cut the length to 2: "aQcd" became "ZQcd", then "ZQ".
    EXPECT_EQ(receiverAfter, "ZQ/2");
    EXPECT_EQ(unsentCompress, "compressed 3");
    EXPECT_EQ(sharedCompress, "3735");
}

TEST(ChannelThread, QueueLimitsCloseAndTerminationEndWaits) {
    HeapScope scope;
    std::vector<uint8_t> program = compileWorkerProgram(kValuesProgram);
    SenderAndReceiver w;
    std::string limitZero, afterClose, terminated, drained;
    // Holds the receiver back after two values until the channel is closed, so that the remaining
    // three are certain to be taken from a closed channel.
    std::latch closed(1);
    std::thread a([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.sender, program);
        // Limit 0 returns only once the receiver took everything queued.
        EXPECT_TRUE(w.forth->send(vm.toplevel(), intToValue(1), -1));
        EXPECT_TRUE(w.forth->send(vm.toplevel(), intToValue(2), 0));
        // The receiver takes two values before it waits on the latch, so the limit-0 send can
        // finish and the queue is empty here.
        limitZero = std::to_string(w.forth->queuedCount());
        // Three values, then close: the receiver drains all three.
        for (int i = 3; i <= 5; ++i)
            w.forth->send(vm.toplevel(), intToValue(i), -1);
        w.forth->close();
        afterClose = std::to_string(w.forth->state());
        // Sending on a closed channel answers false and queues nothing, so 6 never appears in the
        // drained text.
        EXPECT_FALSE(w.forth->send(vm.toplevel(), intToValue(6), -1));
        closed.count_down();
    });
    std::thread b([&] {
        EnterFrame frame;
        WorkerVM vm(scope.heap, w.receiver, program);
        std::string got;
        for (int i = 0; i < 5; ++i) {
            if (i == 2)
                closed.wait();
            got += vm.describe(w.forth->receive(vm.toplevel(), true)) + ",";
        }
        // The state is 1 while a closed channel still holds values and 2 once the last is taken,
        // so the text ends in "5,2".
        drained = got + std::to_string(w.forth->state());
        // Blocked on the other channel until the worker is terminated.
        terminated = vm.describe(w.back->receive(vm.toplevel(), true));
    });
    a.join();
    // Terminated once it waits (the channel's own count says so).
    while (w.back->waiters() == 0)
        std::this_thread::yield();
    // Nothing is ever sent on this channel, so termination is the only thing that can end the
    // receive and let the join below return.
    EXPECT_TRUE(w.registry->terminate(w.receiver->id(), nullptr));
    b.join();
    EXPECT_EQ(limitZero, "0");
    EXPECT_EQ(afterClose, "1");
    EXPECT_EQ(drained, "1,2,3,4,5,2");
    // The interrupted receive returns undefined to its caller and does not throw.
    EXPECT_EQ(terminated, "undefined");
}

}  // namespace
}  // namespace tuvo::test
